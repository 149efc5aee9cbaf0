#include "remuxjob.h"

#include "platform/logging.h"

#include <QFile>
#include <QRegularExpression>

#include <vector>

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
struct OutputCloser {
    void operator()(AVFormatContext *ctx) const
    {
        if (ctx && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct PacketFree {
    void operator()(AVPacket *pkt) const { av_packet_free(&pkt); }
};
struct DictFree {
    void operator()(AVDictionary *dict) const { av_dict_free(&dict); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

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

void keepOnlyProgram(AVFormatContext *in, const AVProgram *program)
{
    for (unsigned s = 0; s < in->nb_streams; ++s)
        in->streams[s]->discard = AVDISCARD_ALL;
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        in->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
}

// A master playlist shows up as one program per variant; reading all of them
// would download every quality at once. Keep the program of the best video,
// or the one the bitrate rule picks when a minimum is given.
void discardOtherVariants(AVFormatContext *in, qint64 minimumBitrate)
{
    if (in->nb_programs < 2)
        return;
    if (minimumBitrate > 0) {
        QList<qint64> rates;
        for (unsigned p = 0; p < in->nb_programs; ++p) {
            const AVDictionaryEntry *rate = av_dict_get(in->programs[p]->metadata, "variant_bitrate", nullptr, 0);
            rates.append(rate ? QByteArray(rate->value).toLongLong() : 0);
        }
        const int chosen = RemuxJob::chooseVariant(rates, minimumBitrate);
        if (chosen >= 0 && rates.at(chosen) > 0) {
            keepOnlyProgram(in, in->programs[chosen]);
            return;
        }
    }
    int best = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0)
        best = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0)
        return;
    for (unsigned p = 0; p < in->nb_programs; ++p) {
        const AVProgram *program = in->programs[p];
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
            if (int(program->stream_index[i]) != best)
                continue;
            keepOnlyProgram(in, program);
            return;
        }
    }
}

bool wanted(const AVStream *stream)
{
    if (stream->discard == AVDISCARD_ALL)
        return false;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
    case AVMEDIA_TYPE_AUDIO:
        return true;
    case AVMEDIA_TYPE_SUBTITLE:
        return stream->codecpar->codec_id == AV_CODEC_ID_DVB_SUBTITLE
            || stream->codecpar->codec_id == AV_CODEC_ID_DVB_TELETEXT;
    default:
        return false;
    }
}

} // namespace

struct RemuxJob::Result {
    Outcome outcome = Outcome::None;
    QString errorText;
    double seconds = 0;
    bool wroteMedia = false;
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
    m_worker = std::thread([this, url, output, minimumBitrate] { run(url, output, minimumBitrate); });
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
    emit finished();
}

void RemuxJob::run(QByteArray source, QByteArray output, qint64 minimumBitrate)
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

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        fail(AVERROR(ENOMEM));
        return;
    }
    raw->interrupt_callback = {interruptRequested, &m_stopRequested};
    Options inOpts;
    // Nested opens (playlists, segments, keys) inherit this list, so a
    // playlist cannot point the reader at local files or other protocols.
    inOpts.set("protocol_whitelist", "http,https,tcp,tls,crypto");
    inOpts.set("rw_timeout", "15000000");
    int err = avformat_open_input(&raw, source.constData(), nullptr, inOpts.ptr());
    if (err < 0) {
        fail(err);
        return;
    }
    InputPtr in(raw);
    if ((err = avformat_find_stream_info(in.get(), nullptr)) < 0) {
        fail(err);
        return;
    }
    discardOtherVariants(in.get(), minimumBitrate);
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0) {
        const double duration = double(in->duration) / AV_TIME_BASE;
        QMetaObject::invokeMethod(this, [this, duration] { m_sourceDuration = duration; }, Qt::QueuedConnection);
    }

    AVFormatContext *outRaw = nullptr;
    if ((err = avformat_alloc_output_context2(&outRaw, nullptr, "mpegts", nullptr)) < 0) {
        fail(err);
        return;
    }
    OutputPtr out(outRaw);
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *is = in->streams[i];
        if (!wanted(is)) {
            is->discard = AVDISCARD_ALL;
            continue;
        }
        AVStream *os = avformat_new_stream(out.get(), nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) {
            fail(AVERROR(ENOMEM));
            return;
        }
        os->codecpar->codec_tag = 0;
        os->time_base = is->time_base;
        map[i] = int(out->nb_streams) - 1;
    }
    if (out->nb_streams == 0) {
        fail(AVERROR_INVALIDDATA);
        return;
    }
    if ((err = avio_open(&out->pb, output.constData(), AVIO_FLAG_WRITE)) < 0) {
        fail(err);
        return;
    }
    Options outOpts;
    outOpts.set("avoid_negative_ts", "make_zero");
    if ((err = avformat_write_header(out.get(), outOpts.ptr())) < 0) {
        fail(err);
        return;
    }

    PacketPtr pkt(av_packet_alloc());
    std::vector<int64_t> lastDts(out->nb_streams, AV_NOPTS_VALUE);
    std::vector<int64_t> shift(out->nb_streams, 0);
    double first = -1, last = 0, posted = 0;
    int readErr = 0, writeErr = 0;
    while (true) {
        readErr = av_read_frame(in.get(), pkt.get());
        if (readErr < 0)
            break;
        const int index = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
        if (index < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVStream *os = out->streams[index];
        av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base, os->time_base);
        pkt->stream_index = index;
        pkt->pos = -1;
        // A live stream may restart its clock (encoder restart, discontinuity);
        // keep each stream's timestamps rising instead of losing the rest.
        if (pkt->dts != AV_NOPTS_VALUE) {
            int64_t dts = pkt->dts + shift[index];
            if (lastDts[index] != AV_NOPTS_VALUE && dts <= lastDts[index]) {
                const int64_t second = av_rescale_q(1, AVRational{1, 1}, os->time_base);
                if (lastDts[index] - dts < second) {
                    av_packet_unref(pkt.get());
                    continue;
                }
                const int64_t step = pkt->duration > 0 ? pkt->duration : 1;
                shift[index] += lastDts[index] + step - dts;
                dts = pkt->dts + shift[index];
            }
            pkt->dts = dts;
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts += shift[index];
            lastDts[index] = dts;
            const double t = dts * av_q2d(os->time_base);
            if (first < 0 || t < first)
                first = t;
            if (t > last)
                last = t;
        }
        writeErr = av_interleaved_write_frame(out.get(), pkt.get());
        if (writeErr == AVERROR(EINVAL)) {
            // A single malformed packet (pts before dts) is dropped, as players do.
            writeErr = 0;
            continue;
        }
        if (writeErr < 0)
            break;
        result.wroteMedia = true;
        const double seconds = first < 0 ? 0 : last - first;
        if (seconds - posted >= 0.5) {
            posted = seconds;
            QMetaObject::invokeMethod(this, [this, seconds] { report(seconds); }, Qt::QueuedConnection);
        }
    }
    result.seconds = first < 0 ? 0 : last - first;

    const int trailerErr = av_write_trailer(out.get());
    const int closeErr = avio_closep(&out->pb);
    // A write error is never the stop we asked for.
    if (writeErr < 0) {
        fail(writeErr, false);
    } else if (trailerErr < 0 || closeErr < 0) {
        fail(trailerErr < 0 ? trailerErr : closeErr, false);
    } else if (m_stopRequested) {
        result.outcome = Outcome::Stopped;
        post(result);
    } else if (readErr == AVERROR_EOF) {
        result.outcome = Outcome::Completed;
        post(result);
    } else {
        fail(readErr);
    }
}
