#include "qtsystemplayer.h"

QtSystemPlayer::QtSystemPlayer(const QUrl &url)
{
    m_player.setAudioOutput(&m_audio);
    m_player.setSource(url);
}

QtSystemPlayer::~QtSystemPlayer()
{
    m_player.stop();
}

bool QtSystemPlayer::itemFailed() const
{
    return m_player.error() != QMediaPlayer::NoError || m_player.mediaStatus() == QMediaPlayer::InvalidMedia;
}

bool QtSystemPlayer::isPlaying() const
{
    return m_player.playbackState() == QMediaPlayer::PlayingState;
}
