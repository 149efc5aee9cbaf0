// M3U playlist load on a generated playlist of 200,000 entries (about 60 MB), as large
// providers hand them out: decorated names, tvg-ids, logos, groups, catch-up on some
// entries, player options on a few.
// The load is measured twice in the same run: read as one stream on one thread, and as
// the app loads a large local file, in pieces on several cores at once (parseFile's
// choice). Each load reports its wall time, the CPU time of the thread that called it,
// and the CPU time of the whole process (all threads): the pieced load spends about as
// much CPU as the stream or a little more, spread over cores, so it is the wall time
// that drops, not the work.
// Bars: the load ready in at most 3x the wall time of a bare line count over the same
// file in the same run (each the median of several runs); the bar is judged on wall
// time, what the user waits for. The memory the loaded playlist keeps, and the peak
// while it loads, at most 2x the file size.
//
//   ninja -C build bench_m3u && build/bench/bench_m3u [--entries N]
//
// The playlist is generated into the build folder on first use and reused after.
#include "m3u/m3uparser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 7;

double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 residentBytes()
{
    malloc_trim(0);
    return statusKiB("VmRSS:") * 1024;
}

// Resets the process's peak resident size to the current one (Linux 4.0 and later).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void generate(const QString &path, int entries)
{
    QFile out(path + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(out.fileName()));
    std::mt19937 r(24);
    const char *const prefixes[] = {"DE: ", "|DE| ", "[DE] ", "DE | ", "AT: ", "UK: ", "FR: ", ""};
    const char *const tags[] = {" HD", " FHD", " UHD", " SD", " HEVC", "", "", " 1080p"};
    const char *const words[] = {"Sport", "News", "Kino", "Musik", "Doku", "Kinder", "Serien", "Regional", "Welt",
                                 "Bundesliga", "Premiere", "Action", "Comedy", "Krimi", "Natur", "Reise"};
    QByteArray buf;
    buf.reserve(1 << 20);
    buf += "#EXTM3U url-tvg=\"http://epg.provider.example/xmltv.php?username=user123&password=pass456\" "
           "x-tvg-url=\"http://epg.example.net/guide.xml.gz\"\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray word = words[r() % std::size(words)];
        const QByteArray word2 = words[r() % std::size(words)];
        const QByteArray base = word + ' ' + word2 + ' ' + QByteArray::number(i % 997);
        const QByteArray name = QByteArray(prefixes[r() % std::size(prefixes)]) + base + tags[r() % std::size(tags)];
        const QByteArray group = QByteArray(prefixes[i / 700 % std::size(prefixes)]) + words[i / 700 % std::size(words)]
            + ' ' + QByteArray::number(i / 700);
        buf += "#EXTINF:-1";
        if (r() % 10 < 7)
            buf += " tvg-id=\"" + word + word2 + QByteArray::number(i % 997) + ".de\"";
        buf += " tvg-name=\"" + name + "\" tvg-logo=\"http://logos.provider.example/picons/"
            + word.toLower() + '-' + word2.toLower() + '-' + QByteArray::number(i) + ".png\"";
        buf += " tvg-chno=\"" + QByteArray::number(i + 1) + "\" group-title=\"" + group + '"';
        if (r() % 4 == 0)
            buf += " catchup=\"default\" catchup-source=\"http://provider.example:8080/timeshift/user123/pass456/"
                   "{duration}/{Y}-{m}-{d}:{H}-{M}/" + QByteArray::number(100000 + i) + ".ts\" catchup-days=\"7\"";
        buf += ',' + name + '\n';
        if (r() % 20 == 0)
            buf += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0)\n"
                   "#EXTVLCOPT:http-referrer=http://provider.example/\n";
        buf += "http://provider.example:8080/live/user123/pass456/" + QByteArray::number(100000 + i) + ".ts\n";
        if (buf.size() > (1 << 20) - 4096) {
            out.write(buf);
            buf.clear();
        }
    }
    out.write(buf);
    out.close();
    QFile::remove(path);
    if (!out.rename(path))
        qFatal("cannot rename %s", qPrintable(path));
}

// What `wc -l` does: read the file in the parser's chunk size, count line ends.
qint64 countLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        qFatal("cannot read %s", qPrintable(path));
    std::vector<char> buf(size_t(M3uParser::kChunkSize));
    qint64 lines = 0;
    for (qint64 n; (n = f.read(buf.data(), qint64(buf.size()))) > 0;) {
        const char *p = buf.data();
        const char *end = p + n;
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
            ++lines;
            ++p;
        }
    }
    return lines;
}

