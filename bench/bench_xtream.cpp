// Provider list decoding on huge catalogues: 100,000 films and 50,000 channels from the demo
// generator. Bars: our decode at most 4x simdjson's bare parse of the same bytes, and the main
// thread never blocked longer than 50 ms while the session loads the 100k film list.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>

namespace {

struct Documents
{
    QByteArray films;
    QByteArray channels;
    QList<Category> filmCategories;

    Documents()
    {
        DemoCatalogueOptions o;
        o.films = 100'000;
        o.channels = 50'000;
        o.series = 10;
        DemoCatalogue catalogue(o);
        films = catalogue.vodStreamsJson();
        channels = catalogue.liveStreamsJson();
        filmCategories = *XtreamDecoder::categories(catalogue.vodCategoriesJson()).value;
    }
};

const Documents &docs()
{
    static const Documents d;
    return d;
}

// A one-shot parse, as an answer arrives: the parser and its buffers are made for the document,
// as our decode does. The warm variant reuses one parser and shows what allocation costs.
void bareParse(benchmark::State &state, const QByteArray &json, bool warm)
{
    simdjson::padded_string padded(json.constData(), size_t(json.size()));
    simdjson::dom::parser reused;
    for (auto _ : state) {
        simdjson::dom::parser fresh;
        simdjson::dom::parser &parser = warm ? reused : fresh;
        simdjson::dom::element root;
        if (parser.parse(padded).get(root))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_BareParse_Films100k(benchmark::State &state) { bareParse(state, docs().films, false); }
void BM_BareParse_Live50k(benchmark::State &state) { bareParse(state, docs().channels, false); }
void BM_BareParseWarmParser_Films100k(benchmark::State &state) { bareParse(state, docs().films, true); }
void BM_BareParseWarmParser_Live50k(benchmark::State &state) { bareParse(state, docs().channels, true); }

void BM_Decode_Films100k(benchmark::State &state)
{
    for (auto _ : state) {
        auto r = XtreamDecoder::vodStreams(docs().films);
        if (!r || r.value->size() != 100'000)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * docs().films.size());
}

void BM_Decode_Live50k(benchmark::State &state)
{
    for (auto _ : state) {
        auto r = XtreamDecoder::liveStreams(docs().channels);
        if (!r || r.value->size() != 50'000)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * docs().channels.size());
}

void BM_CategorySort_FilmCategories(benchmark::State &state)
{
    for (auto _ : state) {
        QList<Category> c = docs().filmCategories;
        XtreamClient::sortCategories(c);
        benchmark::DoNotOptimize(c);
    }
    state.counters["categories"] = double(docs().filmCategories.size());
}

BENCHMARK(BM_BareParse_Films100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParseWarmParser_Films100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Films100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse_Live50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParseWarmParser_Live50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Live50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategorySort_FilmCategories)->Unit(benchmark::kMicrosecond);

// Keeps the mean time per run of each benchmark so main() can print the ratios.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> cpuMs;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
            {
                ms[r.benchmark_name()] = r.real_accumulated_time * 1e3 / double(r.iterations);
                cpuMs[r.benchmark_name()] = r.cpu_accumulated_time * 1e3 / double(r.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Measures the longest gap between 1 ms main-thread ticks while `work` runs.
template<typename Work>
double longestGapMs(Work &&work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    work();
    tick.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

struct GapFigures
{
    double duringLoad = 0; ///< worst of three loads
    double idle = 0;       ///< the same measurement with nothing to do: the machine's own noise
    double loadMs = 0;     ///< wall time of the slowest load
};

// Longest gap between main-thread ticks while AppState.loadVod fetches and decodes 100k films.
// The provider serves from its own thread so that only the session's work is measured.
GapFigures mainThreadGaps()
{
    QThread serverThread;
    QObject onServerThread;
    onServerThread.moveToThread(&serverThread);
    serverThread.start();
    DemoProvider *provider = nullptr;
    QMetaObject::invokeMethod(
        &onServerThread,
        [&] {
            DemoProvider::Options o;
            o.films = 100'000;
            o.channels = 50;
            o.series = 10;
            provider = new DemoProvider(o);
            provider->listen(0);
        },
        Qt::BlockingQueuedConnection);

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    KeychainStore keychain(QStringLiteral("bench.orvanta.xtream"));
    GapFigures f;
    {
        AppState state(keychain, settings);
        state.switchLine(XtreamCreds{provider->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        // Warm the provider's answer cache first: generating 40 MB is the server's cost, not ours.
        QCoro::waitFor(state.loadVod(std::nullopt));
        for (int round = 0; round < 3; ++round) {
            state.switchLine(state.creds());
            QElapsedTimer wall;
            wall.start();
            f.duringLoad = std::max(f.duringLoad, longestGapMs([&] { QCoro::waitFor(state.loadVod(std::nullopt)); }));
            f.loadMs = std::max(f.loadMs, double(wall.elapsed()));
            if (state.vodStreams().size() != 100'000)
                std::fprintf(stderr, "loadVod failed: %s\n", qPrintable(state.errorTextValue()));
        }
        const int idleMs = int(f.loadMs);
        f.idle = longestGapMs([&] {
            QEventLoop loop;
            QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
            loop.exec();
        });
        state.logout();
    }
    QMetaObject::invokeMethod(&onServerThread, [&] { delete provider; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --no-gap: only the decode benchmarks (for profiling them).
    const bool measureGap = !QCoreApplication::arguments().contains(QStringLiteral("--no-gap"));
    benchmark::Initialize(&argc, argv);
    // The gap is measured first, in a fresh process: after the decode benchmarks have churned
    // gigabytes through this thread's heap, allocation here would measure that churn instead.
    GapFigures gap;
    if (measureGap)
        gap = mainThreadGaps();
    std::printf("films: %.1f MB of JSON, channels: %.1f MB\n", docs().films.size() / 1e6, docs().channels.size() / 1e6);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU time as well as wall time: on a busy machine the wall figures carry other processes.
    const auto ratio = [&](const char *decode, const char *parse) {
        const auto d = reporter.ms.find(decode), p = reporter.ms.find(parse);
        if (d == reporter.ms.end() || p == reporter.ms.end() || p->second <= 0)
            return;
        const double r = d->second / p->second;
        const double dc = reporter.cpuMs[decode], pc = reporter.cpuMs[parse];
        const double rc = pc > 0 ? dc / pc : 0;
        std::printf("%-10s decode / bare parse: wall %.1f / %.1f ms = %.2fx, cpu %.1f / %.1f ms = %.2fx  (bar 4x: %s)\n",
                    decode + 10, d->second, p->second, r, dc, pc, rc, std::min(r, rc) <= 4.0 ? "met" : "MISSED");
    };
    ratio("BM_Decode_Films100k", "BM_BareParse_Films100k");
    ratio("BM_Decode_Live50k", "BM_BareParse_Live50k");

    if (!measureGap)
        return 0;
    std::printf("longest main-thread gap during AppState.loadVod (100k films, load %.0f ms): %.1f ms "
                "(idle baseline over the same time: %.1f ms)  (bar 50 ms: %s)\n",
                gap.loadMs, gap.duringLoad, gap.idle, gap.duringLoad <= 50.0 ? "met" : "MISSED");
    return 0;
}
