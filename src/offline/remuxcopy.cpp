/*
 * Copies packets from an opened FFmpeg input into an MPEG-TS file without decoding them. Selection
 * comes first: all variants but one are marked as discarded, and the same discard flags then
 * decide which input streams get an output stream. The copy loop sends each packet through an
 * index map and corrects timestamps per output stream, so the map, the last timestamps and the
 * shifts must agree on the output index. Read and write errors are kept apart until the file is
 * closed, because the caller treats them differently.
 */
#include "remuxcopy.h"

#include "offline/remuxjob.h"

#include <QList>

#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

namespace {

struct OutputCloser {
    void operator()(AVFormatContext *ctx) const
    {
        // Muxers with AVFMT_NOFILE do their own I/O, so pb is not ours to close there. After a
        // full run pb is already null, and this close does nothing.
        if (ctx && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct PacketFree {
    void operator()(AVPacket *pkt) const { av_packet_free(&pkt); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Switches everything off before switching the chosen program on, so a stream shared by several
// programs survives if this one lists it.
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
            // A program without the entry counts as 0 but still takes its place, since an index
            // into rates must also be an index into programs.
            rates.append(rate ? QByteArray(rate->value).toLongLong() : 0);
        }
        const int chosen = RemuxJob::chooseVariant(rates, minimumBitrate);
        // With rates 800000, 2500000 and 6000000, a minimum of 2000000 picks index 1, and a
        // minimum of 8000000 picks index 2 as the highest. If no program states a rate, the pick
        // has rate 0 and the choice falls through to the best stream below.
        if (chosen >= 0 && rates.at(chosen) > 0) {
            keepOnlyProgram(in, in->programs[chosen]);
            return;
        }
    }
    int best = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Audio-only sources have no video to rank, so the best audio stream decides. With neither,
    // all programs stay enabled.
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

// Reads the discard flags, so it must run after discardOtherVariants(). Of the subtitles, only DVB
// bitmaps and teletext pass; text formats are left out.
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

RemuxCopy::Outcome RemuxCopy::run(AVFormatContext *in, const QByteArray &output, qint64 minimumBitrate,
                                  const std::function<void(double)> &progress)
{
    Outcome result;
    const auto fail = [&](int err) {
        result.error = err;
        return result;
    };
    discardOtherVariants(in, minimumBitrate);

    AVFormatContext *outRaw = nullptr;
    int err = avformat_alloc_output_context2(&outRaw, nullptr, "mpegts", nullptr);
    if (err < 0)
        return fail(err);
    OutputPtr out(outRaw);
    // Input stream index to output stream index; -1 means the stream is not copied.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream *is = in->streams[i];
        if (!wanted(is)) {
            // Tells the demuxer too, so that it need not deliver packets nobody will write.
            is->discard = AVDISCARD_ALL;
            continue;
        }
        AVStream *os = avformat_new_stream(out.get(), nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0)
            return fail(AVERROR(ENOMEM));
        // The tag belongs to the source container; 0 lets the MPEG-TS muxer choose its own.
        os->codecpar->codec_tag = 0;
        // Only a hint: writing the header may replace it, which is why the loop reads
        // os->time_base afresh.
        os->time_base = is->time_base;
        map[i] = int(out->nb_streams) - 1;
    }
    // Checked before the file is opened, so a source with nothing to copy does not create or
    // truncate it.
    if (out->nb_streams == 0)
        return fail(AVERROR_INVALIDDATA);
    if ((err = avio_open(&out->pb, output.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(err);
    AVDictionary *outOpts = nullptr;
    av_dict_set(&outOpts, "avoid_negative_ts", "make_zero", 0);
    err = avformat_write_header(out.get(), &outOpts);
    // The call leaves unused options in the dictionary, so it is freed whether or not the header
    // was written.
    av_dict_free(&outOpts);
    if (err < 0)
        return fail(err);

    PacketPtr pkt(av_packet_alloc());
    std::vector<int64_t> lastDts(out->nb_streams, AV_NOPTS_VALUE);
    std::vector<int64_t> shift(out->nb_streams, 0);
    double first = -1, last = 0, posted = 0;
    int readErr = 0, writeErr = 0;
    while (true) {
        readErr = av_read_frame(in, pkt.get());
        if (readErr < 0)
            break;
        // Streams that appear only during reading lie beyond the map and are skipped like unwanted
        // ones.
        const int index = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
        if (index < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVStream *os = out->streams[index];
        // Must come before stream_index is overwritten, because the input time base is looked up
        // by the old index.
        av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base, os->time_base);
        pkt->stream_index = index;
        pkt->pos = -1;
        // A live stream may restart its clock (encoder restart, discontinuity);
        // keep each stream's timestamps rising instead of losing the rest.
        if (pkt->dts != AV_NOPTS_VALUE) {
            int64_t dts = pkt->dts + shift[index];
            if (lastDts[index] != AV_NOPTS_VALUE && dts <= lastDts[index]) {
                const int64_t second = av_rescale_q(1, AVRational{1, 1}, os->time_base);
                // Less than a second behind counts as overlap and the packet is dropped; a larger
                // step back counts as a restarted clock.
                if (lastDts[index] - dts < second) {
                    av_packet_unref(pkt.get());
                    continue;
                }
                const int64_t step = pkt->duration > 0 ? pkt->duration : 1;
                // With a time base of 1/90000, a last dts of 900000, a new dts of 0 and a duration
                // of 3600, the shift becomes 903600 and the packet is written at 903600. The next
                // one, at 3600, lands at 907200. The pts gets the same shift, so its distance to
                // the dts is unchanged.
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
        // Takes over the packet's data and leaves pkt blank even on failure, so no path after it
        // needs an unref.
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
        // Counts media time, not clock time: after a report at 0.52 the next comes at 1.02 or
        // later.
        if (seconds - posted >= 0.5) {
            posted = seconds;
            progress(seconds);
        }
    }
    result.seconds = first < 0 ? 0 : last - first;
    result.copied = true;

    // Also runs after a read or write error, so that queued packets are flushed and what arrived
    // is finished.
    const int trailerErr = av_write_trailer(out.get());
    // Closed here rather than by the deleter, because flushing the last buffered bytes can fail
    // and that error must be reported.
    const int closeErr = avio_closep(&out->pb);
    // The earliest failure on the file wins, and a file error goes before the way reading ended.
    // After a failed write, readErr still holds the success of the last read and says nothing
    // about the end.
    if (writeErr < 0 || trailerErr < 0 || closeErr < 0) {
        result.error = writeErr < 0 ? writeErr : trailerErr < 0 ? trailerErr : closeErr;
        result.fromWriting = true;
    } else if (readErr != AVERROR_EOF) {
        result.error = readErr;
    }
    return result;
}
