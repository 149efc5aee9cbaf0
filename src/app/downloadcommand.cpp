#include "downloadcommand.h"

#include "offline/bytecount.h"
#include "offline/downloadsstore.h"
#include "platform/apppaths.h"
#include "platform/instancelock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QUrl>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 30;

/// Draws the progress of one entry: a bar redrawn in place on a terminal,
/// otherwise a line at most every few seconds.
class ProgressPrinter
{
public:
    ProgressPrinter(QTextStream &out, bool terminal)
        : m_out(out)
        , m_terminal(terminal)
    {
        m_clock.start();
    }

    void show(const DownloadEntry &e, bool last = false)
    {
        const qint64 now = m_clock.elapsed();
        if (!m_terminal && !last && m_lastLine >= 0 && now - m_lastLine < 5000)
            return;
        // The rate over the last few seconds, so it follows the connection.
        if (now - m_rateStart >= 2000 || m_rateStart == 0) {
            if (m_rateStart > 0 && now > m_rateStart)
                m_rate = double(e.bytesReceived - m_rateBytes) * 1000.0 / double(now - m_rateStart);
            m_rateStart = now;
            m_rateBytes = e.bytesReceived;
        }
        const qint64 total = e.bytesTotal.value_or(0);
        const bool hls = e.isHls() || (e.bytesTotal == 1000 && e.fileName.endsWith(QStringLiteral(".ts")));
        QString figures;
        int percent = -1;
        if (total > 0)
            percent = int(std::min<qint64>(100, e.bytesReceived * 100 / total));
        if (hls) {
            figures = QStringLiteral("%1 %").arg(std::max(0, percent));
        } else {
            figures = byteCountText(e.bytesReceived);
            if (total > 0)
                figures += QStringLiteral(" von ") + byteCountText(total) + QStringLiteral(" (%1 %)").arg(percent);
            if (m_rate > 0)
                figures += QStringLiteral(", ") + byteCountText(qint64(m_rate)) + QStringLiteral("/s");
        }
        if (m_terminal) {
            QString bar;
            if (percent >= 0) {
                const int filled = percent * kBarWidth / 100;
                bar = QStringLiteral("[") + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-'))
                    + QStringLiteral("] ");
            }
            const QString line = bar + figures;
            // Blank out what a longer previous line left behind.
            m_out << '\r' << line << QString(std::max<qsizetype>(0, m_lastWidth - line.size()), QLatin1Char(' '));
            m_lastWidth = line.size();
            if (last)
                m_out << '\n';
        } else {
            m_out << QStringLiteral("Fortschritt: ") << figures << '\n';
        }
        m_out.flush();
        m_lastLine = now;
    }

private:
    QTextStream &m_out;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastLine = -1;
    qsizetype m_lastWidth = 0;
    qint64 m_rateStart = 0;
    qint64 m_rateBytes = 0;
    double m_rate = 0;
};

} // namespace

int runDownloadCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runDownloadCommand(args, out, err, ::isatty(::fileno(stdout)) == 1);
}

namespace {

/// A provider's live address: "/live/USER/PASS/ID.EXT".
bool isLiveAddress(const QUrl &url)
{
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !segments.isEmpty() && segments.first().compare(QLatin1String("live"), Qt::CaseInsensitive) == 0;
}

} // namespace

int runDownloadCommand(const QStringList &args, QTextStream &out, QTextStream &err, bool terminal)
{
    QCommandLineParser parser;
    const QCommandLineOption download(QStringLiteral("download"), QStringLiteral("Diese Adresse laden."), QStringLiteral("URL"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Titel des Downloads."), QStringLiteral("TITEL"));
    const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("movie oder series."), QStringLiteral("ART"),
                                  QStringLiteral("movie"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Datenordner."), QStringLiteral("DIR"));
    parser.addOptions({download, title, kind, dataDir});
    if (!parser.parse(args)) {
        err << parser.errorText() << '\n';
        return 2;
    }
    if (parser.value(download).isEmpty() || parser.value(title).trimmed().isEmpty()) {
        err << "Aufruf: orvanta-player --download URL --title TITEL [--kind movie|series] [--data-dir DIR]\n";
        return 2;
    }
    const std::optional<DownloadEntry::Kind> entryKind = DownloadEntry::kindFromName(parser.value(kind));
    if (!entryKind) {
        err << QStringLiteral("Unbekannte Art „%1“: erlaubt sind movie und series.\n").arg(parser.value(kind));
        return 2;
    }
    // A live channel never ends: the file would grow until the disk is full.
    // Recording belongs to the live player, which stops at a chosen time.
    if (*entryKind == DownloadEntry::Kind::Live || isLiveAddress(QUrl(parser.value(download)))) {
        err << QStringLiteral("Live-Sender lassen sich nicht laden, denn ein Live-Stream endet nie. "
                              "Zum Mitschneiden die Aufnahme im Live-Player verwenden.\n");
        return 2;
    }
    if (parser.isSet(dataDir))
        AppPaths::setBaseDirectory(QDir(parser.value(dataDir)).absolutePath());

    // The app rewrites the same index; two writers would lose each other's entries.
    InstanceLock lock;
    if (!lock.tryLock()) {
        err << QStringLiteral("Orvanta Player läuft bereits mit diesem Datenordner (%1). "
                              "Bitte die App schließen oder den Download in der App starten.\n")
                   .arg(AppPaths::dataDirectory());
        return 1;
    }

    DownloadsStore store;
    const QString id = store.enqueue(parser.value(title), parser.value(download), *entryKind);
    if (id.isEmpty()) {
        err << QStringLiteral("Ungültige Adresse: Nur http- und https-Adressen lassen sich laden.\n");
        return 2;
    }
    out << QStringLiteral("Lade „%1“ nach %2\n").arg(parser.value(title), store.localPath(id));
    out.flush();

    ProgressPrinter printer(out, terminal);
    QEventLoop loop;
    QObject::connect(&store, &DownloadsStore::entryDone, &loop, [&](const QString &done) {
        if (done == id)
            loop.quit();
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (const auto e = store.entry(id))
            printer.show(*e);
    });
    tick.start(terminal ? 250 : 1000);
    // A transfer refused at once has already reported.
    const std::optional<DownloadEntry> started = store.entry(id);
    if (started && !started->isFinished && !started->errorText)
        loop.exec();
    tick.stop();

    const std::optional<DownloadEntry> e = store.entry(id);
    if (!e)
        return 1;
    printer.show(*e, true);
    if (!e->isFinished) {
        err << QStringLiteral("Download fehlgeschlagen: ") << e->errorText.value_or(QString()) << '\n';
        return 1;
    }
    out << QStringLiteral("Fertig: %1\n").arg(store.localPath(id));
    return 0;
}
