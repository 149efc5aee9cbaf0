#pragma once

#include "systemplayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

/// The system media player: QtMultimedia's QMediaPlayer (GStreamer on Linux).
class QtSystemPlayer : public SystemPlayer
{
public:
    explicit QtSystemPlayer(const QUrl &url);
    ~QtSystemPlayer() override;

    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    bool itemFailed() const override;
    bool isPlaying() const override;
    qint64 positionMs() const override { return m_player.position(); }
    void setVideoOutput(QObject *output) override { m_player.setVideoOutput(output); }
    void setVolume(double volume) override { m_audio.setVolume(float(volume)); }

    QMediaPlayer *mediaPlayer() { return &m_player; }

private:
    QAudioOutput m_audio;
    QMediaPlayer m_player;
};
