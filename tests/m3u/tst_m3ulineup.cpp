#include "m3u/m3ulineup.h"
#include "m3u/m3uparser.h"

#include <QBuffer>
#include <QSet>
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
        QCOMPARE(l.address(l.streams().at(0).stream_id)->catchupMode, QStringLiteral("default"));

        // Relative addresses resolve against the playlist's own.
        QCOMPARE(l.address(l.streams().at(3).stream_id)->url, QUrl(QStringLiteral("http://tv.example/d.ts")));
        // Places in the file are no ids.
        QVERIFY(!l.address(0));
        QVERIFY(!l.address(1));
        QVERIFY(!l.address(4));
    }

    void playerOptionsAndCatchupAttributes()
    {
        const M3uLineup l = lineup("#EXTM3U\n"
                                   "#EXTINF:-1 catchup=\"shift\" catchup-days=\"3\" tvg-shift=\"-1\",Kanal A\n"
                                   "#EXTVLCOPT:http-user-agent=Box/1.0\n"
                                   "#EXTVLCOPT:http-referrer=http://portal.example/\n"
                                   "http://tv.example/a.m3u8\n"
                                   "#EXTINF:-1,Kanal B\nhttp://tv.example/b.m3u8\n");
        const auto a = l.address(l.streams().at(0).stream_id);
        const auto b = l.address(l.streams().at(1).stream_id);
        QVERIFY(a && b);
        QCOMPARE(a->catchupDays, 3);
        QCOMPARE(b->catchupDays, -1);
        QCOMPARE(a->userAgent, QByteArray("Box/1.0"));
        QCOMPARE(a->referrer, QByteArray("http://portal.example/"));
        QCOMPARE(a->catchupMode, QStringLiteral("shift"));
        QCOMPARE(a->shiftMinutes, -60);
        // The guide's times reach the channel moved by its shift.
        QCOMPARE(l.streams().at(0).guide_shift_minutes, -60);
        QCOMPARE(l.streams().at(1).guide_shift_minutes, 0);
        QVERIFY(b->userAgent.isEmpty());
        // Only the channel that asks for headers is booked for the players.
        const auto book = l.headerBook();
        QCOMPARE(book.size(), 1);
        QCOMPARE(book.value(QUrl(QStringLiteral("http://tv.example/a.m3u8"))),
                 (StreamHeaders::Headers{"Box/1.0", "http://portal.example/"}));
    }

    // Favourites, locks and hidden groups are stored by id: whatever the provider adds,
    // drops or moves around a channel, it keeps its id, and so does its group.
    void idsStayWithTheirChannelWhenThePlaylistChanges_data()
    {
        QTest::addColumn<QByteArray>("changed");
        QTest::newRow("entry inserted at the top")
            << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Neu\",Neu\nhttp://tv.example/new.ts\n" + kEntries);
        QTest::newRow("entry dropped above")
            << QByteArray("#EXTM3U\n" + kEntries).replace("#EXTINF:-1 group-title=\"News\",Kanal A\nhttp://tv.example/a.ts\n", "");
        QTest::newRow("order reversed, groups too")
            << QByteArray("#EXTM3U\n"
                          "#EXTINF:-1 group-title=\"Sport\",Kanal C\nhttp://tv.example/c.ts\n"
                          "#EXTINF:-1,Kanal B\nhttp://tv.example/b.ts\n"
                          "#EXTINF:-1 group-title=\"News\",Kanal A\nhttp://tv.example/a.ts\n");
        QTest::newRow("channel renamed, number changed")
            << QByteArray("#EXTM3U\n" + kEntries).replace(",Kanal C", " tvg-chno=\"40\",Kanal C HD");
    }

    void idsStayWithTheirChannelWhenThePlaylistChanges()
    {
        QFETCH(QByteArray, changed);
        const M3uLineup before = lineup("#EXTM3U\n" + kEntries);
        const M3uLineup after = lineup(changed);
        const QHash<QUrl, LiveStream> was = byAddress(before);
        const QHash<QUrl, LiveStream> now = byAddress(after);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!was.contains(it.key()))
                continue;
            QCOMPARE(it.value().stream_id, was.value(it.key()).stream_id);
            QCOMPARE(it.value().categoryIdText(), was.value(it.key()).categoryIdText());
        }
        // No id an earlier reading gave to one channel goes to another.
        for (auto it = was.cbegin(); it != was.cend(); ++it) {
            for (const LiveStream &s : after.streams())
                QVERIFY(s.stream_id != it.value().stream_id || after.address(s.stream_id)->url == it.key());
        }
    }

    // Every id is positive, outside the range of place numbers and panel stream ids, and a
    // number QML holds exactly; an address listed twice still names two channels, and each
    // copy keeps its id from one reading to the next.
    void repeatedAddressesGetTheirOwnIds()
    {
        const QByteArray text = "#EXTM3U\n"
                                "#EXTINF:-1 group-title=\"Sport\",Arena\nhttp://tv.example/arena.ts\n"
                                "#EXTINF:-1,Kanal B\nhttp://tv.example/b.ts\n"
                                "#EXTINF:-1 group-title=\"Top\",Arena\nhttp://tv.example/arena.ts\n"
                                "#EXTINF:-1 group-title=\"HD\",Arena HD\nhttp://tv.example/arena.ts\n";
        const M3uLineup l = lineup(text);
        QSet<qint64> ids;
        for (const LiveStream &s : l.streams()) {
            QVERIFY(s.stream_id >= M3uLineup::kFirstChannelId && s.stream_id < M3uLineup::kChannelIdEnd);
            QCOMPARE(qint64(double(s.stream_id)), s.stream_id);
            ids.insert(s.stream_id);
        }
        QCOMPARE(ids.size(), 4);
        for (qsizetype i : {0, 2, 3})
            QCOMPARE(l.address(l.streams().at(i).stream_id)->url, QUrl(QStringLiteral("http://tv.example/arena.ts")));
        QCOMPARE(l.streams().at(3).name, QStringLiteral("Arena HD"));

        const M3uLineup again = lineup("#EXTM3U\n#EXTINF:-1,Neu\nhttp://tv.example/new.ts\n" + text.mid(8));
        for (qsizetype i = 0; i < l.streams().size(); ++i)
            QCOMPARE(again.streams().at(i + 1).stream_id, l.streams().at(i).stream_id);
    }

    // Stored ids outlive the build that gave them: the same address and group name give
    // the same ids in every run and every release.
    void idsAreTheSameInEveryRun()
    {
        const M3uLineup l = lineup("#EXTM3U\n" + kEntries);
        QCOMPARE(l.streams().at(0).stream_id, 883388929764730);
        QCOMPARE(l.streams().at(1).stream_id, 1006811215028063);
        QCOMPARE(l.streams().at(0).categoryIdText(), QStringLiteral("m3u:a6ff6d129062c557"));
        QCOMPARE(l.streams().at(1).categoryIdText(), M3uLineup::ungroupedId());
    }

    // What settings stored under a place or group index meant: the channel and group at
    // that place in the file as it is read now.
    void formerPlaceIds_data()
    {
        QTest::addColumn<QString>("formerGroup");
        QTest::addColumn<int>("entry"); // whose group it names; -1 for none
        QTest::newRow("ungrouped") << QStringLiteral("m3u:0") << 1;
        QTest::newRow("first named group") << QStringLiteral("m3u:1") << 0;
        QTest::newRow("second named group") << QStringLiteral("m3u:2") << 2;
        QTest::newRow("past the last group") << QStringLiteral("m3u:3") << -1;
        QTest::newRow("not the form indexes had") << QStringLiteral("m3u:01") << -1;
        QTest::newRow("a panel's group") << QStringLiteral("1") << -1;
        QTest::newRow("today's form") << QStringLiteral("m3u:a6ff6d129062c557") << -1;
    }

    void formerPlaceIds()
    {
        QFETCH(QString, formerGroup);
        QFETCH(int, entry);
        const M3uLineup l = lineup("#EXTM3U\n" + kEntries);
        const auto group = l.groupIdForIndexId(formerGroup);
        QCOMPARE(group.has_value(), entry >= 0);
        if (group)
            QCOMPARE(*group, l.streams().at(entry).categoryIdText());

        QCOMPARE(l.channelIdAtPlace(2), std::optional(l.streams().at(1).stream_id));
        QVERIFY(!l.channelIdAtPlace(0));
        QVERIFY(!l.channelIdAtPlace(4));
    }

private:
    static inline const QByteArray kEntries = "#EXTINF:-1 group-title=\"News\",Kanal A\nhttp://tv.example/a.ts\n"
                                              "#EXTINF:-1,Kanal B\nhttp://tv.example/b.ts\n"
                                              "#EXTINF:-1 group-title=\"Sport\",Kanal C\nhttp://tv.example/c.ts\n";

    static QHash<QUrl, LiveStream> byAddress(const M3uLineup &l)
    {
        QHash<QUrl, LiveStream> out;
        for (const LiveStream &s : l.streams())
            out.insert(l.address(s.stream_id)->url, s);
        return out;
    }
};

QTEST_GUILESS_MAIN(TestM3uLineup)
#include "tst_m3ulineup.moc"
