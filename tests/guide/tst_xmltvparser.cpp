#include "guide/epgindexfile.h"
#include "guide/xmltvparser.h"

#include "gzipbytes.h"

#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

/// The streaming XMLTV reader: which programmes it keeps, how it reads times,
/// gzip input, broken documents, and the JSON index it writes and reads back.
class TestXmltvParser : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("guide%1.xml").arg(++m_files));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return path;
    }

    static QByteArray guide(const QByteArray &programmes)
    {
        // (moc stumbles over a literal XML declaration, so the guide starts at <tv>.)
        return "<tv generator-info-name=\"test\">\n"
               "<channel id=\"ard.de\"><display-name>Das Erste</display-name></channel>\n"
            + programmes + "\n</tv>\n";
    }

    static QList<EpgProgramme> all(const EpgData &data)
    {
        QList<EpgProgramme> out;
        for (const auto &e : data.entries())
            out.append(data.programme(e));
        return out;
    }

    static QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

private Q_SLOTS:
    void keepsOnlyCompleteProgrammes_data()
    {
        QTest::addColumn<QByteArray>("programme");
        QTest::addColumn<QString>("title"); // empty: the programme is skipped
        QTest::addColumn<QString>("desc"); // "-": no description

        QTest::newRow("complete") << QByteArray(R"(<programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="ard.de"><title lang="de">Tagesschau</title><desc>Nachrichten</desc></programme>)")
                                  << "Tagesschau" << "Nachrichten";
        QTest::newRow("no channel") << QByteArray(R"(<programme start="20240301120000 +0000" stop="20240301130000 +0000"><title>A</title></programme>)")
                                    << "" << "-";
        QTest::newRow("no start") << QByteArray(R"(<programme stop="20240301130000 +0000" channel="ard.de"><title>A</title></programme>)")
                                  << "" << "-";
        QTest::newRow("no stop") << QByteArray(R"(<programme start="20240301120000 +0000" channel="ard.de"><title>A</title></programme>)")
                                 << "" << "-";
        QTest::newRow("start too short") << QByteArray(R"(<programme start="2024030112000" stop="20240301130000 +0000" channel="ard.de"><title>A</title></programme>)")
                                         << "" << "-";
        QTest::newRow("no title") << QByteArray(R"(<programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="ard.de"><desc>D</desc></programme>)")
                                  << "" << "-";
        QTest::newRow("blank title") << QByteArray("<programme start=\"20240301120000 +0000\" stop=\"20240301130000 +0000\" channel=\"ard.de\"><title> \n\t</title></programme>")
                                     << "" << "-";
        QTest::newRow("empty desc is no desc") << QByteArray(R"(<programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="ard.de"><title>A</title><desc>  </desc></programme>)")
                                               << "A" << "-";
        QTest::newRow("first title wins") << QByteArray(R"(<programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="ard.de"><title lang="de">Erster</title><title lang="en">First</title><desc>eins</desc><desc>two</desc></programme>)")
                                          << "Erster" << "eins";
        QTest::newRow("entities and umlauts") << QByteArray("<programme start=\"20240301120000 +0000\" stop=\"20240301130000 +0000\" channel=\"ard.de\"><title>Tom &amp; Jerry &#8211; M\xc3\xa4rchen &lt;\xc3\x9c\x62\x65rlänge&gt;</title></programme>")
                                              << QString::fromUtf8("Tom & Jerry \u2013 M\u00e4rchen <\u00dcberlänge>") << "-";
        QTest::newRow("trimmed incl. no-break space") << QByteArray("<programme start=\"20240301120000 +0000\" stop=\"20240301130000 +0000\" channel=\"ard.de\"><title>\n  \xc2\xa0Sport\xc2\xa0 \n</title><desc>\r\nText\r\n</desc></programme>")
                                                      << "Sport" << "Text";
    }

    void keepsOnlyCompleteProgrammes()
    {
        QFETCH(QByteArray, programme);
        QFETCH(QString, title);
        QFETCH(QString, desc);
        const auto result = XmltvParser::parseFile(writeFile(guide(programme)));
        QVERIFY(result.complete);
        const QList<EpgProgramme> got = all(*result.data);
        if (title.isEmpty()) {
            QCOMPARE(got.size(), 0);
            QCOMPARE(result.data->channelCount(), 0);
            return;
        }
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].channelId, QStringLiteral("ard.de"));
        QCOMPARE(got[0].title, title);
        QCOMPARE(got[0].desc.has_value(), desc != QLatin1String("-"));
        if (got[0].desc)
            QCOMPARE(*got[0].desc, desc);
        QCOMPARE(got[0].start, utc("2024-03-01T12:00:00Z"));
        QCOMPARE(got[0].stop, utc("2024-03-01T13:00:00Z"));
    }

    void readsTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: no time

        QTest::newRow("offset +0200") << "20240301120000 +0200" << utc("2024-03-01T10:00:00Z");
        QTest::newRow("offset +02:00") << "20240301120000 +02:00" << utc("2024-03-01T10:00:00Z");
        QTest::newRow("offset -0130") << "20240301120000 -0130" << utc("2024-03-01T13:30:00Z");
        QTest::newRow("offset -05:00") << "20240301235959 -05:00" << utc("2024-03-02T04:59:59Z");
        QTest::newRow("no zone is UTC") << "20240301120000" << utc("2024-03-01T12:00:00Z");
        QTest::newRow("blanks trimmed") << "  20240301120000 +0100\t" << utc("2024-03-01T11:00:00Z");
        QTest::newRow("13 characters") << "2024030112000" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("no month 13") << "20241301120000 +0000" << QDateTime();
        QTest::newRow("no 30 February") << "20240230120000" << QDateTime();
        QTest::newRow("29 February of a leap year") << "20240229000000 +0000" << utc("2024-02-29T00:00:00Z");
        QTest::newRow("letters") << "2024030112000x" << QDateTime();
        // Nothing looser than the two offset forms: other suffixes leave the digits as UTC.
        QTest::newRow("one-digit hour offset") << "20240301120000 +2:00" << utc("2024-03-01T12:00:00Z");
        QTest::newRow("offset without blank") << "20240301120000+0200" << utc("2024-03-01T12:00:00Z");
        QTest::newRow("trailing text") << "20240301120000 +0200 CET" << utc("2024-03-01T12:00:00Z");
    }

    void readsTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime got = XmltvParser::parseTime(text);
        QCOMPARE(got.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void sortsEachChannelByStart()
    {
        const auto result = XmltvParser::parseFile(writeFile(guide(
            R"(<programme start="20240301140000 +0000" stop="20240301150000 +0000" channel="b"><title>B3</title></programme>
               <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="a"><title>A1</title></programme>
               <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="b"><title>B1</title></programme>
               <programme start="20240301120000 +0000" stop="20240301123000 +0000" channel="b"><title>B1 again</title></programme>
               <programme start="20240301130000 +0000" stop="20240301140000 +0000" channel="b"><title>B2</title></programme>
               <programme start="20200101000000 +0000" stop="20200101010000 +0000" channel="b"><title>old</title></programme>)")));
        QVERIFY(result.complete);
        const EpgData &d = *result.data;
        QCOMPARE(d.channelCount(), 2);
        const EpgData::Group *b = d.group(QStringLiteral("b"));
        QVERIFY(b);
        QStringList titles;
        for (quint32 i = b->begin; i < b->end; ++i)
            titles << d.title(d.entries()[i]);
        // Stable: equal starts keep their document order; old programmes are kept too.
        QCOMPARE(titles, QStringList({"old", "B1", "B1 again", "B2", "B3"}));
    }

    void truncatedDocumentKeepsWhatWasRead_data()
    {
        QTest::addColumn<bool>("gzipped");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }

    void truncatedDocumentKeepsWhatWasRead()
    {
        QFETCH(bool, gzipped);
        QByteArray xml = guide(
            R"(<programme start="20240301140000 +0000" stop="20240301150000 +0000" channel="a"><title>Later</title></programme>
               <programme start="20240301120000 +0000" stop="20240301130000 +0000" channel="a"><title>Earlier</title></programme>
               <programme start="20240301150000 +0000" stop="20240301160000 +0000" channel="a"><title>Cut)");
        xml.chop(QByteArrayView("\n</tv>\n").size());
        QByteArray bytes = gzipped ? gzipBytes(xml) : xml;
        if (gzipped)
            bytes.chop(12); // loses the end of the deflate stream and the gzip trailer
        const auto result = XmltvParser::parseFile(writeFile(bytes));
        QVERIFY(!result.complete);
        QCOMPARE(result.gzip, gzipped);
        const QList<EpgProgramme> got = all(*result.data);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].title, QStringLiteral("Later"));
        QCOMPARE(got[1].title, QStringLiteral("Earlier"));
    }

    void readsGzipByItsMagicBytes()
    {
        // Larger than one chunk, so inflating runs over several reads and feeds.
        QByteArray programmes;
        for (int i = 0; i < 3000; ++i)
            programmes += QStringLiteral(R"(<programme start="20240301%1 +0000" stop="20240301%2 +0000" channel="ch%3"><title>Titel %4</title><desc>%5</desc></programme>)")
                              .arg(QTime(0, 0).addSecs(i % 48 * 1800).toString(QStringLiteral("HHmmss")),
                                   QTime(0, 0).addSecs(i % 48 * 1800 + 1800).toString(QStringLiteral("HHmmss")))
                              .arg(i % 7).arg(i).arg(QString(200, QLatin1Char('x')))
                              .toUtf8()
                + '\n';
        const QByteArray xml = guide(programmes);
        QVERIFY(xml.size() > 2 * XmltvParser::kChunkSize);
        const auto plain = XmltvParser::parseFile(writeFile(xml));
        // Two gzip members in a row are one document, as `cat a.gz b.gz` makes it.
        const qsizetype cut = xml.indexOf("<programme", xml.size() / 2);
        const auto zipped = XmltvParser::parseFile(writeFile(gzipBytes(xml.left(cut)) + gzipBytes(xml.mid(cut))));
        QVERIFY(plain.complete);
        QVERIFY(!plain.gzip);
        QVERIFY2(zipped.complete, qPrintable(zipped.error));
        QVERIFY(zipped.gzip);
        QCOMPARE(zipped.data->programmeCount(), 3000);
        QCOMPARE(all(*zipped.data), all(*plain.data));
    }

    void neverResolvesExternalEntities()
    {
        const QString secret = writeFile("geheim");
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [ <!ENTITY leak SYSTEM \"file://"
            + secret.toUtf8() + "\"> ]>\n<tv><programme start=\"20240301120000\" stop=\"20240301130000\" channel=\"a\">"
                                "<title>X&leak;Y</title></programme></tv>";
        const auto result = XmltvParser::parseFile(writeFile(xml));
        const QList<EpgProgramme> got = all(*result.data);
        QCOMPARE(got.size(), 1);
        QVERIFY(!got[0].title.contains(QLatin1String("geheim")));
    }

    void stopsEntityAmplification()
    {
        QByteArray dtd = "<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
        for (int i = 1; i < 10; ++i)
            dtd += QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">").arg(i).arg(i - 1).toUtf8();
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [" + dtd + "]>\n<tv>"
            "<programme start=\"20240301120000\" stop=\"20240301130000\" channel=\"a\"><title>&a9;</title></programme></tv>";
        const auto result = XmltvParser::parseFile(writeFile(xml));
        QVERIFY(!result.complete);
        QCOMPARE(result.data->programmeCount(), 0);
    }

    void readsSingleByteEncodings_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("title"); // in that encoding
        QTest::addColumn<QString>("expected"); // empty: the guide is refused
        QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("\x84Tatort\x93 f\xfcr 5 \x80")
                                      << QStringLiteral("„Tatort“ für 5 €");
        QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << QByteArray("Preis: 3 \xa4") << QStringLiteral("Preis: 3 €");
        QTest::newRow("ISO-8859-2") << QByteArray("ISO-8859-2") << QByteArray("Wiadomo\xb6" "ci") << QStringLiteral("Wiadomości");
        QTest::newRow("ISO-8859-1, expat's own") << QByteArray("ISO-8859-1") << QByteArray("K\xe4se") << QStringLiteral("Käse");
        QTest::newRow("multi-byte Shift_JIS") << QByteArray("Shift_JIS") << QByteArray("\x83\x6e") << QString();
        QTest::newRow("unknown name") << QByteArray("x-orvanta-none") << QByteArray("abc") << QString();
    }

    void readsSingleByteEncodings()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, title);
        QFETCH(QString, expected);
        // Built by hand: moc stumbles over a literal XML declaration.
        const QByteArray declaration = QByteArray("<") + "?xml version=\"1.0\" encoding=\"" + encoding + "\"?" + ">\n";
        const QString path = writeFile(declaration + guide("<programme channel=\"ard.de\" start=\"20240101120000 +0000\" "
                                                            "stop=\"20240101130000 +0000\"><title>" + title + "</title></programme>"));
        const XmltvParser::Result r = XmltvParser::parseFile(path);
        const QList<EpgProgramme> programmes = all(*r.data);
        if (expected.isEmpty()) {
            QVERIFY(programmes.isEmpty());
            QVERIFY(!r.complete);
            return;
        }
        QVERIFY2(r.complete, qPrintable(r.error));
        QCOMPARE(programmes.size(), 1);
        QCOMPARE(programmes.first().title, expected);
    }

    void readsChannelsWithTheirDisplayNames()
    {
        const auto r = XmltvParser::parseFile(writeFile(
            "<tv><channel id=\" zdf.de \"><display-name lang=\"de\"> ZDF </display-name>"
            "<display-name>Zweites Deutsches Fernsehen</display-name><icon src=\"x.png\"/></channel>"
            "<channel><display-name>ohne Kennung</display-name></channel>"
            "<channel id=\"arte.de\"/>"
            "<programme channel=\"zdf.de\" start=\"20240101120000 +0000\" stop=\"20240101130000 +0000\">"
            "<title>heute</title></programme></tv>"));
        QVERIFY(r.complete);
        QCOMPARE(r.channels.size(), 2);
        QCOMPARE(r.channels[0].id, QStringLiteral("zdf.de"));
        QCOMPARE(r.channels[0].names, (QStringList{QStringLiteral("ZDF"), QStringLiteral("Zweites Deutsches Fernsehen")}));
        QCOMPARE(r.channels[1].id, QStringLiteral("arte.de"));
        QVERIFY(r.channels[1].names.isEmpty());
        QCOMPARE(r.data->programmeCount(), 1);
    }

    void missingFileGivesNothing()
    {
        const auto result = XmltvParser::parseFile(m_dir.filePath(QStringLiteral("missing.xml")));
        QVERIFY(result.data);
        QCOMPARE(result.data->channelCount(), 0);
    }

    void indexFileRoundTrips()
    {
        const auto parsed = XmltvParser::parseFile(writeFile(guide(
            "<programme start=\"20240301120000 +0100\" stop=\"20240301130000 +0100\" channel=\"a &quot;b&quot;\\c\">"
            "<title>Zeile\neins \"zwei\" \xe2\x80\x93 \\ \\u0001</title><desc>Mit\tTab</desc></programme>"
            R"(<programme start="20240301130000 +0100" stop="20240301140000 +0100" channel="a &quot;b&quot;\c"><title>Ohne</title></programme>
               <programme start="20010101000000" stop="20010101000001" channel="z"><title>Null</title></programme>)")));
        QCOMPARE(parsed.data->programmeCount(), 3);
        const QString path = m_dir.filePath(QStringLiteral("index.json"));
        QVERIFY(EpgIndexFile::write(*parsed.data, path));
        const auto read = EpgIndexFile::read(path);
        QVERIFY(read);
        QCOMPARE(all(*read), all(*parsed.data));

        // Times are seconds since 2001-01-01 UTC.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray json = f.readAll();
        QVERIFY(json.contains("\"start\":0,") || json.contains("\"start\":0.0,"));
    }

    void readsIndexFilesOfTheSameForm_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count"); // -1: not an index

        QTest::newRow("null desc") << QByteArray(R"({"a":[{"channelId":"a","start":0,"stop":1.5,"title":"T","desc":null}]})") << 1;
        QTest::newRow("missing desc, extra key") << QByteArray(R"({"a":[{"title":"T","stop":60,"start":0,"channelId":"a","x":[1]}]})") << 1;
        QTest::newRow("empty object") << QByteArray("{}") << 0;
        QTest::newRow("title missing") << QByteArray(R"({"a":[{"channelId":"a","start":0,"stop":1}]})") << -1;
        QTest::newRow("start as text") << QByteArray(R"({"a":[{"channelId":"a","start":"0","stop":1,"title":"T"}]})") << -1;
        QTest::newRow("array at top") << QByteArray(R"([{"channelId":"a","start":0,"stop":1,"title":"T"}])") << -1;
        QTest::newRow("cut off") << QByteArray("{\"a\":[{\"channelId\":\"a\",\"start\":0,\"stop\":1,\"title\":\"T\"},{\"channelId\":\"a\",\"sta") << -1;
        QTest::newRow("not JSON") << QByteArray("<tv/>") << -1;
    }

    void readsIndexFilesOfTheSameForm()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const auto read = EpgIndexFile::read(writeFile(json));
        QCOMPARE(bool(read), count >= 0);
        if (!read)
            return;
        QCOMPARE(read->programmeCount(), count);
        if (count > 0) {
            const EpgProgramme p = read->programme(read->entries().front());
            QCOMPARE(p.start, utc("2001-01-01T00:00:00Z"));
            QVERIFY(!p.desc);
        }
    }

    void identityText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("identity");
        QTest::newRow("whole seconds") << Q_INT64_C(1700000000000) << "ard.de|1700000000.0";
        QTest::newRow("fraction") << Q_INT64_C(1700000000500) << "ard.de|1700000000.5";
        QTest::newRow("epoch") << Q_INT64_C(0) << "ard.de|0.0";
        QTest::newRow("before 1970") << Q_INT64_C(-1500) << "ard.de|-1.5";
    }

    void identityText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, identity);
        EpgProgramme p;
        p.channelId = QStringLiteral("ard.de");
        p.start = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        QCOMPARE(p.identity(), identity);
    }
};

QTEST_GUILESS_MAIN(TestXmltvParser)
#include "tst_xmltvparser.moc"
