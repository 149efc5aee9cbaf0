/*
 * Puts a counting and retrying layer between an FFmpeg source and its own open callback. install()
 * swaps the callback, and each nested open then passes through the static open(), which finds its
 * guard through the context's opaque pointer. Without retry limits the call goes straight to the
 * saved callback. With them it runs in a loop that sleeps on the calling thread.
 */
#include "openingguard.h"

#include <chrono>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

void OpeningGuard::install(AVFormatContext *ctx)
{
    // Install once per context: a second call would save open() itself as m_inner, and open()
    // would then call itself.
    m_inner = ctx->io_open;
    ctx->opaque = this;
    ctx->io_open = &OpeningGuard::open;
}

void OpeningGuard::setRetry(const RetryPolicy::Limits &limits, const std::atomic<bool> *stop, Reconnected reconnected)
{
    m_retry = limits;
    m_policy.setLimits(limits);
    m_stop = stop;
    m_reconnected = std::move(reconnected);
}

bool OpeningGuard::isTransient(int err)
{
    // End of file counts because a connection closed early can surface that way. 4xx answers have
    // their own codes and are not listed, so they fail at once.
    return err == AVERROR(ECONNREFUSED) || err == AVERROR(ECONNRESET) || err == AVERROR(ETIMEDOUT)
        || err == AVERROR(EIO) || err == AVERROR(EPIPE) || err == AVERROR(EHOSTUNREACH)
        || err == AVERROR(ENETUNREACH) || err == AVERROR(ENETDOWN) || err == AVERROR(EAGAIN)
        || err == AVERROR_EOF || err == AVERROR_HTTP_SERVER_ERROR;
}

int OpeningGuard::open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options)
{
    auto *guard = static_cast<OpeningGuard *>(s->opaque);
    // Opens 1 to 200 pass and the 201st is refused. Repeated tries count as one open, since the
    // retry loop calls m_inner directly.
    if (guard->m_armed && ++guard->m_opens > kMaxOpensWhileOpening)
        return AVERROR_INVALIDDATA;
    if (!guard->m_retry)
        return guard->m_inner(s, pb, url, flags, options);
    return guard->openWithRetries(s, pb, url, flags, options);
}

int OpeningGuard::openWithRetries(AVFormatContext *s, AVIOContext **pb, const char *url, int flags,
                                  AVDictionary **options)
{
    // The inner open consumes the options it knows; every try gets the full set.
    AVDictionary *given = nullptr;
    if (options && *options)
        av_dict_copy(&given, *options, 0);
    // Once the line has been away for too long, nothing is tried any more:
    // the reader runs out of data and the copy ends.
    if (m_gaveUpWith) {
        av_dict_free(&given);
        return *m_gaveUpWith;
    }
    RetryPolicy &policy = m_policy;
    int err = 0;
    while (true) {
        err = m_inner(s, pb, url, flags, options);
        if (err >= 0) {
            // The break may have begun in an earlier open, so even a first try that succeeds can
            // report a gap.
            if (policy.isBroken()) {
                const auto gap = policy.brokenFor(RetryPolicy::Clock::now());
                policy.recovered();
                if (m_reconnected)
                    m_reconnected(double(gap.count()) / 1000.0);
            }
            break;
        }
        if (!isTransient(err) || (m_stop && m_stop->load()))
            break;
        const auto wait = policy.broke(RetryPolicy::Clock::now());
        if (!wait) {
            m_gaveUpWith = err;
            break;
        }
        const auto until = RetryPolicy::Clock::now() + *wait;
        // Sleeping in 20 ms slices lets a stop request end a long wait early.
        while (RetryPolicy::Clock::now() < until) {
            if (m_stop && m_stop->load()) {
                av_dict_free(&given);
                return AVERROR_EXIT;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // av_dict_copy adds to an existing dictionary, so what the failed try left over is freed
        // first.
        if (options) {
            av_dict_free(options);
            if (given)
                av_dict_copy(options, given, 0);
        }
    }
    av_dict_free(&given);
    return err;
}
