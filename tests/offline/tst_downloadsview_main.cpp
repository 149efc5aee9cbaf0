#include "offline/downloadsstore.h"
#include "quicktestfixture.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)

/// Serves one 300 KB file whose bytes depend on their position, so a part
/// appended at the wrong place shows; it answers a range request with 206 or,
/// when told to ignore ranges, with the whole file.
class RangeServer : public QTcpServer
{
public:
    static constexpr qsizetype kSize = 300'000;

    static QByteArray body()
    {
        QByteArray bytes(kSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < kSize; ++i)
            bytes[i] = char(i % 251);
        return bytes;
    }

    void start()
    {
        if (isListening())
            return;
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/film.mp4").arg(serverPort()); }

    bool honoursRange = true;
    /// The Range header of the last request ("" without one) and the status it got.
    QString lastRange;
    int lastStatus = 0;

private:
    void answer(QTcpSocket *s)
    {
        QByteArray &head = m_heads[s];
        head += s->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        lastRange.clear();
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("range:"))
                lastRange = QString::fromLatin1(line.mid(6).trimmed());
        }
        m_heads.remove(s);
        const QByteArray all = body();
        qsizetype from = 0;
        if (honoursRange && lastRange.startsWith(u"bytes=") && lastRange.endsWith(u'-'))
            from = lastRange.mid(6).chopped(1).toLongLong();
        lastStatus = from > 0 ? 206 : 200;
        QByteArray reply = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        if (from > 0)
            reply += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(kSize - 1) + '/'
                + QByteArray::number(kSize) + "\r\n";
        reply += "Content-Length: " + QByteArray::number(kSize - from) + "\r\nConnection: close\r\n\r\n";
        s->write(reply + all.mid(from));
        s->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_heads;
};

/// Makes DownloadsStores for the screen tests: from a list of entries written
/// as an index with their files, with storage figures of the test's choosing,
/// with a transfer that stays running half way (1.5 of 3 MB), and with
/// interrupted transfers that a retry can finish.
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastRange READ lastRange)
    Q_PROPERTY(int lastStatus READ lastStatus)
public:
    QString lastRange() const { return m_rangeServer.lastRange; }
    int lastStatus() const { return m_rangeServer.lastStatus; }
    /// Whether the file server answers range requests with the part asked for.
    Q_INVOKABLE void setHonoursRange(bool on) { m_rangeServer.honoursRange = on; }
    /// Whether `path` holds the file server's whole file.
    Q_INVOKABLE bool holdsWholeFile(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == RangeServer::body();
    }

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
    /// "failed" with "error", and with "partial" bytes of the file server's file
    /// already on disk when given); `frei`/`gesamt`: the volume's figures.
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
                if (m.contains("partial")) {
                    m_rangeServer.start();
                    e.remoteURL = m_rangeServer.url();
                    QFile part(m_dir->filePath(e.fileName + QStringLiteral(".part")));
                    part.open(QIODevice::WriteOnly);
                    part.write(RangeServer::body().left(m.value("partial").toInt()));
                }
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
    RangeServer m_rangeServer;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DownloadsStore> m_store;
};

class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override { expose(QStringLiteral("fixture"), &m_fixture); }

private:
    Fixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_downloadsview, Setup)
#include "tst_downloadsview_main.moc"
