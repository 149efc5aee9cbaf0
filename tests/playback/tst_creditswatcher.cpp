#include "playback/creditsdetector.h"
#include "playback/creditswatcher.h"
#include "playback/vlcplayback.h"
#include "platform/apppaths.h"

#include "demostreams.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <vlc/vlc.h>

namespace {

QByteArray frame(int grey)
{
    QByteArray bytes(CreditsDetector::kBytes, char(grey));
    for (int i = 3; i < bytes.size(); i += 4)
        bytes[i] = char(255);
    return bytes;
}

/// A dark frame with a bright band whose top row is `row`: scrolling names.
QByteArray band(int row)
{
    QByteArray bytes = frame(8);
    for (int y = row; y < row + 3 && y < CreditsDetector::kHoehe; ++y)
        for (int x = 16; x < 32; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[(y * CreditsDetector::kBreite + x) * 4 + c] = char(230);
    return bytes;
}

} // namespace

/// End-credits detection: the picture rules on plain frames, and the watcher
/// on the demo provider's episodes played by libVLC.
class TestCreditsWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void measures()
    {
        const QByteArray black = frame(0), white = frame(255);
        QCOMPARE(CreditsDetector::helligkeitWert(white), 1.0);
        QCOMPARE(CreditsDetector::helligkeitWert(black), 0.0);
        QCOMPARE(CreditsDetector::helligkeitWert(QByteArray(3, char(255))), 0.0);
        QCOMPARE(CreditsDetector::bewegungsWert(black, white), 1.0);
        QCOMPARE(CreditsDetector::bewegungsWert(black, black), 0.0);
        QCOMPARE(CreditsDetector::bewegungsWert(black, black.left(black.size() - 4)), 1.0);
        QCOMPARE(CreditsDetector::bewegungsWert(QByteArray(3, 0), QByteArray(3, 0)), 1.0);
        // Alpha is no colour: a transparent black frame is as dark and as still.
        QByteArray clear(CreditsDetector::kBytes, 0);
        QCOMPARE(CreditsDetector::bewegungsWert(clear, black), 0.0);
        // Pure red weighs 0.299 of white.
        QByteArray red = black;
        for (int i = 0; i < red.size(); i += 4)
            red[i] = char(255);
        QCOMPARE(qRound(CreditsDetector::helligkeitWert(red) * 1000), 299);
    }

