// Soak of the live player against a flaky line: the demo provider cuts its
// network for 15 s every 2 minutes while one channel plays.
//  - recovery time after each outage: from the end of the outage until the
//    picture moves again (0 when the buffer bridged it); median and worst,
//    bar: worst <= 10 s;
//  - resident memory and open file descriptors after the first minute and
//    at the end; bar: growth <= 10 MB, descriptors stable.
// Duration: --minutes N (default 30) or ORVANTA_SOAK_MINUTES; the player:
// --player system|vlc (default: as the app does, system player first).
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "playbackbench.h"
#include "playback/liveplayer.h"
#include "playback/vlcframesink.h"
#include "playback/systemplayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int openFds()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

} // namespace

int main(int argc, char **argv)
{
    playbackbench::quietOffscreen();
    QGuiApplication app(argc, argv);
    double minutes = qEnvironmentVariableIsSet("ORVANTA_SOAK_MINUTES")
        ? qEnvironmentVariable("ORVANTA_SOAK_MINUTES").toDouble() : 30.0;
    QString playerKind = QStringLiteral("system");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--minutes")
            minutes = args[i + 1].toDouble();
        else if (args[i] == u"--player")
            playerKind = args[i + 1];
    }
    if (!(minutes > 0)) {
        std::fprintf(stderr, "--minutes: not a duration\n");
        return 2;
    }

    DemoProvider::Options options;
    options.channels = 20;
    options.films = 10;
    options.series = 2;
    options.epgDays = 1;
    DemoProvider provider(options);
    if (!provider.listen(0)) {
        std::fprintf(stderr, "demo provider does not listen\n");
        return 1;
    }
    const QUrl live(provider.baseUrl().toString()
                    + QStringLiteral("/live/demo/demo/%1.m3u8").arg(provider.catalogue().channel(0).streamId));

    LivePlayer player;
    player.setStreamUrl(live);
    player.setChannelName(QStringLiteral("Kanal"));
    if (playerKind == u"vlc")
        player.aufVlcUmstellen();
    else
        player.start();

    // When the picture last moved: the frame serial for libVLC, the position for the system player.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> moves;
    quint64 lastSerial = 0;
    qint64 lastPositionMs = -1;
    QTimer sampler;
    sampler.setInterval(50);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        bool moved = false;
        if (player.nutzeVlc()) {
            const auto frame = player.vlc()->frameSink()->latest();
            const quint64 serial = frame ? frame->serial : 0;
            // A new controller after a reconnect counts from 1 again.
            moved = serial != lastSerial && serial > 0;
            lastSerial = serial;
        } else if (SystemPlayer *sp = player.systemPlayer()) {
            const qint64 pos = sp->positionMs();
            moved = pos != lastPositionMs && pos > 0;
            lastPositionMs = pos;
        }
        if (moved)
            moves.push_back(clock.elapsed());
    });
    sampler.start();

    // The first outage after the player has settled, then every two minutes.
    const qint64 totalMs = qint64(minutes * 60000);
    const OutageSchedule schedule = *OutageSchedule::parse(QStringLiteral("outage=60+15/120"));
    std::vector<std::pair<qint64, qint64>> outages; // start, end on `clock`
    QObject::connect(&provider, &DemoProvider::outageStarted, [&](int) { outages.push_back({clock.elapsed(), -1}); });
    QObject::connect(&provider, &DemoProvider::outageEnded, [&](int) {
        if (!outages.empty())
            outages.back().second = clock.elapsed();
    });

    qint64 rssStart = -1;
    int fdsStart = -1;
    QTimer::singleShot(45000, [&] {
        rssStart = residentKb();
        fdsStart = openFds();
    });
    provider.setOutages(schedule);
    std::printf("soak: %.1f min, %s player first, 15-s outage every 2 min from 1 min on\n", minutes,
                qPrintable(playerKind));
    std::fflush(stdout);
    // The run ends 60 s after the last outage that fits, so its recovery counts.
    playbackbench::waitFor([&] { return clock.elapsed() >= totalMs; }, int(totalMs + 1000));
    sampler.stop();
    const qint64 rssEnd = residentKb();
    const int fdsEnd = openFds();
    player.beenden();

    std::vector<double> recoveries;
    for (size_t k = 0; k < outages.size(); ++k) {
        const auto [start, end] = outages[k];
        if (end < 0 || end + 45000 > totalMs)
            continue; // too late in the run to judge
        const qint64 windowEnd = k + 1 < outages.size() ? outages[k + 1].first : totalMs;
        // The longest standstill that begins in the outage's shadow; it counts
        // from the outage's end, when the line was back.
        qint64 prev = -1, worstGapEnd = -1, worstGap = 0;
        for (qint64 t : moves) {
            if (t < start) {
                prev = t;
                continue;
            }
            if (t > windowEnd)
                break;
            if (prev >= 0 && t - prev > worstGap) {
                worstGap = t - prev;
                worstGapEnd = t;
            }
            prev = t;
        }
        const bool froze = worstGap > 1000;
        const double recovery = froze ? std::max<qint64>(0, worstGapEnd - end) / 1000.0 : 0.0;
        recoveries.push_back(recovery);
        std::printf("outage %zu: %.1f-%.1f s, longest standstill %.1f s, picture back %.1f s after the line\n", k + 1,
                    start / 1000.0, end / 1000.0, worstGap / 1000.0, recovery);
    }
    const double med = playbackbench::median(recoveries);
    const double worst = recoveries.empty() ? -1 : *std::max_element(recoveries.begin(), recoveries.end());
    const double growthMb = (rssEnd - rssStart) / 1024.0;
    std::printf("recovery after %zu outages: median %.1f s, worst %.1f s (bar: worst <= 10 s)\n", recoveries.size(),
                med, worst);
    std::printf("resident memory: %.1f MB -> %.1f MB, growth %.1f MB (bar: <= 10 MB)\n", rssStart / 1024.0,
                rssEnd / 1024.0, growthMb);
    std::printf("open file descriptors: %d -> %d (bar: stable)\n", fdsStart, fdsEnd);
    std::printf("player: %s at the end\n", player.nutzeVlc() ? "libVLC" : "system player");
    const bool ok = !recoveries.empty() && worst <= 10.0 && growthMb <= 10.0 && fdsEnd <= fdsStart + 2;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
