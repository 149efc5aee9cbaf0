// Timed run of the catch-up bar on loopback: from the click on a past programme (the archive
// address is looked for: the panel's clock from its login, the first address form probed) to
// the first rendered frame with libVLC, median and p95 of 20 (bar p95 <= 1.0 s), beside the
// live zap of the same channel measured the same way. Every click starts with nothing known
// about the line, the slowest case a user meets.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/settingsstore.h"
#include "playbackbench.h"
#include "playback/vlcplayback.h"
#include "playback/vlcvideoview.h"
#include "session/archiveresolver.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using playbackbench::median;
using playbackbench::percentile;
using playbackbench::waitFor;

/// Seconds from `begin` (which returns the address to play, or an empty one) to the first
/// rendered frame; -1 on failure.
double toFirstFrame(const std::function<QUrl()> &begin)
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

void report(const char *what, const std::vector<double> &v, int runs, const char *bar)
{
    std::printf("%s: median %.3f s, p95 %.3f s of %zu/%d runs%s\n", what, median(v), percentile(v, 0.95), v.size(),
                runs, bar);
}

} // namespace

int main(int argc, char **argv)
{
    playbackbench::quietOffscreen();
    QGuiApplication app(argc, argv);

    DemoProvider::Options options;
    options.panelTimezone = QStringLiteral("America/New_York");
    DemoProvider provider(options);
    if (!provider.listen(0)) {
        std::printf("demo provider did not start\n");
        return 1;
    }
    const DemoCatalogue::Channel channel = provider.catalogue().channel(0);
    const XtreamCreds line{provider.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")};
    const QUrl live(line.normalizedHost() + QStringLiteral("/live/demo/demo/%1.m3u8").arg(channel.streamId));
    // A programme of two hours ago, 45 minutes long.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    const ArchiveProgramme programme{channel.streamId, start, 45 * 60};

    QTemporaryDir dir;
    const int runs = 20;
    std::vector<double> archive;
    std::vector<double> zap;
    for (int i = 0; i < runs; ++i) {
        SettingsStore settings(dir.filePath(QStringLiteral("settings-%1.json").arg(i)));
        ArchiveResolver resolver(settings);
        const double s = toFirstFrame([&] {
            const auto outcome = QCoro::waitFor(resolver.resolve(line, programme));
            return outcome.url.value_or(QUrl());
        });
        if (s >= 0)
            archive.push_back(s);
        const double z = toFirstFrame([&] { return live; });
        if (z >= 0)
            zap.push_back(z);
    }
    report("catch-up, click on a past programme to first rendered frame (libVLC)", archive, runs, " (bar p95 <= 1.0 s)");
    report("live zap of the same channel, load() to first rendered frame (libVLC)", zap, runs, "");
    std::fflush(stdout);
    return 0;
}