// Medians of several runs of one kind.
struct Figure
{
    double threadCpu;
    double processCpu;
    double wall;
};

struct Samples
{
    std::vector<double> threadCpu, processCpu, wall;

    template<typename F>
    void measure(F &&f)
    {
        QElapsedTimer t;
        const double c0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
        const double p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        t.start();
        f();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        threadCpu.push_back(clockMs(CLOCK_THREAD_CPUTIME_ID) - c0);
        processCpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - p0);
    }

    Figure median() const
    {
        const auto mid = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        return {mid(threadCpu), mid(processCpu), mid(wall)};
    }
};

struct Memory
{
    double kept;
    double peak;
};

Memory memoryOf(const QString &path, int parts)
{
    const qint64 before = residentBytes();
    resetPeak();
    const qint64 peakBase = statusKiB("VmHWM:") * 1024;
    M3uParser::Result kept = M3uParser::parseFile(path, nullptr, parts);
    const qint64 peak = statusKiB("VmHWM:") * 1024 - peakBase;
    const qint64 after = residentBytes();
    return {double(after - before), double(peak)};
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
    const int entries = takeOption(argc, argv, "--entries", 200'000);
    QCoreApplication app(argc, argv);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/playlist-%1.m3u").arg(entries);
    if (!QFileInfo::exists(path)) {
        std::printf("generating %s …\n", qPrintable(path));
        std::fflush(stdout);
        generate(path, entries);
    }
    const qint64 fileBytes = QFileInfo(path).size();

    // Runs alternate, so a busy moment of the machine falls on all kinds alike.
    Samples count, serial, pieced;
    qint64 lines = 0;
    qsizetype parsed = 0;
    qsizetype groups = 0;
    int parts = 1;
    const auto load = [&](int wantParts, int &gotParts) {
        const M3uParser::Result r = M3uParser::parseFile(path, nullptr, wantParts);
        if (!r.complete || r.skipped != 0)
            qFatal("playlist incomplete");
        if (parsed && (r.playlist->size() != parsed || r.playlist->groups().size() != groups))
            qFatal("the loads disagree");
        parsed = r.playlist->size();
        groups = r.playlist->groups().size();
        gotParts = r.parts;
    };
    countLines(path); // the file into the page cache
    for (int i = 0; i < kRuns; ++i) {
        count.measure([&] { lines = countLines(path); });
        int one = 0;
        serial.measure([&] { load(1, one); });
        pieced.measure([&] { load(0, parts); });
    }
    const Figure c = count.median();
    const Figure s = serial.median();
    const Figure p = pieced.median();
    const Memory serialMemory = memoryOf(path, 1);
    const Memory piecedMemory = memoryOf(path, 0);

    std::printf("playlist: %s, %.1f MB, %lld lines, %lld entries, %lld groups; %d cores, loaded in %d pieces\n",
                qPrintable(path), double(fileBytes) / 1e6, lines, qlonglong(parsed), qlonglong(groups),
                QThread::idealThreadCount(), parts);
    std::printf("medians of %d runs        wall      thread CPU  process CPU  wall / line count\n", kRuns);
    const auto row = [&](const char *what, const Figure &f) {
        std::printf("%-24s %6.1f ms  %6.1f ms    %6.1f ms     %.2fx\n", what, f.wall, f.threadCpu, f.processCpu,
                    f.wall / c.wall);
    };
    row("line count", c);
    row("load as one stream", s);
    row("load in pieces (app)", p);
    std::printf("bar 3x wall (the app's load): %s\n", p.wall / c.wall <= 3.0 ? "met" : "MISSED");
    const auto memory = [&](const char *what, const Memory &m) {
        std::printf("memory, %s: kept %.1f MB = %.2fx file; peak while loading %.1f MB = %.2fx file  (bar 2x: %s)\n",
                    what, m.kept / 1e6, m.kept / double(fileBytes), m.peak / 1e6, m.peak / double(fileBytes),
                    std::max(m.kept, m.peak) <= 2.0 * double(fileBytes) ? "met" : "MISSED");
    };
    memory("one stream", serialMemory);
    memory("in pieces", piecedMemory);
    return 0;
}
