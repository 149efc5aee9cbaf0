#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "hlsfixture.h"
#include "offline/bytecount.h"
#include "offline/downloadfilenames.h"
#include "offline/downloadslistmodel.h"
#include "offline/downloadsstore.h"
#include "offline/remuxjob.h"
#include "playback/vlcplayback.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

/// Width of the first video stream of a media file, or -1.
int videoWidth(const QString &file)
{
    AVFormatContext *ctx = nullptr;
    if (avformat_open_input(&ctx, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
        return -1;
    int width = -1;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        const int v = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v >= 0)
            width = ctx->streams[v]->codecpar->width;
    }
    avformat_close_input(&ctx);
    return width;
}

/// The downloads' retry rule with waits of milliseconds, so giving up comes quickly.
RetryPolicy::Limits quickRetries()
{
    RetryPolicy::Limits l = RetryPolicy::downloads();
    l.firstWait = std::chrono::milliseconds(20);
    l.longestWait = std::chrono::milliseconds(80);
    return l;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Announces a large file, sends its first bytes and then keeps the
/// connection open without sending more: a transfer that is still running.
class TrickleServer : public QTcpServer
{
public:
    TrickleServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 50000000\r\n\r\n");
                    s->write(QByteArray(200 * 1024, 'x'));
                });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/film.mp4").arg(serverPort()); }
    int closed = 0;
};

} // namespace

class TstDownloadsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void fileNames_data();
    void fileNames();
    void longTitleIsShortened();
    void byteTexts_data();
    void byteTexts();
    void variantChoice_data();
    void variantChoice();

    void plainTransfer_data();
    void plainTransfer();
    void failedTransfer_data();
    void failedTransfer();
    void droppedConnectionResumesOnRetry();
    void notEnoughSpaceFailsAtOnce();
    void refusedAddressesAddNothing_data();
    void refusedAddressesAddNothing();
    void sameTitleGetsItsOwnFile();
    void removeStopsRunningTransfers();
    void restartKeepsFinishedAndMarksInterrupted();
    void unreadableIndexStartsEmptyAndIsKept();
    void hlsPicksVariantAndPlaysWhole();
    void plainDownloadRidesOutTwoOutages();
    void hlsCopyRetriesThroughAnOutage();
    void speicherInfoCountsTopLevelFiles();
    void storageFiguresFollowAFinishedDownload();

private:
    QString dir() const { return m_dir->path(); }
    QString movieUrl(const QString &file) const
    {
        return m_provider.baseUrl().toString() + QStringLiteral("/movie/demo/demo/") + file;
    }
    QByteArray filmBytes() const { return readAll(QStringLiteral(ORVANTA_DEMO_MEDIA_DIR "/film.mp4")); }
    static QVariantMap item(const DownloadsStore &store, int i) { return store.items().at(i).toMap(); }

    DemoProvider m_provider;
    HlsFixture m_hls;
    qint64 m_filmId = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstDownloadsStore::initTestCase()
{
    QVERIFY(m_provider.listen(0));
    QVERIFY(m_hls.start());
    m_filmId = m_provider.catalogue().multiTrackFilmId() + 1;
    QVERIFY(m_provider.catalogue().hasFilm(m_filmId));
    QVERIFY(!filmBytes().isEmpty());
}

void TstDownloadsStore::init()
{
    m_provider.clearFaults();
    m_provider.clearOutages();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstDownloadsStore::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("hls");
    QTest::newRow("colon and slash") << "Folge 3: Anfang/Ende" << "http://h/series/u/p/123.mkv" << "series"
                                     << "Folge 3- Anfang-Ende.mkv" << false;
    QTest::newRow("film without extension") << "Film" << "http://h/movie/u/p/7" << "movie" << "Film.mp4" << false;
    QTest::newRow("live without extension") << "Sender" << "http://h/live/u/p/7" << "live" << "Sender.m3u8" << true;
    QTest::newRow("capital M3U8") << "Film" << "http://h/movie/u/p/7.M3U8" << "movie" << "Film.M3U8" << true;
    QTest::newRow("trimmed") << "  Film \n" << "http://h/movie/u/p/7.mp4" << "movie" << "Film.mp4" << false;
    QTest::newRow("blank title") << "   " << "http://h/movie/u/p/7.mkv" << "movie" << "" << false;
}

