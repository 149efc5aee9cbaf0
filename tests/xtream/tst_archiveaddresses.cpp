// Catch-up addresses: both address forms, the panel's clock across DST changes on either
// side, unknown zone names, the time_now fallback, and the archive window's edges.
#include "xtream/archiveaddresses.h"
#include "xtream/archivewindow.h"
#include "xtream/panelclock.h"
#include "xtream/xtreamdecoder.h"

#include <QTest>

using ArchiveAddresses::Form;

namespace {

QDateTime utc(const QString &text)
{
    QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    d.setTimeZone(QTimeZone::utc());
    return d;
}

QDateTime berlin(const QString &text)
{
    QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    d.setTimeZone(QTimeZone("Europe/Berlin"));
    return d;
}

const XtreamCreds kLine{QStringLiteral("panel.example:8080/"), QStringLiteral("anna"), QStringLiteral("p&ss")};

} // namespace

class TestArchiveAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void address_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("zone");         // server_info.timezone; empty: absent
        QTest::addColumn<QString>("timeNow");      // server_info.time_now; empty: absent
        QTest::addColumn<qint64>("timestampNow");  // -1: absent
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<qint64>("durationSecs");
        QTest::addColumn<QString>("expected");

        const QString ny = QStringLiteral("America/New_York");
        const QString path = QStringLiteral("http://panel.example:8080/timeshift/anna/p&ss/%1/%2/42.ts");
        const QString query = QStringLiteral("http://panel.example:8080/streaming/timeshift.php"
                                             "?username=anna&password=p%26ss&stream=42&start=%2&duration=%1");

        // A Berlin viewer, a New York panel, an ordinary summer evening.
        QTest::newRow("path form, summer") << Form::Path << ny << QString() << qint64(-1)
                                           << berlin("2026-07-01 20:15") << qint64(45 * 60)
                                           << path.arg(50).arg("2026-07-01:14-15");
        QTest::newRow("query form, summer") << Form::Query << ny << QString() << qint64(-1)
                                            << berlin("2026-07-01 20:15") << qint64(45 * 60)
                                            << query.arg(50).arg("2026-07-01%3A14-15");
        // New York springs forward at 07:00 UTC on 8 March; Berlin is still on winter time.
        QTest::newRow("panel DST day, before") << Form::Path << ny << QString() << qint64(-1)
                                               << berlin("2026-03-08 07:30") << qint64(3600)
                                               << path.arg(65).arg("2026-03-08:01-30");
        QTest::newRow("panel DST day, after") << Form::Path << ny << QString() << qint64(-1)
                                              << berlin("2026-03-08 09:00") << qint64(3600)
                                              << path.arg(65).arg("2026-03-08:04-00");
        // Berlin springs forward at 01:00 UTC on 29 March; New York already changed.
        QTest::newRow("viewer DST day, before") << Form::Path << ny << QString() << qint64(-1)
                                                << berlin("2026-03-29 01:30") << qint64(1800)
                                                << path.arg(35).arg("2026-03-28:20-30");
        QTest::newRow("viewer DST day, after") << Form::Path << ny << QString() << qint64(-1)
                                               << berlin("2026-03-29 03:30") << qint64(1800)
                                               << path.arg(35).arg("2026-03-28:21-30");
        // Berlin falls back on 25 October: the two 02:30 are an hour apart, New York is not yet.
        QTest::newRow("viewer autumn, first 02:30") << Form::Query << ny << QString() << qint64(-1)
                                                    << utc("2026-10-25 00:30") << qint64(1800)
                                                    << query.arg(35).arg("2026-10-24%3A20-30");
        QTest::newRow("viewer autumn, second 02:30") << Form::Query << ny << QString() << qint64(-1)
                                                     << utc("2026-10-25 01:30") << qint64(1800)
                                                     << query.arg(35).arg("2026-10-24%3A21-30");
        // New York falls back at 06:00 UTC on 1 November.
        QTest::newRow("panel autumn, summer time") << Form::Path << ny << QString() << qint64(-1)
                                                   << utc("2026-11-01 04:00") << qint64(1800)
                                                   << path.arg(35).arg("2026-11-01:00-00");
        QTest::newRow("panel autumn, winter time") << Form::Path << ny << QString() << qint64(-1)
                                                   << utc("2026-11-01 07:00") << qint64(1800)
                                                   << path.arg(35).arg("2026-11-01:02-00");
        // A zone name the system does not know: the clock comes from time_now (3 h and a few
        // seconds of drift ahead) against timestamp_now.
        const qint64 at = utc("2026-07-01 18:15").toSecsSinceEpoch();
        QTest::newRow("unknown zone, time_now") << Form::Path << QStringLiteral("UTC+3")
                                                << QStringLiteral("2026-07-01 21:15:07") << at
                                                << utc("2026-07-01 18:15") << qint64(600)
                                                << path.arg(15).arg("2026-07-01:21-15");
        QTest::newRow("made-up zone, half-hour offset") << Form::Path << QStringLiteral("Mars/Olympus")
                                                        << QStringLiteral("2026-07-01 23:44:52") << at
                                                        << utc("2026-07-01 18:00") << qint64(600)
                                                        << path.arg(15).arg("2026-07-01:23-30");
        QTest::newRow("no zone, behind UTC") << Form::Query << QString() << QStringLiteral("2026-07-01 13:15:00")
                                             << at << utc("2026-07-01 12:00") << qint64(5400)
                                             << query.arg(95).arg("2026-07-01%3A07-00");
        QTest::newRow("clock beyond any zone: UTC") << Form::Path << QString()
                                                    << QStringLiteral("2026-07-03 18:15:00") << at
                                                    << utc("2026-07-01 18:00") << qint64(600)
                                                    << path.arg(15).arg("2026-07-01:18-00");
        QTest::newRow("nothing known: UTC") << Form::Path << QString() << QString() << qint64(-1)
                                            << berlin("2026-07-01 20:15") << qint64(60)
                                            << path.arg(6).arg("2026-07-01:18-15");
        // Lengths round up to whole minutes, never down.
        QTest::newRow("odd length rounds up") << Form::Path << ny << QString() << qint64(-1)
                                              << berlin("2026-07-01 20:15") << qint64(45 * 60 + 1)
                                              << path.arg(51).arg("2026-07-01:14-15");
    }

    void address()
    {
        QFETCH(Form, form);
        QFETCH(QString, zone);
        QFETCH(QString, timeNow);
        QFETCH(qint64, timestampNow);
        QFETCH(QDateTime, start);
        QFETCH(qint64, durationSecs);
        QFETCH(QString, expected);

        auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        const PanelClock clock = PanelClock::fromServerInfo(
            opt(zone), opt(timeNow), timestampNow < 0 ? std::nullopt : std::optional<qint64>(timestampNow), {});
        const auto url = ArchiveAddresses::address(form, kLine, clock, {42, start, durationSecs});
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), QString(QUrl(expected, QUrl::TolerantMode).toString(QUrl::FullyEncoded)));
    }

    void m3u8Extension()
    {
        const auto url = ArchiveAddresses::address(Form::Path, kLine, PanelClock(), {7, utc("2026-07-01 18:00"), 60},
                                                   QStringLiteral("m3u8"));
        QVERIFY(url);
        QVERIFY(url->path().endsWith(u"/2026-07-01:18-00/7.m3u8"));
    }

    void timeNowWithoutTimestampUsesArrival()
    {
        const PanelClock clock = PanelClock::fromServerInfo(std::nullopt, QStringLiteral("2026-07-01 20:15:00"),
                                                            std::nullopt, utc("2026-07-01 18:14"));
        QCOMPARE(clock.source(), PanelClock::Source::Offset);
        QCOMPARE(clock.startText(utc("2026-07-01 10:00")), QStringLiteral("2026-07-01:12-00"));
    }

    void loginCarriesTheClock_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // 12:00 UTC on the panel's clock
        QTest::newRow("named zone") << QByteArray(R"({"user_info":{"auth":1},"server_info":{"timezone":"Asia/Tokyo"}})")
                                    << QStringLiteral("2026-07-01:21-00");
        QTest::newRow("timestamp as text")
            << QByteArray(R"({"user_info":{"auth":1},"server_info":{"timezone":"GMT+2","time_now":"2026-07-01 14:00:00","timestamp_now":"1782907200"}})")
            << QStringLiteral("2026-07-01:14-00");
        QTest::newRow("odd types do not cost the login")
            << QByteArray(R"({"user_info":{"auth":1},"server_info":{"timezone":null,"time_now":false,"timestamp_now":[]}})")
            << QStringLiteral("2026-07-01:12-00");
    }

    void loginCarriesTheClock()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const auto login = XtreamDecoder::loginInfo(json);
        QVERIFY2(login, qPrintable(login.error));
        QCOMPARE(PanelClock::fromLogin(*login.value, {}).startText(utc("2026-07-01 12:00")), expected);
    }

    void windowEdges_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<bool>("holds");
        const QByteArray threeDays = R"([{"stream_id":1,"tv_archive":1,"tv_archive_duration":"3"}])";
        QTest::newRow("oldest start kept") << threeDays << qint64(3 * 86400) << true;
        QTest::newRow("a second too old") << threeDays << qint64(3 * 86400 + 1) << false;
        QTest::newRow("running programme") << threeDays << qint64(600) << true;
        QTest::newRow("begins right now") << threeDays << qint64(0) << true;
        QTest::newRow("not yet begun") << threeDays << qint64(-60) << false;
        QTest::newRow("archive as text, length as number")
            << QByteArray(R"([{"stream_id":1,"tv_archive":"1","tv_archive_duration":5}])") << qint64(4 * 86400) << true;
        QTest::newRow("no archive") << QByteArray(R"([{"stream_id":1,"tv_archive":0,"tv_archive_duration":0}])")
                                    << qint64(60) << false;
        QTest::newRow("archive without length: one day")
            << QByteArray(R"([{"stream_id":1,"tv_archive":1,"tv_archive_duration":""}])") << qint64(86400 - 60) << true;
        QTest::newRow("fields missing") << QByteArray(R"([{"stream_id":1}])") << qint64(60) << false;
    }

    void windowEdges()
    {
        QFETCH(QByteArray, channel);
        QFETCH(qint64, secondsAgo);
        QFETCH(bool, holds);
        const auto list = XtreamDecoder::liveStreams(channel);
        QVERIFY(list && list.value->size() == 1);
        const QDateTime now = utc("2026-07-01 18:00");
        QCOMPARE(ArchiveWindow(list.value->first()).holds(now.addSecs(-secondsAgo), now), holds);
    }
};

QTEST_GUILESS_MAIN(TestArchiveAddresses)
#include "tst_archiveaddresses.moc"
