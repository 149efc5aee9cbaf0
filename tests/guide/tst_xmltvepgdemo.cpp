#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "demo-provider/demoschedule.h"
#include "guide/xmltvepg.h"

#include <QFile>
#include <QTest>

/// The guide store against the demo provider's real XMLTV guide, quirks included:
/// every time form it writes ("+0100", "+01:00", UTC) must give the same instants
/// the provider planned, and channels without a usable ID are found by name.
class TestXmltvEpgDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEveryProgrammeAtItsInstant()
    {
        DemoProvider::Options options;
        options.channels = 60;
        options.films = 1;
        options.series = 1;
        options.epgDays = 1;
        DemoProvider provider(options);
        QVERIFY(provider.listen(0));
        const QString url = provider.baseUrl().toString() + QStringLiteral("/xmltv.php?username=demo&password=demo");

        XmltvEpg epg;
        epg.load(url, false);
        QTRY_VERIFY_WITH_TIMEOUT(!epg.isLoading(), 20000);
        QVERIFY2(epg.isReady(), qPrintable(epg.status()));
        QCOMPARE(provider.requestCount(QStringLiteral("xmltv")), 1);

        const DemoCatalogue &catalogue = provider.catalogue();
        QSet<int> timeFormats;
        int byName = 0;
        for (int i = 0; i < options.channels; ++i) {
            const DemoCatalogue::Channel c = catalogue.channel(i);
            const QList<EpgProgramme> got = epg.programmes(c.xmltvId);
            if (c.xmltvId.isEmpty()) {
                QVERIFY(got.isEmpty());
                continue;
            }
            DemoSchedule schedule(options.seed, c.index, c.genre < 0 ? 0 : c.genre, catalogue.epgStartSecs());
            qsizetype n = 0;
            for (DemoProgramme p = schedule.next(); p.start < catalogue.epgEndSecs(); p = schedule.next(), ++n) {
                QVERIFY2(n < got.size(), qPrintable(c.xmltvId));
                QCOMPARE(got[n].start.toSecsSinceEpoch(), p.start);
                QCOMPARE(got[n].stop.toSecsSinceEpoch(), p.stop);
                QCOMPARE(got[n].title, p.title.trimmed());
                QCOMPARE(got[n].desc.has_value(), !p.desc.trimmed().isEmpty());
            }
            QCOMPARE(got.size(), n);
            timeFormats.insert(c.timeFormat);

            if (c.epg != DemoCatalogue::EpgQuirk::Normal) {
                // What the channel list passes: the sent ID (often useless) and the name.
                const QString sent = c.epg == DemoCatalogue::EpgQuirk::WrongCase ? c.epgId
                    : c.epg == DemoCatalogue::EpgQuirk::NullText                 ? QStringLiteral("NULL")
                                                                                 : QString();
                QCOMPARE(epg.programmes(sent, c.name).size(), got.size());
                ++byName;
            }
        }
        QVERIFY2(timeFormats.contains(2), "the guide has a channel with \"+01:00\" times");
        QVERIFY(byName > 0);
    }
};

QTEST_GUILESS_MAIN(TestXmltvEpgDemo)
#include "tst_xmltvepgdemo.moc"
