#pragma once

// Time to the first picture libVLC shows in a real scene: the playback benchmarks' common measure.

#include "playbackbench.h"
#include "playback/vlcplayback.h"
#include "playback/vlcvideoview.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QUrl>

#include <functional>

namespace playbackbench {

/// Seconds from `begin` (which returns the address to play; an empty one fails the run) to the
/// first frame the window has swapped to screen with the picture in it; -1 on failure.
inline double secondsToFirstRenderedFrame(const std::function<QUrl()> &begin)
{
    QQuickWindow window;
    window.resize(640, 360);
    VlcPlayback vlc;
    VlcVideoView view(window.contentItem());
    view.setSize(QSizeF(640, 360));
    view.setPlayback(&vlc);
    window.show();
    waitFor([&] { return window.isExposed(); }, 5000);
    bool rendered = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (view.frameSize().isValid())
            rendered = true;
    }, Qt::DirectConnection);
    QElapsedTimer t;
    t.start();
    const QUrl url = begin();
    if (url.isEmpty())
        return -1;
    vlc.load(url, 0);
    const bool ok = waitFor([&] {
        if (view.frameSize().isValid())
            window.update();
        return rendered;
    }, 20000);
    const double s = double(t.nsecsElapsed()) / 1e9;
    vlc.stop();
    return ok ? s : -1;
}

} // namespace playbackbench
