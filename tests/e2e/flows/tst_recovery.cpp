#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "demo-provider/outageschedule.h"
#include "e2eapp.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr auto kUnterbrochen = "Verbindung unterbrochen – neuer Versuch …";

/// Opens the first channel of the list with a click and waits for its moving picture.
bool openFirstChannel(E2eApp &app)
{
    const QString first = app.provider().catalogue().channel(0).name;
    const auto rowNamed = [&app, first]() -> QQuickItem * {
        for (QQuickItem *row : app.items(QStringLiteral("row_"))) {
            if (app.textOf(QStringLiteral("nameLabel"), row) == first)
                return row;
        }
        return nullptr;
    };
    return app.waitFor([&] { return rowNamed() != nullptr; }, QStringLiteral("the first channel"))
        && app.clickOn(rowNamed, first) && app.waitShown(QStringLiteral("playerView"))
        && app.waitForPicture(QStringLiteral("playerView"));
}

int liveRequests(E2eApp &app)
{
    return app.provider().requestCount(QStringLiteral("live")) + app.provider().requestCount(QStringLiteral("live-ts"))
        + app.provider().requestCount(QStringLiteral("live-segment"));
}

OutageSchedule outages(qint64 startMs, qint64 lengthMs, qint64 periodMs, int count)
{
    OutageSchedule schedule;
    schedule.startMs = startMs;
    schedule.lengthMs = lengthMs;
    schedule.periodMs = periodMs;
    schedule.count = count;
    return schedule;
}

} // namespace

/// Live through a line that drops three times for 15 s: each time the picture
/// moves again within 10 s of the line's return, without any input.
class LiveRecoveryFlow : public QObject
{
    Q_OBJECT

private slots:
    void pictureReturnsAfterEachOutage()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(openFirstChannel(app));

        QSignalSpy started(&app.provider(), &DemoProvider::outageStarted);
        QSignalSpy ended(&app.provider(), &DemoProvider::outageEnded);
        app.provider().setOutages(outages(2000, 15000, 40000, 3));
        int overlaysSeen = 0;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(app.waitFor([&] { return started.count() > i; }, QStringLiteral("outage %1 to begin").arg(i + 1),
                                60000));
            // While the line is down the player says so over its last picture.
            bool overlay = false;
            QVERIFY(app.waitFor(
                [&] {
                    overlay = overlay || app.itemWithText(QString::fromUtf8(kUnterbrochen));
                    return ended.count() > i;
                },
                QStringLiteral("outage %1 to end").arg(i + 1), 30000));
            overlaysSeen += overlay ? 1 : 0;
            QElapsedTimer back;
            back.start();
            QVERIFY(app.waitTextGone(QString::fromUtf8(kUnterbrochen), 10000));
            QVERIFY(app.waitForPicture(QStringLiteral("playerView"), int(std::max<qint64>(1, 10000 - back.elapsed()))));
            QVERIFY2(back.elapsed() <= 10000, qPrintable(QStringLiteral("%1 ms").arg(back.elapsed())));
            QVERIFY(app.item(QStringLiteral("playerView")));
        }
        // The picture froze during each outage: the player noticed it every time.
        QCOMPARE(overlaysSeen, 3);
    }
};

/// Closing the live player while it waits for the line stops its tries at once.
class LiveRetryCloseFlow : public QObject
{
    Q_OBJECT

private slots:
    void closingEndsTheTries()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(openFirstChannel(app));

        app.provider().setOutages(outages(1000, 120000, 0, 1));
        QVERIFY(app.waitText(QString::fromUtf8(kUnterbrochen)));
        // A try was made and failed: the player is between tries now.
        QVERIFY(app.waitText(QStringLiteral("Versuch 2")));
        QVERIFY(app.clickItem(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("channelList")));

        // The next waits would be 4 and 8 s: none of those tries reaches the provider.
        const int afterClose = liveRequests(app);
        QTest::qWait(16000);
        QCOMPARE(liveRequests(app), afterClose);
    }
};

E2E_FLOW("live_recovery", LiveRecoveryFlow)
E2E_FLOW("live_retry_close", LiveRetryCloseFlow)
#include "tst_recovery.moc"
