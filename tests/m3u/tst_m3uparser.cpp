#include "m3u/m3uparser.h"

#include "gzipbytes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

/// The streaming M3U reader: which entries it keeps and with what, how it treats the
/// forms real playlists come in, and what it skips.
class TestM3uParser : public QObject
{
    Q_OBJECT

    // One entry as "field=value" parts, only the fields that are set.
    static QString describe(const M3uPlaylist &p, qsizetype i)
    {
        QStringList parts{p.title(i), p.url(i)};
        const auto add = [&](const char *name, const QString &v) {
            if (!v.isEmpty())
                parts.append(QLatin1String(name) + u'=' + v);
        };
        add("id", p.tvgId(i));
        add("name", p.tvgName(i));
        add("logo", p.text(i, M3uPlaylist::Logo));
        add("group", p.group(i));
        if (p.chno(i) >= 0)
            add("chno", QString::number(p.chno(i)));
        add("catchup", p.text(i, M3uPlaylist::CatchupMode));
        add("source", p.text(i, M3uPlaylist::CatchupSource));
        if (p.entry(i).catchupDays >= 0)
            add("days", QString::number(p.entry(i).catchupDays));
        if (p.entry(i).shiftMinutes != 0)
            add("shift", QString::number(p.entry(i).shiftMinutes));
        add("ua", p.text(i, M3uPlaylist::UserAgent));
        add("ref", p.text(i, M3uPlaylist::Referrer));
        return parts.join(u'|');
    }

    static QStringList describeAll(const M3uPlaylist &p)
    {
        QStringList out;
        for (qsizetype i = 0; i < p.size(); ++i)
            out.append(describe(p, i));
        return out;
    }

    static M3uParser::Result parseBytes(const QByteArray &bytes, const QUrl &base = QUrl(QStringLiteral("http://tv.example/list/get.m3u")))
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return M3uParser::parse(buffer, base);
    }

