#include "offline/downloadsstore.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)

/// Makes DownloadsStores for the screen tests: from a list of entries written
/// as an index with their files, with storage figures of the test's choosing,
/// and with a transfer that stays running half way (1.5 of 3 MB).
class Fixture : public QObject
{
    Q_OBJECT
public:
    /// The server starts on first use: the fixture is made before the application.
    void startServer()
    {
        if (m_server.isListening())
            return;
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n");
                    s->write(QByteArray(1'500'000, 'x'));
                });
            }
        });
    }

    /// `entries`: maps with "title" and "state" ("finished" with "size" bytes,
    /// "failed" with "error"); `frei`/`gesamt`: the volume's figures.
    Q_INVOKABLE DownloadsStore *makeStore(const QVariantList &entries, double frei, double gesamt)
    {
        m_store.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QList<DownloadEntry> list;
        for (const QVariant &v : entries) {
            const QVariantMap m = v.toMap();
            DownloadEntry e;
            e.id = QUuid::createUuid();
            e.title = m.value("title").toString();
            e.remoteURL = QStringLiteral("http://127.0.0.1:9/movie/u/p/1.mp4");
            e.fileName = e.title + QStringLiteral(".mp4");
            if (m.value("state").toString() == u"finished") {
                e.isFinished = true;
                QFile f(m_dir->filePath(e.fileName));
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(m.value("size").toInt(), 'x'));
            } else {
                e.errorText = m.value("error").toString();
            }
            list.append(e);
        }
        QFile index(m_dir->filePath(QStringLiteral("index.json")));
        index.open(QIODevice::WriteOnly);
        index.write(entries.isEmpty() ? QByteArray("[]") : DownloadEntry::listToJson(list));
        index.close();
        if (entries.isEmpty())
            QFile::remove(index.fileName());
        m_store = std::make_unique<DownloadsStore>(m_dir->path());
        const auto figures = std::pair<qint64, qint64>(qint64(frei), qint64(gesamt));
        m_store->setStorageProbe([figures] { return figures; });
        QQmlEngine::setObjectOwnership(m_store.get(), QQmlEngine::CppOwnership);
        return m_store.get();
    }

    /// Adds a download that stays at 1.5 of 3 MB.
    Q_INVOKABLE void addRunning(const QString &title)
    {
        startServer();
        m_store->enqueue(title, QStringLiteral("http://127.0.0.1:%1/film.mp4").arg(m_server.serverPort()), QStringLiteral("movie"));
    }

private:
    QTcpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DownloadsStore> m_store;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

private:
    Fixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_downloadsview, Setup)
#include "tst_downloadsview_main.moc"
