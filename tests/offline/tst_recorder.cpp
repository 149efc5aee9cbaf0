#include "offline/recorder.h"
#include "playback/vlcplayback.h"
#include "platform/apppaths.h"
#include "hlsfixture.h"
#include "demo-provider/demoprovider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TstRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void recordingLandsInAufnahmen();
    void stopBeforeAnyDataSavesNothing();
    void unusableAddress_data();
    void unusableAddress();
    void failedTransferIsReported();
    void brokenOffTransferKeepsWhatArrived();
    void crashLeftoverIsRecovered();
    void quittingSavesTheRecording();
    void recordingGoesOnAcrossTwoOutages();
    void recordingEndsWhenTheLineStaysAway();

private:
    static QString aufnahmen() { return AppPaths::dataDirectory() + QStringLiteral("/Aufnahmen"); }
    static QString work() { return AppPaths::dataDirectory() + QStringLiteral("/.recording-work"); }
    HlsFixture m_hls;
    DemoProvider m_provider;
};

void TstRecorder::initTestCase()
{
    QVERIFY(m_hls.start());
    QVERIFY(m_provider.listen(0));
}

void TstRecorder::init()
{
    m_provider.clearOutages();
    QDir(aufnahmen()).removeRecursively();
    QDir(work()).removeRecursively();
}

void TstRecorder::recordingLandsInAufnahmen()
{
    // An older recording under the same name stays; the new one gets a name of its own.
    QVERIFY(QDir().mkpath(aufnahmen() + "/News 24-7.movpkg"));
    QFile old(aufnahmen() + "/News 24-7.movpkg/old.ts");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();

    Recorder recorder;
    QCOMPARE(recorder.recordingsCount(), 1);
    QSignalSpy recording(&recorder, &Recorder::isRecordingChanged);
    // The demo provider's live channel, a window of two-second segments that
    // slides with the wall clock.
    const QUrl live = m_provider.baseUrl().resolved(QUrl("/live/demo/demo/10005.m3u8"));
    recorder.start(live, "News 24/7");
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.currentTitle(), QString("News 24/7"));
    QVERIFY(recorder.message().isEmpty());

    // One recording at a time: a second start leaves the first untouched.
    recorder.start(m_hls.vodUrl(), "Sport");
    QCOMPARE(recorder.currentTitle(), QString("News 24/7"));

    // Wait for what arrived, not for a fixed time: under a sanitizer on a loaded
    // machine the first segments can take several seconds to come in.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedSeconds() > 4, 40000);
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QVERIFY(recorder.currentTitle().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.message(), QString("Aufnahme gespeichert: News 24-7 (2)"), 10000);
    QCOMPARE(recording.size(), 2);
    QCOMPARE(recorder.recordingsCount(), 2);

    const QString package = aufnahmen() + "/News 24-7 (2).movpkg";
    QCOMPARE(QDir(aufnahmen()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"News 24-7 (2).movpkg", "News 24-7.movpkg"}));
    QVERIFY(QFile::exists(aufnahmen() + "/News 24-7.movpkg/old.ts"));
    const QString media = Recorder::mediaFile(package);
    QVERIFY(!media.isEmpty());
    const double duration = HlsFixture::probeDuration(media);
    QVERIFY2(duration > 3, qPrintable(QString::number(duration)));
    QVERIFY(QDir(work()).isEmpty());

    // The saved file is what the player gets offered later: libVLC must play it.
    VlcPlayback vlc;
    vlc.load(QUrl::fromLocalFile(media), 0);
    // Only the position is asked for: the file is a few seconds long, so under load
    // playback may already have reached its end when the check comes round.
    QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0.5, 15000);
    QVERIFY(vlc.errorText().isEmpty());
    vlc.stop();
}

