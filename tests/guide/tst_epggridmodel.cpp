#include "guide/epggridmodel.h"
#include "guide/xmltvepg.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

/// The guide grid's geometry and rows: window, hour marks, block clamps, and which
/// programmes a row shows.
class TestEpgGridModel : public QObject
{
    Q_OBJECT

    static constexpr qint64 kMinute = 60 * 1000;

    static QDateTime local(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

private Q_SLOTS:
    void roundsToTheLocalHour_data()
    {
        QTest::addColumn<QDateTime>("in");
        QTest::addColumn<QDateTime>("out");
        QTest::newRow("minutes and seconds dropped") << local("2026-03-10T10:37:12") << local("2026-03-10T10:00:00");
        QTest::newRow("already whole") << local("2026-03-10T23:00:00") << local("2026-03-10T23:00:00");
        // Berlin is UTC+1 in winter: the full hour is local, not UTC.
        QTest::newRow("from UTC") << QDateTime(QDate(2026, 1, 5), QTime(5, 45), Qt::UTC) << local("2026-01-05T06:00:00");
    }

    void roundsToTheLocalHour()
    {
        QFETCH(QDateTime, in);
        QFETCH(QDateTime, out);
        QCOMPARE(EpgGridModel::roundToHour(in).toMSecsSinceEpoch(), out.toMSecsSinceEpoch());
    }

    void hourMarksSpanTheWindow()
    {
        EpgGridModel model;
        model.setStart(local("2026-03-10T20:00:00"));
        const QVariantList marks = model.hourMarks();
        QCOMPARE(marks.size(), 7);
        QCOMPARE(model.timelineWidth(), 1152.0);
        QCOMPARE(marks.first().toMap().value("x").toDouble(), 0.0);
        QCOMPARE(marks.at(1).toMap().value("x").toDouble(), 192.0);
        QCOMPARE(marks.last().toMap().value("x").toDouble(), 1152.0);
        QCOMPARE(marks.first().toMap().value("text").toString(), QStringLiteral("20:00"));
        QCOMPARE(marks.last().toMap().value("text").toString(), QStringLiteral("02:00"));
    }

    void placesBlocks_data()
    {
        QTest::addColumn<double>("startMin"); // minutes from the window start
        QTest::addColumn<double>("stopMin");
        QTest::addColumn<double>("left"); // -1: not drawn
        QTest::addColumn<double>("width");

        QTest::newRow("inside") << 60.0 << 90.0 << 192.0 << 96.0;
        QTest::newRow("started before: left edge") << -30.0 << 30.0 << 0.0 << 96.0;
        QTest::newRow("runs past the end: cut") << 330.0 << 390.0 << 1056.0 << 96.0;
        QTest::newRow("spans the window") << -60.0 << 420.0 << 0.0 << 1152.0;
        QTest::newRow("5 minutes: still 24 wide") << 120.0 << 125.0 << 384.0 << 24.0;
        QTest::newRow("7.5 minutes is exactly 24") << 10.0 << 17.5 << 32.0 << 24.0;
        QTest::newRow("wholly before") << -120.0 << -60.0 << -1.0 << 0.0;
        QTest::newRow("ends exactly at start") << -60.0 << 0.0 << -1.0 << 0.0;
        QTest::newRow("starts exactly at end") << 360.0 << 420.0 << -1.0 << 0.0;
        QTest::newRow("last minute before end") << 359.0 << 400.0 << 1148.8 << 24.0;
    }

    void placesBlocks()
    {
        QFETCH(double, startMin);
        QFETCH(double, stopMin);
        QFETCH(double, left);
        QFETCH(double, width);
        const qint64 windowStart = local("2026-03-10T20:00:00").toMSecsSinceEpoch();
        const qint64 startMs = windowStart + qint64(startMin * kMinute);
        const qint64 stopMs = windowStart + qint64(stopMin * kMinute);
        const auto block = EpgGridModel::blockFor(startMs, stopMs, windowStart);
        QCOMPARE(block.has_value(), left >= 0);
        if (!block)
            return;
        QVERIFY(qFuzzyCompare(block->left + 1, left + 1));
        QVERIFY2(qFuzzyCompare(block->width, width), qPrintable(QString::number(block->width)));
    }

    void rowsShowTheirChannelsProgrammes()
    {
        // A guide in the cache folder is parsed without any network.
        const QDateTime start = EpgGridModel::roundToHour(QDateTime::currentDateTime());
        const auto t = [&](int minutes) {
            return start.addSecs(minutes * 60).toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
        };
        QString xml = QStringLiteral("<tv>");
        const auto programme = [&](const QString &ch, int from, int to, const QString &title) {
            xml += QStringLiteral("<programme channel=\"%1\" start=\"%2\" stop=\"%3\"><title>%4</title></programme>")
                       .arg(ch, t(from), t(to), title);
        };
        programme(QStringLiteral("ard.de"), -120, -60, QStringLiteral("Vorher"));
        programme(QStringLiteral("ard.de"), -30, 45, QStringLiteral("Läuft"));
        programme(QStringLiteral("ard.de"), 45, 60, QStringLiteral("Kurz"));
        programme(QStringLiteral("ard.de"), 360, 400, QStringLiteral("Danach"));
        programme(QStringLiteral("Sport1 HD"), 0, 120, QStringLiteral("Fußball"));
        programme(QStringLiteral("Sport1 HD"), 60, 90, QStringLiteral("Studio")); // overlaps the match
        xml += QStringLiteral("</tv>");
        QFile f(XmltvEpg::xmlPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();

        XmltvEpg epg;
        EpgGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEpg(&epg);
        LiveStream ard;
        ard.stream_id = 1;
        ard.name = QStringLiteral("Das Erste HD");
        ard.epg_channel_id = QStringLiteral("ard.de");
        ard.num = 1;
        LiveStream sport;
        sport.stream_id = 2;
        sport.name = QStringLiteral("sport1");
        sport.epg_channel_id = QStringLiteral("  ");
        LiveStream none;
        none.stream_id = 3;
        none.name = QStringLiteral("Ohne Guide");
        model.setStreams({ard, sport, none});
        model.setStart(start);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(EpgGridModel::NumberTextRole).toString(), QStringLiteral("Nr. 1"));
        QCOMPARE(model.index(1).data(EpgGridModel::NumberTextRole).toString(), QString());
        QVERIFY(model.blocks(0).isEmpty());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        epg.load(QString(), false);
        QTRY_VERIFY(epg.isReady());
        QVERIFY(changed.size() >= 1);

        const QList<EpgGridModel::Block> ardBlocks = model.blocks(0);
        QCOMPARE(ardBlocks.size(), 2);
        QCOMPARE(ardBlocks[0].title, QStringLiteral("Läuft"));
        QCOMPARE(ardBlocks[0].left, 0.0);
        QCOMPARE(ardBlocks[0].width, 144.0);
        QCOMPARE(ardBlocks[1].title, QStringLiteral("Kurz"));
        QCOMPARE(ardBlocks[1].width, 48.0);
        QCOMPARE(ardBlocks[0].timeText, start.addSecs(-1800).toString(QStringLiteral("HH:mm")) + QChar(0x2013)
                                            + start.addSecs(45 * 60).toString(QStringLiteral("HH:mm")));
        // Matched by name: the ID is blank.
        QCOMPARE(model.blocks(1).size(), 2);
        QCOMPARE(model.index(1).data(EpgGridModel::BlocksRole).toList().first().toMap().value("title").toString(),
                 QStringLiteral("Fußball"));
        // The overlapped programme ends where the later one begins.
        QCOMPARE(model.blocks(1)[0].width, 192.0);
        QCOMPARE(model.blocks(1)[1].left, 192.0);
        QCOMPARE(model.blocks(1)[1].width, 96.0);
        QVERIFY(model.blocks(2).isEmpty());

        // Moving the axis redraws the rows.
        changed.clear();
        model.setStart(start.addSecs(-3 * 3600));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.blocks(0).first().title, QStringLiteral("Vorher"));
        model.goToNow();
        QCOMPARE(model.start(), EpgGridModel::roundToHour(QDateTime::currentDateTime()));
    }

