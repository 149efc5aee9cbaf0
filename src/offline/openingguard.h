#pragma once

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;

/// Bounds the nested opens (playlists, segments, keys) while a source is being
/// opened and probed. FFmpeg's HLS reader follows variant playlists that name
/// further variants without end: a playlist that lists itself as a variant
/// makes it fetch and keep playlists until memory runs out. Past
/// kMaxOpensWhileOpening the guard refuses the next open, so the source fails
/// as invalid instead; once disarmed (the source is open) opens pass freely.
/// Takes the context's `opaque` and must outlive the context.
class OpeningGuard
{
public:
    static constexpr int kMaxOpensWhileOpening = 200;

    /// Wraps `ctx`'s current io_open.
    void install(AVFormatContext *ctx);
    void disarm() { m_armed = false; }
    int opens() const { return m_opens; }

private:
    using OpenFunction = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
    static int open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);

    OpenFunction m_inner = nullptr;
    int m_opens = 0;
    bool m_armed = true;
};
