// `orvanta-player --download` as users and scripts run it: a real process
// against the demo provider, judged by its exit code, its output and what it
// leaves in the data folder.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "offline/downloadentry.h"
#include "platform/instancelock.h"

#include "commandrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives empty bytes, just like an empty file, so callers that need
// content must check for it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The leading :: picks the global helper that takes a program path, not this wrapper of the same
// name.
CommandRun runCommand(const QStringList &args)
{
    return ::runCommand(QStringLiteral(ORVANTA_PLAYER_EXE), args);
}

} // namespace

// One provider serves all cases, so init() resets it and hands out a new data folder; otherwise a
// fault, a request count or a download index would leak from one row into the next.
class TstDownloadCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Port 0 lets the system choose; the addresses are then built from baseUrl().
        QVERIFY(m_provider.listen(0));
        m_filmId = m_provider.catalogue().multiTrackFilmId() + 1;
        // readAll() turns a missing film into empty bytes, and the later comparison could then
        // match empty against empty.
        QVERIFY(!readAll(filmFile()).isEmpty());
    }
    // Qt Test calls this before each test function and again for each data row.
    void init()
    {
        m_provider.clearFaults();
        m_provider.resetRequestCounts();
        // Assigning the new folder destroys the previous object, which removes its folder from
        // disk.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // In the file column F stands for the film id. An empty savedAs belongs to a failing row, and
    // an empty lastProgress means that the progress text is not checked.
    void downloadsAndReports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lastProgress");
        QTest::newRow("finished") << "F.mp4" << "" << 0 << "Abend im Park.mp4" << "" << "von";
        // Without a length there is no total to report against, so no progress text is expected
        // here.
        QTest::newRow("finished without length") << "F.mp4" << "chunked" << 0 << "Abend im Park.mp4" << "" << "";
        // The address ends in .m3u8 but the saved file in .ts, because the segments are rewritten
        // into one file.
        QTest::newRow("HLS remuxed") << "F.m3u8" << "" << 0 << "Abend im Park.ts" << "" << "100 %";
        // This name has no F in it, so the replacement leaves it alone and the id stays one the
        // server answers with 404.
        QTest::newRow("not found") << "999999999.mp4" << "" << 1 << ""
                                   << "Die Datei wurde auf dem Server nicht gefunden (HTTP 404)." << "";
        // Every try is cut off: the command retries like the window, then gives up.
        QTest::newRow("dropped connection") << "F.mp4" << "hangup" << 1 << "" << "Download unterbrochen." << "";
    }
    // Compares three views of one run: the printed lines, the index entry in the data folder and
    // the file itself. They must agree on success and on failure.
    void downloadsAndReports()
    {
        QFETCH(QString, file);
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, savedAs);
        QFETCH(QString, error);
        QFETCH(QString, lastProgress);
        if (!fault.isEmpty())
            m_provider.setFault(QStringLiteral("movie"), DemoProvider::Fault::parse(fault));
        // With film id 42, "F.mp4" becomes "42.mp4". The match is case-sensitive and the
        // extensions are in lower case, so only the placeholder changes.
        file.replace(QStringLiteral("F"), QString::number(m_filmId));

        const CommandRun run = runCommand({QStringLiteral("--download"), movieUrl(file), QStringLiteral("--title"),
                                    QStringLiteral("Abend im Park"), QStringLiteral("--data-dir"), m_dir->path()});
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));

        // Stdout is a pipe here: whole lines a log keeps, no bar redrawn with \r.
        QVERIFY(!run.out.contains(QLatin1Char('\r')));
        // The output ends in a newline, which would otherwise leave an empty last element and
        // break the lines.last() check.
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.first().startsWith(QStringLiteral("Lade „Abend im Park“ nach ") + downloads()), qPrintable(run.out));
        // Leaves out the opening line and, on success, the closing one. Five lines with exit code
        // 0 give mid(1, 3), the three in between; three lines of a failed run give mid(1, 2), all
        // the rest, because the verdict then goes to stderr.
        for (const QString &line : lines.mid(1, lines.size() - (exitCode == 0 ? 2 : 1)))
            QVERIFY2(line.startsWith(QStringLiteral("Fortschritt: ")), qPrintable(line));
        if (!lastProgress.isEmpty())
            QVERIFY2(run.out.contains(lastProgress), qPrintable(run.out));

        const auto index = DownloadEntry::listFromJson(readAll(downloads() + QStringLiteral("/index.json")));
        // Also guards the first() call below: a failed QVERIFY leaves the function.
        QVERIFY(index && index->size() == 1);
        const DownloadEntry &entry = index->first();
        QCOMPARE(entry.title, QStringLiteral("Abend im Park"));
        // The index keeps the address as it was given, for failed downloads too.
        QCOMPARE(entry.remoteURL, movieUrl(file));
        if (exitCode == 0) {
            QVERIFY(run.err.isEmpty());
            QCOMPARE(lines.last(), QStringLiteral("Fertig: ") + downloads() + QLatin1Char('/') + savedAs);
            QVERIFY(entry.isFinished);
            QCOMPARE(entry.fileName, savedAs);
            // An MP4 is stored as served and can be compared byte for byte. A remuxed file has no
            // such reference, so it only has to have content.
            if (savedAs.endsWith(QStringLiteral(".mp4")))
                QCOMPARE(readAll(downloads() + QLatin1Char('/') + savedAs), readAll(filmFile()));
            else
                QVERIFY(QFileInfo(downloads() + QLatin1Char('/') + savedAs).size() > 0);
        } else {
            // The log's own warning may come first; the last line is the command's verdict.
            QCOMPARE(run.err.trimmed().split(QLatin1Char('\n')).last(), QStringLiteral("Download fehlgeschlagen: ") + error);
            // A failed download stays in the index, unfinished and with its error text, rather
            // than vanishing.
            QVERIFY(!entry.isFinished);
            QCOMPARE(entry.errorText.value_or(QString()), error);
            QVERIFY(!QFile::exists(downloads() + QStringLiteral("/Abend im Park.mp4")));
        }
    }

    // Runs the same call twice, first with the folder locked by this process and then with the
    // lock released, so the lock is the only difference.
    void refusesWhileTheAppHoldsTheFolder()
    {
        const QStringList args{QStringLiteral("--download"), movieUrl(QString::number(m_filmId) + QStringLiteral(".mp4")),
                               QStringLiteral("--title"), QStringLiteral("Film"), QStringLiteral("--data-dir"), m_dir->path()};
        // The lock sits on the data folder below the one passed as --data-dir. It is held by
        // pointer so that it can be released halfway through.
        auto app = std::make_unique<InstanceLock>(m_dir->path() + QStringLiteral("/data"));
        QVERIFY(app->tryLock());
        CommandRun run = runCommand(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("Orvanta Player läuft bereits mit diesem Datenordner")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Nothing was written beside the app.
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/index.json")));
        // init() set the counter to zero, so this shows that the command gave up before asking for
        // the film.
        QCOMPARE(m_provider.requestCount(QStringLiteral("movie")), 0);

        // Once the app has ended, the same call goes through.
        app.reset();
        run = runCommand(args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    // The rows leave out --data-dir, which wrongCalls() appends to each of them.
    void wrongCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no title") << QStringList{QStringLiteral("--download"), QStringLiteral("http://127.0.0.1:9/m/1.mp4")}
                                  << "Aufruf: orvanta-player --download URL --title TITEL";
        QTest::newRow("unknown kind") << QStringList{QStringLiteral("--download"), QStringLiteral("http://127.0.0.1:9/m/1.mp4"),
                                                     QStringLiteral("--title"), QStringLiteral("Film"), QStringLiteral("--kind"),
                                                     QStringLiteral("radio")}
                                      << "Unbekannte Art „radio“";
        // A live stream never ends; it would fill the disk.
        QTest::newRow("live kind") << QStringList{QStringLiteral("--download"), QStringLiteral("http://127.0.0.1:9/m/1.ts"),
                                                  QStringLiteral("--title"), QStringLiteral("Sender"), QStringLiteral("--kind"),
                                                  QStringLiteral("live")}
                                   << "Live-Sender lassen sich nicht laden";
        // No --kind is given here, so the /live/ part of the address has to give the stream away.
        QTest::newRow("live address") << QStringList{QStringLiteral("--download"),
                                                     QStringLiteral("http://127.0.0.1:9/live/anna/geheim/7.m3u8"),
                                                     QStringLiteral("--title"), QStringLiteral("Sender")}
                                      << "Live-Sender lassen sich nicht laden";
        QTest::newRow("local file") << QStringList{QStringLiteral("--download"), QStringLiteral("file:///etc/passwd"),
                                                   QStringLiteral("--title"), QStringLiteral("Film")}
                                    << "Ungültige Adresse";
    }
    void wrongCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const CommandRun run = runCommand(args + QStringList{QStringLiteral("--data-dir"), m_dir->path()});
        // Exit code 2 marks a wrong call, while a failed download or a locked folder gives 1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
        const auto index = DownloadEntry::listFromJson(readAll(downloads() + QStringLiteral("/index.json")));
        // A missing index and an empty one both count as nothing recorded.
        QVERIFY(!index || index->isEmpty());
    }

private:
    // Builds the address in the form host/movie/user/password/file. The provider must already be
    // listening, since its base address carries the port.
    QString movieUrl(const QString &file) const
    {
        return m_provider.baseUrl().toString() + QStringLiteral("/movie/demo/demo/") + file;
    }
    QString downloads() const { return m_dir->path() + QStringLiteral("/data/Downloads"); }
    static QString filmFile() { return QStringLiteral(ORVANTA_DEMO_MEDIA_DIR "/film.mp4"); }

    DemoProvider m_provider;
    qint64 m_filmId = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TstDownloadCommand)
#include "tst_downloadcommand.moc"
