// Timed run of the playback bars on loopback:
//  - zap time: from load() to the first rendered frame of the demo live
//    stream with libVLC (bar 2.0 s), and from play() to the first video
//    frame with the system player (bar 1.0 s); median of 10 each;
//  - the cost of handing one decoded 1080p frame to the scene graph
//    (VlcVideoView::updatePaintNode with a new picture; bar 2 ms).
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "playbackbench.h"
#include "vlcfirstframe.h"
#include "playback/vlcframesink.h"
#include "playback/vlcplayback.h"
#include "playback/vlcvideoview.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using playbackbench::median;
using playbackbench::percentile;
using playbackbench::waitFor;

/// Times every paint-node update that takes a new picture.
class TimedView : public VlcVideoView
{
public:
    // One entry in milliseconds per update that took a new picture; its size also tells
    // frameHandOver() when enough pictures have been drawn.
    std::vector<double> uploadsMs;
    quint64 lastSerial = 0;
    // Links three steps of one scene-graph frame: cleared at beforeSynchronizing, set by
    // updatePaintNode(), read at afterRendering.
    bool freshInThisFrame = false;

protected:
    // The scene graph calls this while it synchronizes, on the render thread if there is one, with
    // the GUI thread blocked meanwhile.
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override
    {
        auto frame = playback() ? playback()->frameSink()->latest() : nullptr;
        // An update that finds the serial of the last timed picture is not recorded, as cheap
        // repeats would pull the median down. Without a playback or a frame, nothing counts as
        // new.
        const bool fresh = frame && frame->serial != lastSerial;
        QElapsedTimer t;
        t.start();
        QSGNode *node = VlcVideoView::updatePaintNode(old, data);
        if (fresh) {
            uploadsMs.push_back(double(t.nsecsElapsed()) / 1e6);
            lastSerial = frame->serial;
            freshInThisFrame = true;
        }
        return node;
    }
};

double zapVlc(const QUrl &live)
{
    return playbackbench::secondsToFirstRenderedFrame([&] { return live; });
}

// Seconds until the first valid frame, or -1 after a player error or 20 s without a picture. Each
// call builds its own player, and that construction is not timed.
double zapSystem(const QUrl &live)
{
    QMediaPlayer player;
    QAudioOutput audio;
    audio.setMuted(true);
    player.setAudioOutput(&audio);
    QVideoSink sink;
    player.setVideoSink(&sink);
    bool frame = false;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame &f) {
        // The sink can also report an empty frame, for instance when it is cleared; that is not a
        // picture.
        if (f.isValid())
            frame = true;
    });
    // Started ahead of setSource(), so opening the stream counts towards the result.
    QElapsedTimer t;
    t.start();
    player.setSource(live);
    player.play();
    // A player error ends the wait early and also satisfies the condition, so the flag is tested
    // once more to tell a picture from a failure.
    const bool ok = waitFor([&] { return frame || player.error() != QMediaPlayer::NoError; }, 20000) && frame;
    const double s = double(t.nsecsElapsed()) / 1e9;
    player.stop();
    return ok ? s : -1;
}

// Plays a generated local clip, so no network delay is involved, and prints two timings: the
// paint-node update alone and the whole frame around it.
void frameHandOver()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("hd.mp4");
    QProcess ffmpeg;
    // 6 s at 25 pictures per second give 150 pictures, well above the 60 the measurement waits
    // for.
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", file});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::printf("1080p frame hand-over: ffmpeg failed\n");
        return;
    }
    QQuickWindow window;
    window.resize(1920, 1080);
    VlcPlayback vlc;
    TimedView view;
    view.setParentItem(window.contentItem());
    view.setSize(QSizeF(1920, 1080));
    view.setPlayback(&vlc);
    // Whole scene-graph frames that carried a new picture: sync, texture
    // upload and drawing together, on the render thread.
    std::vector<double> framesMs;
    QElapsedTimer frameTimer;
    // Needs the direct connection: with a threaded render loop the signal comes from the render
    // thread, and a queued slot would start the timer after the work it should time.
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] {
        view.freshInThisFrame = false;
        frameTimer.start();
    }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterRendering, &window, [&] {
        if (view.freshInThisFrame)
            framesMs.push_back(double(frameTimer.nsecsElapsed()) / 1e6);
    }, Qt::DirectConnection);
    window.show();
    waitFor([&] { return window.isExposed(); }, 5000);
    vlc.load(QUrl::fromLocalFile(file), 0);
    // 60 new pictures take about 2.4 s at 25 per second; a playback error or 30 s ends the wait
    // sooner or without them.
    waitFor([&] { return view.uploadsMs.size() >= 60 || !vlc.errorText().isEmpty(); }, 30000);
    vlc.stop();
    // Keeps the statistics below from running on an empty list.
    if (!view.frameSize().isValid() || view.uploadsMs.empty()) {
        std::printf("1080p frame hand-over: no frame arrived\n");
        return;
    }
    std::printf("1080p frame hand-over to the scene graph (%dx%d, %zu frames, %s backend): "
                "median %.3f ms, p95 %.3f ms (bar <= 2 ms)\n",
                view.frameSize().width(), view.frameSize().height(), view.uploadsMs.size(),
                window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi",
                median(view.uploadsMs), percentile(view.uploadsMs, 0.95));
    std::printf("  whole 1080p scene-graph frame with a new picture (sync + upload + draw): "
                "median %.3f ms, p95 %.3f ms\n",
                median(framesMs), percentile(framesMs, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the QGuiApplication, whose constructor picks the platform plugin.
    playbackbench::quietOffscreen();
    QGuiApplication app(argc, argv);

    DemoProvider provider;
    // Port 0 lets the system choose a free port, so the base URL is read only after this call.
    if (!provider.listen(0)) {
        std::printf("demo provider did not start\n");
        return 1;
    }
    const QUrl live(provider.baseUrl().toString()
                    + QStringLiteral("/live/demo/demo/%1.m3u8").arg(provider.catalogue().channel(0).streamId));

    const int runs = 10;
    std::vector<double> vlc;
    std::vector<double> system;
    for (int i = 0; i < runs; ++i) {
        const double s = zapVlc(live);
        // Failed runs are left out of the median but show in the printed count: two failures give
        // 8/10.
        if (s >= 0)
            vlc.push_back(s);
    }
    // With no successful run, min_element and max_element would return end(), which must not be
    // dereferenced, so -1 is printed instead.
    std::printf("zap libVLC, load() to first rendered frame: median %.3f s of %zu/%d runs, "
                "min %.3f s, max %.3f s (bar <= 2.0 s)\n",
                median(vlc), vlc.size(), runs, vlc.empty() ? -1 : *std::min_element(vlc.begin(), vlc.end()),
                vlc.empty() ? -1 : *std::max_element(vlc.begin(), vlc.end()));
    for (int i = 0; i < runs; ++i) {
        const double s = zapSystem(live);
        if (s >= 0)
            system.push_back(s);
    }
    std::printf("zap system player, play() to first video frame: median %.3f s of %zu/%d runs (bar <= 1.0 s)\n",
                median(system), system.size(), runs);
    // Puts the zap results out before the clip is encoded, even when stdout is a pipe and buffered
    // in blocks.
    std::fflush(stdout);

    frameHandOver();
    // The bars are only printed for comparison; missing one does not change the exit code.
    return 0;
}
