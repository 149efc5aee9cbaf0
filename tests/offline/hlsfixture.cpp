#include "hlsfixture.h"

#include <QFile>
#include <QHttpServerResponse>
#include <QProcess>
#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
const int kSegments = 12;
const int kWindow = 4;
}

bool HlsFixture::start()
{
    if (!m_dir.isValid())
        return false;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {
        "-nostdin", "-v", "error",
        "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", QString::number(kSegments),
        "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
        "-c:a", "aac", "-b:a", "48k",
        "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod",
        "-hls_segment_filename", m_dir.filePath("seg%03d.ts"),
        m_dir.filePath("vod.m3u8")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    for (int i = 0;; ++i) {
        const QString name = QStringLiteral("seg%1.ts").arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::exists(m_dir.filePath(name)))
            break;
        m_segments << name;
    }
    if (m_segments.size() < 8)
        return false;

    const QString dir = m_dir.path();
    m_server.route("/<arg>/<arg>", [this, dir](const QString &kind, const QString &file) {
        static const QRegularExpression segment(QStringLiteral("^seg\\d{3}\\.ts$"));
        if (segment.match(file).hasMatch() && QFile::exists(dir + '/' + file))
            return QHttpServerResponse::fromFile(dir + '/' + file);
        if (file == QLatin1String("index.m3u8")) {
            const QByteArray type = "application/vnd.apple.mpegurl";
            if (kind == QLatin1String("vod")) {
                QFile f(dir + QStringLiteral("/vod.m3u8"));
                f.open(QIODevice::ReadOnly);
                return QHttpServerResponse(type, f.readAll());
            }
            if (kind == QLatin1String("live"))
                return QHttpServerResponse(type, livePlaylist());
            if (kind == QLatin1String("custom") && !m_custom.isEmpty())
                return QHttpServerResponse(type, m_custom);
        }
        return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
    });
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    m_clock.start();
    return m_port != 0;
}

QUrl HlsFixture::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QString HlsFixture::segmentPath(int index) const
{
    return m_dir.filePath(m_segments.value(index));
}

QByteArray HlsFixture::livePlaylist() const
{
    // Three segments are there at once, then one more every second, so a
    // reader starting now sees a live edge that keeps moving.
    const int available = std::min<int>(m_segments.size(), 3 + int(m_clock.elapsed() / 1000));
    const int first = std::max(0, available - kWindow);
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
    for (int i = first; i < available; ++i)
        out += "#EXTINF:1.000000,\n" + m_segments.at(i).toUtf8() + "\n";
    return out;
}

double HlsFixture::probeDuration(const QString &file)
{
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
        return -1;
    double seconds = -1;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->duration > 0)
        seconds = ctx->duration / double(AV_TIME_BASE);
    avformat_close_input(&ctx);
    return seconds;
}