void TstDownloadsStore::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(bool, hls);
    const QString name = DownloadFileNames::fromTitle(title, QUrl(url), *DownloadEntry::kindFromName(kind));
    if (fileName.isEmpty()) {
        static const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mkv$"));
        QVERIFY2(uuid.match(name).hasMatch(), qPrintable(name));
    } else {
        QCOMPARE(name, fileName);
    }
    QCOMPARE(DownloadFileNames::isHls(name), hls);
}

void TstDownloadsStore::longTitleIsShortened()
{
    // Multi-byte letters: the limit is in bytes, and a letter is never cut in half.
    const QString title = QString(300, QChar(0x00E4)) + QStringLiteral("😀");
    DownloadsStore store(dir());
    const QString id = store.enqueue(title, movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    QVERIFY(!id.isEmpty());
    const QString name = store.entry(id)->fileName;
    QVERIFY(name.endsWith(".mp4"));
    QVERIFY(DownloadFileNames::partialName(DownloadFileNames::numbered(name, 99)).toUtf8().size() <= 255);
    QVERIFY(!name.contains(QChar(QChar::ReplacementCharacter)));
    QTRY_VERIFY_WITH_TIMEOUT(store.entry(id)->isFinished, 30000);
    QVERIFY(QFile::exists(dir() + '/' + name));
}

void TstDownloadsStore::byteTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 Byte";
    QTest::newRow("bytes") << qint64(999) << "999 Byte";
    QTest::newRow("kilo") << qint64(12'345) << "12 KB";
    QTest::newRow("one and a half mega") << qint64(1'500'000) << "1,5 MB";
    QTest::newRow("three mega") << qint64(3'000'000) << "3 MB";
    QTest::newRow("rounds up a unit") << qint64(999'999) << "1 MB";
    QTest::newRow("giga") << qint64(2'999'999'999) << "3 GB";
    QTest::newRow("giga with decimals") << qint64(1'250'000'000) << "1,25 GB";
}

void TstDownloadsStore::byteTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(byteCountText(bytes), text);
}

void TstDownloadsStore::variantChoice_data()
{
    QTest::addColumn<QList<qint64>>("rates");
    QTest::addColumn<int>("chosen");
    QTest::newRow("lowest at or above the minimum") << QList<qint64>{3'200'000, 800'000, 1'800'000} << 2;
    QTest::newRow("exactly the minimum") << QList<qint64>{2'000'000, 1'500'000} << 1;
    QTest::newRow("none reaches it: the highest") << QList<qint64>{500'000, 900'000, 700'000} << 1;
    QTest::newRow("none") << QList<qint64>{} << -1;
}

void TstDownloadsStore::variantChoice()
{
    QFETCH(QList<qint64>, rates);
    QFETCH(int, chosen);
    QCOMPARE(RemuxJob::chooseVariant(rates, DownloadsStore::kMinimumBitrate), chosen);
}

void TstDownloadsStore::plainTransfer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("lengthKnown");
    QTest::newRow("with length") << "" << true;
    QTest::newRow("chunked without length") << "chunked" << false;
    // Qt now and then hides the final answer's length after following a redirect (its headers
    // come without Content-Length although the server sent one), so only the file is checked.
    QTest::newRow("after a redirect") << "redirect" << false;
}

void TstDownloadsStore::plainTransfer()
{
    QFETCH(QString, fault);
    QFETCH(bool, lengthKnown);
    if (!fault.isEmpty())
        m_provider.setFault("movie", DemoProvider::Fault::parse(fault));
    DownloadsStore store(dir());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    const QString id = store.enqueue("Der Film", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    QCOMPARE(store.count(), 1);
    QCOMPARE(item(store, 0).value("fileName").toString(), QString("Der Film.mp4"));
    QVERIFY(!item(store, 0).value("isFinished").toBool());
    QVERIFY(done.wait(30000));

    const DownloadEntry e = *store.entry(id);
    QVERIFY2(e.isFinished, qPrintable(e.errorText.value_or("")));
    QVERIFY(!e.errorText);
    QCOMPARE(e.bytesReceived, filmBytes().size());
    if (fault != QLatin1String("redirect"))
        QCOMPARE(e.bytesTotal.has_value(), lengthKnown);
    QCOMPARE(readAll(store.localPath(id)), filmBytes());
    QVERIFY(store.fileExists(id));
    QCOMPARE(store.dateiGroesse(id), filmBytes().size());
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList({"Der Film.mp4", "index.json"}));
    QVERIFY(item(store, 0).value("fileExists").toBool());
    QCOMPARE(store.finishedCount(), 1);

    // The index on disk says the same, in the documented form.
    const auto saved = DownloadEntry::listFromJson(readAll(dir() + "/index.json"));
    QVERIFY(saved && saved->size() == 1);
    QCOMPARE(saved->first(), e);
    QVERIFY(QString::fromUtf8(readAll(dir() + "/index.json")).contains(e.id.toString(QUuid::WithoutBraces).toUpper()));
    // Its addresses hold the provider password: only the user may read it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(dir() + "/index.json").permissions() & others, QFileDevice::Permissions());
}

void TstDownloadsStore::failedTransfer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("not found") << "999999999.mp4" << "" << "Die Datei wurde auf dem Server nicht gefunden (HTTP 404).";
    QTest::newRow("refused") << "" << "status:403" << "Der Anbieter verweigert den Download (HTTP 403).";
    QTest::newRow("dropped connection, retries used up") << "" << "hangup" << "Download unterbrochen.";
    QTest::newRow("server error, retries used up") << "" << "status:503" << "Download unterbrochen.";
}

void TstDownloadsStore::failedTransfer()
{
    QFETCH(QString, file);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    if (!fault.isEmpty())
        m_provider.setFault("movie", DemoProvider::Fault::parse(fault));
    DownloadsStore store(dir());
    store.setRetryLimits(quickRetries());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    const QString id = store.enqueue("Film", movieUrl(file.isEmpty() ? QString::number(m_filmId) + ".mp4" : file), "movie");
    QVERIFY(done.wait(30000));
    const DownloadEntry e = *store.entry(id);
    QCOMPARE(e.errorText.value_or(""), error);
    QVERIFY(!e.isFinished);
    // Never a half file under the final name, which a restart would take as finished.
    QVERIFY(!QFile::exists(dir() + "/Film.mp4"));
    QVERIFY(store.hatFehlgeschlagene());
    QCOMPARE(store.finishedCount(), 0);

    store.removeFailed();
    QCOMPARE(store.count(), 0);
    QVERIFY(!store.hatFehlgeschlagene());
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{"index.json"});
}

void TstDownloadsStore::droppedConnectionResumesOnRetry()
{
    // Every request hangs up until the retry. A fault for one request only was
    // used up now and then on a busy machine by another request (a GET that Qt
    // sends again by itself after a dropped connection, or one left over from
    // the test before), and the download then simply finished.
    m_provider.setFault("movie", DemoProvider::Fault::hangUp());
    DownloadsStore store(dir());
    store.setRetryLimits(quickRetries());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    const QString id = store.enqueue("Film", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    QVERIFY(done.wait(30000));
    QVERIFY(store.entry(id)->errorText);
    const qint64 half = QFileInfo(dir() + "/Film.mp4.part").size();
    QVERIFY(half > 0 && half < filmBytes().size());

    m_provider.clearFaults();
    store.retry(id);
    QVERIFY(!store.entry(id)->errorText);
    QVERIFY(done.wait(30000));
    QVERIFY2(store.entry(id)->isFinished, qPrintable(store.entry(id)->errorText.value_or("")));
    QCOMPARE(readAll(dir() + "/Film.mp4"), filmBytes());
    QVERIFY(!QFile::exists(dir() + "/Film.mp4.part"));
    QCOMPARE(store.entry(id)->bytesTotal.value_or(0), filmBytes().size());
}

void TstDownloadsStore::notEnoughSpaceFailsAtOnce()
{
    DownloadsStore store(dir());
    store.setStorageProbe([] { return std::pair<qint64, qint64>(1000, 64'000'000'000); });
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    const QString id = store.enqueue("Film", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    QVERIFY(done.wait(30000));
    QVERIFY2(store.entry(id)->errorText.value_or("").startsWith("Nicht genug Speicherplatz: Der Download braucht "),
             qPrintable(store.entry(id)->errorText.value_or("")));
    QVERIFY(store.entry(id)->errorText->endsWith("frei sind nur 1 KB."));
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{"index.json"});
}

void TstDownloadsStore::refusedAddressesAddNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << "";
    QTest::newRow("not an address") << "::kaputt";
    QTest::newRow("local file") << "file:///etc/passwd";
}

void TstDownloadsStore::refusedAddressesAddNothing()
{
    QFETCH(QString, url);
    DownloadsStore store(dir());
    QVERIFY(store.enqueue("Film", url, "movie").isEmpty());
    QCOMPARE(store.count(), 0);
}

void TstDownloadsStore::sameTitleGetsItsOwnFile()
{
    // A file of the same name from elsewhere is not overwritten either.
    QFile stranger(dir() + "/Fremd.mp4");
    QVERIFY(stranger.open(QIODevice::WriteOnly));
    stranger.write("nicht anfassen");
    stranger.close();

    DownloadsStore store(dir());
    const QString url = movieUrl(QString::number(m_filmId) + ".mp4");
    const QString a = store.enqueue("Film", url, "movie");
    const QString b = store.enqueue("Film", url, "movie");
    const QString c = store.enqueue("Fremd", url, "movie");
    QCOMPARE(store.entry(a)->fileName, QString("Film.mp4"));
    QCOMPARE(store.entry(b)->fileName, QString("Film (2).mp4"));
    QCOMPARE(store.entry(c)->fileName, QString("Fremd (2).mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(store.finishedCount() == 3, 30000);

    store.remove(a);
    QVERIFY(!QFile::exists(dir() + "/Film.mp4"));
    QCOMPARE(readAll(dir() + "/Film (2).mp4"), filmBytes());
    QCOMPARE(readAll(dir() + "/Fremd.mp4"), QByteArray("nicht anfassen"));
    // The freed name is used again.
    QCOMPARE(store.entry(store.enqueue("Film", url, "movie"))->fileName, QString("Film.mp4"));
}

void TstDownloadsStore::removeStopsRunningTransfers()
{
    TrickleServer trickle;
    DownloadsStore store(dir());
    const QString plain = store.enqueue("Langsam", trickle.url(), "movie");
    const QString hls = store.enqueue("Sender", m_hls.liveUrl().toString(), "live");
    QTRY_VERIFY_WITH_TIMEOUT(store.entry(plain)->bytesReceived > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(store.entry(hls)->bytesTotal == 1000 && QFile::exists(dir() + "/Sender.ts.part"), 30000);
    QVERIFY(QFile::exists(dir() + "/Langsam.mp4.part"));

    store.remove(plain);
    store.remove(hls);
    QCOMPARE(store.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(trickle.closed, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir()).entryList(QDir::Files), QStringList{"index.json"}, 30000);
    QVERIFY(DownloadEntry::listFromJson(readAll(dir() + "/index.json"))->isEmpty());
}

void TstDownloadsStore::restartKeepsFinishedAndMarksInterrupted()
{
    TrickleServer trickle;
    QString finishedId, runningId;
    {
        DownloadsStore store(dir());
        finishedId = store.enqueue("Fertig", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
        runningId = store.enqueue("Läuft", trickle.url(), "movie");
        QTRY_VERIFY_WITH_TIMEOUT(store.entry(finishedId)->isFinished && store.entry(runningId)->bytesReceived > 0, 30000);
    }
    // A run that died before it could write its last state.
    auto list = DownloadEntry::listFromJson(readAll(dir() + "/index.json"));
    QVERIFY(list && list->size() == 2);
    (*list)[0].isFinished = false;
    (*list)[1].errorText = std::nullopt;
    QFile index(dir() + "/index.json");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(DownloadEntry::listToJson(*list));
    index.close();

    DownloadsStore store(dir());
    QVERIFY(store.entry(finishedId)->isFinished);
    QCOMPARE(store.entry(runningId)->errorText.value_or(""), DownloadsStore::interruptedText());
    QVERIFY(store.hatFehlgeschlagene());
    store.removeFailed();
    QCOMPARE(store.count(), 1);
    QVERIFY(store.fileExists(finishedId));
    QVERIFY(!QFile::exists(dir() + "/Läuft.mp4.part"));
}

void TstDownloadsStore::unreadableIndexStartsEmptyAndIsKept()
{
    DownloadEntry e;
    e.id = QUuid::createUuid();
    e.title = "Film";
    e.remoteURL = "http://h/movie/u/p/1.mp4";
    e.fileName = "Film.mp4";
    QJsonObject broken = e.toJson();
    broken.remove("fileName");
    const QByteArray json = QJsonDocument(QJsonArray{e.toJson(), broken}).toJson();
    QFile index(dir() + "/index.json");
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(json);
    index.close();

    DownloadsStore store(dir());
    QCOMPARE(store.count(), 0);
    QCOMPARE(readAll(dir() + "/index.unlesbar.json"), json);

    // A byte count no qint64 holds is damage as well, not a number to convert.
    for (const char *key : {"bytesReceived", "bytesTotal"}) {
        QJsonObject huge = e.toJson();
        huge.insert(QLatin1String(key), 1e300);
        QVERIFY2(!DownloadEntry::listFromJson(QJsonDocument(QJsonArray{huge}).toJson()), key);
    }
    // So is a name that would reach outside the folder: removing such an entry
    // would delete whatever it points at.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral("../../.bashrc"),
                                QStringLiteral("/etc/passwd")}) {
        QJsonObject outside = e.toJson();
        outside.insert(QLatin1String("fileName"), name);
        QVERIFY2(!DownloadEntry::listFromJson(QJsonDocument(QJsonArray{outside}).toJson()), qPrintable(name));
    }
}

void TstDownloadsStore::hlsPicksVariantAndPlaysWhole()
{
    DownloadsStore store(dir());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    const QString id = store.enqueue("Film HD", movieUrl(QString::number(m_filmId) + ".m3u8"), "movie");
    QCOMPARE(store.entry(id)->fileName, QString("Film HD.m3u8"));
    QCOMPARE(store.entry(id)->bytesTotal.value_or(0), 1000);
    QVERIFY(done.wait(30000));
    const DownloadEntry e = *store.entry(id);
    QVERIFY2(e.isFinished, qPrintable(e.errorText.value_or("")));
    QCOMPARE(e.fileName, QString("Film HD.ts"));
    QCOMPARE(e.bytesReceived, 1000);
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList({"Film HD.ts", "index.json"}));
    // 256 wide at 0.8, 320 at 1.8 and 480 at 3.2 Mbit/s: the lowest at or above 1.5 wins.
    QCOMPARE(videoWidth(store.localPath(id)), 320);
    const double duration = HlsFixture::probeDuration(store.localPath(id));
    QVERIFY2(duration > 19 && duration < 21, qPrintable(QString::number(duration)));

    // libVLC knows the whole length and plays from near the end.
    VlcPlayback vlc;
    vlc.load(store.localUrl(id), 0);
    QTRY_VERIFY_WITH_TIMEOUT(vlc.duration() > 19 && vlc.duration() < 21, 30000);
    vlc.springe(17);
    QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 17, 30000);
    QVERIFY(vlc.errorText().isEmpty());
    vlc.stop();
}

void TstDownloadsStore::plainDownloadRidesOutTwoOutages()
{
    // About nine seconds at 100 KB/s, cut twice for two seconds.
    m_provider.setFault("movie", DemoProvider::Fault::slow(100));
    m_provider.resetRequestCounts();
    DownloadsStore store(dir());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    m_provider.setOutages(*OutageSchedule::parse("outage=1.5+2/4.5*2"));
    const QString id = store.enqueue("Film", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    // Continued with Range where it broke, never started over.
    qint64 highest = 0;
    bool wentBack = false;
    connect(&store, &DownloadsStore::itemsChanged, this, [&] {
        const qint64 now = store.entry(id) ? store.entry(id)->bytesReceived : 0;
        wentBack = wentBack || now < highest;
        highest = std::max(highest, now);
    });
    QVERIFY(done.wait(45000));
    m_provider.clearOutages();
    const DownloadEntry e = *store.entry(id);
    QVERIFY2(e.isFinished, qPrintable(e.errorText.value_or("")));
    QVERIFY(!e.errorText);
    QCOMPARE(readAll(store.localPath(id)), filmBytes());
    QVERIFY(!wentBack);
    QVERIFY2(m_provider.requestCount("movie") >= 3, qPrintable(QString::number(m_provider.requestCount("movie"))));
}

void TstDownloadsStore::hlsCopyRetriesThroughAnOutage()
{
    // Segments of about 55 KB at 60 KB/s: the copy takes some ten seconds and
    // loses the line for three of them.
    m_provider.setFault("movie", DemoProvider::Fault::slow(60));
    DownloadsStore store(dir());
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    m_provider.setOutages(*OutageSchedule::parse("outage=2+3"));
    const QString id = store.enqueue("Film HD", movieUrl(QString::number(m_filmId) + ".m3u8"), "movie");
    QVERIFY(done.wait(60000));
    m_provider.clearOutages();
    const DownloadEntry e = *store.entry(id);
    QVERIFY2(e.isFinished, qPrintable(e.errorText.value_or("")));
    const double duration = HlsFixture::probeDuration(store.localPath(id));
    QVERIFY2(duration > 19 && duration < 21, qPrintable(QString::number(duration)));
}

void TstDownloadsStore::speicherInfoCountsTopLevelFiles()
{
    QVERIFY(QDir().mkpath(dir() + "/Ordner"));
    QFile inner(dir() + "/Ordner/innen.bin");
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.write(QByteArray(5000, 'x'));
    inner.close();
    QFile top(dir() + "/oben.bin");
    QVERIFY(top.open(QIODevice::WriteOnly));
    top.write(QByteArray(1234, 'x'));
    top.close();

    DownloadsStore store(dir());
    const SpeicherInfo info = store.speicherInfo();
    QCOMPARE(info.downloadsBelegt, 1234);
    QVERIFY(info.gesamt > 0 && info.frei > 0 && info.frei <= info.gesamt);
}

// The screen's figures follow a download that finishes while it is shown:
// "Davon Downloads" counts the finished file, not only the index.
void TstDownloadsStore::storageFiguresFollowAFinishedDownload()
{
    DownloadsStore store(dir());
    DownloadsListModel model;
    model.setStore(&store);
    QSignalSpy done(&store, &DownloadsStore::entryDone);
    store.enqueue("Der Film", movieUrl(QString::number(m_filmId) + ".mp4"), "movie");
    QVERIFY(done.wait(30000));
    const qint64 occupied = filmBytes().size() + QFileInfo(dir() + "/index.json").size();
    QTRY_COMPARE(model.downloadsBelegtText(), byteCountText(occupied));
    QVERIFY(model.belegtText().contains(QLatin1String(" von ")));
    QVERIFY2(!model.belegtText().contains(QRegularExpression(QStringLiteral("\\d{7}"))), qPrintable(model.belegtText()));
}

QTEST_GUILESS_MAIN(TstDownloadsStore)
#include "tst_downloadsstore.moc"
