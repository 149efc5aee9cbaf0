// Catch-up below the window on loopback: from the moment a click asks for the archive address
// (the panel's clock from its login, the first address form probed) to the first rendered
// frame with libVLC, median and p95 of 20 (bar p95 <= 1.0 s), beside the live zap of the same
// channel measured the same way. Every run starts with nothing known about the line, the
// slowest case a user meets. bench_catchup_click times the same from a real click in the app.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/settingsstore.h"
#include "playbackbench.h"
#include "vlcfirstframe.h"
#include "session/archiveresolver.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using playbackbench::median;
using playbackbench::percentile;
using playbackbench::waitFor;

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
        const double s = playbackbench::secondsToFirstRenderedFrame([&] {
            const auto outcome = QCoro::waitFor(resolver.resolve(line, programme));
            return outcome.url.value_or(QUrl());
        });
        if (s >= 0)
            archive.push_back(s);
        const double z = playbackbench::secondsToFirstRenderedFrame([&] { return live; });
        if (z >= 0)
            zap.push_back(z);
    }
    report("catch-up, click on a past programme to first rendered frame (libVLC)", archive, runs, " (bar p95 <= 1.0 s)");
    report("live zap of the same channel, load() to first rendered frame (libVLC)", zap, runs, "");
    std::fflush(stdout);
    return 0;
}
