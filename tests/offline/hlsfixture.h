#pragma once

#include <QElapsedTimer>
#include <QHttpServer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

/// A local HLS server for the offline tests: 12 one-second segments made with
/// the ffmpeg tool, served as a finished playlist ("/vod/index.m3u8") and as a
/// live playlist that gains one segment per second ("/live/index.m3u8").
class HlsFixture
{
public:
    /// Makes the media and starts listening on 127.0.0.1; false on failure.
    bool start();

    QUrl url(const QString &path) const;
    QUrl vodUrl() const { return url(QStringLiteral("/vod/index.m3u8")); }
    QUrl liveUrl() const { return url(QStringLiteral("/live/index.m3u8")); }
    /// Absolute path of one generated segment.
    QString segmentPath(int index) const;
    /// Serves `playlist` verbatim at "/custom/index.m3u8".
    void setCustomPlaylist(const QByteArray &playlist) { m_custom = playlist; }

    /// Duration of a media file as libavformat reads it, or -1.
    static double probeDuration(const QString &file);

private:
    QByteArray livePlaylist() const;

    QTemporaryDir m_dir;
    QHttpServer m_server;
    quint16 m_port = 0;
    QStringList m_segments;
    QElapsedTimer m_clock;
    QByteArray m_custom;
};