private slots:
    void entries_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skipped");

        QTest::newRow("quoted attributes, title with commas")
            << QByteArray("#EXTM3U\n"
                          "#EXTINF:-1 tvg-id=\"ard.de\" tvg-name=\"Das Erste HD\" tvg-logo=\"http://l.example/a,b.png\" "
                          "tvg-chno=\"1\" group-title=\"DE | Voll, HD\",Das Erste, HD, 2024\n"
                          "http://tv.example/live/1.ts\n")
            << QStringList{QStringLiteral("Das Erste, HD, 2024|http://tv.example/live/1.ts|id=ard.de|name=Das Erste HD|"
                                          "logo=http://l.example/a,b.png|group=DE | Voll, HD|chno=1")}
            << 0;
        QTest::newRow("BOM, CRLF, no header, unquoted and single-quoted values")
            << QByteArray("\xEF\xBB\xBF#EXTINF:-1 tvg-id=zdf.de group-title=News tvg-name='ZDF HD',ZDF\r\n"
                          "http://tv.example/2.ts\r\n")
            << QStringList{QStringLiteral("ZDF|http://tv.example/2.ts|id=zdf.de|name=ZDF HD|group=News")} << 0;
        QTest::newRow("unquoted value ends at the title's comma")
            << QByteArray("#EXTINF:0 group-title=Sport,Sport 1\nhttp://tv.example/3.ts\n")
            << QStringList{QStringLiteral("Sport 1|http://tv.example/3.ts|group=Sport")} << 0;
        QTest::newRow("EXTGRP for the next entry only; group-title wins over it")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\n#EXTGRP:Kinder\nhttp://tv.example/a\n"
                          "#EXTINF:-1,B\nhttp://tv.example/b\n"
                          "#EXTGRP:Kinder\n#EXTINF:-1 group-title=\"Film\",C\nhttp://tv.example/c\n")
            << QStringList{QStringLiteral("A|http://tv.example/a|group=Kinder"), QStringLiteral("B|http://tv.example/b"),
                           QStringLiteral("C|http://tv.example/c|group=Film")}
            << 0;
        QTest::newRow("EXTVLCOPT user agent and referrer, before or after EXTINF")
            << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11)\n"
                          "#EXTVLCOPT:http-referrer=http://ref.example/\nhttp://tv.example/a\n"
                          "#EXTVLCOPT:http-referer=http://other.example/\n#EXTINF:-1,B\nhttp://tv.example/b\n"
                          "#EXTINF:-1,C\nhttp://tv.example/c\n")
            << QStringList{QStringLiteral("A|http://tv.example/a|ua=Mozilla/5.0 (X11)|ref=http://ref.example/"),
                           QStringLiteral("B|http://tv.example/b|ref=http://other.example/"),
                           QStringLiteral("C|http://tv.example/c")}
            << 0;
        QTest::newRow("catch-up from the header as default, the entry's own wins")
            << QByteArray("#EXTM3U url-tvg=\"http://g.example/a.xml\" catchup=\"shift\" catchup-days=\"3\" tvg-shift=\"-1\"\n"
                          "#EXTINF:-1,A\nhttp://tv.example/a\n"
                          "#EXTINF:-1 catchup=\"append\" catchup-source=\"?utc={utc}&lutc={lutc}\" catchup-days=7 "
                          "tvg-shift=\"+1.5\",B\nhttp://tv.example/b\n"
                          "#EXTINF:-1 timeshift=\"2\",C\nhttp://tv.example/c\n")
            << QStringList{QStringLiteral("A|http://tv.example/a|catchup=shift|days=3|shift=-60"),
                           QStringLiteral("B|http://tv.example/b|catchup=append|source=?utc={utc}&lutc={lutc}|days=7|shift=90"),
                           QStringLiteral("C|http://tv.example/c|catchup=shift|days=2|shift=-60")}
            << 0;
        QTest::newRow("title falls back to tvg-name, then to the address")
            << QByteArray("#EXTINF:-1 tvg-name=\"Arte\",\nhttp://tv.example/arte\nhttp://tv.example/plain.ts\n")
            << QStringList{QStringLiteral("Arte|http://tv.example/arte|name=Arte"),
                           QStringLiteral("http://tv.example/plain.ts|http://tv.example/plain.ts")}
            << 0;
        QTest::newRow("chno that is no number is left out")
            << QByteArray("#EXTINF:-1 tvg-chno=\"1a\",A\nhttp://tv.example/a\n#EXTINF:-1 tvg-chno=\"-3\",B\nhttp://tv.example/b\n")
            << QStringList{QStringLiteral("A|http://tv.example/a"), QStringLiteral("B|http://tv.example/b")} << 0;
        QTest::newRow("relative address against the playlist's address")
            << QByteArray("#EXTINF:-1,A\nstreams/a.ts\n#EXTINF:-1,B\n/root/b.ts\n")
            << QStringList{QStringLiteral("A|http://tv.example/list/streams/a.ts"),
                           QStringLiteral("B|http://tv.example/root/b.ts")}
            << 0;
        QTest::newRow("broken entries are skipped and counted, the rest kept")
            << QByteArray("#EXTM3U\n"
                          "#EXTINF:-1,no address\n"
                          "#EXTINF:-1 tvg-name=\"open quote,Lost\nhttp://tv.example/lost\n"
                          "#EXTINF:-1,Kept\nhttp://tv.example/kept\n"
                          "#EXTINF:-1,Local file from the network\nfile:///etc/passwd\n"
                          "#EXTINF:-1,Control\nhttp://tv.example/\x01x\n"
                          "# a comment\n\n"
                          "#EXTINF:-1,Last without address\n")
            << QStringList{QStringLiteral("Kept|http://tv.example/kept")} << 5;
    }

    void entries()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        const M3uParser::Result r = parseBytes(playlist);
        QVERIFY(r.complete);
        QCOMPARE(describeAll(*r.playlist), expected);
        QCOMPARE(r.skipped, skipped);

        // The same playlist compressed gives the same entries.
        const M3uParser::Result z = parseBytes(gzipBytes(playlist));
        QVERIFY(z.gzip);
        QVERIFY(z.complete);
        QCOMPARE(describeAll(*z.playlist), expected);
        QCOMPARE(z.skipped, skipped);

        // And read in pieces at once.
        const QUrl base(QStringLiteral("http://tv.example/list/get.m3u"));
        for (int parts : {2, 3}) {
            const M3uParser::Result p = M3uParser::parseInParts(playlist, base, parts);
            QCOMPARE(describeAll(*p.playlist), expected);
            QCOMPARE(p.skipped, skipped);
        }
    }

    // A playlist of `count` entries in the forms a cut between pieces may fall next to.
    static QByteArray mixed(int count, const QByteArray &eol, const QByteArray &header)
    {
        QByteArray out = header.isEmpty() ? QByteArray() : header + eol;
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i % 11 == 4) // never gets its address: counted when the next one begins
                out += "#EXTINF:-1 tvg-id=\"lost" + n + "\",Lost " + n + eol;
            if (i % 13 == 6) // a quote never closed: broken, and its address goes with it
                out += "#EXTINF:-1 tvg-name=\"Open" + n + ",Open" + eol + "http://tv.example/open/" + n + eol;
            out += "#EXTINF:-1 tvg-id=\"c" + n + "\"";
            if (i % 7 != 3) // a group only by #EXTGRP below; new groups keep coming
                out += " group-title=\"G" + QByteArray::number(i / 6) + "\"";
            if (i % 4 == 1)
                out += " catchup=\"append\" catchup-days=\"2\"";
            if (i % 6 == 2)
                out += " tvg-shift=\"0\"";
            else if (i % 6 == 5)
                out += " tvg-shift=\"-1.5\"";
            out += ",Sender " + n + eol;
            if (i % 5 == 0)
                out += "#EXTVLCOPT:http-user-agent=Box/" + n + eol + "#EXTVLCOPT:http-referrer=http://r.example/" + eol;
            if (i % 7 == 3)
                out += "#EXTGRP:Extra " + QByteArray::number(i / 14) + eol;
            out += i % 3 == 0 ? "streams/" + n + ".ts" + eol : "http://tv.example/live/" + n + ".ts" + eol;
        }
        return out;
    }

    void piecesEqualStream_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<bool>("pieced"); // every cut must leave the pieces usable
        const QUrl web(QStringLiteral("http://tv.example/list/get.m3u"));
        const QUrl local = QUrl::fromLocalFile(QStringLiteral("/srv/lists/get.m3u"));
        const QByteArray defaults("#EXTM3U url-tvg=\"http://g.example/a.xml\" x-tvg-url=\"http://g.example/b.xml\" "
                                  "catchup=\"shift\" catchup-source=\"?utc={utc}\" catchup-days=\"5\" tvg-shift=\"+1\"");

        QTest::newRow("LF, options and EXTGRP lines, broken entries, groups throughout")
            << mixed(60, "\n", "#EXTM3U") << web << true;
        QTest::newRow("CRLF") << mixed(60, "\r\n", "#EXTM3U") << web << true;
        QTest::newRow("header with catch-up and shift defaults") << mixed(60, "\n", defaults) << web << true;
        QTest::newRow("BOM, header defaults, CRLF, addresses resolved locally")
            << "\xEF\xBB\xBF" + mixed(60, "\r\n", defaults) << local << true;
        {
            QByteArray everyOther("#EXTM3U\n");
            for (int i = 0; i < 80; ++i)
                everyOther += "#EXTINF:-1,Lost\n#EXTINF:-1 group-title=\"G" + QByteArray::number(i) + "\",Kept\nhttp://t.example/"
                    + QByteArray::number(i) + "\n";
            QTest::newRow("every other entry without its address") << everyOther << web << true;
        }
        // Where the pieces cannot stand alone the stream reads it; the outcome is the same.
        QTest::newRow("a second header further on")
            << mixed(30, "\n", "#EXTM3U") + mixed(30, "\n", defaults) << web << false;
        {
            QByteArray optionsFirst("#EXTM3U\n");
            for (int i = 0; i < 60; ++i)
                optionsFirst += "#EXTGRP:Vorab\n#EXTVLCOPT:http-user-agent=Early\n#EXTINF:-1,S" + QByteArray::number(i)
                    + "\nhttp://t.example/" + QByteArray::number(i) + "\n";
            QTest::newRow("group and options before their EXTINF") << optionsFirst << web << false;
        }
    }

    void piecesEqualStream()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QUrl, base);
        QFETCH(bool, pieced);
        QBuffer buffer(&playlist);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const M3uParser::Result stream = M3uParser::parse(buffer, base);
        QVERIFY(stream.skipped > 0 || !pieced);
        for (int parts = 2; parts <= 9; ++parts) {
            const M3uParser::Result p = M3uParser::parseInParts(playlist, base, parts);
            if (pieced)
                QVERIFY2(p.parts > 1, qPrintable(QString::number(parts)));
            QCOMPARE(describeAll(*p.playlist), describeAll(*stream.playlist));
            QCOMPARE(p.playlist->groups(), stream.playlist->groups());
            QCOMPARE(p.playlist->guideUrls(), stream.playlist->guideUrls());
            QCOMPARE(p.skipped, stream.skipped);
            QCOMPARE(p.complete, stream.complete);
            QCOMPARE(p.error, stream.error);
        }

        // A file read in pieces with pread gives what it gives read as a stream.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.m3u"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(playlist);
        f.close();
        const M3uParser::Result fileStream = M3uParser::parseFile(path, nullptr, 1);
        QCOMPARE(fileStream.parts, 1);
        std::atomic<qint64> read{0};
        const M3uParser::Result filePieces = M3uParser::parseFile(path, &read, 4);
        if (pieced)
            QVERIFY(filePieces.parts > 1);
        QCOMPARE(describeAll(*filePieces.playlist), describeAll(*fileStream.playlist));
        QCOMPARE(filePieces.playlist->groups(), fileStream.playlist->groups());
        QCOMPARE(filePieces.skipped, fileStream.skipped);
        QCOMPARE(read.load(), qint64(playlist.size()));
    }

    void headerGuideAddresses()
    {
        const M3uParser::Result r = parseBytes(
            "#EXTM3U url-tvg=\"http://g.example/a.xml.gz, http://g.example/b.xml\" x-tvg-url=\"http://g.example/a.xml.gz\"\n"
            "#EXTINF:-1,A\nhttp://tv.example/a\n#EXTM3U x-tvg-url=http://g.example/c.xml\n");
        QCOMPARE(r.playlist->guideUrls(),
                 (QStringList{QStringLiteral("http://g.example/a.xml.gz"), QStringLiteral("http://g.example/b.xml"),
                              QStringLiteral("http://g.example/c.xml")}));
    }

    void groupsInOrderOfFirstAppearance()
    {
        const M3uParser::Result r = parseBytes("#EXTINF:-1 group-title=\"B\",1\nhttp://t/1\n#EXTINF:-1 group-title=\"A\",2\nhttp://t/2\n"
                                               "#EXTINF:-1 group-title=\"B\",3\nhttp://t/3\n#EXTINF:-1,4\nhttp://t/4\n");
        QCOMPARE(r.playlist->groups(), (QStringList{QString(), QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(r.playlist->entry(2).group, 1u);
        QCOMPARE(r.playlist->entry(3).group, 0u);
    }

    void localFileResolvesRelativeAddresses()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lists")));
        const QString path = dir.filePath(QStringLiteral("lists/my list.m3u"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1,Clip\n../media/clip 1.ts\n#EXTINF:-1,Abs\n/srv/a.ts\n"
                "#EXTINF:-1,Url\nfile:///srv/b.ts\n");
        f.close();
        const M3uParser::Result r = M3uParser::parseFile(path);
        QCOMPARE(r.skipped, 0);
        QCOMPARE(r.playlist->size(), 3);
        QCOMPARE(QUrl(r.playlist->url(0)).toLocalFile(), dir.filePath(QStringLiteral("media/clip 1.ts")));
        QCOMPARE(QUrl(r.playlist->url(1)).toLocalFile(), QStringLiteral("/srv/a.ts"));
        QCOMPARE(r.playlist->url(2), QStringLiteral("file:///srv/b.ts"));
    }

    void unreadableFileIsAnError()
    {
        const M3uParser::Result r = M3uParser::parseFile(QStringLiteral("/nonexistent/x.m3u"));
        QVERIFY(!r.complete);
        QVERIFY(r.error.contains(QStringLiteral("kann nicht gelesen werden")));
        QCOMPARE(r.playlist->size(), 0);
    }

    void cutGzipKeepsWhatCameBefore()
    {
        QByteArray plain("#EXTM3U\n");
        for (int i = 0; i < 2000; ++i)
            plain += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\",Sender " + QByteArray::number(i)
                + "\nhttp://tv.example/" + QByteArray::number(i) + ".ts\n";
        const QByteArray z = gzipBytes(plain);
        const M3uParser::Result r = parseBytes(z.left(z.size() / 2));
        QVERIFY(r.gzip);
        QVERIFY(!r.complete);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.playlist->size() > 100);
        QVERIFY(r.playlist->size() < 2000);
        QCOMPARE(r.playlist->title(0), QStringLiteral("Sender 0"));
    }

    void overlongLineIsOneBrokenEntry()
    {
        QByteArray plain("#EXTINF:-1,Long\nhttp://tv.example/");
        plain += QByteArray(M3uParser::kMaxLineLength + 10, 'x');
        plain += "\n#EXTINF:-1 tvg-logo=\"" + QByteArray(M3uParser::kMaxLineLength, 'y') + "\",Long too\nhttp://tv.example/y\n";
        plain += "#EXTINF:-1,Fine\nhttp://tv.example/fine\n";
        const M3uParser::Result r = parseBytes(plain);
        QCOMPARE(describeAll(*r.playlist), QStringList{QStringLiteral("Fine|http://tv.example/fine")});
        QCOMPARE(r.skipped, 2);
    }
};

QTEST_GUILESS_MAIN(TestM3uParser)
#include "tst_m3uparser.moc"
