// Guide load figures on a generated guide of the size real providers send:
//   (a) expat over the file with no handlers, (b) the full load (parse and index,
//   ready to query), (c) a restart from "epg.index.json", (d) the resident memory
//   the loaded guide adds, plus the same load from a gzip copy.
// Bars: (b) <= 1.5 x (a), (c) <= 0.25 x (b), (d) <= 1.0 x the file size.
//
//   ninja -C build bench_guide && build/bench/bench_guide [--channels N] [--epg-days N]
//
// The guide is generated into the build folder on first use and reused after.
#include "demo-provider/democatalogue.h"
#include "guide/epgindexfile.h"
#include "guide/xmltvparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

struct Best
{
    double wallMs = std::numeric_limits<double>::max();
    double cpuMs = std::numeric_limits<double>::max();
};

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures
{
    QString xml;
    QString gz;
    QString index;
    Best expatMs;
    Best loadMs;
    Best restartMs;
    Best gzipMs;
    Best expatGzipMs;
} g;

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // /proc files report no size, so read them whole rather than line by line.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 residentBytes()
{
    malloc_trim(0);
    return statusKiB("VmRSS:") * 1024;
}

void writeGzip(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(from));
    gzFile out = gzopen(QFile::encodeName(to).constData(), "wb6");
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = in.read(buf.data(), buf.size())) > 0;)
        gzwrite(out, buf.constData(), unsigned(n));
    gzclose(out);
}

// Expat's own pace: the same chunked reading, no handlers.
void expatOnly(const QString &path, bool gzip)
{
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!gzip) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        for (;;) {
            void *buf = XML_GetBuffer(parser.get(), int(XmltvParser::kChunkSize));
            const qint64 n = f.read(static_cast<char *>(buf), XmltvParser::kChunkSize);
            if (XML_ParseBuffer(parser.get(), int(n), n == 0) != XML_STATUS_OK)
                qFatal("expat: %s", XML_ErrorString(XML_GetErrorCode(parser.get())));
            if (n == 0)
                break;
        }
        return;
    }
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    gzbuffer(f, unsigned(XmltvParser::kChunkSize));
    for (;;) {
        void *buf = XML_GetBuffer(parser.get(), int(XmltvParser::kChunkSize));
        const int n = gzread(f, buf, unsigned(XmltvParser::kChunkSize));
        if (XML_ParseBuffer(parser.get(), n, n == 0) != XML_STATUS_OK)
            qFatal("expat: %s", XML_ErrorString(XML_GetErrorCode(parser.get())));
        if (n <= 0)
            break;
    }
    gzclose(f);
}

// Wall time and the thread's CPU time: on a busy machine the CPU time is the
// fairer comparison, as every figure here runs on one thread.
template<typename F>
void timed(benchmark::State &state, Best &best, F &&f)
{
    for (auto _ : state) {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        f();
        best.wallMs = std::min(best.wallMs, t.nsecsElapsed() / 1e6);
        best.cpuMs = std::min(best.cpuMs, threadCpuMs() - cpu0);
    }
}

void BM_ExpatNoHandlers(benchmark::State &state) { timed(state, g.expatMs, [] { expatOnly(g.xml, false); }); }
void BM_FullLoad(benchmark::State &state)
{
    timed(state, g.loadMs, [] {
        auto r = XmltvParser::parseFile(g.xml);
        if (!r.complete)
            qFatal("guide incomplete");
        benchmark::DoNotOptimize(r.data->programmeCount());
    });
}
void BM_RestartFromIndex(benchmark::State &state)
{
    timed(state, g.restartMs, [] {
        auto d = EpgIndexFile::read(g.index);
        if (!d)
            qFatal("index unreadable");
        benchmark::DoNotOptimize(d->programmeCount());
    });
}
void BM_ExpatNoHandlersGzip(benchmark::State &state) { timed(state, g.expatGzipMs, [] { expatOnly(g.gz, true); }); }
void BM_FullLoadGzip(benchmark::State &state)
{
    timed(state, g.gzipMs, [] {
        auto r = XmltvParser::parseFile(g.gz);
        if (!r.complete || !r.gzip)
            qFatal("gzip guide incomplete");
        benchmark::DoNotOptimize(r.data->programmeCount());
    });
}

