// Zapping, side by side with the players people compare us with:
//  - in the app: the live player (PlayerView with its zapping) on a window,
//    100 presses of the arrow key, each timed from the key press to the first
//    picture of the new channel reaching the screen's video surface;
//  - mpv, cvlc and ffplay (those installed): a fresh start on the same
//    addresses, timed from the start of the process to its first picture;
// for a live HLS stream (2 s segments) and a live MPEG-TS stream from the demo
// provider, each answering at once and 100 ms late (--latency-ms).
// Bars: the app's median at most the best peer's, p95 at most 1.0 s at 100 ms.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "live/zapmodel.h"
#include "playback/liveplayer.h"
#include "playback/vlcframesink.h"
#include "platform/mediasession.h"
#include "playbackbench.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QVideoFrame>
#include <QVideoSink>

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

#include <atomic>
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using playbackbench::median;
using playbackbench::percentile;
using playbackbench::waitFor;

constexpr int kChannels = 8;

/// The demo provider as its own process, so its answers never wait for the
/// app's main thread (nor the app for them).
class ProviderProcess
{
public:
    bool start(int latencyMs)
    {
        m_process.setProgram(QStringLiteral(ORVANTA_DEMO_PROVIDER));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--latency-ms"),
                                QString::number(latencyMs), QStringLiteral("--channels"), QString::number(kChannels)});
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray line;
        waitFor([&] {
            line += m_process.readAllStandardOutput();
            return line.contains('\n') || m_process.state() != QProcess::Running;
        }, 20000);
        m_base = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
        return m_base.startsWith(u"http://");
    }
    ~ProviderProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QString base() const { return m_base; }

private:
    QProcess m_process;
    QString m_base;
};

QList<qint64> channelIds()
{
    // The same seed and size as the provider process: the same channels.
    DemoProvider::Options options;
    options.channels = kChannels;
    DemoProvider provider(options);
    QList<qint64> ids;
    for (int i = 0; i < kChannels; ++i)
        ids << provider.catalogue().channel(i).streamId;
    return ids;
}

QString address(const QString &base, qint64 id, bool ts)
{
    return base + QStringLiteral("/live/demo/demo/%1.%2").arg(id).arg(ts ? QStringLiteral("ts") : QStringLiteral("m3u8"));
}

/// Key press to first new picture, in the app's live player.
std::vector<double> zapInApp(QQmlEngine &engine, const QString &base, const QList<qint64> &ids, bool ts, int switches)
{
    QQuickWindow window;
    window.resize(640, 360);
    window.show();
    waitFor([&] { return window.isExposed(); }, 5000);

    ZapModel zap;
    QList<ZapModel::Eintrag> list;
    for (int i = 0; i < ids.size(); ++i) {
        LiveStream s;
        s.stream_id = ids.at(i);
        s.name = QStringLiteral("Sender %1").arg(i + 1);
        s.num = i + 1;
        list.append({s, QStringLiteral("g0\x1fBench")});
    }
    zap.setEintraege(list);
    zap.setAdressquelle([&](const LiveStream &s) { return QUrl(address(base, s.stream_id, ts)); });
    zap.setzeAktuell(ids.first());

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Playback/PlayerView.qml")),
                            QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        std::printf("  PlayerView not made: %s\n", qPrintable(component.errorString()));
        return {};
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("channelName"), QStringLiteral("Sender 1")},
         {QStringLiteral("streamUrl"), QUrl(address(base, ids.first(), ts))},
         {QStringLiteral("channelId"), ids.first()},
         {QStringLiteral("zapper"), QVariant::fromValue<QObject *>(&zap)}}));
    auto *view = qobject_cast<QQuickItem *>(object.get());
    if (!view) {
        std::printf("  PlayerView not made: %s\n", qPrintable(component.errorString()));
        return {};
    }
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(640, 360));
    view->forceActiveFocus();

    auto *live = view->property("controller").value<LivePlayer *>();
    auto *output = view->findChild<QObject *>(QStringLiteral("systemVideo"));
    auto *sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    if (!sink || !live) {
        std::printf("  no video sink\n");
        return {};
    }
    // The screen opens on the system player; frames arrive on its threads,
    // where only the fact is taken.
    std::atomic_bool firstPicture{false};
    QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [&](const QVideoFrame &f) {
        if (f.isValid())
            firstPicture = true;
    }, Qt::DirectConnection);
    if (!waitFor([&] { return firstPicture.load(); }, 30000)) {
        std::printf("  the first channel showed no picture\n");
        return {};
    }
    // Switches play in libVLC: a picture of the new channel is one from another
    // controller than before the key, or with a later media number.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> out;
    for (int i = 0; i < switches; ++i) {
        // Some time on each channel, as a user zapping through looks at each.
        QElapsedTimer watch;
        watch.start();
        waitFor([&] { return watch.elapsed() > 300; }, 1000);
        VlcPlayback *vorher = live->vlc();
        const quint64 before = vorher->frameSink()->media();
        const qint64 pressed = clock.nsecsElapsed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
        qint64 shown = -1;
        if (!waitFor([&] {
                VlcPlayback *jetzt = live->vlc();
                const auto frame = jetzt->frameSink()->latest();
                if (frame && (jetzt != vorher || frame->media > before))
                    shown = clock.nsecsElapsed();
                return shown >= 0;
            }, 20000)) {
            std::printf("  switch %d: no picture within 20 s\n", i + 1);
            continue;
        }
        out.push_back(double(shown - pressed) / 1e9);
    }
    return out;
}

