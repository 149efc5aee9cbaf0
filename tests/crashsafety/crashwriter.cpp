// Writes one of the app's stored files through its real store, over and over,
// until it is killed. tst_crashsafety starts it, kills it at a random moment
// and checks what is left on disk.
//
//   crashwriter settings|guide|downloads|reminders|recording DIR
//
// Prints "bereit" once the first write is on disk.

#include "crashcontent.h"

#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "fakenotificationserver.h"
#include "guide/erinnerungenstore.h"
#include "guide/xmltvepg.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "platform/apppaths.h"
#include "platform/notificationcenter.h"
#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

void bereit()
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fputs("bereit\n", stdout);
    std::fflush(stdout);
}

[[noreturn]] void aufgeben(const char *why)
{
    std::fprintf(stderr, "crashwriter: %s\n", why);
    std::exit(2);
}

/// Answers every request with a new version of the test guide.
class GuideServer : public QTcpServer
{
public:
    GuideServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = CrashContent::guideXml(QDateTime::currentMSecsSinceEpoch());
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

void settingsMode(const QString &dir)
{
    auto *store = new SettingsStore(dir + QStringLiteral("/settings.json"), qApp);
    qint64 n = store->intValue(QStringLiteral("zaehler")).value_or(0);
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, store, [store, n, turns = 0]() mutable {
        // A burst of changes in one turn, written together at its end.
        ++n;
        store->setInt(QStringLiteral("zaehler"), n);
        store->setString(QStringLiteral("inhalt"), CrashContent::settingsText(n));
        store->setArray(QStringLiteral("liste"), {n, n + 1, QStringLiteral("Eintrag %1").arg(n)});
        // Written at the end of each turn: the first turn's write is on disk by the third.
        if (++turns == 3)
            bereit();
    });
    timer->start(0);
}

void guideMode()
{
    auto *server = new GuideServer;
    if (!server->listen(QHostAddress::LocalHost))
        aufgeben("no port for the guide");
    const QString url = QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(server->serverPort());
    auto *epg = new XmltvEpg(nullptr, qApp);
    QObject::connect(epg, &XmltvEpg::indexFileWritten, epg, [epg, url](bool ok) {
        if (!ok)
            aufgeben("the guide index was not written");
        bereit();
        QTimer::singleShot(0, epg, [epg, url] { epg->load(url, true); });
    });
    epg->load(url, true);
}

void downloadsMode(const QString &dir)
{
    auto *provider = new DemoProvider({}, qApp);
    if (!provider->listen(0))
        aufgeben("no port for the provider");
    // Slow transfers report progress, and the index with it, for as long as this runs.
    provider->setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(256));
    const QString film = provider->baseUrl().toString() + QStringLiteral("/movie/demo/demo/")
        + QString::number(provider->catalogue().multiTrackFilmId() + 1) + QStringLiteral(".mp4");

    auto *store = new DownloadsStore(dir, qApp);
    // Interrupted by the last kill: they continue, as a user's retry would.
    for (const DownloadEntry &e : store->entries())
        store->retry(e.id.toString());
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, store, [store, film] {
        if (store->count() < CrashContent::kMaxDownloads)
            store->enqueue(QStringLiteral("Film %1").arg(store->count() + 1), film, QStringLiteral("movie"));
        bereit();
    });
    timer->start(5);
}

void remindersMode(const QString &dir)
{
    auto *server = new FakeNotificationServer;
    if (!server->registerOnBus())
        aufgeben("no notification server on the bus");
    auto *settings = new SettingsStore(dir + QStringLiteral("/erinnerungen.json"), qApp);
    auto *center = new NotificationCenter(settings, qApp);
    auto *store = new ErinnerungenStore(settings, center, qApp);
    auto n = std::make_shared<qint64>(0);
    for (const Erinnerung &e : store->geplant())
        *n = std::max(*n, e.titel.section(QLatin1Char(' '), 1).toLongLong());
    const QDateTime base = QDateTime::currentDateTime().addDays(1);
    const auto next = [store, base, n] {
        ++*n;
        store->planeAnfragen(CrashContent::reminderTitle(*n), QStringLiteral("Das Erste"), base.addSecs(*n * 60), 5);
    };
    auto done = std::make_shared<int>(0);
    QObject::connect(store, &ErinnerungenStore::planeBeendet, store, [store, next, done](const QString &, bool ok) {
        if (!ok)
            aufgeben("a reminder was refused");
        if (store->geplant().size() > CrashContent::kMaxReminders)
            store->abbrechen(store->geplant().first().id);
        // The settings reach the file at the end of the turn that changed
        // them: the first reminder is on disk by the time the second is planned.
        if (++*done == 2)
            bereit();
        next();
    });
    next();
}

void recordingMode()
{
    auto *provider = new DemoProvider({}, qApp);
    if (!provider->listen(0))
        aufgeben("no port for the provider");
    auto *recorder = new Recorder(qApp);
    recorder->start(provider->baseUrl().resolved(QUrl(QStringLiteral("/live/demo/demo/10005.m3u8"))), QStringLiteral("Kanal Eins"));
    if (!recorder->isRecording())
        aufgeben("the recording did not start");
    // Ready once a good part of a segment is in the file, not only in memory.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, recorder, [] {
        QDirIterator it(AppPaths::dataDirectory() + QStringLiteral("/.recording-work"), {QStringLiteral("*.ts")},
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (QFileInfo(it.next()).size() >= 188 * 200)
                bereit();
        }
    });
    timer->start(20);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        aufgeben("usage: crashwriter settings|guide|downloads|reminders|recording DIR");
    const QString mode = args.at(1);
    const QString dir = args.at(2);
    if (mode == QLatin1String("settings"))
        settingsMode(dir);
    else if (mode == QLatin1String("guide"))
        guideMode();
    else if (mode == QLatin1String("downloads"))
        downloadsMode(dir);
    else if (mode == QLatin1String("reminders"))
        remindersMode(dir);
    else if (mode == QLatin1String("recording"))
        recordingMode();
    else
        aufgeben("unknown mode");
    return app.exec();
}