    void marksWhatTheArchiveHolds()
    {
        const QDateTime now = EpgGridModel::roundToHour(QDateTime::currentDateTime()).addSecs(10 * 60);
        const auto t = [&](int minutes) {
            return now.addSecs(minutes * 60).toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
        };
        QString xml = QStringLiteral("<tv>");
        for (const QString &ch : {QStringLiteral("archiv.de"), QStringLiteral("ohne.de")}) {
            xml += QStringLiteral("<programme channel=\"%1\" start=\"%2\" stop=\"%3\"><title>Vorbei</title></programme>"
                                  "<programme channel=\"%1\" start=\"%3\" stop=\"%4\"><title>Läuft</title></programme>")
                       .arg(ch, t(-120), t(-5), t(50));
        }
        xml += QStringLiteral("</tv>");
        // A fresh index of an earlier guide would be read instead of this file.
        QFile::remove(XmltvEpg::indexPath());
        QFile f(XmltvEpg::xmlPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();

        XmltvEpg epg;
        EpgGridModel model;
        model.setClock([now] { return now; });
        model.setEpg(&epg);
        LiveStream archive;
        archive.stream_id = 1;
        archive.name = QStringLiteral("Mit Archiv");
        archive.epg_channel_id = QStringLiteral("archiv.de");
        archive.tv_archive = 1;
        archive.tv_archive_duration = 1;
        LiveStream plain = archive;
        plain.stream_id = 2;
        plain.name = QStringLiteral("Ohne Archiv");
        plain.epg_channel_id = QStringLiteral("ohne.de");
        plain.tv_archive = 0;
        model.setStreams({archive, plain});
        model.setStart(now.addSecs(-3 * 3600));
        epg.load(QString(), false);
        QTRY_VERIFY(epg.isReady());

        const auto blocks = model.blocks(0);
        QCOMPARE(blocks.size(), 2);
        QVERIFY(blocks[0].past && blocks[0].archived);
        // The running programme is live TV, not archive.
        QVERIFY(!blocks[1].past && !blocks[1].archived);
        const auto others = model.blocks(1);
        QVERIFY(others[0].past && !others[0].archived);
        QVERIFY(model.index(0).data(EpgGridModel::BlocksRole).toList().first().toMap().value("archived").toBool());

        // A day later the programme has left the one-day archive.
        model.setClock([now] { return now.addSecs(24 * 3600); });
        QVERIFY(model.blocks(0)[0].past && !model.blocks(0)[0].archived);
    }

    void takesStreamsFromQml()
    {
        EpgGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setStreamsVariant({QVariantMap{{"streamId", 7}, {"name", "arte"}, {"num", 12}, {"epgChannelId", "arte.de"}},
                                 QVariantMap{{"streamId", 8}, {"name", "ohne Nummer"}}});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.streams().first().epg_channel_id, std::optional<QString>(QStringLiteral("arte.de")));
        QCOMPARE(model.index(0).data(EpgGridModel::NumberTextRole).toString(), QStringLiteral("Nr. 12"));
        QCOMPARE(model.index(1).data(EpgGridModel::NameRole).toString(), QStringLiteral("ohne Nummer"));
        QCOMPARE(model.index(1).data(EpgGridModel::NumberTextRole).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestEpgGridModel)
#include "tst_epggridmodel.moc"
