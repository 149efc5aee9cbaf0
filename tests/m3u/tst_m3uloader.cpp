#include "m3u/m3uloader.h"

#include <QCoroTask>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kList = "#EXTM3U\n#EXTINF:-1,Kanal A\na.ts\n#EXTINF:-1,Kanal B\nhttp://tv.example/b.ts\n";

} // namespace

/// Where a line's playlist comes from: the network (with the last good copy standing
/// in when it does not answer) or a local file, and the German messages when neither reads.
class TestM3uLoader : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    QTcpServer m_tcp;
    int m_status = 200;
    QByteArray m_body = kList;

    QString address(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_tcp.serverPort()).arg(QString::fromLatin1(path));
    }

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/get.php"), [this] {
            return QHttpServerResponse(QByteArrayLiteral("audio/x-mpegurl"), m_body,
                                       QHttpServerResponse::StatusCode(m_status));
        });
        QVERIFY(m_tcp.listen(QHostAddress::LocalHost, 0));
        m_server.bind(&m_tcp);
    }

    void networkPlaylistAndItsCopy()
    {
        QTemporaryDir cache;
        M3uLoader loader(nullptr, cache.path());
        m_status = 200;
        const M3uLoader::Loaded first = QCoro::waitFor(loader.load(address("/get.php?username=u&password=geheim")));
        QVERIFY(first.playlist);
        QCOMPARE(first.playlist->size(), 2);
        QVERIFY(!first.fromCache);
        QVERIFY(first.message.isEmpty());
        // Relative entries resolve against the playlist's address.
        QCOMPARE(first.playlist->url(0), address("/a.ts"));

        // The address fails: the last good copy stands in, and the user reads its date.
        m_status = 404;
        const M3uLoader::Loaded second = QCoro::waitFor(loader.load(address("/get.php?username=u&password=geheim")));
        QVERIFY(second.playlist);
        QCOMPARE(second.playlist->size(), 2);
        QVERIFY(second.fromCache);
        QVERIFY(second.message.startsWith(QStringLiteral("Playlist nicht erreichbar – Stand vom ")));

        // Without a copy there is nothing to show.
        QTemporaryDir empty;
        M3uLoader fresh(nullptr, empty.path());
        const M3uLoader::Loaded none = QCoro::waitFor(fresh.load(address("/get.php")));
        QVERIFY(!none.playlist);
        QCOMPARE(none.message, M3uLoader::unreachableText());
        m_status = 200;
    }

    void localFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("playlist") << kList << 2 << QString();
        QTest::newRow("no entries") << QByteArray("#EXTM3U\n") << 0 << M3uLoader::noEntriesText();
        QTest::newRow("missing file") << QByteArray() << 0 << M3uLoader::unreadableText();
    }

    void localFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, entries);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.m3u"));
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        M3uLoader loader(nullptr, dir.filePath(QStringLiteral("cache")));
        const M3uLoader::Loaded loaded = QCoro::waitFor(loader.load(path));
        QCOMPARE(loaded.playlist ? int(loaded.playlist->size()) : 0, entries);
        QCOMPARE(loaded.message, message);
        if (entries)
            QCOMPARE(loaded.playlist->url(0), QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.ts"))).toString());
    }
};

QTEST_GUILESS_MAIN(TestM3uLoader)
#include "tst_m3uloader.moc"
