// Catch-up against the demo provider in another time zone: the programme asked for is the one
// the panel replays, the second address form takes over when the first brings no media, and
// the form that worked is remembered per line.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/settingsstore.h"
#include "session/archiveresolver.h"
#include "xtream/xtreamclient.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Past
{
    ArchiveProgramme programme;
    QString title;
};

// A programme of the channel that ended `hoursAgo` or more hours ago, from the panel's own table.
std::optional<Past> pastProgramme(const XtreamCreds &line, qint64 streamId, int hoursAgo)
{
    XtreamClient client(line);
    const auto table = QCoro::waitFor(client.simpleDataTable(streamId));
    if (!table)
        return std::nullopt;
    const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(hoursAgo) * 3600;
    std::optional<Past> found;
    for (const EpgListing &l : table.value()) {
        const qint64 start = l.start_timestamp.value_or(QString()).toLongLong();
        const qint64 stop = l.stop_timestamp.value_or(QString()).toLongLong();
        if (stop <= before)
            found = Past{{streamId, QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc()), stop - start},
                         l.title.value_or(QString())};
    }
    return found;
}

} // namespace

class TestArchiveResolver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<DemoProvider> provider(const QString &zone, bool announce)
    {
        DemoProvider::Options o;
        o.channels = 20;
        o.films = 2;
        o.series = 1;
        o.epgPastDays = 3;
        o.epgDays = 4;
        o.panelTimezone = zone;
        o.announceTimezone = announce;
        auto demo = std::make_unique<DemoProvider>(o);
        if (!demo->listen())
            return nullptr;
        return demo;
    }
    static XtreamCreds line(const DemoProvider &demo)
    {
        return XtreamCreds{demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")};
    }

private Q_SLOTS:
    void rightProgrammeAcrossZones_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<bool>("pathForm");
        QTest::addColumn<QString>("expectedForm");
        QTest::newRow("New York panel, both forms") << QStringLiteral("America/New_York") << true << true << "timeshift";
        QTest::newRow("New York panel, query form only") << QStringLiteral("America/New_York") << true << false
                                                         << "timeshift-php";
        QTest::newRow("zone unnamed, clock from time_now") << QStringLiteral("Asia/Kolkata") << false << true
                                                           << "timeshift";
        QTest::newRow("Berlin panel") << QStringLiteral("Europe/Berlin") << true << true << "timeshift";
    }

    void rightProgrammeAcrossZones()
    {
        QFETCH(QString, zone);
        QFETCH(bool, announce);
        QFETCH(bool, pathForm);
        QFETCH(QString, expectedForm);
        auto demo = provider(zone, announce);
        QVERIFY(demo);
        demo->setTimeshiftForms(pathForm, true);
        SettingsStore settings(m_dir.filePath(QStringLiteral("settings-%1.json").arg(QTest::currentDataTag()).replace(u' ', u'_')));
        ArchiveResolver resolver(settings);

        // Channel 10001 keeps three days; a programme from yesterday evening or earlier.
        const auto past = pastProgramme(line(*demo), 10001, 20);
        QVERIFY(past);
        const auto outcome = QCoro::waitFor(resolver.resolve(line(*demo), past->programme));
        QVERIFY2(outcome.url, qPrintable(outcome.errorText));
        QVERIFY(!demo->archiveRequests().isEmpty());
        const DemoArchiveRequest asked = demo->archiveRequests().last();
        QCOMPARE(asked.form, expectedForm);
        QCOMPARE(asked.streamId, qint64(10001));
        QCOMPARE(asked.start, past->programme.start.addSecs(-past->programme.start.time().second()));
        QVERIFY(asked.minutes * 60 >= past->programme.durationSecs);
        QCOMPARE(resolver.rememberedForm(line(*demo)),
                 pathForm ? ArchiveAddresses::Form::Path : ArchiveAddresses::Form::Query);
    }

    void rememberedFormSkipsTheFailingOne()
    {
        auto demo = provider(QStringLiteral("America/New_York"), true);
        QVERIFY(demo);
        demo->setTimeshiftForms(false, true);
        SettingsStore settings(m_dir.filePath(QStringLiteral("remember.json")));
        const auto past = pastProgramme(line(*demo), 10010, 6);
        QVERIFY(past);
        {
            ArchiveResolver resolver(settings);
            QVERIFY(QCoro::waitFor(resolver.resolve(line(*demo), past->programme)).url);
        }
        demo->resetRequestCounts();
        const int served = int(demo->archiveRequests().size());
        // A new run: the stored form is used without asking the panel first.
        ArchiveResolver resolver(settings);
        const auto outcome = QCoro::waitFor(resolver.resolve(line(*demo), past->programme));
        QVERIFY(outcome.url);
        QVERIFY(outcome.url->path().endsWith(u"/streaming/timeshift.php"));
        QCOMPARE(demo->archiveRequests().size(), served);
        QCOMPARE(demo->requestCount(QStringLiteral("timeshift-php")), 0);
    }

    void nothingOutsideTheArchive_data()
    {
        QTest::addColumn<qint64>("streamId");
        QTest::addColumn<int>("hoursAgo");
        QTest::newRow("older than the channel's two days") << qint64(10010) << 2 * 24 + 3;
        QTest::newRow("channel without archive") << qint64(10002) << 3;
    }

    void nothingOutsideTheArchive()
    {
        QFETCH(qint64, streamId);
        QFETCH(int, hoursAgo);
        auto demo = provider(QStringLiteral("America/New_York"), true);
        QVERIFY(demo);
        SettingsStore settings(m_dir.filePath(QStringLiteral("outside.json")));
        ArchiveResolver resolver(settings);
        const auto past = pastProgramme(line(*demo), streamId, hoursAgo);
        QVERIFY(past);
        const auto outcome = QCoro::waitFor(resolver.resolve(line(*demo), past->programme));
        QVERIFY(!outcome.url);
        QCOMPARE(outcome.errorText, ArchiveResolver::unavailableText());
        QVERIFY(!resolver.rememberedForm(line(*demo)));
        QVERIFY(demo->archiveRequests().isEmpty());
    }

    void simpleTableMarksTheArchive()
    {
        auto demo = provider(QStringLiteral("Europe/Berlin"), true);
        QVERIFY(demo);
        XtreamClient client(line(*demo));
        const auto table = QCoro::waitFor(client.simpleDataTable(10010));
        QVERIFY(table);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int archived = 0;
        for (const EpgListing &l : table.value()) {
            const qint64 start = l.start_timestamp.value_or(QString()).toLongLong();
            const bool inWindow = start <= now && start >= now - 2 * 86400;
            QCOMPARE(l.has_archive.value_or(-1), inWindow ? 1 : 0);
            archived += inWindow;
        }
        QVERIFY(archived > 10);
    }
};

QTEST_GUILESS_MAIN(TestArchiveResolver)
#include "tst_archiveresolver.moc"
