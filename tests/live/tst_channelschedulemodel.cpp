#include "guide/epgdata.h"
#include "guide/epgschedule.h"
#include "guide/xmltvepg.h"
#include "live/channelschedulemodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// The named zone fixes the instant whatever the machine's own zone is. Berlin is at +0100 on this
// date, which matches the offsets in the guide file further down.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(20, 10), QTimeZone("Europe/Berlin"));

// Minutes may be negative: {-10, 5} runs from 20:00 to 20:15 and therefore covers kNow.
struct Slot
{
    int fromMin; // relative to kNow
    int toMin;
    const char *title;
};

// Gathers the programmes under one channel id and wraps that channel's group as a schedule. No
// data from finish(), or an empty list, gives a default schedule, which stands for an empty guide.
EpgSchedule scheduleOf(const QList<Slot> &programmes)
{
    EpgData::Builder b;
    const quint32 id = b.intern("ard.de");
    const qint64 t = kNow.toMSecsSinceEpoch();
    for (const Slot &s : programmes)
        b.add(id, id, t + s.fromMin * 60'000LL, t + s.toMin * 60'000LL, s.title, "Beschreibung");
    const auto data = b.finish(true);
    if (!data || programmes.isEmpty())
        return {};
    return EpgSchedule(data, {data->group("ard.de")});
}

// The star folds the current flag into the title, so one list comparison checks order, selection
// and flag together.
QStringList titles(const QList<ChannelScheduleModel::Item> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.current ? QStringLiteral("*") + i.title : i.title);
    return out;
}

} // namespace

/// The guide pane's list beside the wide channel list: what runs now (marked
/// *) and what follows, by the same rule as a row's now/next line.
class TestChannelScheduleModel : public QObject
{
    Q_OBJECT

private slots:
    void upcoming_data()
    {
        QTest::addColumn<QList<Slot>>("programmes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("shiftMinutes");

        const QList<Slot> evening{{-70, -10, "Früher"}, {-10, 5, "Tagesschau"}, {5, 95, "Tatort"},
                                  {95, 140, "Tagesthemen"}, {140, 200, "Film"}};
        QTest::newRow("current first, past dropped") << evening << 8
                                                     << QStringList{"*Tagesschau", "Tatort", "Tagesthemen", "Film"} << 0;
        QTest::newRow("limit counts the current one") << evening << 2 << QStringList{"*Tagesschau", "Tatort"} << 0;
        QTest::newRow("a gap now: the next ones only")
            << QList<Slot>{{-60, -5, "Vorbei"}, {15, 60, "Später"}, {60, 90, "Noch später"}} << 8
            << QStringList{"Später", "Noch später"} << 0;
        QTest::newRow("nothing after the current one") << QList<Slot>{{-10, 30, "Letzte"}} << 8
                                                       << QStringList{"*Letzte"} << 0;
        // Overlapping entries: the later ones start after the current one's start.
        QTest::newRow("overlap") << QList<Slot>{{-20, 30, "Lang"}, {-5, 10, "Einschub"}, {30, 60, "Danach"}} << 8
                                 << QStringList{"*Lang", "Einschub", "Danach"} << 0;
        QTest::newRow("empty guide") << QList<Slot>{} << 8 << QStringList{} << 0;
        // A playlist's tvg-shift: a "+1" channel airs the guide's programmes an hour later.
        QTest::newRow("an hour later") << evening << 8
                                       << QStringList{"*Früher", "Tagesschau", "Tatort", "Tagesthemen", "Film"} << 60;
        QTest::newRow("half an hour earlier") << evening << 8 << QStringList{"*Tatort", "Tagesthemen", "Film"} << -30;
    }

    void upcoming()
    {
        QFETCH(QList<Slot>, programmes);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        QFETCH(int, shiftMinutes);
        QCOMPARE(titles(ChannelScheduleModel::upcoming(scheduleOf(programmes).shifted(shiftMinutes), kNow, limit)),
                 expected);
    }

    void archived_data()
    {
        QTest::addColumn<QList<Slot>>("programmes");
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("expected");
        const int threeDays = 3 * 24 * 60;
        // The start decides, not the end. Three days are 4320 minutes: Zu alt starts at -4380 and
        // is dropped although it ends one minute inside the window, while Ältester starts exactly
        // on the boundary and is kept. Läuft has not ended, so it is no archive entry.
        const QList<Slot> days{{-threeDays - 60, -threeDays + 1, "Zu alt"}, {-threeDays, -threeDays + 30, "Ältester"},
                               {-90, -10, "Gestern Abend"}, {-10, 5, "Läuft"}, {5, 60, "Später"}};
        QTest::newRow("three days, oldest start kept") << days << 3 << QStringList{"Ältester", "Gestern Abend"};
        QTest::newRow("one day") << days << 1 << QStringList{"Gestern Abend"};
        QTest::newRow("no archive") << days << 0 << QStringList{};
    }

    void archived()
    {
        QFETCH(QList<Slot>, programmes);
        QFETCH(int, days);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(ChannelScheduleModel::archived(scheduleOf(programmes), kNow, days)), expected);
    }

