// Timed run of the on-demand player's bars on loopback, wall and CPU side by side:
//  - load() to the first decoded frame of the demo film (bar 1.0 s);
//  - a ±15 s jump to the next decoded frame (bar 0.5 s);
//  - main-thread time of one credits check including the snapshot read (bar 2 ms);
// and the credits detector's picture rules over ffmpeg-made clips, sampled every
// 2.5 s: whether and when it fires against where the credits really start.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "playbackbench.h"
#include "playback/creditsdetector.h"
#include "playback/creditswatcher.h"
#include "playback/vlcframesink.h"
#include "playback/vlcplayback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <vlc/vlc.h>

namespace {

using playbackbench::median;
using playbackbench::waitFor;

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

quint64 serialOf(const VlcPlayback &vlc)
{
    const auto frame = vlc.frameSink()->latest();
    return frame ? frame->serial : 0;
}

struct Timing
{
    std::vector<double> wall;
    std::vector<double> cpu; // whole process: libVLC's threads included
};

void firstFrame(const QUrl &film, Timing &out)
{
    VlcPlayback vlc;
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer t;
    t.start();
    vlc.load(film, 0);
    if (waitFor([&] { return serialOf(vlc) > 0; }, 20000)) {
        out.wall.push_back(double(t.nsecsElapsed()) / 1e9);
        out.cpu.push_back(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
    }
    vlc.stop();
}

void jumps(const QUrl &film, Timing &out)
{
    VlcPlayback vlc;
    vlc.load(film, 20);
    if (!waitFor([&] { return vlc.hatLaufzeit() && libvlc_media_player_get_time(vlc.player()) > 20500; }, 20000))
        return;
    for (int i = 0; i < 10; ++i) {
        waitFor([] { return false; }, 300); // let playback settle between jumps
        const double target = vlc.position() + (i % 2 ? -15 : 15);
        const quint64 before = serialOf(vlc);
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        vlc.springe(target);
        // The first picture decoded after the jump: a new frame while the
        // player's clock stands at the target.
        const bool ok = waitFor([&] {
            const qint64 now = libvlc_media_player_get_time(vlc.player());
            return serialOf(vlc) > before && std::abs(double(now) / 1000.0 - target) < 1.0;
        }, 10000);
        if (ok) {
            out.wall.push_back(double(t.nsecsElapsed()) / 1e9);
            out.cpu.push_back(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
        }
    }
    vlc.stop();
}

void creditsCheck(const QUrl &episode)
{
    VlcPlayback vlc;
    vlc.load(episode, 80);
    if (!waitFor([&] { return libvlc_media_player_get_time(vlc.player()) > 80500; }, 20000)) {
        std::printf("credits check: the episode did not play\n");
        return;
    }
    CreditsWatcher watcher(&vlc);
    std::vector<double> wallMs, cpuMs, requestMs;
    for (int i = 0; i < 12 && vlc.isPlaying(); ++i) {
        QElapsedTimer request;
        request.start();
        watcher.schnappschussAnfordern();
        if (!waitFor([&] { return watcher.bildBereit(); }, 3000))
            continue;
        requestMs.push_back(double(request.nsecsElapsed()) / 1e6);
        const double cpu0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        watcher.pruefen();
        wallMs.push_back(double(t.nsecsElapsed()) / 1e6);
        cpuMs.push_back((cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) * 1000);
    }
    vlc.stop();
    // The first check also loads Qt's PNG reader; it is shown on its own.
    const double first = wallMs.empty() ? -1 : wallMs.front();
    if (!wallMs.empty()) {
        wallMs.erase(wallMs.begin());
        cpuMs.erase(cpuMs.begin());
    }
    std::printf("credits check on the main thread, snapshot read included: median %.3f ms wall / %.3f ms CPU, "
                "max %.3f ms wall, %zu checks (bar <= 2 ms); the very first check %.1f ms\n",
                median(wallMs), median(cpuMs), maxOf(wallMs), wallMs.size(), first);
    std::printf("  snapshot taken by libVLC on its worker (off the main thread): median %.1f ms wall\n",
                median(requestMs));
}

struct Clip
{
    const char *name;
    const char *graph; // lavfi graph giving the whole clip
    double creditsStart; // -1: no credits
};

// Each clip is 60 s of 160x90 video: 30 s of a moving scene, then what is named.
const char *const kScene = "testsrc2=size=160x90:rate=25:duration=30";
const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QByteArray clipFrames(const QString &graph)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", graph, "-vf",
                  "fps=0.4,scale=48:27", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::printf("  ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

void detector()
{
    const QString scene = QString::fromLatin1(kScene);
    const QString credits = QStringLiteral(
        "color=c=black:size=160x90:rate=25:duration=30,drawtext=fontfile=%1:"
        "text='Regie  Anna Berger\nKamera  Mira Hoffmann\nSchnitt  Paul Wagner\nMusik  Lena Schulz\n"
        "Ton  Tim Richter\nProduktion  Orvanta\nDarsteller  Eva Braun\nMax Vogel\nNina Koch':"
        "fontcolor=white:fontsize=7:line_spacing=3:x=(w-text_w)/2:y=h-t*7").arg(QString::fromLatin1(kFont));
    struct Row
    {
        QString name;
        QString graph;
        double creditsStart;
    };
    const std::vector<Row> rows = {
        {"black still credits", QStringLiteral("%1[a];color=c=black:size=160x90:rate=25:duration=30[b];[a][b]concat").arg(scene), 30},
        {"white text scrolling over black", QStringLiteral("%1[a];%2[b];[a][b]concat").arg(scene, credits), 30},
        {"dark-blue still card", QStringLiteral("%1[a];color=c=0x102050:size=160x90:rate=25:duration=30[b];[a][b]concat").arg(scene), 30},
        {"bright post-credits scene after 12 s of credits",
         QStringLiteral("%1[a];color=c=black:size=160x90:rate=25:duration=12[b];"
                        "testsrc=size=160x90:rate=25:duration=18[c];[a][b][c]concat=n=3").arg(scene), 30},
        {"3 s fade to black and 1 s of black, then the scene",
         QStringLiteral("%1,fade=t=out:st=27:d=3[a];color=c=black:size=160x90:rate=25:duration=1[b];"
                        "testsrc2=size=160x90:rate=25:duration=29[c];[a][b][c]concat=n=3").arg(scene), -1},
        {"dark night scene with movement (no credits)",
         QStringLiteral("testsrc2=size=160x90:rate=25:duration=60,lutyuv=y=val*0.22:u=128+(val-128)*0.3:v=128+(val-128)*0.3"), -1},
    };
    std::printf("credits detector over clips sampled every 2.5 s (60 s each, all inside the last seven minutes):\n");
    for (const Row &row : rows) {
        const QByteArray frames = clipFrames(row.graph);
        const int count = int(frames.size() / CreditsDetector::kBytes);
        CreditsDetector d;
        double firedAt = -1;
        QElapsedTimer t;
        t.start();
        // The clip as a media just over a minute long: examined from its start.
        const qint64 lengthMs = qint64(count) * 2500 + 2500;
        for (int i = 0; i < count && firedAt < 0; ++i) {
            const qint64 timeMs = qint64(i) * 2500;
            if (!d.imFenster(lengthMs, timeMs))
                continue;
            if (d.bewerte(frames.mid(qsizetype(i) * CreditsDetector::kBytes, CreditsDetector::kBytes)))
                firedAt = double(timeMs) / 1000.0;
        }
        const double us = double(t.nsecsElapsed()) / 1e3 / std::max(count, 1);
        QString verdict;
        if (firedAt < 0)
            verdict = row.creditsStart < 0 ? QStringLiteral("did not fire (right)") : QStringLiteral("did not fire (MISSED)");
        else if (row.creditsStart < 0)
            verdict = QStringLiteral("fired at %1 s (FALSE ALARM)").arg(firedAt);
        else
            verdict = QStringLiteral("fired at %1 s, %2 s after the credits began").arg(firedAt).arg(firedAt - row.creditsStart);
        std::printf("  %-52s %2d frames: %s; %.1f us per frame\n", qPrintable(row.name), count,
                    qPrintable(verdict), us);
    }
}

} // namespace

int main(int argc, char **argv)
{
    playbackbench::quietOffscreen();
    QGuiApplication app(argc, argv);

    DemoProvider provider;
    if (!provider.listen(0)) {
        std::printf("demo provider did not start\n");
        return 1;
    }
    const QString base = provider.baseUrl().toString();
    const QUrl film(base + QStringLiteral("/movie/demo/demo/%1.mp4").arg(provider.catalogue().filmId(1)));
    const QUrl episode(base + QStringLiteral("/series/demo/demo/%1.mp4").arg(provider.catalogue().episodeId(0, 1, 1)));

    Timing first, jump;
    for (int i = 0; i < 10; ++i)
        firstFrame(film, first);
    std::printf("film, load() to first decoded frame: median %.3f s wall / %.3f s CPU, max %.3f s, "
                "%zu/10 runs (bar <= 1.0 s)\n",
                median(first.wall), median(first.cpu), maxOf(first.wall), first.wall.size());
    jumps(film, jump);
    std::printf("film, +-15 s jump to the next decoded frame: median %.3f s wall / %.3f s CPU, max %.3f s, "
                "%zu/10 jumps (bar <= 0.5 s)\n",
                median(jump.wall), median(jump.cpu), maxOf(jump.wall), jump.wall.size());
    std::fflush(stdout);
    creditsCheck(episode);
    std::fflush(stdout);
    detector();
    return 0;
}
