/*
 * Feeds `--match-guide` a playlist and guides, then compares the table it prints: channel name,
 * guide id and matching method, split by tabs. The same small fixtures go in once as files and
 * once over a local HTTP server, and both ways must give kExpected. A larger run uses the playlist
 * and guides of a DemoProvider and holds each match against the provider's catalogue, which knows
 * the right ids. The error rows look at exit code and stderr and insist on an empty stdout.
 */
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"

#include "commandrun.h"
#include "gzipbytes.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Callers pass the playlist first and then the guides, the most important guide first.
CommandRun runCommand(const QStringList &args)
{
    return ::runCommand(QStringLiteral(ORVANTA_PLAYER_EXE), QStringList{QStringLiteral("--match-guide")} + args);
}

// Eight entries with CRLF line ends. The fifth opens a quote and never closes it, so it is dropped
// and counted as faulty, which leaves the seven lines of kExpected in playlist order.
const QByteArray kPlaylist = "#EXTM3U\r\n"
                             "#EXTINF:-1 tvg-id=\"DasErste.de\",DE: Das Erste HD\r\nhttp://tv.example/1.ts\r\n"
                             "#EXTINF:-1 tvg-id=\"zdf.de@SD\" tvg-name=\"ZDF\",ZDF, das Zweite\r\nhttp://tv.example/2.ts\r\n"
                             "#EXTINF:-1 tvg-id=\"12345.tv\",|DE| WDR Köln FHD\r\nhttp://tv.example/3.ts\r\n"
                             "#EXTINF:-1,WDR Aachen\r\nhttp://tv.example/4.ts\r\n"
                             "#EXTINF:-1 tvg-name=\"open,Broken\r\nhttp://tv.example/5.ts\r\n"
                             "#EXTINF:-1,RTL +1\r\nhttp://tv.example/6.ts\r\n"
                             "#EXTINF:-1,Sky Cinema Premiere\r\nhttp://tv.example/7.ts\r\n"
                             "#EXTINF:-1 group-title=Kultur,arte HD\r\nhttp://tv.example/8.ts\r\n";
// moc stumbles over a literal XML declaration, so the guides start at <tv>.
const QByteArray kGuide1 = "<tv><channel id=\"DasErste.de\"><display-name>Das Erste</display-name></channel>"
                           "<channel id=\"ZDF.de\"><display-name>ZDF</display-name></channel>"
                           "<channel id=\"WDRKoeln.de\"><display-name>WDR Köln</display-name></channel>"
                           "<channel id=\"RTL.de\"><display-name>RTL</display-name></channel>"
                           "<channel id=\"SkyCinemaPremieren.de\"><display-name>Sky Cinema Premieren</display-name></channel>"
                           "</tv>";
// ZDF appears here again under another id. The first guide already has it and must win, while ARTE
// is found only here.
const QByteArray kGuide2 = "<tv><channel id=\"zdf.other\"><display-name>ZDF</display-name></channel>"
                           "<channel id=\"arte.fr\"><display-name>ARTE</display-name></channel></tv>";
// "zdf.de@SD" still counts as an id match for ZDF.de, despite the suffix and the case. "12345.tv"
// is in no guide, so WDR Köln is found by name without "|DE|" and "FHD". "Premiere" against
// "Premieren" is close enough for fuzzy, but WDR Aachen must not get WDR Köln, nor RTL +1 the
// guide of RTL. Unmatched channels keep an empty middle column.
const QString kExpected = QStringLiteral("DE: Das Erste HD\tDasErste.de\tid\n"
                                         "ZDF, das Zweite\tZDF.de\tid\n"
                                         "|DE| WDR Köln FHD\tWDRKoeln.de\tname\n"
                                         "WDR Aachen\t\tnone\n"
                                         "RTL +1\t\tnone\n"
                                         "Sky Cinema Premiere\tSkyCinemaPremieren.de\tfuzzy\n"
                                         "arte HD\tarte.fr\tname\n");

} // namespace

/// `orvanta-player --match-guide` run as a process: files and addresses, plain and
/// gzip, guides in priority order, and its German messages and exit codes.
class TstMatchGuideCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QHttpServer m_server;
    // Zero until the server listens; address() must not be used before that.
    quint16 m_port = 0;

    // Returns the full path for use as an argument. QVERIFY cannot be used in a function that
    // returns a value, so a failed write ends the process through qFatal.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return f.fileName();
    }
    QString address(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)); }

