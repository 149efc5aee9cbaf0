#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "demo-provider/outageschedule.h"
#include "e2eapp.h"
#include "offline/recorder.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr auto kUnterbrochen = "Verbindung unterbrochen – neuer Versuch …";

/// Opens the first channel of the list with a click and waits for its moving picture.
bool openFirstChannel(E2eApp &app)
{
    const QString first = app.provider().catalogue().channel(0).name;
    const auto row = [&app, first] { return app.channelRow(first); };
    return app.waitFor([&] { return row() != nullptr; }, QStringLiteral("the first channel"))
        && app.clickOn(row, first) && app.waitShown(QStringLiteral("playerView"))
        && app.waitForPicture(QStringLiteral("playerView"));
}

int liveRequests(E2eApp &app)
{
    return app.provider().requestCount(QStringLiteral("live")) + app.provider().requestCount(QStringLiteral("live-ts"))
        + app.provider().requestCount(QStringLiteral("live-segment"));
}

/// Seconds of a "m:ss" or "h:mm:ss" time as the player shows it; -1 when unreadable.
int seconds(const QString &time)
{
    static const QRegularExpression form(QStringLiteral("^(?:(\\d+):)?(\\d+):(\\d\\d)$"));
    const auto match = form.match(time.trimmed());
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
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

/// A film through a line that drops for 15 s: it goes on by itself where it
/// stopped, not from the start.
class FilmRecoveryFlow : public QObject
{
    Q_OBJECT

private slots:
    void filmGoesOnWhereItStopped()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        // Paced a little faster than the film plays, so the player holds only seconds ahead.
        app.provider().setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(15));
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme")));
        QVERIFY(app.clickItem(QStringLiteral("playButton")));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));
        QObject *playback = app.item(QStringLiteral("simplePlayerView"))->property("playback").value<QObject *>();
        QVERIFY(playback);
        const auto position = [playback] { return playback->property("position").toDouble(); };
        QVERIFY(app.waitFor([&] { return position() >= 8; }, QStringLiteral("eight seconds played")));

        QSignalSpy ended(&app.provider(), &DemoProvider::outageEnded);
        app.provider().setOutages(outages(0, 15000, 0, 1));
        double reached = position();
        QVERIFY(app.waitFor(
            [&] {
                reached = std::max(reached, position());
                return app.itemWithText(QString::fromUtf8(kUnterbrochen)) != nullptr;
            },
            QStringLiteral("the player to say the line dropped"), 30000));
        reached = std::max(reached, position());
        QVERIFY(app.waitFor([&] { return ended.count() > 0; }, QStringLiteral("the outage to end"), 30000));

        QVERIFY(app.waitTextGone(QString::fromUtf8(kUnterbrochen), 20000));
        // The time under the picture runs on from where it stopped, not from the
        // start (the player may step back to a key picture).
        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.waitShown(QStringLiteral("positionZeit")));
        const int firstShown = seconds(app.textOf(QStringLiteral("positionZeit")));
        QVERIFY2(firstShown >= reached - 3, qPrintable(QStringLiteral("shows %1 s, stopped at %2 s").arg(firstShown).arg(reached)));
        QVERIFY(app.waitFor(
            [&] {
                app.hover(QStringLiteral("video"));
                return seconds(app.textOf(QStringLiteral("positionZeit"))) >= firstShown + 2;
            },
            QStringLiteral("the time to run on from %1 s").arg(firstShown), 20000));
    }
};

/// A film saved over a line that drops twice: the transfer goes on by itself
/// after each outage and the saved file is the provider's, byte for byte.
class DownloadRecoveryFlow : public QObject
{
    Q_OBJECT

private slots:
    void downloadFinishesWholeAcrossOutages()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme")));
        QVERIFY(app.waitShown(QStringLiteral("vodDetailView")));

