// The remux engine's handling of HLS sources: from a master playlist with its
// variants, media playlists and segments, all held in memory and read through
// FFmpeg's HLS reader, to the variant and streams it keeps, the timestamps it
// mends and the MPEG-TS file it writes. The playlists' parsing is FFmpeg's;
// what the engine does with the result is ours.
//
// Input: parts separated by a line "==". Part 0 is the playlist opened first
// (http://fuzz.invalid/0.m3u8); any address whose last segment starts with a
// number N (3.ts, 1.m3u8, 12_seg.ts) gets part N, others are not found.
#include "fuzzsupport.h"

#include "offline/openingguard.h"
#include "offline/remuxcopy.h"

#include <QList>

#include <chrono>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

struct Source
{
    QList<QByteArray> parts;
    std::chrono::steady_clock::time_point deadline;
};

// The input being read; the context's opaque belongs to the opening guard.
const Source *current = nullptr;

// One part being read.
struct Reader
{
    QByteArray bytes;
    qsizetype pos = 0;
};

int readPart(void *opaque, uint8_t *buf, int size)
{
    auto *r = static_cast<Reader *>(opaque);
    const qsizetype n = std::min<qsizetype>(size, r->bytes.size() - r->pos);
    if (n <= 0)
        return AVERROR_EOF;
    std::memcpy(buf, r->bytes.constData() + r->pos, size_t(n));
    r->pos += n;
    return int(n);
}

int64_t seekPart(void *opaque, int64_t offset, int whence)
{
    auto *r = static_cast<Reader *>(opaque);
    if (whence == AVSEEK_SIZE)
        return r->bytes.size();
    const int64_t base = whence == SEEK_CUR ? r->pos : whence == SEEK_END ? r->bytes.size() : 0;
    if (offset > r->bytes.size() || offset < -r->bytes.size())
        return AVERROR(EINVAL);
    const int64_t to = base + offset;
    if (to < 0 || to > r->bytes.size())
        return AVERROR(EINVAL);
    r->pos = qsizetype(to);
    return to;
}

AVIOContext *openPart(const QByteArray &bytes)
{
    const int bufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    auto *reader = new Reader{bytes, 0};
    AVIOContext *pb = avio_alloc_context(buffer, bufferSize, 0, reader, readPart, nullptr, seekPart);
    if (!pb) {
        av_free(buffer);
        delete reader;
    }
    return pb;
}

void closePart(AVIOContext *pb)
{
    if (!pb)
        return;
    delete static_cast<Reader *>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

int ioOpen(AVFormatContext *, AVIOContext **pb, const char *url, int flags, AVDictionary **)
{
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EACCES);
    const Source *source = current;
    const char *name = std::strrchr(url, '/');
    name = name ? name + 1 : url;
    qsizetype n = 0;
    int digits = 0;
    while (name[digits] >= '0' && name[digits] <= '9' && digits < 4)
        n = n * 10 + (name[digits++] - '0');
    if (digits == 0 || n >= source->parts.size())
        return AVERROR_HTTP_NOT_FOUND;
    *pb = openPart(source->parts.at(n));
    return *pb ? 0 : AVERROR(ENOMEM);
}

int ioClose(AVFormatContext *, AVIOContext *pb)
{
    closePart(pb);
    return 0;
}

// Live playlists are reloaded and waited for; a fuzz run gives each input a
// moment, then interrupts it as a user's stop would.
int interrupt(void *opaque)
{
    return std::chrono::steady_clock::now() > static_cast<const Source *>(opaque)->deadline ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    // ORVANTA_FUZZ_FFMPEG_LOG=1 shows what FFmpeg says about an input.
    static const bool logging = qEnvironmentVariableIsSet("ORVANTA_FUZZ_FFMPEG_LOG");
    av_log_set_level(logging ? AV_LOG_VERBOSE : AV_LOG_QUIET);
    static const QByteArray output = "file:" + FuzzSupport::freshScratchDirectory().toUtf8() + "/copy.ts";

    Source source;
    const QByteArray all = FuzzSupport::bytes(data, size);
    for (qsizetype from = 0;;) {
        const qsizetype at = all.indexOf("\n==\n", from);
        source.parts.append(all.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            break;
        from = at + 4;
    }
    source.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);

    AVFormatContext *raw = avformat_alloc_context();
    FuzzSupport::check(raw != nullptr, "avformat_alloc_context");
    current = &source;
    OpeningGuard guard; // outlives the context
    raw->io_open = ioOpen;
    raw->io_close2 = ioClose;
    raw->interrupt_callback = {interrupt, &source};
    guard.install(raw);
    raw->pb = openPart(source.parts.at(0)); // ours to free: custom I/O
    AVIOContext *top = raw->pb;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "max_reload", "2", 0);
    av_dict_set(&opts, "m3u8_hold_counters", "2", 0);
    // Keeping HTTP connections alive needs FFmpeg's own HTTP reader underneath.
    av_dict_set(&opts, "http_persistent", "0", 0);
    const AVInputFormat *hls = av_find_input_format("hls");
    int err = avformat_open_input(&raw, "http://fuzz.invalid/0.m3u8", hls, &opts);
    av_dict_free(&opts);
    if (err >= 0) {
        if (avformat_find_stream_info(raw, nullptr) >= 0) {
            guard.disarm();
            const qint64 minimum = FuzzSupport::hash(data, size) % 2 ? 1'500'000 : 0;
            double last = 0;
            const RemuxCopy::Outcome o = RemuxCopy::run(raw, output, minimum, [&](double seconds) {
                FuzzSupport::check(seconds >= last, "progress never goes back");
                last = seconds;
            });
            FuzzSupport::check(o.seconds >= 0, "a copy is never of negative length");
        }
        avformat_close_input(&raw);
    } // else avformat_open_input has freed the context
    closePart(top);
    return 0;
}