private slots:
    void initTestCase()
    {
        // The body is gzip, but neither the address nor the content type says so; the command has
        // to tell from the bytes.
        m_server.route(QStringLiteral("/get.php"), [](const QHttpServerRequest &) {
            return QHttpServerResponse(QByteArrayLiteral("audio/x-mpegurl"), gzipBytes(kPlaylist));
        });
        m_server.route(QStringLiteral("/epg1.xml"), [](const QHttpServerRequest &) {
            return QHttpServerResponse(QByteArrayLiteral("application/xml"), kGuide1);
        });
        m_server.route(QStringLiteral("/epg2.xml.gz"), [](const QHttpServerRequest &) {
            return QHttpServerResponse(QByteArrayLiteral("application/gzip"), gzipBytes(kGuide2));
        });
        // listen() gives back the chosen port, or 0 when it fails.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port > 0);
    }

    void filesInPriorityOrder()
    {
        const CommandRun run = runCommand({write(QStringLiteral("list.m3u"), kPlaylist), write(QStringLiteral("g1.xml"), kGuide1),
                                    write(QStringLiteral("g2.xml.gz"), gzipBytes(kGuide2))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, kExpected);
        // The count of dropped entries goes to stderr, so stdout holds nothing but the table.
        QVERIFY2(run.err.contains(QStringLiteral("1 fehlerhafter Eintrag übersprungen")), qPrintable(run.err));
    }

    void addresses()
    {
        const CommandRun run = runCommand({address("/get.php?username=u&password=p&type=m3u_plus"), address("/epg1.xml"),
                                    address("/epg2.xml.gz")});
        QCOMPARE(run.exitCode, 0);
        // The same text as for the files, so the way in must make no difference to the matching.
        QCOMPARE(run.out, kExpected);
    }

    // The demo provider's playlist against its own guide and its second guide: channels
    // the first guide lacks find theirs in the second, and none gets another's.
    void demoProviderWithTwoGuides()
    {
        DemoProvider provider;
        QVERIFY(provider.listen(0));
        const QString base = provider.baseUrl().toString();
        const CommandRun run = runCommand({base + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus"),
                                    base + QStringLiteral("/xmltv.php?username=demo&password=demo"),
                                    base + QStringLiteral("/epg2.xml")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        const DemoCatalogue &catalogue = provider.catalogue();
        // Channels without a match are printed too. That makes line i belong to catalogue channel
        // i, on which the loop relies.
        QCOMPARE(lines.size(), catalogue.options().channels);
        int matched = 0, second = 0;
        QSet<QString> methods;
        for (int i = 0; i < int(lines.size()); ++i) {
            const QStringList f = lines[i].split(u'\t');
            // split() keeps empty parts here, so an unmatched line still has three fields; the
            // check also guards the f[1] and f[2] accesses.
            QCOMPARE(f.size(), 3);
            methods.insert(f[2]);
            // A missing match is allowed at this point; the nine-tenths limit after the loop
            // bounds how many there may be.
            if (f[1].isEmpty())
                continue;
            ++matched;
            const DemoCatalogue::Channel c = catalogue.channel(i);
            // The first guide lacks this channel, so a match can only be right if its id carries
            // the second guide's prefix.
            if (c.epg == DemoCatalogue::EpgQuirk::NoGuide) {
                QVERIFY2(f[1].startsWith(QLatin1String("zweite.")), qPrintable(lines[i]));
                ++second;
            } else {
                // For the other channels a match must be the exact id from the catalogue; a wrong
                // guide is an error, unlike a missing one.
                QVERIFY2(f[1] == c.xmltvId, qPrintable(lines[i] + QStringLiteral(" (true: ") + c.xmltvId + u')'));
            }
        }
        // Multiplying before dividing keeps the integer result exact enough: 80 lines require at
        // least 72 matches.
        QVERIFY2(matched >= int(lines.size()) * 9 / 10, qPrintable(QString::number(matched)));
        // If the second guide were never used, the prefix check in the loop would pass without
        // having run.
        QVERIFY(second > 0);
        QVERIFY(methods.contains(QStringLiteral("id")));
        QVERIFY(methods.contains(QStringLiteral("name")));
    }

    // Arguments are short forms that errors() expands: a leading @ stands for the local server, a
    // leading slash marks a path to leave alone, and other names lie in the temporary folder.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no guide") << QStringList{QStringLiteral("list.m3u")} << 2 << QStringLiteral("Aufruf: orvanta-player --match-guide");
        // g1.xml does exist, so the playlist alone can cause this failure.
        QTest::newRow("missing playlist") << QStringList{QStringLiteral("/nonexistent/list.m3u"), QStringLiteral("g1.xml")} << 1
                                          << QStringLiteral("Playlist kann nicht gelesen werden: Datei nicht gefunden");
        // The query carries the word "secret", which gives the check for printed passwords
        // something to find.
        QTest::newRow("guide not found on the server")
            << QStringList{QStringLiteral("list.m3u"), QStringLiteral("@/nothing.xml?username=u&password=secret")} << 1
            << QStringLiteral("antwortet mit HTTP 404");
        QTest::newRow("guide that is no XMLTV") << QStringList{QStringLiteral("list.m3u"), QStringLiteral("list.m3u")} << 1
                                                << QStringLiteral("Guide kann nicht gelesen werden");
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        write(QStringLiteral("list.m3u"), kPlaylist);
        write(QStringLiteral("g1.xml"), kGuide1);
        // The loop changes args in place. "@/nothing.xml" becomes an address on the local port,
        // "list.m3u" a file in m_dir, and "/nonexistent/list.m3u" stays as it is.
        for (QString &a : args) {
            if (a.startsWith(u'@'))
                a = address(qPrintable(a.mid(1)));
            else if (!a.startsWith(u'/'))
                a = m_dir.filePath(a);
        }
        const CommandRun run = runCommand(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("secret")), "the password in an address is never printed");
        // A failed run prints no partial table that a script could take for a result.
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstMatchGuideCommand)
#include "tst_matchguidecommand.moc"