void TstRecorder::stopBeforeAnyDataSavesNothing()
{
    Recorder recorder;
    recorder.start(m_hls.liveUrl(), "Kurz");
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    // The job is closing in the background; once it is done nothing is left.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(work()).isEmpty(), 10000);
    QTest::qWait(100);
    QVERIFY(recorder.message().isEmpty());
    QVERIFY(QDir(aufnahmen()).isEmpty());
    // A new recording can start right away.
    recorder.start(m_hls.liveUrl(), "Kurz");
    QVERIFY(recorder.isRecording());
}

void TstRecorder::unusableAddress_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("local file") << QUrl::fromLocalFile("/etc/hostname");
}

void TstRecorder::unusableAddress()
{
    QFETCH(QUrl, url);
    Recorder recorder;
    recorder.start(url, "Kanal");
    QVERIFY(!recorder.isRecording());
    QVERIFY(recorder.currentTitle().isEmpty());
    QCOMPARE(recorder.message(), QString("Dieser Stream lässt sich nicht aufnehmen."));
    QVERIFY(QDir(work()).isEmpty());
}

void TstRecorder::failedTransferIsReported()
{
    Recorder recorder;
    recorder.start(m_hls.url("/live/gone.m3u8"), "Kanal");
    QVERIFY(recorder.isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 20000);
    QCOMPARE(recorder.message(), QString("Aufnahme abgebrochen: Der Stream wurde nicht gefunden (HTTP 404)."));
    QVERIFY(recorder.currentTitle().isEmpty());
    QVERIFY(QDir(aufnahmen()).isEmpty());
    QVERIFY(QDir(work()).isEmpty());
}

