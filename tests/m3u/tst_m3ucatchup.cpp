#include "m3u/m3ucatchup.h"
#include "m3u/m3ulineup.h"
#include "m3u/m3uparser.h"

#include <QBuffer>
#include <QTest>
#include <QTimeZone>

/// Replay addresses in each catch-up mode a playlist may name, for one programme:
/// 2026-12-14 20:15:00 UTC (1797279300), 45 minutes, asked at 21:30:00.
class TestM3uCatchup : public QObject
{
    Q_OBJECT

    static QDateTime start() { return QDateTime(QDate(2026, 12, 14), QTime(20, 15), QTimeZone::utc()); }
    static QDateTime now() { return QDateTime(QDate(2026, 12, 14), QTime(21, 30), QTimeZone::utc()); }

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("expected"); // empty: no replay

        const QString ch = QStringLiteral("http://tv.example/live/u/p/42.m3u8");
        QTest::newRow("default, brace placeholders")
            << "default" << "http://arc.example/42/{Y}/{m}/{d}/{H}{M}{S}.m3u8?d={duration}&e={end}" << ch
            << "http://arc.example/42/2026/12/14/201500.m3u8?d=2700&e=1797282000";
        QTest::newRow("default, dollar placeholders and divisor")
            << "default" << "http://arc.example/p?s=${start}&min={duration:60}&back={offset:60}&at=${now}" << ch
            << "http://arc.example/p?s=1797279300&min=45&back=75&at=1797283800";
        QTest::newRow("default, unknown placeholder kept")
            << "default" << "http://arc.example/{utc}/{channel}" << ch << "http://arc.example/1797279300/%7Bchannel%7D";
        QTest::newRow("default without source") << "default" << "" << ch << "";
        QTest::newRow("default to a local file refused") << "default" << "file:///etc/{utc}" << ch << "";
        QTest::newRow("append") << "append" << "?utc={utc}&lutc={lutc}" << ch
                                << "http://tv.example/live/u/p/42.m3u8?utc=1797279300&lutc=1797283800";
        QTest::newRow("shift") << "shift" << "" << ch << "http://tv.example/live/u/p/42.m3u8?utc=1797279300&lutc=1797283800";
        QTest::newRow("timeshift keeps a token") << "timeshift" << "" << "http://tv.example/c.m3u8?token=ab"
                                                 << "http://tv.example/c.m3u8?token=ab&utc=1797279300&lutc=1797283800";
        QTest::newRow("flussonic hls") << "flussonic" << "" << "http://fs.example/zdf/index.m3u8?token=t"
                                       << "http://fs.example/zdf/index-1797279300-2700.m3u8?token=t";
        QTest::newRow("fs mpegts") << "fs" << "" << "http://fs.example/zdf/mpegts"
                                   << "http://fs.example/zdf/timeshift_abs-1797279300.ts";
        QTest::newRow("flussonic-hls on a bare stream") << "flussonic-hls" << "" << "http://fs.example/zdf/video.m3u8"
                                                        << "http://fs.example/zdf/video-1797279300-2700.m3u8";
        QTest::newRow("xc from a live address") << "xc" << "" << ch
                                                << "http://tv.example/timeshift/u/p/45/2026-12-14:20-15/42.m3u8";
        QTest::newRow("xc without live and extension") << "XC" << "" << "http://tv.example:8080/u/p/42"
                                                       << "http://tv.example:8080/timeshift/u/p/45/2026-12-14:20-15/42.ts";
        QTest::newRow("xc on a too short path") << "xc" << "" << "http://tv.example/42.ts" << "";
        QTest::newRow("unknown mode") << "vod" << "http://arc.example/{utc}" << ch << "";
    }
    void addresses()
    {
        QFETCH(QString, mode);
        QFETCH(QString, source);
        QFETCH(QString, channel);
        QFETCH(QString, expected);
        const auto url = M3uCatchup::address(mode, source, QUrl(channel), start(), 2700, now());
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), expected);
    }

    // The Live lists mark an archive only where a replay address can be built,
    // for the days the playlist names (a week when it names none).
    void archiveIsMarkedWhereAReplayCanBeBuilt()
    {
        QBuffer buffer;
        buffer.setData("#EXTM3U catchup=\"shift\"\n"
                       "#EXTINF:-1 catchup-days=\"3\",Kopf\nhttp://tv.example/a.m3u8\n"
                       "#EXTINF:-1 catchup=\"default\",Ohne Quelle\nhttp://tv.example/b.m3u8\n"
                       "#EXTINF:-1 catchup=\"flussonic\",Woche\nhttp://tv.example/c/index.m3u8\n");
        buffer.open(QIODevice::ReadOnly);
        const M3uParser::Result r = M3uParser::parse(buffer, QUrl(QStringLiteral("http://tv.example/list.m3u")));
        QVERIFY(r.playlist);
        const M3uLineup l = M3uLineup::from(*r.playlist);
        QCOMPARE(l.streams().at(0).tv_archive_duration.value_or(0), 3);
        QVERIFY(!l.streams().at(1).hasArchive());
        QCOMPARE(l.streams().at(2).tv_archive_duration.value_or(0), 7);
        QCOMPARE(l.archiveAddress(l.streams().at(2).stream_id, start(), 2700, now()),
                 std::optional(QUrl(QStringLiteral("http://tv.example/c/index-1797279300-2700.m3u8"))));
        QVERIFY(!l.archiveAddress(l.streams().at(1).stream_id, start(), 2700, now()));
    }
};

QTEST_GUILESS_MAIN(TestM3uCatchup)
#include "tst_m3ucatchup.moc"
