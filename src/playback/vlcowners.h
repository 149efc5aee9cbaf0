#pragma once

#include <memory>

#include <vlc/vlc.h>

// Owners for libVLC's reference-counted and list handles: each releases
// exactly what libVLC handed out, on every path out of a scope.

struct VlcMediaPlayerRelease
{
    void operator()(libvlc_media_player_t *p) const { libvlc_media_player_release(p); }
};
struct VlcMediaRelease
{
    void operator()(libvlc_media_t *m) const { libvlc_media_release(m); }
};
struct VlcTrackListRelease
{
    void operator()(libvlc_track_description_t *t) const { libvlc_track_description_list_release(t); }
};

using VlcMediaPlayerPtr = std::unique_ptr<libvlc_media_player_t, VlcMediaPlayerRelease>;
using VlcMediaPtr = std::unique_ptr<libvlc_media_t, VlcMediaRelease>;
using VlcTrackListPtr = std::unique_ptr<libvlc_track_description_t, VlcTrackListRelease>;