void TstRecorder::brokenOffTransferKeepsWhatArrived()
{
    // A server that promises more than it sends and then drops the connection,
    // as a network drop in the middle of a recording does.
    QByteArray media;
    for (int i = 0; i < 4; ++i) {
        QFile segment(m_hls.segmentPath(i));
        QVERIFY(segment.open(QIODevice::ReadOnly));
        media += segment.readAll();
    }
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, media] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: "
                          + QByteArray::number(media.size() * 10) + "\r\n\r\n" + media);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });

    Recorder recorder;
    recorder.start(QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(server.serverPort())), "Kanal");
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 20000);
    QVERIFY2(recorder.message().startsWith("Aufnahme abgebrochen: "), qPrintable(recorder.message()));
    QVERIFY2(recorder.message().endsWith(" Bis dahin aufgenommen und gespeichert: Kanal"), qPrintable(recorder.message()));
    QCOMPARE(QDir(aufnahmen()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Kanal.movpkg"});
    QVERIFY(HlsFixture::probeDuration(Recorder::mediaFile(aufnahmen() + "/Kanal.movpkg")) > 2);
    QVERIFY(QDir(work()).isEmpty());
}

void TstRecorder::crashLeftoverIsRecovered()
{
    const QString leftover = work() + "/1234/Sport.movpkg";
    QVERIFY(QDir().mkpath(leftover));
    QVERIFY(QFile::copy(m_hls.segmentPath(0), leftover + "/Sport.ts"));
    // A crash before the first packet leaves an empty file: nothing to save.
    QVERIFY(QDir().mkpath(work() + "/5678/Leer.movpkg"));
    QFile empty(work() + "/5678/Leer.movpkg/Leer.ts");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    Recorder recorder;
    QCOMPARE(recorder.message(), QString("Aufnahme gespeichert: Sport"));
    QCOMPARE(recorder.recordingsCount(), 1);
    QVERIFY(!recorder.isRecording());
    QCOMPARE(QDir(aufnahmen()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Sport.movpkg"});
    QVERIFY(HlsFixture::probeDuration(Recorder::mediaFile(aufnahmen() + "/Sport.movpkg")) > 0.5);
    QVERIFY(QDir(work()).isEmpty());
}

void TstRecorder::quittingSavesTheRecording()
{
    {
        Recorder recorder;
        recorder.start(m_hls.liveUrl(), "Nachrichten");
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedSeconds() >= 1, 20000);
    }
    const QString media = Recorder::mediaFile(aufnahmen() + "/Nachrichten.movpkg");
    QVERIFY(!media.isEmpty());
    QVERIFY(HlsFixture::probeDuration(media) >= 1);
    QVERIFY(QDir(work()).isEmpty());
}


namespace {
/// The recorder's reconnect rule with short waits, so a test waits out an outage in seconds.
RetryPolicy::Limits quickRetries(std::chrono::milliseconds giveUpAfter = std::chrono::minutes(5))
{
    RetryPolicy::Limits l;
    l.firstWait = std::chrono::milliseconds(200);
    l.longestWait = std::chrono::milliseconds(1000);
    l.giveUpAfter = giveUpAfter;
    return l;
}
} // namespace

void TstRecorder::recordingGoesOnAcrossTwoOutages()
{
    Recorder recorder;
    recorder.setRetryLimits(quickRetries());
    QStringList said;
    connect(&recorder, &Recorder::messageChanged, this, [&] { said << recorder.message(); });
    const QUrl live = m_provider.baseUrl().resolved(QUrl("/live/demo/demo/10005.m3u8"));
    m_provider.setOutages(*OutageSchedule::parse("outage=3+3/8*2"));
    recorder.start(live, "Kanal");
    QElapsedTimer sinceSchedule;
    sinceSchedule.start();
    // Both outages over (at 6 s and 14 s) and a few seconds recorded after the second.
    // Waited for by what arrives, so a slow machine only takes longer.
    const QRegularExpression goesOn(QStringLiteral(R"(^Verbindung wieder da – die Aufnahme läuft weiter \(Lücke von \d+ s\)\.$)"));
    QTRY_VERIFY_WITH_TIMEOUT(!said.filter(goesOn).isEmpty(), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(sinceSchedule.elapsed() > 15000, 30000);
    const double afterSecondGap = recorder.recordedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedSeconds() > afterSecondGap + 2, 40000);
    QVERIFY(recorder.isRecording());
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.message().startsWith("Aufnahme gespeichert: "), 10000);
    const QRegularExpression saved(QStringLiteral(
        R"(^Aufnahme gespeichert: Kanal \(2 Lücken nach Verbindungsabbrüchen: \d+ s, \d+ s, zusammen \d+ s\)$)"));
    QVERIFY2(saved.match(recorder.message()).hasMatch(), qPrintable(recorder.message()));

    // One file, longer than any stretch between the outages.
    QCOMPARE(QDir(aufnahmen()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Kanal.movpkg"});
    const QString media = Recorder::mediaFile(aufnahmen() + "/Kanal.movpkg");
    QCOMPARE(QDir(aufnahmen() + "/Kanal.movpkg").entryList(QDir::Files).size(), 1);
    const double duration = HlsFixture::probeDuration(media);
    QVERIFY2(duration > 8, qPrintable(QString::number(duration)));
    VlcPlayback vlc;
    vlc.load(QUrl::fromLocalFile(media), 0);
    QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0.5, 15000);
    QVERIFY(vlc.errorText().isEmpty());
    vlc.stop();
}

void TstRecorder::recordingEndsWhenTheLineStaysAway()
{
    Recorder recorder;
    recorder.setRetryLimits(quickRetries(std::chrono::seconds(2)));
    const QUrl live = m_provider.baseUrl().resolved(QUrl("/live/demo/demo/10005.m3u8"));
    m_provider.setOutages(*OutageSchedule::parse("outage=3+30"));
    recorder.start(live, "Kanal");
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 20000);
    QVERIFY2(recorder.message().startsWith("Aufnahme abgebrochen: Die Verbindung zum Anbieter war 2 s lang unterbrochen."),
             qPrintable(recorder.message()));
    QVERIFY2(recorder.message().contains(" Bis dahin aufgenommen und gespeichert: Kanal"), qPrintable(recorder.message()));
    QCOMPARE(QDir(aufnahmen()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Kanal.movpkg"});
    m_provider.clearOutages();
}

QTEST_GUILESS_MAIN(TstRecorder)
#include "tst_recorder.moc"
