#include "guide/epgindexfile.h"
#include "guide/xmltvepg.h"
#include "guide/xmltvparser.h"

#include "gzipbytes.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

/// A provider that stalls: it takes each request and answers it only when the test
/// releases it, and it counts the requests the client gave up on meanwhile.
class HeldServer : public QTcpServer
{
public:
    HeldServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                const auto held = std::make_shared<Held>();
                held->socket = socket;
                // In this server's context: its sockets close after its own members are gone.
                connect(socket, &QTcpSocket::readyRead, this, [this, held] {
                    held->head += held->socket->readAll();
                    if (held->path.isEmpty() && held->head.contains("\r\n\r\n")) {
                        held->path = QString::fromLatin1(held->head.split(' ').value(1));
                        m_held.append(held);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, this, [this, held] {
                    if (!held->answered && !held->path.isEmpty())
                        ++m_dropped[held->path];
                });
            }
        });
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

    /// Requests for `path` still open and unanswered.
    int waiting(const QString &path) const
    {
        return int(std::count_if(m_held.cbegin(), m_held.cend(), [&](const std::shared_ptr<Held> &h) {
            return h->path == path && !h->answered && h->socket && h->socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

    /// Requests for `path` the client closed before their answer.
    int dropped(const QString &path) const { return m_dropped.value(path); }

    void release(const QString &path, const QByteArray &body)
    {
        for (const std::shared_ptr<Held> &h : std::as_const(m_held)) {
            if (h->path != path || h->answered || !h->socket || h->socket->state() != QAbstractSocket::ConnectedState)
                continue;
            h->answered = true;
            h->socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            h->socket->disconnectFromHost();
        }
    }

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray head;
        QString path;
        bool answered = false;
    };
    QList<std::shared_ptr<Held>> m_held;
    QHash<QString, int> m_dropped;
};

/// The guide store against a real local HTTP server: download, cache rules by file
/// age, failures and what they leave alone, overlapping loads, further sources (each
/// cached, stopped and kept aside on its own), and channel matching.
class TestXmltvEpg : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    quint16 m_port = 0;
    QByteArray m_body;
    QHttpServerResponse::StatusCode m_httpStatus = QHttpServerResponse::StatusCode::Ok;
    int m_requests = 0;
    QByteArray m_second;
    int m_secondRequests = 0;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/xmltv.php?username=u&password=p").arg(m_port); }
    QString secondUrl(const QString &query = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1/second.xml%2").arg(m_port).arg(query);
    }

    static QByteArray guide(const QString &title, const QStringList &channels = {QStringLiteral("ard.de")})
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString start = now.addSecs(-1800).toString(QStringLiteral("yyyyMMddHHmmss"));
        const QString stop = now.addSecs(1800).toString(QStringLiteral("yyyyMMddHHmmss"));
        QString xml = QStringLiteral("<tv>\n");
        for (const QString &ch : channels)
            xml += QStringLiteral("<programme start=\"%1 +0000\" stop=\"%2 +0000\" channel=\"%3\"><title>%4</title></programme>\n")
                       .arg(start, stop, ch, title);
        return (xml + QStringLiteral("</tv>\n")).toUtf8();
    }

    static void writeFile(const QString &path, const QByteArray &bytes, int ageHours = 0)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
        QVERIFY(f.flush()); // else closing writes the buffer and dates the file now
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * ageHours), QFileDevice::FileModificationTime));
    }

    static void writeIndex(const QString &title, int ageHours, const QString &path = XmltvEpg::indexPath())
    {
        const QString xml = XmltvEpg::cacheDirectory() + QStringLiteral("/fixture.xml");
        writeFile(xml, guide(title));
        const auto parsed = XmltvParser::parseFile(xml);
        QFile::remove(xml);
        QVERIFY(EpgIndexFile::write(*parsed.data, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * ageHours), QFileDevice::FileModificationTime));
    }

    static QString firstTitle(const XmltvEpg &epg, const QString &id = QStringLiteral("ard.de"))
    {
        const QList<EpgProgramme> list = epg.programmes(id);
        return list.isEmpty() ? QString() : list.first().title;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void loadAndWait(XmltvEpg &epg, const QString &url, bool force)
    {
        epg.load(url, force);
        QTRY_VERIFY_WITH_TIMEOUT(!epg.isLoading(), 10000);
    }

    // The further sources load after the own guide; a test that reads them waits for them.
    static bool settled(const XmltvEpg &epg)
    {
        const QList<XmltvEpg::SourceInfo> sources = epg.sources();
        return !epg.isLoading() && std::none_of(sources.cbegin(), sources.cend(), [](const XmltvEpg::SourceInfo &s) {
            return s.state == XmltvEpg::SourceInfo::State::Waiting || s.state == XmltvEpg::SourceInfo::State::Loading;
        });
    }

    static int writesFor(const QSignalSpy &written, const QString &url, bool ok = true)
    {
        return int(std::count_if(written.cbegin(), written.cend(), [&](const QList<QVariant> &args) {
            return args.at(0).toBool() == ok && args.at(1).toString() == url;
        }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/xmltv.php"), [this](const QHttpServerRequest &) {
            ++m_requests;
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), m_body, m_httpStatus);
        });
        m_server.route(QStringLiteral("/second.xml"), [this](const QHttpServerRequest &) {
            ++m_secondRequests;
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), m_second);
        });
        m_server.route(QStringLiteral("/junk.xml"), [](const QHttpServerRequest &) {
            return QHttpServerResponse(QByteArrayLiteral("text/html"), QByteArrayLiteral("<html><body>Wartung</body></html>"));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }

    void init()
    {
        // Every source keeps its copy, index and names there; each test starts with none.
        QDir cache(XmltvEpg::cacheDirectory());
        for (const QString &name : cache.entryList(QDir::Files | QDir::Hidden))
            cache.remove(name);
        m_body = guide(QStringLiteral("Aus dem Netz"));
        m_httpStatus = QHttpServerResponse::StatusCode::Ok;
        m_requests = 0;
        m_second = guide(QStringLiteral("Zweit"), {QStringLiteral("arte.fr")});
        m_secondRequests = 0;
    }

    void startsEmpty()
    {
        XmltvEpg epg;
        QVERIFY(!epg.isReady());
        QVERIFY(!epg.isLoading());
        QVERIFY(epg.status().isEmpty());
        QVERIFY(epg.programmes(QStringLiteral("ard.de"), QStringLiteral("Das Erste")).isEmpty());
    }

    void downloadsParsesAndCaches_data()
    {
        QTest::addColumn<bool>("gzipped");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }

    void downloadsParsesAndCaches()
    {
        QFETCH(bool, gzipped);
        if (gzipped)
            m_body = gzipBytes(m_body);
        XmltvEpg epg;
        QStringList statuses;
        connect(&epg, &XmltvEpg::statusChanged, this, [&] { statuses << epg.status(); });
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);

        loadAndWait(epg, url(), false);
        QVERIFY(epg.isReady());
        QVERIFY(epg.status().isEmpty());
        QCOMPARE(statuses, QStringList({"EPG wird geladen …", "EPG wird heruntergeladen …", "EPG wird ausgewertet …", ""}));
        QCOMPARE(m_requests, 1);
        QCOMPARE(firstTitle(epg), QStringLiteral("Aus dem Netz"));
        // The cached file is the download byte for byte, compressed or not.
        QCOMPARE(readAll(XmltvEpg::xmlPath()), m_body);
        QTRY_COMPARE(written.size(), 1);
        QCOMPARE(written.first().first().toBool(), true);
        QVERIFY(EpgIndexFile::read(XmltvEpg::indexPath()));
        QCOMPARE(QDir(XmltvEpg::cacheDirectory()).entryList(QDir::Files),
                 QStringList({"epg.channels.json", "epg.index.json", "epg.xml"}));
    }

    // Channels are matched by their display names: a start from the cached index
    // (no parse) still knows them, and channels only programmes name come by id.
    void channelNamesSurviveTheCachedStart()
    {
        m_body = guide(QStringLiteral("Aus dem Netz"), {QStringLiteral("ard.de"), QStringLiteral("zdf.de")})
                     .replace("<tv>\n", "<tv>\n<channel id=\"ard.de\"><display-name>Das Erste</display-name>"
                                        "<display-name>ARD HD</display-name></channel>\n");
        const auto names = [](const XmltvEpg &epg) {
            QStringList out;
            for (const GuideChannelNames &c : epg.guideChannels())
                out << c.id + u'=' + c.names.join(u'|');
            return out;
        };
        const QStringList expected{QStringLiteral("ard.de=Das Erste|ARD HD"), QStringLiteral("zdf.de=")};
        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        loadAndWait(epg, url(), false);
        QCOMPARE(names(epg), expected);
        QTRY_COMPARE(written.size(), 1);
        XmltvEpg next;
        loadAndWait(next, url(), false);
        QCOMPARE(m_requests, 1);
        QCOMPARE(names(next), expected);
        next.clearCache();
        QVERIFY(next.guideChannels().isEmpty());
        QVERIFY(!QFile::exists(XmltvEpg::channelsPath()));
    }

    // A further source follows the same rules by its own files; only a forced load is
    // the own guide's alone.
    void followsCacheRules_data()
    {
        QTest::addColumn<bool>("further");
        QTest::addColumn<int>("indexAgeHours"); // -1: no index
        QTest::addColumn<int>("xmlAgeHours");   // -1: no epg.xml
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("title");

        for (const bool further : {false, true}) {
            const auto row = [further](const char *name) {
                return &(QTest::newRow(qPrintable((further ? QStringLiteral("further source: ") : QString()) + QLatin1String(name)))
                         << further);
            };
            *row("index 23 h old is used") << 23 << 24 * 30 << false << 0 << "Aus dem Index";
            *row("index 25 h old, epg.xml 2 h old: parsed again") << 25 << 2 << false << 0 << "Aus der Datei";
            *row("no index, epg.xml 2 h old: parsed") << -1 << 2 << false << 0 << "Aus der Datei";
            // A week-long guide must not run empty: a file older than a day is fetched anew.
            *row("index 25 h old, epg.xml 30 days old: download") << 25 << 24 * 30 << false << 1 << "Aus dem Netz";
            *row("no index, epg.xml 25 h old: download") << -1 << 25 << false << 1 << "Aus dem Netz";
            *row("index 25 h old, no epg.xml: download") << 25 << -1 << false << 1 << "Aus dem Netz";
            *row("nothing cached: download") << -1 << -1 << false << 1 << "Aus dem Netz";
            if (!further)
                *row("force downloads despite a fresh index") << 1 << 1 << true << 1 << "Aus dem Netz";
        }
    }

    void followsCacheRules()
    {
        QFETCH(bool, further);
        QFETCH(int, indexAgeHours);
        QFETCH(int, xmlAgeHours);
        QFETCH(bool, force);
        QFETCH(int, requests);
        QFETCH(QString, title);
        // For a further source the own guide holds another channel and comes from the net.
        const QString source = further ? secondUrl() : url();
        if (further) {
            m_body = guide(QStringLiteral("Eigen"), {QStringLiteral("eigen.de")});
            m_second = guide(QStringLiteral("Aus dem Netz"));
        }
        const auto sourceRequests = [&] { return further ? m_secondRequests : m_requests; };
        const auto start = [&](XmltvEpg &epg, bool forced) {
            if (further)
                epg.setExtraSources({source});
            loadAndWait(epg, url(), forced);
            QTRY_VERIFY(settled(epg));
        };
        if (xmlAgeHours >= 0)
            writeFile(further ? XmltvEpg::extraPath(source) : XmltvEpg::xmlPath(), guide(QStringLiteral("Aus der Datei")),
                      xmlAgeHours);
        if (indexAgeHours >= 0)
            writeIndex(QStringLiteral("Aus dem Index"), indexAgeHours,
                       further ? XmltvEpg::extraIndexPath(source) : XmltvEpg::indexPath());

        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        start(epg, force);
        QVERIFY(epg.isReady());
        QVERIFY(epg.status().isEmpty());
        QCOMPARE(epg.sources().last().state, XmltvEpg::SourceInfo::State::Ready);
        QCOMPARE(sourceRequests(), requests);
        QTRY_COMPARE(firstTitle(epg), title);
        if (title != QLatin1String("Aus dem Index")) {
            // A parsed guide refreshes the index, so the next start needs no parse.
            QTRY_COMPARE(writesFor(written, source), 1);
            XmltvEpg next;
            start(next, false);
            QTRY_COMPARE(firstTitle(next), title);
            QCOMPARE(sourceRequests(), requests);
        }
    }

    void staleGuideIsKeptWhenItsRefreshFails()
    {
        writeFile(XmltvEpg::xmlPath(), guide(QStringLiteral("Aus der Datei")), 24 * 3);
        m_httpStatus = QHttpServerResponse::StatusCode::ServiceUnavailable;
        const QString day = QDateTime::currentDateTime().addSecs(-3600 * 24 * 3).toString(QStringLiteral("dd.MM.yyyy"));

        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        loadAndWait(epg, url(), false);
        QCOMPARE(m_requests, 1);
        QVERIFY(epg.isReady());
        QCOMPARE(firstTitle(epg), QStringLiteral("Aus der Datei"));
        QCOMPARE(epg.status(), QStringLiteral("EPG konnte nicht aktualisiert werden – Stand vom ") + day);

        // The index made from the old file is as old as it: the next start tries again.
        QTRY_COMPARE(written.size(), 1);
        m_httpStatus = QHttpServerResponse::StatusCode::Ok;
        XmltvEpg next;
        loadAndWait(next, url(), false);
        QCOMPARE(m_requests, 2);
        QCOMPARE(firstTitle(next), QStringLiteral("Aus dem Netz"));
        QVERIFY(next.status().isEmpty());
    }

    void followingAnotherLineDropsTheOldGuide()
    {
        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        loadAndWait(epg, url(), false);
        QTRY_COMPARE(written.size(), 1);

        // The next line's guide; a load of the old line still running is dropped.
        m_body = guide(QStringLiteral("Neue Line"));
        epg.followLine(url());
        QVERIFY(epg.isLoading());
        QVERIFY(!epg.isReady());
        QVERIFY(epg.programmes(QStringLiteral("ard.de")).isEmpty());
        epg.followLine(url() + QStringLiteral("&line=2"));
        QTRY_VERIFY_WITH_TIMEOUT(!epg.isLoading(), 10000);
        QVERIFY(epg.isReady());
        QCOMPARE(firstTitle(epg), QStringLiteral("Neue Line"));

        // Logged out: nothing of the old line stays, in memory or on disk.
        epg.followLine(QString());
        QVERIFY(!epg.isReady());
        QVERIFY(!epg.isLoading());
        QVERIFY(!QFile::exists(XmltvEpg::xmlPath()));
        QTRY_VERIFY(!QFile::exists(XmltvEpg::indexPath()));
    }

    void failuresKeepThePreviousGuide_data()
    {
        QTest::addColumn<QString>("url"); // "server": the test server
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("xmlReplaced");

        const QByteArray ok = guide(QStringLiteral("Neu"));
        QTest::newRow("empty address") << "" << 200 << ok << "EPG-Adresse ungültig" << false;
        QTest::newRow("blank in host") << "http://exa mple.com/xmltv.php" << 200 << ok << "EPG-Adresse ungültig" << false;
        QTest::newRow("HTTP 404") << "server" << 404 << ok << "EPG-Download fehlgeschlagen" << false;
        QTest::newRow("HTTP 204") << "server" << 204 << QByteArray() << "EPG-Download fehlgeschlagen" << false;
        QTest::newRow("nobody listening") << "refused" << 200 << ok << "EPG-Download fehlgeschlagen" << false;
        QTest::newRow("not HTTP") << "ftp://127.0.0.1/xmltv" << 200 << ok << "EPG-Download fehlgeschlagen" << false;
        QTest::newRow("no programme in it") << "server" << 200 << QByteArray("<html><body>Wartung</body></html>")
                                            << "EPG konnte nicht gelesen werden" << true;
    }

    void failuresKeepThePreviousGuide()
    {
        QFETCH(QString, url);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(bool, xmlReplaced);

        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        loadAndWait(epg, this->url(), false);
        QVERIFY(epg.isReady());
        QTRY_COMPARE(written.size(), 1);
        const QByteArray oldXml = readAll(XmltvEpg::xmlPath());
        const QByteArray oldIndex = readAll(XmltvEpg::indexPath());

        if (url == QLatin1String("server")) {
            url = this->url();
        } else if (url == QLatin1String("refused")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/xmltv.php").arg(closed.serverPort());
        }
        m_httpStatus = QHttpServerResponse::StatusCode(httpStatus);
        m_body = body;
        loadAndWait(epg, url, true);

        QCOMPARE(epg.status(), status);
        QVERIFY(epg.isReady());
        QCOMPARE(firstTitle(epg), QStringLiteral("Aus dem Netz"));
        QCOMPARE(readAll(XmltvEpg::xmlPath()), xmlReplaced ? body : oldXml);
        QCOMPARE(readAll(XmltvEpg::indexPath()), oldIndex);
        QCOMPARE(written.size(), 1);
    }

    void secondLoadWhileOneRunsChangesNothing()
    {
        XmltvEpg epg;
        epg.load(url(), false);
        QVERIFY(epg.isLoading());
        const QString status = epg.status();
        QSignalSpy statusSpy(&epg, &XmltvEpg::statusChanged);
        QSignalSpy loadingSpy(&epg, &XmltvEpg::isLoadingChanged);
        epg.load(url(), true);
        QCOMPARE(epg.status(), status);
        QCOMPARE(statusSpy.size(), 0);
        QCOMPARE(loadingSpy.size(), 0);
        QTRY_VERIFY(!epg.isLoading());
        QVERIFY(epg.isReady());
        QCOMPARE(m_requests, 1);
    }

    // A further source fills in channels the own guide lacks; a channel both have
    // comes whole from the own guide. The further source is cached like the own one.
    void furtherSourcesMergeBehindTheOwnGuide()
    {
        m_body = guide(QStringLiteral("Eigen"), {QStringLiteral("ard.de")});
        m_second = guide(QStringLiteral("Zweit"), {QStringLiteral("ard.de"), QStringLiteral("arte.fr")})
                       .replace("<tv>\n", "<tv>\n<channel id=\"arte.fr\"><display-name>arte</display-name></channel>\n");
        m_secondRequests = 0;
        const QString second = QStringLiteral("http://127.0.0.1:%1/second.xml").arg(m_port);
        XmltvEpg epg;
        epg.setExtraSources({second});
        loadAndWait(epg, url(), false);
        QTRY_COMPARE(firstTitle(epg, QStringLiteral("arte.fr")), QStringLiteral("Zweit"));
        QCOMPARE(firstTitle(epg), QStringLiteral("Eigen"));
        QCOMPARE(epg.programmes(QStringLiteral("ard.de")).size(), 1);
        QStringList ids;
        for (const GuideChannelNames &c : epg.guideChannels())
            ids << c.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("ard.de"), QStringLiteral("arte.fr")}));
        QCOMPARE(m_secondRequests, 1);
        QVERIFY(QFile::exists(XmltvEpg::extraPath(second)));
        // Each source says where it stands, the own guide first.
        QTRY_COMPARE(epg.sources().size(), 2);
        QTRY_VERIFY(epg.sources().at(1).state == XmltvEpg::SourceInfo::State::Ready);
        QVERIFY(epg.sources().at(0).own && epg.sources().at(0).state == XmltvEpg::SourceInfo::State::Ready);
        QCOMPARE(epg.sources().at(0).channels, 1);
        QCOMPARE(epg.sources().at(1).channels, 2);
        QVERIFY(epg.sources().at(1).fetched.secsTo(QDateTime::currentDateTime()) < 60);

        // The next start takes both from the cache; dropping the source drops its channels.
        XmltvEpg next;
        next.setExtraSources({second});
        loadAndWait(next, url(), false);
        QTRY_COMPARE(firstTitle(next, QStringLiteral("arte.fr")), QStringLiteral("Zweit"));
        QCOMPARE(m_secondRequests, 1);
        next.setExtraSources({});
        QVERIFY(next.programmes(QStringLiteral("arte.fr")).isEmpty());
        QCOMPARE(firstTitle(next), QStringLiteral("Eigen"));

        // The own guide failing leaves the further source serving, and says so.
        next.clearCache();
        next.setExtraSources({second});
        m_httpStatus = QHttpServerResponse::StatusCode::NotFound;
        loadAndWait(next, url(), true);
        m_httpStatus = QHttpServerResponse::StatusCode::Ok;
        QTRY_COMPARE(firstTitle(next, QStringLiteral("arte.fr")), QStringLiteral("Zweit"));
        QVERIFY(next.isReady());
        QCOMPARE(next.sources().at(0).state, XmltvEpg::SourceInfo::State::Failed);
        QCOMPARE(next.sources().at(1).state, XmltvEpg::SourceInfo::State::Ready);
        QFile::remove(XmltvEpg::extraPath(second));
    }

    // A further source that stalls belongs to its line: switching the line, clearing the
    // cache or closing the guide gives its download up, so its answer can land neither in
    // the cache nor in the next line's guide; the next line loads the source anew.
    void stalledFurtherSourceEndsWithItsLine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("line switched") << "line";
        QTest::newRow("cache cleared") << "clear";
        QTest::newRow("guide closed") << "close";
    }

    void stalledFurtherSourceEndsWithItsLine()
    {
        QFETCH(QString, action);
        HeldServer held;
        const QString path = QStringLiteral("/extra.xml");
        const QString extra = held.url(path);
        // Shared, as the app's is: the guide going does not take the connections with it.
        QNetworkAccessManager network;
        auto epg = std::make_unique<XmltvEpg>(&network);
        epg->setExtraSources({extra});
        loadAndWait(*epg, url(), false);
        QTRY_COMPARE(held.waiting(path), 1);
        QCOMPARE(epg->sources().at(1).state, XmltvEpg::SourceInfo::State::Loading);

        if (action == QLatin1String("line")) {
            m_body = guide(QStringLiteral("Neue Line"));
            epg->followLine(url() + QStringLiteral("&line=2"));
            epg->setExtraSources({extra});
        } else if (action == QLatin1String("clear")) {
            epg->clearCache();
        } else {
            epg.reset();
        }
        QTRY_COMPARE(held.dropped(path), 1);
        QVERIFY(!QFile::exists(XmltvEpg::extraPath(extra)));
        if (!epg)
            return;
        // Konto says what is so: nothing fetched for that source yet.
        QVERIFY(!epg->sources().at(1).fetched.isValid());
        if (action == QLatin1String("clear")) {
            QCOMPARE(epg->sources().at(1).state, XmltvEpg::SourceInfo::State::Waiting);
            epg->load(url());
        }
        QTRY_VERIFY(!epg->isLoading());
        QVERIFY(epg->isReady());
        QCOMPARE(firstTitle(*epg), action == QLatin1String("line") ? QStringLiteral("Neue Line") : QStringLiteral("Aus dem Netz"));
        QTRY_COMPARE(held.waiting(path), 1);
        QVERIFY(epg->programmes(QStringLiteral("arte.fr")).isEmpty());
        held.release(path, guide(QStringLiteral("Neu geladen"), {QStringLiteral("arte.fr")}));
        QTRY_COMPARE(firstTitle(*epg, QStringLiteral("arte.fr")), QStringLiteral("Neu geladen"));
        QCOMPARE(epg->sources().at(1).state, XmltvEpg::SourceInfo::State::Ready);
        QVERIFY(epg->sources().at(1).fetched.isValid());
    }

    // Each download is its own: a further source finishing while the own guide still
    // downloads neither moves the own guide's progress nor keeps its download from
    // being stopped.
    void ownGuideStaysCancellableWhileAFurtherSourceFinishes()
    {
        HeldServer held;
        const QString own = QStringLiteral("/own.xml"), extra = QStringLiteral("/extra.xml");
        XmltvEpg epg;
        epg.setExtraSources({held.url(extra)}); // nothing else loads: it starts at once
        QTRY_COMPARE(held.waiting(extra), 1);
        epg.load(held.url(own));
        QTRY_COMPARE(held.waiting(own), 1);

        held.release(extra, guide(QStringLiteral("Zweit"), {QStringLiteral("arte.fr")}));
        QTRY_COMPARE(firstTitle(epg, QStringLiteral("arte.fr")), QStringLiteral("Zweit"));
        QVERIFY(epg.isLoading());
        QCOMPARE(epg.status(), QStringLiteral("EPG wird heruntergeladen …"));
        QCOMPARE(epg.progress(), -1.0);
        QCOMPARE(epg.sources().at(0).state, XmltvEpg::SourceInfo::State::Loading);
        QCOMPARE(epg.sources().at(1).state, XmltvEpg::SourceInfo::State::Ready);

        m_body = guide(QStringLiteral("Neue Line"));
        epg.followLine(url());
        QTRY_COMPARE(held.dropped(own), 1);
        QTRY_VERIFY(!epg.isLoading());
        QVERIFY(epg.isReady());
        QCOMPARE(firstTitle(epg), QStringLiteral("Neue Line"));
    }

    // A further source's damaged index is kept aside and rebuilt from its copy; a source
    // with nothing readable sits out, and the sources behind it still merge.
    void damagedFurtherSourceIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("copy"); // the first further source's cached file; empty: none
        QTest::addColumn<bool>("indexCutOff");
        QTest::addColumn<QString>("arte");    // whose programme arte.fr shows
        QTest::addColumn<bool>("firstReady");

        const QByteArray junk("<html><body>Wartung</body></html>");
        QTest::newRow("index cut off, copy sound: rebuilt")
            << guide(QStringLiteral("Erste Quelle"), {QStringLiteral("arte.fr")}) << true << "Erste Quelle" << true;
        QTest::newRow("index cut off, copy damaged") << junk << true << "Zweit" << false;
        QTest::newRow("download without programme") << QByteArray() << false << "Zweit" << false;
    }

    void damagedFurtherSourceIsKeptAside()
    {
        QFETCH(QByteArray, copy);
        QFETCH(bool, indexCutOff);
        QFETCH(QString, arte);
        QFETCH(bool, firstReady);
        // The first source's address answers without a programme, should it be asked.
        const QString first = QStringLiteral("http://127.0.0.1:%1/junk.xml").arg(m_port);
        const QString second = secondUrl();
        if (!copy.isEmpty())
            writeFile(XmltvEpg::extraPath(first), copy);
        QByteArray planted;
        if (indexCutOff) {
            writeIndex(QStringLiteral("Aus dem Index"), 0, XmltvEpg::extraIndexPath(first));
            planted = readAll(XmltvEpg::extraIndexPath(first));
            planted.chop(planted.size() / 2);
            writeFile(XmltvEpg::extraIndexPath(first), planted);
        }

        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        epg.setExtraSources({first, second});
        loadAndWait(epg, url(), false);
        QTRY_VERIFY(settled(epg));
        QTRY_COMPARE(firstTitle(epg, QStringLiteral("arte.fr")), arte);
        QCOMPARE(firstTitle(epg), QStringLiteral("Aus dem Netz"));
        QVERIFY(epg.programmes(QStringLiteral("ard.de")).size() == 1);
        QCOMPARE(epg.sources().at(1).state,
                 firstReady ? XmltvEpg::SourceInfo::State::Ready : XmltvEpg::SourceInfo::State::Failed);
        QCOMPARE(epg.sources().at(1).channels, firstReady ? 1 : 0);
        QCOMPARE(epg.sources().at(2).state, XmltvEpg::SourceInfo::State::Ready);

        const QString indexName = QFileInfo(XmltvEpg::extraIndexPath(first)).fileName();
        const QStringList kept = QDir(XmltvEpg::cacheDirectory()).entryList({indexName + QStringLiteral(".damaged-*")});
        QCOMPARE(kept.size(), indexCutOff ? 1 : 0);
        if (indexCutOff)
            QCOMPARE(readAll(XmltvEpg::cacheDirectory() + QLatin1Char('/') + kept.first()), planted);
        if (firstReady) {
            QTRY_COMPARE(writesFor(written, first), 1);
            QVERIFY(EpgIndexFile::read(XmltvEpg::extraIndexPath(first)));
        } else {
            QVERIFY(!QFile::exists(XmltvEpg::extraIndexPath(first)));
        }
    }

    // A further source's next start needs neither its file nor a parse: its index and
    // its channels' names serve, and Konto dates it by the index.
    void furtherSourceStartsFromItsIndex()
    {
        m_second = guide(QStringLiteral("Zweit"), {QStringLiteral("arte.fr")})
                       .replace("<tv>\n", "<tv>\n<channel id=\"arte.fr\"><display-name>arte HD</display-name></channel>\n");
        const QString second = secondUrl();
        {
            XmltvEpg epg;
            QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
            epg.setExtraSources({second});
            loadAndWait(epg, url(), false);
            QTRY_COMPARE(writesFor(written, second), 1);
        }
        QVERIFY(QFile::remove(XmltvEpg::extraPath(second)));

        XmltvEpg next;
        next.setExtraSources({second});
        loadAndWait(next, url(), false);
        QTRY_COMPARE(firstTitle(next, QStringLiteral("arte.fr")), QStringLiteral("Zweit"));
        QCOMPARE(m_secondRequests, 1);
        QStringList names;
        for (const GuideChannelNames &c : next.guideChannels())
            names << c.id + u'=' + c.names.join(u'|');
        QCOMPARE(names, (QStringList{QStringLiteral("ard.de="), QStringLiteral("arte.fr=arte HD")}));
        QTRY_VERIFY(settled(next));
        const XmltvEpg::SourceInfo info = next.sources().at(1);
        QCOMPARE(info.state, XmltvEpg::SourceInfo::State::Ready);
        QCOMPARE(info.channels, 1);
        QVERIFY(info.fetched.isValid() && info.fetched.secsTo(QDateTime::currentDateTime()) < 60);
    }

    void clearCacheForgetsTheGuide()
    {
        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        loadAndWait(epg, url(), false);
        QTRY_COMPARE(written.size(), 1);
        epg.clearCache();
        QVERIFY(!epg.isReady());
        QVERIFY(epg.status().isEmpty());
        QVERIFY(epg.programmes(QStringLiteral("ard.de")).isEmpty());
        QVERIFY(!QFile::exists(XmltvEpg::xmlPath()));
        QVERIFY(!QFile::exists(XmltvEpg::indexPath()));

        // An index still being written when the cache is cleared never comes back:
        // its completion is handed to the main thread, after this handler has run.
        const auto clearOnReady = connect(&epg, &XmltvEpg::isReadyChanged, &epg, [&] {
            if (epg.isReady())
                epg.clearCache();
        });
        loadAndWait(epg, url(), false);
        disconnect(clearOnReady);
        QTRY_COMPARE(written.size(), 2);
        QCOMPARE(written.last().first().toBool(), false);
        QVERIFY(!QFile::exists(XmltvEpg::indexPath()));
        QCOMPARE(QDir(XmltvEpg::cacheDirectory()).entryList(QDir::Files), QStringList());
    }

    void matchesChannels_data()
    {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("matched"); // the XMLTV channel whose programmes come back; empty: none

        QTest::newRow("exact ID") << "ard.de" << "egal" << "ard.de";
        QTest::newRow("ID trimmed") << "  ard.de " << "" << "ard.de";
        QTest::newRow("ID is case-sensitive, no name") << "ARD.de" << "" << "";
        QTest::newRow("name sport1 matches Sport1 HD") << "" << "sport1" << "Sport1 HD";
        QTest::newRow("blank ID counts as none") << "   " << "Das Erste" << "das erste sd";
        QTest::newRow("unknown ID falls back to name") << "unbekannt" << "SPORT1 hd" << "Sport1 HD";
        QTest::newRow("nothing given") << "" << "" << "";
        QTest::newRow("unknown name") << "" << "Arte" << "";
    }

    void matchesChannels()
    {
        QFETCH(QString, channelId);
        QFETCH(QString, name);
        QFETCH(QString, matched);
        m_body = guide(QStringLiteral("T"), {QStringLiteral("ard.de"), QStringLiteral("Sport1 HD"), QStringLiteral("das erste sd")});
        XmltvEpg epg;
        loadAndWait(epg, url(), false);
        const QList<EpgProgramme> got = epg.programmes(channelId, name);
        QCOMPARE(got.size(), matched.isEmpty() ? 0 : 1);
        if (!matched.isEmpty())
            QCOMPARE(got.first().channelId, matched);
    }
};

QTEST_GUILESS_MAIN(TestXmltvEpg)
#include "tst_xmltvepg.moc"