    void snapshotLayout()
    {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(Qt::white);
        const std::optional<QByteArray> bytes = CreditsDetector::rgbaBytes(image);
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), 5184);
        QCOMPARE(CreditsDetector::helligkeitWert(*bytes), 1.0);
        QCOMPARE(quint8(bytes->at(3)), quint8(255));
        QVERIFY(!CreditsDetector::rgbaBytes(QImage()));
    }

    void window_data()
    {
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<qint64>("timeMs");
        QTest::addColumn<bool>("examined");
        QTest::newRow("45-minute episode at minute 30") << 2700000ll << 1800000ll << false;
        QTest::newRow("at 38:00, seven minutes left") << 2700000ll << 2280000ll << true;
        QTest::newRow("a second before the end") << 2700000ll << 2699000ll << true;
        QTest::newRow("at the end") << 2700000ll << 2700000ll << false;
        QTest::newRow("a minute long") << 60000ll << 30000ll << false;
        QTest::newRow("just over a minute") << 61000ll << 30000ll << true;
        QTest::newRow("live: no length") << 0ll << 5000ll << false;
    }

    void window()
    {
        QFETCH(qint64, lengthMs);
        QFETCH(qint64, timeMs);
        QFETCH(bool, examined);
        CreditsDetector detector;
        QCOMPARE(detector.imFenster(lengthMs, timeMs), examined);
    }

    void threeInARow_data()
    {
        // D dark and still, B bright, S the next step of a slow scroll, Z black
        // and J a dark grey just too far from it; the first frame is the reference.
        QTest::addColumn<QString>("checks");
        QTest::addColumn<int>("firesAt"); // -1: never
        QTest::newRow("reference and three dark") << "DDDD" << 3;
        QTest::newRow("bright one resets the count") << "DDDBDDD" << -1;
        QTest::newRow("and counts again after") << "DDDBDDDD" << 7;
        QTest::newRow("a slow scroll counts") << "SSSS" << 3;
        QTest::newRow("a big jump in the dark does not") << "ZJZJZJ" << -1;
        QTest::newRow("fires once, silent after") << "DDDDDDDD" << 3;
    }

    void threeInARow()
    {
        QFETCH(QString, checks);
        QFETCH(int, firesAt);
        CreditsDetector detector;
        int fired = -1, times = 0, scroll = 0;
        for (int i = 0; i < checks.size(); ++i) {
            QByteArray f;
            switch (checks[i].toLatin1()) {
            case 'D': f = frame(10); break;
            case 'B': f = frame(200); break;
            case 'S': f = band(20 - 2 * scroll++); break;
            case 'Z': f = frame(0); break;
            case 'J': f = frame(40); break;
            }
            if (detector.bewerte(f)) {
                ++times;
                fired = i;
            }
        }
        QCOMPARE(fired, firesAt);
        QCOMPARE(times, firesAt < 0 ? 0 : 1);
    }

    void leavingTheWindowDropsTheReference()
    {
        CreditsDetector detector;
        QVERIFY(detector.imFenster(2700000, 2400000));
        detector.bewerte(frame(10));
        detector.bewerte(frame(10));
        QCOMPARE(detector.folge(), 1);
        QVERIFY(!detector.imFenster(2700000, 600000)); // sought back
        QVERIFY(!detector.hatVorher());
        QVERIFY(detector.imFenster(2700000, 2400000));
        QVERIFY(!detector.bewerte(frame(10))); // a fresh reference
        QCOMPARE(detector.folge(), 0);
    }

    // Before the last seven minutes (here: a live stream, which has no end)
    // no snapshot is taken at all.
    void noSnapshotsOutsideTheWindow()
    {
        DemoStreams streams;
        QVERIFY(streams.start());
        VlcPlayback playback;
        playback.load(streams.live(), 0);
        CreditsWatcher watcher(&playback);
        watcher.setIntervallMs(450);
        watcher.starten();
        QTRY_VERIFY_WITH_TIMEOUT(!playback.isBuffering(), 15000);
        QTest::qWait(1500);
        QCOMPARE(watcher.schnappschuesse(), 0);
        playback.stop();
    }

    // A snapshot that finishes after its watcher is gone leaves no file behind.
    void lateSnapshotLeavesNoFile()
    {
        DemoStreams streams;
        QVERIFY(streams.start());
        VlcPlayback playback;
        playback.load(streams.episode(1), 74);
        QTRY_VERIFY_WITH_TIMEOUT(playback.position() > 74.5, 15000);
        const QDir folder(AppPaths::privateTempDirectory());
        {
            CreditsWatcher watcher(&playback);
            watcher.schnappschussAnfordern();
        }
        CreditsWatcher::schnappschuesseAbwarten();
        QCOMPARE(folder.entryList({QStringLiteral("credits-snapshot-*")}, QDir::Files), QStringList());
        playback.stop();
    }

    // The three demo episode ends played side by side: the dark still end and
    // the scrolling names are detected, the fade to black in the middle is not.
    void detectsCreditsOnRealEpisodes()
    {
        DemoStreams streams;
        QVERIFY(streams.start());
        struct Case
        {
            int episode;
            double startAt;
            bool fires;
            std::unique_ptr<VlcPlayback> playback;
            std::unique_ptr<CreditsWatcher> watcher;
            std::unique_ptr<QSignalSpy> spy;
        };
        Case cases[] = {{1, 74, true, std::make_unique<VlcPlayback>(), {}, {}}, {2, 74, true, std::make_unique<VlcPlayback>(), {}, {}},
                        {3, 44, false, std::make_unique<VlcPlayback>(), {}, {}}};
        for (Case &c : cases) {
            c.playback->load(streams.episode(c.episode), c.startAt);
            c.watcher = std::make_unique<CreditsWatcher>(c.playback.get());
            c.spy = std::make_unique<QSignalSpy>(c.watcher.get(), &CreditsWatcher::abspann);
            c.watcher->starten();
        }
        // The snapshot stays in the app's private folder, never in the shared one.
        QVERIFY(cases[0].watcher->tmpPfad().startsWith(AppPaths::privateTempDirectory() + u'/'));
        QVERIFY(!AppPaths::privateTempDirectory().isEmpty());

        // Reference plus three checks, 2.5 s apart, after the start-up.
        QTRY_VERIFY_WITH_TIMEOUT(cases[0].spy->count() == 1 && cases[1].spy->count() == 1, 20000);
        QVERIFY2(cases[2].playback->position() > 50,
                 qPrintable(QString::number(cases[2].playback->position()))); // past the fade
        QCOMPARE(cases[2].spy->count(), 0);
        QVERIFY(cases[2].watcher->schnappschuesse() > 0);
        for (Case &c : cases) {
            if (c.fires) {
                QVERIFY(c.watcher->ausgeloest());
                QVERIFY(!c.watcher->laeuft());
                QVERIFY(c.playback->position() > 75);
            }
            c.playback->stop();
        }
    }
};

QTEST_MAIN(TestCreditsWatcher)
#include "tst_creditswatcher.moc"
