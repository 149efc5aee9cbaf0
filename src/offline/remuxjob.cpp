#include "remuxjob.h"

#include "offline/openingguard.h"
#include "offline/remuxcopy.h"

#include "platform/logging.h"
#include "platform/streamheaders.h"

#include <QFile>
#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
struct DictFree {
    void operator()(AVDictionary *dict) const { av_dict_free(&dict); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

/// Owns an AVDictionary across calls that may consume or replace it.
class Options
{
public:
    ~Options() { av_dict_free(&m_dict); }
    void set(const char *key, const char *value) { av_dict_set(&m_dict, key, value, 0); }
    AVDictionary **ptr() { return &m_dict; }

private:
    AVDictionary *m_dict = nullptr;
};

int interruptRequested(void *opaque)
{
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

// FFmpeg's HLS reader logs every segment and, on errors, whole addresses;
// provider addresses carry the account in their path, so only scheme and host
// of an address may reach our log, and only errors are passed on.
void logCallback(void *avcl, int level, const char *fmt, va_list args)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
    static const QRegularExpression url(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^/\s'"]*)[^\s'"]*)"));
    QString text = QString::fromUtf8(line).trimmed();
    text.replace(url, QStringLiteral("\\1/…"));
    qCWarning(lcOffline, "ffmpeg: %s", qUtf8Printable(text));
}

// Log settings are global to the process and another user of FFmpeg in it
// (libVLC's decoders) may install its own, so every job sets ours again.
void quietenFfmpeg()
{
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(logCallback);
}

QString describe(int err)
{
    switch (err) {
    case AVERROR_HTTP_NOT_FOUND:
        return QStringLiteral("Der Stream wurde nicht gefunden (HTTP 404).");
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return QStringLiteral("Der Anbieter verweigert den Zugriff auf den Stream.");
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
        return QStringLiteral("Der Anbieter lehnt die Anfrage ab.");
    case AVERROR_HTTP_SERVER_ERROR:
        return QStringLiteral("Der Server des Anbieters meldet einen Fehler.");
    case AVERROR(ETIMEDOUT):
        return QStringLiteral("Zeitüberschreitung beim Empfang des Streams.");
    case AVERROR(ECONNREFUSED):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
        return QStringLiteral("Der Server ist nicht erreichbar.");
    case AVERROR(ENOSPC):
        return QStringLiteral("Auf dem Gerät ist kein Speicherplatz mehr frei.");
    case AVERROR(EACCES):
    case AVERROR(EROFS):
        return QStringLiteral("Die Datei kann nicht geschrieben werden.");
    case AVERROR_INVALIDDATA:
        return QStringLiteral("Der Stream enthält ungültige Daten.");
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_PROTOCOL_NOT_FOUND:
        return QStringLiteral("Das Format des Streams wird nicht unterstützt.");
    default:
        break;
    }
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QStringLiteral("Fehler beim Lesen des Streams (%1).").arg(QString::fromUtf8(buf));
}

} // namespace

struct RemuxJob::Result {
    Outcome outcome = Outcome::None;
    QString errorText;
    double seconds = 0;
    bool wroteMedia = false;
    bool gaveUp = false;
};

RemuxJob::RemuxJob(QObject *parent)
    : QObject(parent)
{
}

RemuxJob::~RemuxJob()
{
    stopAndWait();
}

int RemuxJob::chooseVariant(const QList<qint64> &bitrates, qint64 minimum)
{
    int atLeast = -1, highest = -1;
    for (int i = 0; i < bitrates.size(); ++i) {
        const qint64 rate = bitrates.at(i);
        if (rate >= minimum && (atLeast < 0 || rate < bitrates.at(atLeast)))
            atLeast = i;
        if (highest < 0 || rate > bitrates.at(highest))
            highest = i;
    }
    return atLeast >= 0 ? atLeast : highest;
}

