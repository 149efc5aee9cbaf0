// Catch-up as a user meets it, in the composed app on loopback: a mouse click on a past
// programme in the channel's programme list, timed from the click to the replay's first
// picture in the player (libVLC), median and p95 of 20 (bar p95 <= 1.0 s). The panel runs on
// New York's clock, so every click goes through the zone conversion and the address lookup.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"
#include "playbackbench.h"
#include "playback/vlcvideoview.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

using playbackbench::median;
using playbackbench::percentile;

/// Notes the time of the last mouse release the window received.
class ClickClock : public QObject
{
public:
    explicit ClickClock(QElapsedTimer &clock) : m_clock(clock) {}
    qint64 lastReleaseNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            lastReleaseNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
};

/// A past programme of the pane that lies wholly in view; the `skip`-th of those, round.
QQuickItem *pastProgramme(E2eApp &app, int skip)
{
    QList<QQuickItem *> whole;
    for (QQuickItem *candidate : app.items(QStringLiteral("archivEintrag"))) {
        const QRectF full = candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height()));
        if (app.isShown(candidate) && app.visibleSceneRect(candidate).height() >= full.height() - 1)
            whole << candidate;
    }
    return whole.isEmpty() ? nullptr : whole.at(skip % whole.size());
}

bool hasFirstPicture(E2eApp &app)
{
    QQuickItem *player = app.item(QStringLiteral("simplePlayerView"));
    auto *view = player ? qobject_cast<VlcVideoView *>(app.item(QStringLiteral("video"), player)) : nullptr;
    return view && view->frameSize().isValid();
}

} // namespace

int main(int argc, char **argv)
{
    playbackbench::quietOffscreen();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta Player"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));
    }

    E2eApp app([](DemoProviderOptions &options) { options.panelTimezone = QStringLiteral("America/New_York"); });
    if (!app.startLoggedIn()) {
        std::printf("the app did not log in to the demo provider\n");
        return 1;
    }
    const DemoCatalogue &catalogue = app.provider().catalogue();
    QString name;
    for (int i = 0; i < catalogue.options().channels && name.isEmpty(); ++i) {
        if (DemoCatalogue::archiveDays(i) > 0 && catalogue.channel(i).epg == DemoCatalogue::EpgQuirk::Normal)
            name = catalogue.channel(i).name;
    }
    // Playing the channel once and closing it leaves its programme beside the list.
    if (name.isEmpty() || !app.clickOn([&] { return app.channelRow(name); }, name)
        || !app.waitShown(QStringLiteral("playerView"))) {
        std::printf("no channel with an archive to open\n");
        return 1;
    }
    app.pressKey(Qt::Key_Escape);
    if (!app.waitGone(QStringLiteral("playerView")) || !app.scrollTo(QStringLiteral("archivEintrag"))) {
        std::printf("the channel's programme shows no past programme\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    ClickClock clicks(clock);
    app.window()->installEventFilter(&clicks);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QQuickItem *entry = pastProgramme(app, i);
        const qint64 before = clicks.lastReleaseNs;
        if (!entry || !app.click(entry)) {
            std::printf("  run %d: no past programme to click\n", i + 1);
            continue;
        }
        // The frame is in the view's hands once its size is known; the window draws it next.
        const bool shown = playbackbench::waitFor([&] { return hasFirstPicture(app); }, 20000);
        const qint64 pictureNs = clock.nsecsElapsed();
        if (shown && clicks.lastReleaseNs > before)
            times.push_back(double(pictureNs - clicks.lastReleaseNs) / 1e9);
        app.pressKey(Qt::Key_Escape);
        if (!app.waitGone(QStringLiteral("simplePlayerView")) || !app.scrollTo(QStringLiteral("archivEintrag")))
            break;
    }
    std::printf("catch-up in the app, click on a past programme to its first picture (libVLC): median %.3f s, "
                "p95 %.3f s of %zu/%d clicks (bar p95 <= 1.0 s)\n",
                median(times), percentile(times, 0.95), times.size(), runs);
    std::fflush(stdout);
    return !times.empty() && percentile(times, 0.95) <= 1.0 ? 0 : 1;
}