    void panelTableFillsAChannelWithoutGuide()
    {
        XmltvEpg epg;
        ChannelScheduleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClock([] { return kNow; });
        model.setEpg(&epg);
        model.setChannelName(QStringLiteral("Ohne Guide"));
        model.setArchiveDays(2);
        const auto row = [](int from, int to, const char *title, bool archived) {
            return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)},
                               {QStringLiteral("start"), kNow.addSecs(from * 60)},
                               {QStringLiteral("stop"), kNow.addSecs(to * 60)},
                               {QStringLiteral("archived"), archived}};
        };
        // With two days, or 2880 minutes, the entry at -4000 is too old despite its archived flag;
        // the one at -120 is recent enough but lacks the flag. That leaves one archived row, the
        // running one and the next.
        model.setPanelRows({row(-4000, -3900, "Zu alt", true), row(-120, -60, "Nicht im Archiv", false),
                            row(-60, -5, "Im Archiv", true), row(-5, 40, "Läuft", false), row(40, 90, "Danach", false)});
        QStringList shown;
        for (int i = 0; i < model.rowCount(); ++i)
            shown.append(model.index(i).data(ChannelScheduleModel::TitleRole).toString());
        // The panel's own flag and the archive's days both decide; the list opens at what runs now.
        QCOMPARE(shown, (QStringList{"Im Archiv", "Läuft", "Danach"}));
        QVERIFY(model.index(0).data(ChannelScheduleModel::IsArchivedRole).toBool());
        QVERIFY(!model.index(1).data(ChannelScheduleModel::IsArchivedRole).toBool());
        QVERIFY(model.index(1).data(ChannelScheduleModel::IsCurrentRole).toBool());
        QCOMPARE(model.presentRow(), 1);
    }

    void rowsReadAsThePaneShowsThem()
    {
        // A cached guide file, as a download leaves it (times in Berlin, CET).
        QFile xml(XmltvEpg::xmlPath());
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
  <channel id="ard.de"><display-name>Das Erste</display-name></channel>
  <programme start="20260301195500 +0100" stop="20260301205500 +0100" channel="ard.de">
    <title>Tagesschau</title><desc>Nachrichten des Tages</desc></programme>
  <programme start="20260301205500 +0100" stop="20260301223000 +0100" channel="ard.de">
    <title>Tatort</title></programme>
</tv>
)");
        xml.close();

        XmltvEpg epg;
        ChannelScheduleModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClock([] { return kNow; });
        model.setEpg(&epg);
        model.setChannelId(QStringLiteral("ard.de"));
        // Without a guide the list is empty; it fills once the guide is there.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.hasCurrent());
        epg.load(QStringLiteral("http://127.0.0.1:9/xmltv.php"));
        // Loading finishes asynchronously; this macro keeps the event loop turning until the guide
        // is ready or its timeout fails the test.
        QTRY_VERIFY(epg.isReady());
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.hasCurrent());

        const QModelIndex now = model.index(0);
        QCOMPARE(now.data(ChannelScheduleModel::TitleRole).toString(), QStringLiteral("Tagesschau"));
        QCOMPARE(now.data(ChannelScheduleModel::TimeTextRole).toString(), QStringLiteral("19:55 – 20:55"));
        QCOMPARE(now.data(ChannelScheduleModel::DescriptionRole).toString(), QStringLiteral("Nachrichten des Tages"));
        QVERIFY(now.data(ChannelScheduleModel::IsCurrentRole).toBool());
        // At 20:10 a programme from 19:55 to 20:55 has run 15 of its 60 minutes, so 0.25. The next
        // one has not begun and stays at 0.
        QCOMPARE(now.data(ChannelScheduleModel::ProgressRole).toDouble(), 0.25);
        const QModelIndex next = model.index(1);
        QCOMPARE(next.data(ChannelScheduleModel::TimeTextRole).toString(), QStringLiteral("20:55 – 22:30"));
        QCOMPARE(next.data(ChannelScheduleModel::ProgressRole).toDouble(), 0.0);

        // Another channel, one the guide does not know: nothing, not the last one's programme.
        model.setChannelId(QStringLiteral("unbekannt.de"));
        model.setChannelName(QStringLiteral("Unbekannt"));
        // No panel rows were set in this test, so there is nothing to fall back on for a channel
        // the guide lacks.
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestChannelScheduleModel)
#include "tst_channelschedulemodel.moc"
