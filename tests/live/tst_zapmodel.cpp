#include "live/zapmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
LiveStream kanal(qint64 id, std::optional<qint64> num)
{
    LiveStream s;
    s.stream_id = id;
    s.name = QStringLiteral("Sender %1").arg(id);
    s.num = num;
    return s;
}

// Two groups as the list shows them; the second group's order is not the numbers' order.
const QList<ZapModel::Eintrag> kListe{
    {kanal(1, 1), "g0\x1fNachrichten"},   {kanal(2, 2), "g0\x1fNachrichten"},  {kanal(3, 10), "g0\x1fNachrichten"},
    {kanal(5, 25), "g1\x1fSport"},         {kanal(4, 11), "g1\x1fSport"},       {kanal(6, {}), "g1\x1fSport"},
    {kanal(7, 250), "g2\x1f" "Film"},
};
} // namespace

/// Where zapping goes: neighbours in the group's order, typed numbers, the
/// channel before; the player follows `umschalten`.
class TestZapModel : public QObject
{
    Q_OBJECT

private slots:
    void numberEntryRule_data()
    {
        QTest::addColumn<QString>("ziffern");
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("index");
        const int sofort = int(ZapModel::Eingabe::Sofort);
        const int warten = int(ZapModel::Eingabe::Warten);
        const int ungueltig = int(ZapModel::Eingabe::Ungueltig);
        QTest::newRow("2 could be 25 or 250") << "2" << warten << 1;
        QTest::newRow("1 could be 10 or 11") << "1" << warten << 0;
        QTest::newRow("10 is the only one") << "10" << sofort << 2;
        QTest::newRow("25 could go on to 250") << "25" << warten << 3;
        QTest::newRow("250 at once") << "250" << sofort << 6;
        QTest::newRow("3 names nothing") << "3" << ungueltig << -1;
        QTest::newRow("12 names nothing") << "12" << ungueltig << -1;
        QTest::newRow("leading zero") << "01" << ungueltig << -1;
        QTest::newRow("zero") << "0" << ungueltig << -1;
        QTest::newRow("beyond any number") << "99999999999999999999" << ungueltig << -1;
    }
    void numberEntryRule()
    {
        QFETCH(QString, ziffern);
        QFETCH(int, art);
        QFETCH(int, index);
        const QList<std::optional<qint64>> nummern{1, 2, 10, 25, 11, {}, 250};
        const auto e = ZapModel::pruefeEingabe(ziffern, nummern);
        QCOMPARE(int(e.art), art);
        QCOMPARE(e.index, qsizetype(index));
    }

    // Each step: "+"/"-" a neighbour, "z" back, a digit, "!" the wait for
    // more digits passes, "w<n>" a pick in the mini-guide's row n.
    void switches_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QStringList>("schritte");
        QTest::addColumn<QList<qint64>>("umgeschaltet");
        QTest::addColumn<QString>("gruppe");