int takeOption(int &argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0) {
            const int value = atoi(argv[i + 1]);
            for (int k = i; k + 2 <= argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            return value;
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int channels = takeOption(argc, argv, "--channels", 3000);
    const int days = takeOption(argc, argv, "--epg-days", 7);
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    g.xml = dir + QStringLiteral("/guide-%1x%2.xml").arg(channels).arg(days);
    g.gz = g.xml + QStringLiteral(".gz");
    g.index = g.xml + QStringLiteral(".index.json");

    if (!QFileInfo::exists(g.xml)) {
        std::printf("generating %s …\n", qPrintable(g.xml));
        std::fflush(stdout);
        DemoCatalogue::Options o;
        o.channels = channels;
        o.epgDays = days;
        // A fixed start keeps the file identical between runs.
        o.epgStart = QDateTime(QDate(2026, 1, 5), QTime(6, 0), Qt::UTC);
        QFile out(g.xml + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(out.fileName()));
        DemoCatalogue(o).writeXmltv(&out);
        out.close();
        QFile::remove(g.gz);
        QFile::rename(out.fileName(), g.xml);
    }
    if (!QFileInfo::exists(g.gz))
        writeGzip(g.xml, g.gz);
    const qint64 fileBytes = QFileInfo(g.xml).size();

    // (d) first, in a process that has parsed nothing yet.
    const qint64 before = residentBytes();
    qint64 programmes = 0, ids = 0;
    double dRatio = 0;
    {
        auto loaded = XmltvParser::parseFile(g.xml);
        programmes = loaded.data->programmeCount();
        ids = loaded.data->channelCount();
        const qint64 after = residentBytes();
        const qint64 grown = after - before;
        dRatio = double(grown) / double(fileBytes);
        std::printf("guide: %s, %.1f MB, %lld channels, %lld programmes\n", qPrintable(g.xml), fileBytes / 1e6,
                    ids, programmes);
        std::printf("(d) resident memory of the loaded guide: %.1f MB = %.2f x file size (bar <= 1.00)\n",
                    grown / 1e6, double(grown) / double(fileBytes));
        if (!EpgIndexFile::write(*loaded.data, g.index))
            qFatal("cannot write %s", qPrintable(g.index));
        std::printf("index file: %.1f MB\n\n", QFileInfo(g.index).size() / 1e6);
        std::fflush(stdout);
    }

    benchmark::RegisterBenchmark("a_expat_no_handlers", BM_ExpatNoHandlers)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("b_full_load", BM_FullLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("c_restart_from_index", BM_RestartFromIndex)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("gzip_expat_no_handlers", BM_ExpatNoHandlersGzip)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("gzip_full_load", BM_FullLoadGzip)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto row = [](const char *what, const Best &b) {
        std::printf("%-36s %9.1f ms wall %9.1f ms CPU\n", what, b.wallMs, b.cpuMs);
    };
    const auto bar = [](const char *what, double ratio, double limit) {
        std::printf("  %-34s %5.2f (bar <= %.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "MISSED");
    };
    std::printf("\nbest of runs:\n");
    row("(a) expat, no handlers", g.expatMs);
    row("(b) full load (parse + index)", g.loadMs);
    row("(c) restart from epg.index.json", g.restartMs);
    row("gzip: expat, no handlers", g.expatGzipMs);
    row("gzip: full load", g.gzipMs);
    bar("(b) / (a), CPU", g.loadMs.cpuMs / g.expatMs.cpuMs, 1.5);
    bar("(b) / (a), wall", g.loadMs.wallMs / g.expatMs.wallMs, 1.5);
    bar("(c) / (b), CPU", g.restartMs.cpuMs / g.loadMs.cpuMs, 0.25);
    bar("(c) / (b), wall", g.restartMs.wallMs / g.loadMs.wallMs, 0.25);
    bar("(d) / file size", dRatio, 1.0);
    bar("gzip full load / gzip expat, CPU", g.gzipMs.cpuMs / g.expatGzipMs.cpuMs, 1.5);
    return 0;
}
