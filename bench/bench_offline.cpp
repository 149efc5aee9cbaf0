// Timed run of the download bars on loopback, each side by side in one run:
//  - a 1 GB plain file: DownloadsStore against `curl -o` of the same address
//    (bar: at least 0.8 × curl's throughput), and the resident memory the
//    app adds while the file streams to disk (bar: at most 64 MB);
//  - an HLS copy of a 10-minute 1080p VOD: DownloadsStore (the remux engine)
//    against `ffmpeg -c copy` of the same playlist (bar: at least 0.8 × ffmpeg's speed).
// Both sides fetch from one small sendfile() server on its own thread, so the
// server costs them the same. The media are made once into the build folder.
#include "offline/downloadsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// Serves the files of one folder over HTTP/1.1, one thread per connection,
/// the body handed to the kernel with sendfile().
class FileServer
{
public:
    ~FileServer() { stop(); }

    bool start(const QString &root)
    {
        m_root = QFile::encodeName(root).toStdString();
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0)
            return false;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accept = std::thread([this] { acceptLoop(); });
        return true;
    }

    void stop()
    {
        if (m_listen < 0)
            return;
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_listen = -1;
        if (m_accept.joinable())
            m_accept.join();
        std::lock_guard lock(m_mutex);
        for (std::thread &t : m_connections)
            t.join();
        m_connections.clear();
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            request.append(buf, size_t(n));
        }
        const size_t a = request.find(' '), b = request.find(' ', a + 1);
        std::string path = request.substr(a + 1, b - a - 1);
        if (const size_t q = path.find('?'); q != std::string::npos)
            path.resize(q);
        const std::string file = m_root + path;
        const int in = path.find("..") == std::string::npos ? ::open(file.c_str(), O_RDONLY) : -1;
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0) {
            const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        } else {
            const bool playlist = path.size() > 5 && path.compare(path.size() - 5, 5, ".m3u8") == 0;
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: "
                + std::string(playlist ? "application/vnd.apple.mpegurl" : "application/octet-stream")
                + "\r\nContent-Length: " + std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            while (offset < st.st_size) {
                if (::sendfile(fd, in, &offset, size_t(st.st_size - offset)) <= 0)
                    break;
            }
        }
        if (in >= 0)
            ::close(in);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    std::string m_root;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

bool run(const QString &program, const QStringList &args, int timeoutMs = 20 * 60 * 1000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double timed(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    if (!run(program, args))
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

struct AppRun
{
    double seconds = -1;
    qint64 peakExtra = 0;
    QString error;
};

/// One download through the store, timed from enqueue to its end, with the
/// resident memory sampled while it runs.
AppRun download(const QString &folder, const QString &title, const QString &url)
{
    AppRun result;
    DownloadsStore store(folder);
    const qint64 baseline = residentBytes();
    QEventLoop loop;
    QObject::connect(&store, &DownloadsStore::entryDone, &loop, &QEventLoop::quit);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { result.peakExtra = std::max(result.peakExtra, residentBytes() - baseline); });
    sampler.start(20);
    QElapsedTimer t;
    t.start();
    const QString id = store.enqueue(title, url, QStringLiteral("movie"));
    loop.exec();
    result.seconds = double(t.nsecsElapsed()) / 1e9;
    const auto e = store.entry(id);
    if (!e || !e->isFinished)
        result.error = e ? e->errorText.value_or(QStringLiteral("?")) : QStringLiteral("kein Eintrag");
    store.remove(id);
    return result;
}

bool makeMedia(const QString &dir)
{
    QDir().mkpath(dir);
    const QString big = dir + QStringLiteral("/big.bin");
    if (QFileInfo(big).size() != 1'000'000'000) {
        std::printf("making the 1 GB file …\n");
        // Random bytes, so nothing along the way can take a short cut on them.
        if (!run(QStringLiteral("sh"), {QStringLiteral("-c"),
                 QStringLiteral("head -c 1000000000 /dev/urandom > '%1'").arg(big)}))
            return false;
    }
    const QString hls = dir + QStringLiteral("/vod/index.m3u8");
    if (!QFileInfo::exists(hls)) {
        std::printf("making the 10-minute 1080p VOD …\n");
        QDir().mkpath(dir + QStringLiteral("/vod"));
        const QString minute = dir + QStringLiteral("/minute.ts");
        // One minute encoded, then repeated with running timestamps: the same
        // stream shape as a real film at a fraction of the encoding time.
        if (!run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y",
                 "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=60",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
                 "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "5M", "-maxrate", "5M", "-bufsize", "10M",
                 "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", minute}))
            return false;
        if (!run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-stream_loop", "9", "-i", minute,
                 "-c", "copy", "-f", "hls", "-hls_time", "6", "-hls_list_size", "0", "-hls_playlist_type", "vod",
                 "-hls_segment_filename", dir + QStringLiteral("/vod/seg%04d.ts"), hls}))
            return false;
        QFile::remove(minute);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString media = QCoreApplication::applicationDirPath() + QStringLiteral("/offline-media");
    if (!makeMedia(media)) {
        std::fprintf(stderr, "could not make the media (curl, ffmpeg needed)\n");
        return 1;
    }
    FileServer server;
    if (!server.start(media))
        return 1;
    QTemporaryDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/offline-out-XXXXXX"));
    int status = 0;

    // Plain: curl first, then the store, each writing its own copy.
    const QString bigUrl = server.url(QStringLiteral("big.bin"));
    const double curl = timed(QStringLiteral("curl"), {"-s", "-S", "-f", "-o", out.filePath("curl.bin"), bigUrl});
    QFile::remove(out.filePath("curl.bin"));
    const AppRun plain = download(out.path(), QStringLiteral("Gross"), bigUrl);
    if (curl <= 0 || !plain.error.isEmpty()) {
        std::fprintf(stderr, "plain download failed: %s\n", qPrintable(plain.error));
        return 1;
    }
    const double mb = 1000.0;
    const double ratio = curl / plain.seconds;
    std::printf("plain 1 GB: curl %.2f s (%.0f MB/s), app %.2f s (%.0f MB/s) = %.2f x curl (bar >= 0.80)\n", curl,
                mb / curl, plain.seconds, mb / plain.seconds, ratio);
    std::printf("plain 1 GB: app's extra resident memory during the transfer %.1f MB (bar <= 64 MB)\n",
                double(plain.peakExtra) / 1e6);
    if (ratio < 0.8 || plain.peakExtra > 64'000'000)
        status = 1;

    // HLS: ffmpeg's copy against the store's.
    const QString playlist = server.url(QStringLiteral("vod/index.m3u8"));
    const double ffmpeg = timed(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", playlist, "-map", "0:v",
                                                           "-map", "0:a", "-c", "copy", "-f", "mpegts", out.filePath("ffmpeg.ts")});
    QFile::remove(out.filePath("ffmpeg.ts"));
    const AppRun hls = download(out.path(), QStringLiteral("Film"), playlist);
    if (ffmpeg <= 0 || !hls.error.isEmpty()) {
        std::fprintf(stderr, "HLS download failed: %s\n", qPrintable(hls.error));
        return 1;
    }
    const double hlsRatio = ffmpeg / hls.seconds;
    std::printf("HLS 10 min 1080p: ffmpeg -c copy %.2f s, app %.2f s = %.2f x ffmpeg's speed (bar >= 0.80)\n", ffmpeg,
                hls.seconds, hlsRatio);
    if (hlsRatio < 0.8)
        status = 1;
    server.stop();
    return status;
}
