#pragma once

#include <QMutex>
#include <QPointer>
#include <QObject>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

struct libvlc_media_player_t;

/// Takes the decoded pictures of one libVLC player through its video
/// callbacks ("RV32") and keeps the newest one for the video surface.
///
/// libVLC decodes into a small pool of buffers; a finished picture becomes
/// `latest()` without a copy. A buffer is handed back to the decoder only when
/// nobody else holds it, so the render thread can upload a frame while the
/// next one is being decoded.
class VlcFrameSink
{
public:
    /// One decoded picture, 32-bit xRGB (QImage::Format_RGB32 layout).
    struct Frame
    {
        unsigned char *data = nullptr;
        int width = 0;
        int height = 0;
        int pitch = 0;
        quint64 serial = 0;
        quint64 generation = 0;
        /// Which media the picture came from (see beginMedia()).
        quint64 media = 0;
        bool inDecoder = false;
        ~Frame();
    };

    VlcFrameSink() = default;
    VlcFrameSink(const VlcFrameSink &) = delete;
    VlcFrameSink &operator=(const VlcFrameSink &) = delete;

    /// Routes the player's video output into this sink. Must be called before
    /// playback starts; the sink must outlive the player.
    void install(libvlc_media_player_t *player);

    /// The newest complete picture, or null before the first one.
    std::shared_ptr<const Frame> latest() const;

    /// The object whose update() slot is called (queued, coalesced) when a
    /// new picture is ready: the video surface currently attached, if any.
    void setTarget(QObject *target);
    QObject *target() const;

    /// Largest picture taken: 8K UHD, either way round. A larger one would
    /// pin gigabytes in the pool; the stream fails instead.
    static constexpr unsigned kMaxLongSide = 7680;
    static constexpr unsigned kMaxShortSide = 4320;

    /// Called on `context`'s thread (queued) when pictures cannot be taken:
    /// too large, or out of memory. The stream shows nothing from then on.
    void setFailureHandler(QObject *context, std::function<void()> handler);

    /// The player moved on to another media: pictures shown from now on carry
    /// the next media number, so a channel's first picture can be told from
    /// the last ones of the channel before.
    void beginMedia() { m_media.fetch_add(1); }
    quint64 media() const { return m_media.load(); }

    /// While frozen, decoded pictures are not published: the one on screen
    /// stays. libVLC goes on showing pictures it had queued for a while after
    /// a pause right at a stream's start.
    void setFrozen(bool frozen) { m_frozen.store(frozen); }

    /// Re-arms the frame notification; the surface calls it before it reads
    /// latest() so that no picture published afterwards goes unannounced.
    void acknowledge() { m_notifyPending.store(false); }

    // libVLC's callbacks, public so that a test can act as the decoder.
    static unsigned setup(void **opaque, char *chroma, unsigned *width, unsigned *height,
                          unsigned *pitches, unsigned *lines);
    static void cleanup(void *opaque);
    static void *lock(void *opaque, void **planes);
    static void unlock(void *opaque, void *picture, void *const *planes);
    static void display(void *opaque, void *picture);

private:
    /// Under m_mutex.
    void reportFailure();

    mutable QMutex m_mutex;
    std::vector<std::shared_ptr<Frame>> m_pool;
    std::shared_ptr<Frame> m_latest;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int m_lines = 0;
    quint64 m_generation = 0;
    bool m_failed = false;
    quint64 m_serial = 0;
    QObject *m_target = nullptr;
    QObject *m_failureContext = nullptr;
    std::function<void()> m_failureHandler;
    /// Where the decoder draws when no pooled buffer can be had, so it never
    /// gets a null plane; what lands there is never shown.
    std::unique_ptr<unsigned char, decltype(&std::free)> m_scratch{nullptr, &std::free};
    libvlc_media_player_t *m_player = nullptr;
    std::atomic_bool m_notifyPending{false};
    std::atomic<quint64> m_media{0};
    std::atomic_bool m_frozen{false};
};