bool RemuxJob::isSupportedSource(const QUrl &source)
{
    const QString scheme = source.scheme().toLower();
    return source.isValid() && !source.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool RemuxJob::start(const QUrl &source, const QString &outputFile)
{
    if (m_started || !isSupportedSource(source) || outputFile.isEmpty())
        return false;
    quietenFfmpeg();
    m_started = true;
    m_running = true;
    m_outputFile = outputFile;
    // Prefixed so that a colon in a folder name is never read as a protocol.
    QByteArray output = "file:" + QFile::encodeName(outputFile);
    QByteArray url = source.toEncoded();
    const qint64 minimumBitrate = m_minimumBitrate;
    const auto retry = m_retryLimits;
    m_worker = std::thread([this, url, output, minimumBitrate, retry] { run(url, output, minimumBitrate, retry); });
    return true;
}

void RemuxJob::stop()
{
    m_stopRequested = true;
}

void RemuxJob::stopAndWait()
{
    stop();
    if (m_worker.joinable())
        m_worker.join();
}

void RemuxJob::report(double seconds)
{
    if (!m_running)
        return;
    m_seconds = seconds;
    emit progress(seconds);
}

void RemuxJob::complete(const Result &result)
{
    m_running = false;
    m_outcome = result.outcome;
    m_errorText = result.errorText;
    m_seconds = result.seconds;
    m_wroteMedia = result.wroteMedia;
    m_gaveUp = result.gaveUp;
    emit finished();
}

void RemuxJob::run(QByteArray source, QByteArray output, qint64 minimumBitrate,
                   std::optional<RetryPolicy::Limits> retry)
{
    Result result;
    auto post = [this](const Result &r) {
        QMetaObject::invokeMethod(this, [this, r] { complete(r); }, Qt::QueuedConnection);
    };
    auto fail = [&](int err, bool mayBeStop = true) {
        // An interruption we asked for is a stop, not a failure.
        if (mayBeStop && m_stopRequested && (err == AVERROR_EXIT || err == AVERROR_EOF || err == AVERROR(EIO))) {
            result.outcome = Outcome::Stopped;
        } else {
            result.outcome = Outcome::Failed;
            result.errorText = describe(err);
        }
        post(result);
    };

    OpeningGuard guard; // outlives the context
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        fail(AVERROR(ENOMEM));
        return;
    }
    raw->interrupt_callback = {interruptRequested, &m_stopRequested};
    guard.install(raw);
    if (retry) {
        guard.setRetry(*retry, &m_stopRequested, [this](double gap) {
            QMetaObject::invokeMethod(this, [this, gap] {
                if (m_running)
                    emit reconnected(gap);
            }, Qt::QueuedConnection);
        });
    }
    Options inOpts;
    // Nested opens (playlists, segments, keys) inherit this list, so a
    // playlist cannot point the reader at local files or other protocols.
    inOpts.set("protocol_whitelist", "http,https,tcp,tls,crypto");
    inOpts.set("rw_timeout", "15000000");
    // A playlist channel's own user agent and referrer; the HLS reader hands
    // them on to its segment requests.
    if (const auto headers = StreamHeaders::forUrl(QUrl::fromEncoded(source))) {
        if (!headers->userAgent.isEmpty())
            inOpts.set("user_agent", headers->userAgent.constData());
        if (!headers->referrer.isEmpty())
            inOpts.set("referer", headers->referrer.constData());
    }
    int err = avformat_open_input(&raw, source.constData(), nullptr, inOpts.ptr());
    if (err < 0) {
        result.gaveUp = guard.gaveUpWith().has_value();
        fail(err);
        return;
    }
    InputPtr in(raw);
    if ((err = avformat_find_stream_info(in.get(), nullptr)) < 0) {
        fail(err);
        return;
    }
    guard.disarm();
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0) {
        const double duration = double(in->duration) / AV_TIME_BASE;
        QMetaObject::invokeMethod(this, [this, duration] { m_sourceDuration = duration; }, Qt::QueuedConnection);
    }

    const RemuxCopy::Outcome copied = RemuxCopy::run(in.get(), output, minimumBitrate, [this](double seconds) {
        QMetaObject::invokeMethod(this, [this, seconds] { report(seconds); }, Qt::QueuedConnection);
    });
    result.seconds = copied.seconds;
    result.wroteMedia = copied.wroteMedia;
    // A write error is never the stop we asked for.
    if (copied.error < 0 && copied.fromWriting) {
        fail(copied.error, false);
    } else if (const auto err = guard.gaveUpWith(); err && !m_stopRequested) {
        // The reader may take a source it could not reach again for its end;
        // a copy cut short that way is a failure.
        result.gaveUp = true;
        fail(*err, false);
    } else if (copied.copied && m_stopRequested) {
        result.outcome = Outcome::Stopped;
        post(result);
    } else if (copied.error == 0) {
        result.outcome = Outcome::Completed;
        post(result);
    } else {
        fail(copied.error);
    }
}
