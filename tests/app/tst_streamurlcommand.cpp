// `orvanta-player --stream-url` as scripts and outside players run it: a real process in
// Berlin time against a demo panel in New York time, judged by its exit code, its output and
// the archive request the panel saw.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "xtream/xtreamclient.h"

#include "commandrun.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>


// The provider runs in this process on New York time and the player runs as a child on Berlin
// time, so a mix-up of the two clocks shows as a shift of hours.
class TstStreamUrlCommand : public QObject
{
    Q_OBJECT

    DemoProvider m_provider{[] {
        DemoProvider::Options o;
        o.channels = 80;
        o.films = 2;
        o.series = 1;
        o.epgPastDays = 5;
        o.epgDays = 6;
        o.panelTimezone = QStringLiteral("America/New_York");
        return o;
    }()};
    QTemporaryDir m_dir;
    QString m_passwordFile;

    // Takes the arguments by value because it extends them. The mode goes in front and the
    // connection options behind, so callers name just the channel and the time.
    CommandRun run(QStringList args)
    {
        args.prepend(QStringLiteral("--stream-url"));
        args << QStringLiteral("--server") << m_provider.baseUrl().toString() << QStringLiteral("--user")
             << QStringLiteral("demo") << QStringLiteral("--password-file") << m_passwordFile
             << QStringLiteral("--data-dir") << m_dir.filePath(QStringLiteral("data"));
        // Starts from the full environment and replaces TZ alone, so the child keeps the paths and
        // settings it needs to run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        return runCommand(QStringLiteral(PLAYER_EXE), args, env);
    }

    // The same user and password that run() passes on the command line and through the password
    // file.
    XtreamCreds line() const { return {m_provider.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")}; }

    // The start and length of the programme that ended about `hoursAgo` hours ago.
    std::pair<qint64, qint64> programmeAgo(qint64 streamId, int hoursAgo)
    {
        XtreamClient client(line());
        // waitFor() runs an event loop until the answer is in, which also lets the provider in
        // this process serve the request.
        const auto table = QCoro::waitFor(client.simpleDataTable(streamId));
        const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(hoursAgo) * 3600;
        // A start of 0 means that nothing was found; the caller checks for it.
        std::pair<qint64, qint64> found{0, 0};
        if (!table)
            return found;
        // Later hits replace earlier ones, so this relies on the listings being in time order.
        // With stops at 100, 200 and 300 and a limit of 250, the one ending at 200 remains.
        for (const EpgListing &l : table.value()) {
            const qint64 start = l.start_timestamp->toLongLong();
            const qint64 stop = l.stop_timestamp->toLongLong();
            if (stop <= before)
                found = {start, stop};
        }
        return found;
    }

    // The child reads --at in its own zone, so the text is made in Berlin time whatever zone this
    // process runs in. Seconds are cut off.
    static QString berlinText(qint64 secs)
    {
        return QDateTime::fromSecsSinceEpoch(secs, QTimeZone("Europe/Berlin")).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_provider.listen(0));
        m_passwordFile = m_dir.filePath(QStringLiteral("password"));
        QFile f(m_passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The newline is there as an editor would leave it; the expected addresses contain plain
        // "demo".
        f.write("demo\n");
    }

    void liveAddressByName_data()
    {
        QTest::addColumn<QString>("name");
        const QString exact = m_provider.catalogue().channel(1).name;
        QTest::newRow("exact") << exact;
        QTest::newRow("other case") << exact.toUpper();
    }

    void liveAddressByName()
    {
        QFETCH(QString, name);
        const CommandRun r = run({name});
        QCOMPARE(r.exitCode, 0);
        // Stream ids follow the catalogue index from 10001 on, so channel(1) is 10002.
        QCOMPARE(r.out.trimmed(), m_provider.baseUrl().toString() + QStringLiteral("/live/demo/demo/10002.m3u8"));
    }

    void noAddress_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown channel") << QStringList{QStringLiteral("Kein Solcher Sender")}
                                         << QStringLiteral("Kein Sender heißt „Kein Solcher Sender“.");
        // Two channels come without a name and are listed under the default name.
        QTest::newRow("ambiguous name") << QStringList{QStringLiteral("Sender")}
                                        << QStringLiteral("passt auf mehrere Sender");
        // An hour ago lies in the past, so neither the future nor a bad time can be the reason for
        // refusing.
        const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        QTest::newRow("channel without archive")
            << QStringList{m_provider.catalogue().channel(1).name, QStringLiteral("--at"), berlinText(hourAgo)}
            << QStringLiteral("hat kein Archiv");
        // Channel 10010 keeps two days.
        QTest::newRow("before the archive")
            << QStringList{m_provider.catalogue().channel(9).name, QStringLiteral("--at"),
                           berlinText(QDateTime::currentSecsSinceEpoch() - 3 * 86400)}
            << QStringLiteral("außerhalb des Archivs");
        // Two hours ahead, on a channel that does have an archive, so only the time is at fault.
        QTest::newRow("in the future")
            << QStringList{m_provider.catalogue().channel(9).name, QStringLiteral("--at"),
                           berlinText(QDateTime::currentSecsSinceEpoch() + 7200)}
            << QStringLiteral("Zukunft");
    }

    void noAddress()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CommandRun r = run(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A script that reads stdout must get nothing when there is no address.
        QVERIFY(r.out.isEmpty());
    }

    // Channel 0 has an archive, so the unreadable time is the only mistake; it gives 2, not the 1
    // of a request that was understood but cannot be met.
    void badTimeIsAUsageError()
    {
        const CommandRun r = run({m_provider.catalogue().channel(0).name, QStringLiteral("--at"), QStringLiteral("gestern")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
    }

    // Asks for a moment inside a programme and follows the answer to the panel, which must be
    // asked for the whole programme from its start.
    void archiveOfTheProgrammeRunningThen()
    {
        // A moment in the middle of a programme of the day before yesterday, in Berlin time.
        const auto [start, stop] = programmeAgo(10001, 40);
        QVERIFY(start > 0);
        // The middle stays inside the programme even after berlinText() drops the seconds. A start
        // of 1000 and a stop of 4600 give 2800.
        const qint64 middle = start + (stop - start) / 2;
        // Counted beforehand so that last() below is known to be a request made by this run.
        const int before = int(m_provider.archiveRequests().size());
        const CommandRun r = run({m_provider.catalogue().channel(0).name, QStringLiteral("--at"), berlinText(middle)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QUrl url(r.out.trimmed());
        QVERIFY(url.path().startsWith(u"/timeshift/demo/demo/"));
        // The panel replays from the programme's start, on its New York clock.
        QVERIFY(m_provider.archiveRequests().size() > before);
        const DemoArchiveRequest asked = m_provider.archiveRequests().last();
        QCOMPARE(asked.streamId, qint64(10001));
        // The archive address has whole minutes only, so the start is rounded down: 7265 becomes
        // 7260.
        QCOMPARE(asked.start.toSecsSinceEpoch(), start - start % 60);
        // The length must be rounded up instead, or the end would be missing: 2730 seconds need 46
        // minutes.
        QVERIFY(qint64(asked.minutes) * 60 >= stop - start);
        // The address carries the panel's clock, not the child's. With six hours between the
        // zones, 20:15 in Berlin has to appear as 14-15.
        const QString nyStart = QDateTime::fromSecsSinceEpoch(start, QTimeZone("America/New_York"))
                                    .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
        QVERIFY2(url.path().contains(nyStart), qPrintable(url.path()));
    }
};

QTEST_GUILESS_MAIN(TstStreamUrlCommand)
#include "tst_streamurlcommand.moc"