struct Peer
{
    QString name;
    QString program;
    QStringList args;
    /// Text in the peer's output that says the first picture is there.
    QByteArray marker;
    bool asNobody = false;
    QStringList env;
};

/// Process start to first picture for one fresh start of a peer.
double freshStart(const Peer &peer, const QString &url)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : peer.env)
        env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    p.setProcessEnvironment(env);
    QStringList args = peer.args;
    args << url;
    QElapsedTimer t;
    t.start();
    if (peer.asNobody) {
        // VLC refuses to run as root; the bench may well be root in a container.
        args.prepend(peer.program);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("env"), QStringLiteral("HOME=/tmp")}
            + args;
        p.start(QStringLiteral("setpriv"), args);
    } else {
        p.start(peer.program, args);
    }
    QByteArray seen;
    const bool ok = waitFor([&] {
        seen += p.readAll();
        return seen.contains(peer.marker) || p.state() == QProcess::NotRunning;
    }, 20000) && seen.contains(peer.marker);
    const double s = double(t.nsecsElapsed()) / 1e9;
    p.kill();
    p.waitForFinished(5000);
    return ok ? s : -1;
}

std::vector<Peer> peers()
{
    std::vector<Peer> out;
    if (!QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
        out.push_back({QStringLiteral("mpv"), QStringLiteral("mpv"),
                       {QStringLiteral("--no-config"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                        QStringLiteral("--msg-level=all=info"), QStringLiteral("--")},
                       "VO: [null]", false, {}});
    if (!QStandardPaths::findExecutable(QStringLiteral("cvlc")).isEmpty()) {
        // The user id, not HOME or USER: an isolated run sets both to its own.
        const bool root = ::geteuid() == 0;
        out.push_back({QStringLiteral("cvlc"), QStringLiteral("cvlc"),
                       {QStringLiteral("-I"), QStringLiteral("dummy"), QStringLiteral("--no-one-instance"),
                        QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=dummy"), QStringLiteral("-vv"),
                        QStringLiteral("--")},
                       "Received first picture", root, {}});
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("ffplay")).isEmpty())
        out.push_back({QStringLiteral("ffplay"), QStringLiteral("ffplay"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("info"),
                        QStringLiteral("-an"), QStringLiteral("-vf"), QStringLiteral("showinfo")},
                       "n:   0", false, {QStringLiteral("SDL_VIDEODRIVER=dummy"), QStringLiteral("SDL_AUDIODRIVER=dummy")}});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    playbackbench::quietOffscreen();
    QGuiApplication app(argc, argv);
    int switches = 100;
    int starts = 20;
    QList<int> latencies{0, 100};
    QList<bool> kinds{false, true};
    for (int i = 1; i + 1 < argc; ++i) {
        // --latency-ms 100, --only ts|hls: one part of the run, for tuning.
        if (qstrcmp(argv[i], "--latency-ms") == 0)
            latencies = {std::max(0, atoi(argv[i + 1]))};
        if (qstrcmp(argv[i], "--only") == 0)
            kinds = {qstrcmp(argv[i + 1], "ts") == 0};
        if (qstrcmp(argv[i], "--switches") == 0)
            switches = std::max(1, atoi(argv[i + 1]));
        if (qstrcmp(argv[i], "--starts") == 0)
            starts = std::max(1, atoi(argv[i + 1]));
    }
    MediaSession session{nullptr};
    MediaSession::setInstance(&session);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const std::vector<Peer> others = peers();

    bool barsMet = true;
    for (const int latency : latencies) {
        ProviderProcess provider;
        if (!provider.start(latency)) {
            std::printf("demo provider did not start\n");
            return 1;
        }
        const QList<qint64> ids = channelIds();
        if (ids.size() < 2) {
            std::printf("demo provider listed no channels\n");
            return 1;
        }
        for (const bool ts : kinds) {
            const char *kind = ts ? "MPEG-TS" : "HLS";
            const std::vector<double> app = zapInApp(engine, provider.base(), ids, ts, switches);
            std::printf("zap %s, %d ms delay: app, key to first new picture: median %.3f s, p95 %.3f s, "
                        "max %.3f s (%zu/%d switches)\n",
                        kind, latency, median(app), percentile(app, 0.95),
                        app.empty() ? -1 : *std::max_element(app.begin(), app.end()), app.size(), switches);
            double bestPeer = -1;
            for (const Peer &peer : others) {
                std::vector<double> times;
                for (int i = 0; i < starts; ++i) {
                    const double s = freshStart(peer, address(provider.base(), ids.at(i % ids.size()), ts));
                    if (s >= 0)
                        times.push_back(s);
                }
                std::printf("  %s, fresh start to first picture: median %.3f s, p95 %.3f s (%zu/%d starts)\n",
                            qPrintable(peer.name), median(times), percentile(times, 0.95), times.size(), starts);
                if (!times.empty() && (bestPeer < 0 || median(times) < bestPeer))
                    bestPeer = median(times);
            }
            const bool medianOk = !app.empty() && (bestPeer < 0 || median(app) <= bestPeer);
            const bool p95Ok = latency != 100 || (!app.empty() && percentile(app, 0.95) <= 1.0);
            std::printf("  bars: app median %.3f s <= best peer %.3f s: %s%s\n", median(app), bestPeer,
                        medianOk ? "met" : "MISSED",
                        latency == 100 ? (p95Ok ? "; p95 <= 1.0 s: met" : "; p95 <= 1.0 s: MISSED") : "");
            std::fflush(stdout);
            barsMet = barsMet && medianOk && p95Ok;
        }
    }
    return barsMet ? 0 : 1;
}