        // Slow enough that both outages fall into the transfer.
        app.provider().setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(20));
        QSignalSpy ended(&app.provider(), &DemoProvider::outageEnded);
        QVERIFY(app.clickText(QStringLiteral("Offline speichern")));
        app.provider().setOutages(outages(4000, 8000, 20000, 2));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("vodDetailView")));
        QVERIFY(app.clickItem(QStringLiteral("railButtonDownloads")));
        QVERIFY(app.waitShown(QStringLiteral("downloadsView")));
        QVERIFY(app.waitShown(QStringLiteral("progressBar")));
        QVERIFY(app.waitFor([&] { return ended.count() >= 2; }, QStringLiteral("both outages to pass"), 90000));
        QVERIFY(app.waitShown(QStringLiteral("fertigIcon"), 120000));
        // Each outage cut the transfer: it was asked for again, not sent whole at once.
        QVERIFY2(app.provider().requestCount(QStringLiteral("movie")) >= 3,
                 qPrintable(QString::number(app.provider().requestCount(QStringLiteral("movie")))));

        QByteArray saved;
        QDirIterator files(app.dataDirectory(), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
        QVERIFY(!files.hasNext());
        const auto served = [&app](const QString &name) {
            QFile media(app.provider().options().mediaDir + u'/' + name);
            return media.open(QIODevice::ReadOnly) ? media.readAll() : QByteArray();
        };
        const QByteArray film = served(QStringLiteral("film.mp4"));
        const QByteArray multitrack = served(QStringLiteral("multitrack.mp4"));
        QVERIFY(!film.isEmpty());
        QVERIFY2(saved == film || saved == multitrack, qPrintable(QStringLiteral("%1 bytes saved").arg(saved.size())));
    }
};

/// A live recording through two outages: it stays one recording, goes on
/// after each gap and is saved as one playable file longer than any part.
class RecordingRecoveryFlow : public QObject
{
    Q_OBJECT

private slots:
    void recordingSpansTwoOutages()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(openFirstChannel(app));
        const QString channel = app.provider().catalogue().channel(0).name;
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.clickItem(QStringLiteral("aufnahme")));
        QVERIFY(app.waitFor([&] { return app.item(QStringLiteral("aufnahme"))
                                         && app.item(QStringLiteral("aufnahme"))->property("nimmtAuf").toBool(); },
                            QStringLiteral("the recording to run")));

        // Parts of about 3, 10 and 10 s between two 8-s outages.
        QSignalSpy ended(&app.provider(), &DemoProvider::outageEnded);
        app.provider().setOutages(outages(3000, 8000, 18000, 2));
        QVERIFY(app.waitFor([&] { return ended.count() >= 2; }, QStringLiteral("both outages to pass"), 90000));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView"), 20000));
        QTest::qWait(10000); // the last part of the recording
        // The Konto tab tells what was saved, with both gaps.
        QVERIFY(app.stopRecordingAndOpenRecordings());
        QString message;
        QVERIFY(app.waitTextStarting(QStringLiteral("Aufnahme gespeichert: ") + channel, &message));
        QVERIFY2(message.contains(QStringLiteral("2 Lücken nach Verbindungsabbrüchen")), qPrintable(message));

        QStringList packages;
        for (QDirIterator it(app.dataDirectory(), {QStringLiteral("*.movpkg")}, QDir::Dirs, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (!path.contains(QStringLiteral("/.recording-work/")))
                packages.append(path);
        }
        QCOMPARE(packages.size(), 1);
        QVERIFY2(packages.first().contains(QStringLiteral("/Aufnahmen/")), qPrintable(packages.first()));
        const QString media = Recorder::mediaFile(packages.first());
        QVERIFY(QFileInfo::exists(media));
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                               QStringLiteral("format=duration"), QStringLiteral("-of"),
                                               QStringLiteral("csv=p=0"), media});
        QVERIFY(app.waitFor([&] { return probe.state() == QProcess::NotRunning; }, QStringLiteral("ffprobe")));
        QCOMPARE(probe.exitCode(), 0);
        const double seconds = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble();
        QVERIFY2(seconds > 14, qPrintable(QStringLiteral("%1 s recorded").arg(seconds)));
    }
};

E2E_FLOW("live_recovery", LiveRecoveryFlow)
E2E_FLOW("live_retry_close", LiveRetryCloseFlow)
E2E_FLOW("film_recovery", FilmRecoveryFlow)
E2E_FLOW("download_recovery", DownloadRecoveryFlow)
E2E_FLOW("recording_recovery", RecordingRecoveryFlow)
#include "tst_recovery.moc"
