#pragma once

#include "platform/retrypolicy.h"

#include <atomic>
#include <functional>
#include <optional>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

/// Watches the nested opens (playlists, segments, keys) of one FFmpeg source.
///
/// Bounds them while the source is being opened and probed: FFmpeg's HLS
/// reader follows variant playlists that name further variants without end:
/// a playlist that lists itself as a variant makes it fetch and keep playlists
/// until memory runs out. Past kMaxOpensWhileOpening the guard refuses the
/// next open, so the source fails as invalid instead; once disarmed (the
/// source is open) opens pass freely.
///
/// With retries set, an open that fails for a network reason (refused, reset,
/// timed out, a 5xx answer) is tried again after the policy's waits, so a
/// dropped line costs a gap instead of the whole copy. When the policy gives
/// up, every later open fails at once and the copy ends.
/// Takes the context's `opaque` and must outlive the context.
class OpeningGuard
{
public:
    static constexpr int kMaxOpensWhileOpening = 200;

    /// Called on the reading thread when an open worked again after failing,
    /// with the seconds the source was unreachable.
    using Reconnected = std::function<void(double gapSeconds)>;

    /// Wraps `ctx`'s current io_open.
    void install(AVFormatContext *ctx);
    void disarm() { m_armed = false; }
    int opens() const { return m_opens; }

    /// Retries failed opens by `limits`; waits end early when `*stop` turns true.
    void setRetry(const RetryPolicy::Limits &limits, const std::atomic<bool> *stop, Reconnected reconnected = {});
    /// The retries of some open ran out; the error that ended them.
    std::optional<int> gaveUpWith() const { return m_gaveUpWith; }

    /// Whether an FFmpeg error is worth another try (the network, not the address).
    static bool isTransient(int err);

private:
    using OpenFunction = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
    static int open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int openWithRetries(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);

    OpenFunction m_inner = nullptr;
    int m_opens = 0;
    bool m_armed = true;
    std::optional<RetryPolicy::Limits> m_retry;
    /// One break of the line spans every open that fails in it (playlists and segments alike).
    RetryPolicy m_policy;
    const std::atomic<bool> *m_stop = nullptr;
    Reconnected m_reconnected;
    std::optional<int> m_gaveUpWith;
};
