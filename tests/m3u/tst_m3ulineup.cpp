#include "m3u/m3ulineup.h"
#include "m3u/m3uparser.h"

#include <QBuffer>
#include <QTest>

/// A playlist as the live lists see it: groups, order, numbers, archive, and what
/// the player gets to open each channel.
class TestM3uLineup : public QObject
{
    Q_OBJECT

    static M3uLineup lineup(const QByteArray &text)
    {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        const M3uParser::Result r = M3uParser::parse(buffer, QUrl(QStringLiteral("http://tv.example/list.m3u")));
        return M3uLineup::from(*r.playlist);
    }

private slots:
    void groupsOrderAndNumbers()
    {
        const M3uLineup l = lineup("#EXTM3U catchup=\"default\"\n"
                                   "#EXTINF:-1 group-title=\"News\" tvg-chno=\"7\",Kanal A\nhttp://tv.example/a.ts\n"
                                   "#EXTINF:-1,Kanal B\nhttp://tv.example/b.ts\n"
                                   "#EXTINF:-1 group-title=\"Sport\" tvg-id=\"sp.de\" tvg-logo=\"http://tv.example/s.png\","
                                   "Kanal C\nhttp://tv.example/c.ts\n"
                                   "#EXTINF:-1 group-title=\"News\" tvg-chno=\"x\",Kanal D\nd.ts\n");
        QStringList groups;
        for (const Category &c : l.categories())
            groups << c.category_name;
        QCOMPARE(groups, (QStringList{QStringLiteral("Ohne Gruppe"), QStringLiteral("News"), QStringLiteral("Sport")}));

        QCOMPARE(l.streams().size(), 4);
        QStringList names;
        QList<qint64> numbers;
        for (const LiveStream &s : l.streams()) {
            names << s.name;
            numbers << s.numValue();
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Kanal A"), QStringLiteral("Kanal B"), QStringLiteral("Kanal C"),
                                     QStringLiteral("Kanal D")}));
        // tvg-chno where it is a number, else the place in the file.
        QCOMPARE(numbers, (QList<qint64>{7, 2, 3, 4}));
        const LiveStream &c = l.streams().at(2);
        QCOMPARE(c.epgChannelIdText(), QStringLiteral("sp.de"));
        QCOMPARE(c.streamIconText(), QStringLiteral("http://tv.example/s.png"));
        QCOMPARE(c.categoryIdText(), l.categories().at(2).category_id);
        QCOMPARE(l.streams().at(1).categoryIdText(), M3uLineup::ungroupedId());
        QVERIFY(!l.streams().at(1).epg_channel_id.has_value());
        // The header's catch-up mode reaches every channel.
        QCOMPARE(l.address(1)->catchupMode, QStringLiteral("default"));

        // Relative addresses resolve against the playlist's own.
        QCOMPARE(l.address(4)->url, QUrl(QStringLiteral("http://tv.example/d.ts")));
        QVERIFY(!l.address(0));
        QVERIFY(!l.address(5));
    }

    void playerOptionsAndCatchupAttributes()
    {
        const M3uLineup l = lineup("#EXTM3U\n"
                                   "#EXTINF:-1 catchup=\"shift\" catchup-days=\"3\" tvg-shift=\"-1\",Kanal A\n"
                                   "#EXTVLCOPT:http-user-agent=Box/1.0\n"
                                   "#EXTVLCOPT:http-referrer=http://portal.example/\n"
                                   "http://tv.example/a.m3u8\n"
                                   "#EXTINF:-1,Kanal B\nhttp://tv.example/b.m3u8\n");
        const auto a = l.address(1);
        QVERIFY(a);
        QCOMPARE(a->catchupDays, 3);
        QCOMPARE(l.address(2)->catchupDays, -1);
        QCOMPARE(a->userAgent, QByteArray("Box/1.0"));
        QCOMPARE(a->referrer, QByteArray("http://portal.example/"));
        QCOMPARE(a->catchupMode, QStringLiteral("shift"));
        QCOMPARE(a->shiftMinutes, -60);
        // The guide's times reach the channel moved by its shift.
        QCOMPARE(l.streams().at(0).guide_shift_minutes, -60);
        QCOMPARE(l.streams().at(1).guide_shift_minutes, 0);
        QVERIFY(l.address(2)->userAgent.isEmpty());
        // Only the channel that asks for headers is booked for the players.
        const auto book = l.headerBook();
        QCOMPARE(book.size(), 1);
        QCOMPARE(book.value(QUrl(QStringLiteral("http://tv.example/a.m3u8"))),
                 (StreamHeaders::Headers{"Box/1.0", "http://portal.example/"}));
    }
};

QTEST_GUILESS_MAIN(TestM3uLineup)
#include "tst_m3ulineup.moc"
