#include "labelledguideset.h"

#include "guide/channelnames.h"
#include "guide/guidematcher.h"

#include <QTest>

/// Matching channels to guide channels: the normalised keys, the order of the steps,
/// the pairs that must never meet, several sources, manual choices, and the quality
/// reached on a labelled playlist.
class TestGuideMatcher : public QObject
{
    Q_OBJECT

    static GuideMatcher::Match matchName(const QString &name, const QList<GuideChannelNames> &guide)
    {
        return GuideMatcher({guide}).match({QString(), QString(), name, std::nullopt});
    }

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        const auto row = [](const char *name, QStringList keys) { QTest::newRow(name) << QString::fromUtf8(name) << keys; };
        row("DE: Das Erste HD", {QStringLiteral("daserste")});
        row("|DE| ZDF FHD", {QStringLiteral("zdf")});
        row("[DE] Sat.1 1080p", {QStringLiteral("sat1")});
        row("DE | ProSieben HEVC", {QStringLiteral("prosieben")});
        row("GER: KiKA 50fps", {QStringLiteral("kika")});
        row("DE - WDR Köln (backup)", {QStringLiteral("wdrkoeln"), QStringLiteral("wdrkoln")});
        row("Straße der Lieder H265 UHD", {QStringLiteral("strassederlieder")});
        row("RTL +1 SD", {QStringLiteral("rtlplus1")});
        row("SPORT1+", {QStringLiteral("sport1plus")});
        row("Crime + Investigation 720p", {QStringLiteral("crimeinvestigation")});
        row("TV5MONDE Europe ᴴᴰ", {QStringLiteral("tv5mondeeurope")});
        row("Deluxe Music", {QStringLiteral("deluxemusic")});
        row("DE: Delux", {QStringLiteral("delux")});
        row("HD", {});
    }
    void keys()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QCOMPARE(ChannelNames::keys(name), keys);
    }

    void idKey_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("country suffix") << QStringLiteral("DasErste.de") << QStringLiteral("daserste");
        QTest::newRow("variant and country") << QStringLiteral("DasErste.de@SD") << QStringLiteral("daserste");
        QTest::newRow("variant only") << QStringLiteral("ZDF@HD") << QStringLiteral("zdf");
        QTest::newRow("dots inside stay") << QStringLiteral("Sat.1.de") << QStringLiteral("sat.1");
    }
    void idKey()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QCOMPARE(ChannelNames::idKey(id), key);
    }

    // Each row: a playlist name, the guide's channels (id=name pairs), what it must match.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("guide");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QString>("method");
        const auto row = [](const char *tag, const char *name, QStringList guide, const char *id, const char *method) {
            QTest::newRow(tag) << QString::fromUtf8(name) << guide << QString::fromUtf8(id) << QString::fromLatin1(method);
        };
        const QString wdr = QStringLiteral("wk=WDR Köln"), wa = QStringLiteral("wa=WDR Aachen");
        row("decorated name", "DE: WDR Koeln HD", {wdr, wa}, "wk", "name");
        row("plain-letter umlaut", "WDR Koln", {wdr, wa}, "wk", "name");
        row("regional variant missing", "WDR Bielefeld", {wdr, wa, QStringLiteral("w=WDR")}, "", "none");
        row("regional to generic", "WDR Köln", {QStringLiteral("w=WDR")}, "", "none");
        row("time shift missing", "RTL +1", {QStringLiteral("r=RTL")}, "", "none");
        row("time shift +24", "Sky Cinema Premieren +24", {QStringLiteral("s=Sky Cinema Premieren")}, "", "none");
        row("time shift present", "RTL +1 HD", {QStringLiteral("r=RTL"), QStringLiteral("r1=RTL +1")}, "r1", "name");
        row("numbered sibling", "Sport 2", {QStringLiteral("s1=Sport 1")}, "", "none");
        row("numbered sibling typo", "Sky Sprot 3", {QStringLiteral("s1=Sky Sport 1"), QStringLiteral("s2=Sky Sport 2")}, "", "none");
        row("suffix channel neo", "ZDFneo", {QStringLiteral("z=ZDF")}, "", "none");
        row("suffix channel info", "ZDFinfo", {QStringLiteral("z=ZDF"), QStringLiteral("n=ZDFneo")}, "", "none");
        row("base of suffix channel", "ZDF", {QStringLiteral("n=ZDFneo"), QStringLiteral("i=ZDFinfo")}, "", "none");
        row("extra word", "Welt der Wunder", {QStringLiteral("w=WELT")}, "", "none");
        row("typo, one candidate", "Sky Cinema Acton", {QStringLiteral("a=Sky Cinema Action"), QStringLiteral("f=Sky Cinema Family")}, "a", "fuzzy");
        row("plural letter", "Sky Cinema Premiere", {QStringLiteral("p=Sky Cinema Premieren")}, "p", "fuzzy");
        row("filler word", "RTL Television", {QStringLiteral("r=RTL")}, "r", "fuzzy");
        row("typo, two candidates", "Kinowelt Drame", {QStringLiteral("a=Kinowelt Drama"), QStringLiteral("b=Kinowelt Drams")}, "", "none");
        row("short word typo", "Arde", {QStringLiteral("a=Arte")}, "", "none");
        row("quality twins: exact spelling decides", "ZDF HD", {QStringLiteral("z=ZDF"), QStringLiteral("zh=ZDF HD")}, "zh", "name");
        row("quality twins: undecided", "DE: ZDF FHD", {QStringLiteral("z=ZDF"), QStringLiteral("zh=ZDF HD")}, "", "none");
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, guide);
        QFETCH(QString, expectedId);
        QFETCH(QString, method);
        QList<GuideChannelNames> channels;
        for (const QString &g : guide)
            channels.append({g.section(u'=', 0, 0), {g.section(u'=', 1)}});
        const GuideMatcher::Match m = matchName(name, channels);
        QCOMPARE(m.channelId, expectedId);
        QCOMPARE(GuideMatcher::methodName(m.method), method);
    }

    void idComesFirstAndFolds_data()
    {
        QTest::addColumn<QString>("tvgId");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QString>("method");
        QTest::newRow("exact") << QStringLiteral("ZDF.de") << QStringLiteral("ZDF.de") << QStringLiteral("id");
        QTest::newRow("case") << QStringLiteral("zdf.DE") << QStringLiteral("ZDF.de") << QStringLiteral("id");
        QTest::newRow("suffix") << QStringLiteral("ZDF@SD") << QStringLiteral("ZDF.de") << QStringLiteral("id");
        QTest::newRow("folds to two: the name decides") << QStringLiteral("ORF1") << QStringLiteral("ORF1.at")
                                                        << QStringLiteral("name");
        QTest::newRow("unknown id: the name decides") << QStringLiteral("12345.tv") << QStringLiteral("ORF1.at")
                                                      << QStringLiteral("name");
    }
    void idComesFirstAndFolds()
    {
        QFETCH(QString, tvgId);
        QFETCH(QString, expectedId);
        QFETCH(QString, method);
        const GuideMatcher matcher({{{QStringLiteral("ORF1.at"), {QStringLiteral("ORF 1")}},
                                     {QStringLiteral("ORF1.ch"), {QStringLiteral("ORF 1 Schweiz")}},
                                     {QStringLiteral("ZDF.de"), {QStringLiteral("Zweites Deutsches Fernsehen")}}}});
        // The title names another channel: the id, when it decides, wins over it.
        const QString title = tvgId.startsWith(u'Z', Qt::CaseInsensitive) ? QStringLiteral("ORF 1") : QStringLiteral("AT: ORF 1 HD");
        const GuideMatcher::Match m = matcher.match({tvgId, QString(), title, std::nullopt});
        QCOMPARE(m.channelId, expectedId);
        QCOMPARE(GuideMatcher::methodName(m.method), method);
    }

    void firstSourceHavingTheChannelWins()
    {
        const QList<GuideChannelNames> provider{{QStringLiteral("ard"), {QStringLiteral("Das Erste")}}};
        const QList<GuideChannelNames> added{{QStringLiteral("DasErste.de"), {QStringLiteral("Das Erste")}},
                                             {QStringLiteral("ZDF.de"), {QStringLiteral("ZDF")}}};
        const GuideMatcher matcher({provider, added});
        GuideMatcher::Match m = matcher.match({QString(), QString(), QStringLiteral("DE: Das Erste"), std::nullopt});
        QCOMPARE(m.source, 0);
        QCOMPARE(m.channelId, QStringLiteral("ard"));
        m = matcher.match({QString(), QString(), QStringLiteral("ZDF HD"), std::nullopt});
        QCOMPARE(m.source, 1);
        QCOMPARE(m.channelId, QStringLiteral("ZDF.de"));
        // A name the first source holds twice is decided by a later one that holds it once.
        const GuideMatcher twice({{{QStringLiteral("t1"), {QStringLiteral("Toggo")}}, {QStringLiteral("t2"), {QStringLiteral("Toggo SD")}}},
                                  {{QStringLiteral("t3"), {QStringLiteral("Toggo HD")}}}});
        m = twice.match({QString(), QString(), QStringLiteral("DE: Toggo HD"), std::nullopt});
        QCOMPARE(m.channelId, QStringLiteral("t3"));
        QCOMPARE(m.source, 1);
        m = twice.match({QString(), QString(), QStringLiteral("Toggo SD"), std::nullopt});
        QCOMPARE(m.channelId, QStringLiteral("t2"));
        // An id in a later source beats a name in an earlier one: the id is the stronger evidence.
        m = matcher.match({QStringLiteral("DasErste.de"), QString(), QStringLiteral("Das Erste"), std::nullopt});
        QCOMPARE(m.source, 1);
        QCOMPARE(m.method, GuideMatcher::Method::Id);
    }

    void manualChoiceComesFirst()
    {
        const GuideMatcher matcher({{{QStringLiteral("a"), {QStringLiteral("Alpha")}},
                                     {QStringLiteral("b"), {QStringLiteral("Beta")}}}});
        GuideMatcher::Match m = matcher.match({QStringLiteral("a"), QString(), QStringLiteral("Alpha"), QStringLiteral("b")});
        QCOMPARE(m.channelId, QStringLiteral("b"));
        QCOMPARE(m.method, GuideMatcher::Method::Manual);
        m = matcher.match({QStringLiteral("a"), QString(), QStringLiteral("Alpha"), QString()});
        QCOMPARE(m.channelId, QString());
        QCOMPARE(m.method, GuideMatcher::Method::Manual); // "Kein EPG"
        m = matcher.match({QStringLiteral("a"), QString(), QStringLiteral("Alpha"), QStringLiteral("gone")});
        QCOMPARE(m.channelId, QStringLiteral("a"));
        QCOMPARE(m.method, GuideMatcher::Method::Id);
    }

    void labelledSetQuality()
    {
        const LabelledGuideSet::Set set = LabelledGuideSet::generate();
        const GuideMatcher matcher({set.guide});
        int matched = 0, right = 0, labelled = 0;
        QHash<GuideMatcher::Method, int> byMethod;
        QStringList wrong;
        for (const LabelledGuideSet::Entry &e : set.playlist) {
            const GuideMatcher::Match m = matcher.match({e.tvgId, e.tvgName, e.title, std::nullopt});
            ++byMethod[m.method];
            if (!e.truth.isEmpty())
                ++labelled;
            if (m.method == GuideMatcher::Method::None)
                continue;
            ++matched;
            if (m.channelId == e.truth)
                ++right;
            else
                wrong.append(QStringLiteral("%1 [%2|%3] -> %4 (%5, true: %6)")
                                 .arg(e.title, e.tvgId, e.tvgName, m.channelId, GuideMatcher::methodName(m.method), e.truth));
        }
        const double precision = matched ? double(right) / matched : 1.0;
        const double recall = labelled ? double(right) / labelled : 1.0;
        qInfo("%lld entries, %d with a guide channel: precision %.4f, recall %.4f (id %d, name %d, fuzzy %d, none %d)",
              set.playlist.size(), labelled, precision, recall, byMethod[GuideMatcher::Method::Id],
              byMethod[GuideMatcher::Method::Name], byMethod[GuideMatcher::Method::Fuzzy], byMethod[GuideMatcher::Method::None]);
        for (const QString &w : wrong)
            qInfo("wrong: %s", qPrintable(w));
        QVERIFY2(precision >= 0.99, qPrintable(QStringLiteral("precision %1").arg(precision)));
        QVERIFY2(recall >= 0.90, qPrintable(QStringLiteral("recall %1").arg(recall)));
    }

    void labelledSetIsFixed()
    {
        const LabelledGuideSet::Set a = LabelledGuideSet::generate();
        const LabelledGuideSet::Set b = LabelledGuideSet::generate();
        QCOMPARE(LabelledGuideSet::toM3u(a), LabelledGuideSet::toM3u(b));
        QVERIFY(a.playlist.size() > 400);
    }
};

QTEST_GUILESS_MAIN(TestGuideMatcher)
#include "tst_guidematcher.moc"
