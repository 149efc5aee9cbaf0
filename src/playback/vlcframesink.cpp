#include "vlcframesink.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <vlc/vlc.h>

namespace {

constexpr size_t align(size_t value, size_t to) { return (value + to - 1) / to * to; }

// The size libVLC offers in setup is the decoder's padded buffer (320x180
// arrives as 320x194) and whatever size we answer, libVLC scales the visible
// picture into it. So we answer the visible size of the media's video track,
// widened by its sample aspect ratio, and get square pixels without padding.
bool visibleSize(libvlc_media_player_t *player, unsigned *width, unsigned *height)
{
    libvlc_media_t *media = player ? libvlc_media_player_get_media(player) : nullptr;
    if (!media)
        return false;
    libvlc_media_track_t **tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        const libvlc_media_track_t *t = tracks[i];
        if (t->i_type != libvlc_track_video || !t->video || t->video->i_width == 0 || t->video->i_height == 0)
            continue;
        double w = t->video->i_width;
        if (t->video->i_sar_num > 0 && t->video->i_sar_den > 0)
            w = w * t->video->i_sar_num / t->video->i_sar_den;
        *width = unsigned(std::lround(w));
        *height = t->video->i_height;
        found = true;
    }
    libvlc_media_tracks_release(tracks, count);
    libvlc_media_release(media);
    return found;
}

} // namespace

VlcFrameSink::Frame::~Frame()
{
    std::free(data);
}

void VlcFrameSink::install(libvlc_media_player_t *player)
{
    m_player = player;
    libvlc_video_set_callbacks(player, &VlcFrameSink::lock, &VlcFrameSink::unlock,
                               &VlcFrameSink::display, this);
    libvlc_video_set_format_callbacks(player, &VlcFrameSink::setup, &VlcFrameSink::cleanup);
}

void VlcFrameSink::setFailureHandler(QObject *context, std::function<void()> handler)
{
    QMutexLocker lock(&m_mutex);
    m_failureContext = context;
    m_failureHandler = std::move(handler);
}

void VlcFrameSink::reportFailure()
{
    // The context clears itself here (under the mutex) before it dies.
    if (m_failureContext && m_failureHandler)
        QMetaObject::invokeMethod(m_failureContext, m_failureHandler, Qt::QueuedConnection);
}

std::shared_ptr<const VlcFrameSink::Frame> VlcFrameSink::latest() const
{
    QMutexLocker lock(&m_mutex);
    return m_latest;
}

void VlcFrameSink::setTarget(QObject *target)
{
    QMutexLocker lock(&m_mutex);
    m_target = target;
    m_notifyPending.store(false);
}

QObject *VlcFrameSink::target() const
{
    QMutexLocker lock(&m_mutex);
    return m_target;
}

// All callbacks below run on libVLC's video output thread.

unsigned VlcFrameSink::setup(void **opaque, char *chroma, unsigned *width, unsigned *height,
                             unsigned *pitches, unsigned *lines)
{
    auto *self = static_cast<VlcFrameSink *>(*opaque);
    visibleSize(self->m_player, width, height);
    QMutexLocker lock(&self->m_mutex);
    const unsigned longSide = std::max(*width, *height);
    const unsigned shortSide = std::min(*width, *height);
    if (shortSide == 0)
        return 0;
    if (longSide > kMaxLongSide || shortSide > kMaxShortSide) {
        // Returning 0 makes libVLC give up this video output.
        self->reportFailure();
        return 0;
    }
    std::memcpy(chroma, "RV32", 4);
    // Pitch and line count rounded up as libVLC's converters like them; the
    // picture itself keeps its real size.
    const int pitch = int(align(size_t(*width) * 4, 64));
    const int lineCount = int(align(size_t(*height), 16));
    pitches[0] = unsigned(pitch);
    lines[0] = unsigned(lineCount);
    const size_t bytes = align(size_t(pitch) * size_t(lineCount), 64);
    self->m_scratch.reset(static_cast<unsigned char *>(std::aligned_alloc(64, bytes)));
    if (!self->m_scratch) {
        self->reportFailure();
        return 0;
    }
    self->m_failed = false;

    self->m_width = int(*width);
    self->m_height = int(*height);
    self->m_pitch = pitch;
    self->m_lines = lineCount;
    ++self->m_generation;
    std::erase_if(self->m_pool, [](const std::shared_ptr<Frame> &f) {
        return !f->inDecoder && f.use_count() == 1;
    });
    return 3;
}

void VlcFrameSink::cleanup(void *opaque)
{
    // The last picture stays on screen: a live stream that re-creates its
    // video output on a format change should not flash black.
    Q_UNUSED(opaque);
}

void *VlcFrameSink::lock(void *opaque, void **planes)
{
    auto *self = static_cast<VlcFrameSink *>(opaque);
    QMutexLocker lock(&self->m_mutex);
    std::shared_ptr<Frame> chosen;
    for (auto it = self->m_pool.begin(); it != self->m_pool.end();) {
        const std::shared_ptr<Frame> &f = *it;
        const bool free = !f->inDecoder && f.use_count() == 1;
        if (free && f->generation != self->m_generation) {
            it = self->m_pool.erase(it);
            continue;
        }
        if (free && !chosen)
            chosen = f;
        ++it;
    }
    if (!chosen) {
        chosen = std::make_shared<Frame>();
        const size_t bytes = size_t(self->m_pitch) * size_t(self->m_lines);
        chosen->data = static_cast<unsigned char *>(std::aligned_alloc(64, align(bytes, 64)));
        if (!chosen->data) {
            // The decoder must get a plane; this picture is drawn and dropped.
            if (!std::exchange(self->m_failed, true))
                self->reportFailure();
            planes[0] = self->m_scratch.get();
            return nullptr;
        }
        chosen->width = self->m_width;
        chosen->height = self->m_height;
        chosen->pitch = self->m_pitch;
        chosen->generation = self->m_generation;
        self->m_pool.push_back(chosen);
    }
    chosen->inDecoder = true;
    planes[0] = chosen->data;
    return chosen.get();
}

void VlcFrameSink::unlock(void *opaque, void *picture, void *const *planes)
{
    Q_UNUSED(planes);
    auto *self = static_cast<VlcFrameSink *>(opaque);
    QMutexLocker lock(&self->m_mutex);
    for (const std::shared_ptr<Frame> &f : self->m_pool) {
        if (f.get() == picture)
            f->inDecoder = false;
    }
}

void VlcFrameSink::display(void *opaque, void *picture)
{
    auto *self = static_cast<VlcFrameSink *>(opaque);
    if (self->m_frozen.load())
        return;
    QMutexLocker lock(&self->m_mutex);
    for (const std::shared_ptr<Frame> &f : self->m_pool) {
        if (f.get() == picture) {
            f->serial = ++self->m_serial;
            f->media = self->m_media.load();
            self->m_latest = f;
            break;
        }
    }
    // The target clears its pointer here (under the mutex) before it dies,
    // so posting to it cannot race with its destruction.
    if (self->m_target && !self->m_notifyPending.exchange(true))
        QMetaObject::invokeMethod(self->m_target, "update", Qt::QueuedConnection);
}
