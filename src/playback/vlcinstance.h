#pragma once

#include <memory>

struct libvlc_instance_t;

/// The one libVLC instance of the process, shared by every player. It lives
/// as long as the last player that holds it, so players may outlive statics.
class VlcInstance
{
public:
    using Handle = std::shared_ptr<libvlc_instance_t>;
    /// The User-Agent the app's players send to the provider.
    static constexpr auto kHttpUserAgent = "OrvantaPlayer/0.1";

    /// Creates the instance on first use; null when libVLC cannot start.
    /// Extra arguments come from the environment variable ORVANTA_VLC_ARGS
    /// (blank-separated, e.g. "--aout=dummy" in tests).
    static Handle shared();
    /// Starts creating the instance on a pool thread, so that the first
    /// player does not wait for libVLC's plugin loading. shared() called
    /// meanwhile waits for that creation instead of starting its own.
    static void prepareInBackground();
};