        QTest::newRow("down wraps within the group") << qint64(3) << QStringList{"+"} << QList<qint64>{1}
                                                     << "Nachrichten";
        QTest::newRow("up wraps within the group") << qint64(1) << QStringList{"-", "-"} << QList<qint64>{3, 2}
                                                   << "Nachrichten";
        QTest::newRow("group order, not number order") << qint64(5) << QStringList{"+", "+", "+"}
                                                        << QList<qint64>{4, 6, 5} << "Sport";
        QTest::newRow("single-channel group stays") << qint64(7) << QStringList{"+"} << QList<qint64>{} << "Film";
        QTest::newRow("unambiguous number at once") << qint64(1) << QStringList{"1", "0"} << QList<qint64>{3}
                                                    << "Nachrichten";
        QTest::newRow("ambiguous number after the wait") << qint64(3) << QStringList{"1", "!"} << QList<qint64>{1}
                                                         << "Nachrichten";
        QTest::newRow("number into another group") << qint64(1) << QStringList{"1", "1"} << QList<qint64>{4}
                                                   << "Sport";
        QTest::newRow("neighbours then follow the new group") << qint64(1) << QStringList{"1", "1", "+"}
                                                              << QList<qint64>{4, 6} << "Sport";
        QTest::newRow("unknown number does nothing") << qint64(1) << QStringList{"3", "!"} << QList<qint64>{}
                                                     << "Nachrichten";
        QTest::newRow("own number does not switch") << qint64(3) << QStringList{"1", "0"} << QList<qint64>{}
                                                    << "Nachrichten";
        QTest::newRow("a neighbour drops a half-typed number") << qint64(1) << QStringList{"2", "+", "!"}
                                                               << QList<qint64>{2} << "Nachrichten";
        QTest::newRow("back toggles") << qint64(1) << QStringList{"+", "z", "z", "z"} << QList<qint64>{2, 1, 2, 1}
                                      << "Nachrichten";
        QTest::newRow("back returns across groups") << qint64(2) << QStringList{"2", "5", "!", "z"}
                                                    << QList<qint64>{5, 2} << "Nachrichten";
        QTest::newRow("back is the last channel, not the first") << qint64(1) << QStringList{"+", "+", "z"}
                                                                 << QList<qint64>{2, 3, 2} << "Nachrichten";
        QTest::newRow("nothing to go back to") << qint64(1) << QStringList{"z"} << QList<qint64>{}
                                               << "Nachrichten";
        QTest::newRow("mini-guide pick") << qint64(5) << QStringList{"w2", "z"} << QList<qint64>{6, 5} << "Sport";
    }
    void switches()
    {
        QFETCH(qint64, start);
        QFETCH(QStringList, schritte);
        QFETCH(QList<qint64>, umgeschaltet);
        QFETCH(QString, gruppe);

        ZapModel zap;
        QAbstractItemModelTester tester(&zap, QAbstractItemModelTester::FailureReportingMode::QtTest);
        zap.setAdressquelle([](const LiveStream &s) { return QUrl(QStringLiteral("http://x/%1.m3u8").arg(s.stream_id)); });
        zap.setEintraege(kListe);
        zap.setzeAktuell(start);
        QSignalSpy spy(&zap, &ZapModel::umschalten);
        for (const QString &s : std::as_const(schritte)) {
            if (s == u"+")
                zap.nachbar(1);
            else if (s == u"-")
                zap.nachbar(-1);
            else if (s == u"z")
                zap.zurueck();
            else if (s == u"!")
                zap.eingabeAbschliessen();
            else if (s.startsWith(u'w'))
                zap.waehle(s.mid(1).toInt());
            else
                zap.ziffer(s.toInt());
        }
        QList<qint64> ids;
        for (const auto &args : std::as_const(spy)) {
            ids.append(args.at(2).toLongLong());
            QCOMPARE(args.at(1).toUrl(), QUrl(QStringLiteral("http://x/%1.m3u8").arg(args.at(2).toLongLong())));
            QCOMPARE(args.at(0).toString(), QStringLiteral("Sender %1").arg(args.at(2).toLongLong()));
        }
        QCOMPARE(ids, umgeschaltet);
        QCOMPARE(zap.gruppe(), gruppe);
        QCOMPARE(zap.aktuelleId(), umgeschaltet.isEmpty() ? start : umgeschaltet.last());
        // The mini-guide marks exactly the playing channel.
        int markiert = 0;
        for (int r = 0; r < zap.rowCount(); ++r)
            markiert += zap.index(r).data(ZapModel::AktuellRole).toBool() ? 1 : 0;
        QCOMPARE(markiert, 1);
        QCOMPARE(zap.index(zap.aktuelleZeile()).data(ZapModel::StreamIdRole).toLongLong(), zap.aktuelleId());
    }

    void typedNumberWaitsThenSwitches()
    {
        ZapModel zap;
        zap.setAdressquelle([](const LiveStream &) { return QUrl(QStringLiteral("http://x/a.m3u8")); });
        zap.setEintraege(kListe);
        zap.setzeAktuell(3);
        QSignalSpy spy(&zap, &ZapModel::umschalten);
        zap.ziffer(2);
        QCOMPARE(zap.eingabe(), QStringLiteral("2"));
        zap.ziffer(5);
        QCOMPARE(zap.eingabe(), QStringLiteral("25"));
        QTest::qWait(ZapModel::kEingabeMs / 2);
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, ZapModel::kEingabeMs * 3);
        QCOMPARE(spy.at(0).at(2).toLongLong(), qint64(5));
        QCOMPARE(zap.eingabe(), QString());
    }

    void listChangeKeepsChannelAndDropsGoneBack()
    {
        ZapModel zap;
        zap.setAdressquelle([](const LiveStream &) { return QUrl(QStringLiteral("http://x/a.m3u8")); });
        zap.setEintraege(kListe);
        zap.setzeAktuell(1);
        zap.nachbar(1);
        QCOMPARE(zap.aktuelleId(), qint64(2));
        // Channel 1 became locked (left out) while 2 plays.
        QList<ZapModel::Eintrag> ohneEins = kListe.mid(1);
        zap.setEintraege(ohneEins);
        QCOMPARE(zap.aktuelleId(), qint64(2));
        QCOMPARE(zap.rowCount(), 2);
        QSignalSpy spy(&zap, &ZapModel::umschalten);
        zap.zurueck();
        QCOMPARE(spy.count(), 0);
        QVERIFY(!zap.hatVorherigen());
    }
};

QTEST_GUILESS_MAIN(TestZapModel)
#include "tst_zapmodel.moc"
