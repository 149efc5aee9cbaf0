// Kills a writer of each stored file at random moments and checks that what
// is left is always a complete version, read back by the app's own loaders;
// and that a file damaged by other means is kept aside and reported.

#include "crashcontent.h"
#include "hlsfixture.h"

#include "guide/epgindexfile.h"
#include "guide/erinnerungenstore.h"
#include "guide/xmltvepg.h"
#include "guide/xmltvparser.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "platform/apppaths.h"
#include "platform/notificationcenter.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCoroTask>

#include <csignal>

namespace {

// A file that cannot be opened reads as empty, so comparing the result with planted bytes fails
// instead of passing unnoticed.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns only from this helper: the test is marked as failed, but the caller
// carries on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

/// Every warning logged while it lives, with its category.
class LogCapture
{
public:
    // Only one capture may live at a time, because s_current is a single pointer that the
    // destructor clears rather than setting back to an earlier capture.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_current = this; }
    ~LogCapture()
    {
        // Cleared before the old handler returns, so a message arriving in between finds no
        // capture and is dropped.
        s_current = nullptr;
        qInstallMessageHandler(m_previous);
    }
    // The category must match exactly, while the text only has to contain the given part.
    bool has(const QString &category, const QString &part) const
    {
        return std::any_of(m_lines.cbegin(), m_lines.cend(),
                           [&](const auto &l) { return l.first == category && l.second.contains(part); });
    }
    QString all() const
    {
        QStringList out;
        for (const auto &[category, text] : m_lines)
            out << category + QLatin1String(": ") + text;
        return out.join(QLatin1Char('\n'));
    }

private:
    // Messages are not passed on to m_previous, so they are missing from the test output while a
    // capture lives. That is why the checks print all() when they fail.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current && type >= QtWarningMsg)
            s_current->m_lines.append({QString::fromLatin1(context.category), text});
    }
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous;
    QList<std::pair<QString, QString>> m_lines;
};

/// The one version all programmes of a test guide carry; -1 when they differ
/// or any is missing.
qint64 guideVersion(const EpgData &data)
{
    // 20 channels with 40 programmes each make 800; an index that lost even one entry is rejected
    // before any title is looked at.
    if (data.programmeCount() != CrashContent::kGuideProgrammes)
        return -1;
    // -2 means that no title has been seen yet, which keeps it apart from the -1 of a foreign
    // title. With titles of versions 7, 7 and 8, the first sets 7 and the third returns -1.
    qint64 version = -2;
    for (const EpgData::Entry &e : data.entries()) {
        const qint64 v = CrashContent::guideVersion(data.title(e));
        if (version == -2)
            version = v;
        if (v != version || v < 0)
            return -1;
    }
    return version;
}

QString aufnahmen() { return AppPaths::dataDirectory() + QStringLiteral("/Aufnahmen"); }
QString recordingWork() { return AppPaths::dataDirectory() + QStringLiteral("/.recording-work"); }

} // namespace

// Each round starts the writer process, kills it, and then opens the files it left in this
// process. The checks use QVERIFY inside helpers, which leaves only the helper, so the test
// functions ask currentTestFailed() after each call before they go on.
class TstCrashSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWhileWriting_data();
    void killedWhileWriting();
    void killedRecordingIsRecovered();
    void damagedFileIsKeptAside_data();
    void damagedFileIsKeptAside();

private:
    /// Starts the writer, lets it write for a random moment after its first
    /// complete write, then kills it with SIGKILL.
    void runAndKill(const QString &mode, const QString &dir, int maxDelayMs);
    // Each reads the files back as the app does at its next start and returns
    // the version found, which must never go back.
    qint64 checkSettings(const QString &dir);
    // Takes no directory because the guide paths come from static functions of XmltvEpg. The
    // writer and this process must therefore resolve them to the same place.
    qint64 checkGuide();
    // The number of entries serves as the version, since the writer only ever adds downloads.
    qint64 checkDownloads(const QString &dir);
    // The number in the newest reminder's title serves as the version.
    qint64 checkReminders(const QString &dir);

    quint32 m_seed = 0;
    QRandomGenerator m_random;
};

void TstCrashSafety::initTestCase()
{
    // A failure names its seed; ORVANTA_CRASH_SEED runs the same kills again.
    m_seed = qEnvironmentVariableIsSet("ORVANTA_CRASH_SEED") ? qEnvironmentVariable("ORVANTA_CRASH_SEED").toUInt() : 20261214;
    // One generator serves all rounds and rows, so a seed repeats the same delays only when the
    // same rows run in the same order.
    m_random.seed(m_seed);
    qInfo() << "seed" << m_seed;
}

// The delay is drawn in microseconds with an exclusive upper bound: a maxDelayMs of 60 gives 0 to
// 59999 µs after the writer has reported its first write.
void TstCrashSafety::runAndKill(const QString &mode, const QString &dir, int maxDelayMs)
{
    QProcess writer;
    writer.setProgram(QStringLiteral(ORVANTA_CRASHWRITER));
    writer.setArguments({mode, dir});
    writer.start();
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // Output is collected across reads, since the word may arrive in pieces. Killing earlier could
    // leave no file at all, and the checks expect one complete version.
    while (!out.contains("bereit")) {
        if (writer.state() == QProcess::NotRunning || waited.elapsed() > 30000) {
            writer.kill();
            writer.waitForFinished();
            QFAIL(qPrintable(QStringLiteral("the %1 writer never got going: %2").arg(mode, QString::fromUtf8(writer.readAllStandardError()))));
        }
        // Waits at most 50 ms at a time, so that a writer that has exited or passed the 30 second
        // limit is noticed by the check above.
        writer.waitForReadyRead(50);
        out += writer.readAllStandardOutput();
    }
    // The moment of the kill is the point of this test: it is drawn, not awaited.
    QThread::usleep(m_random.bounded(quint32(maxDelayMs) * 1000));
    QVERIFY2(writer.state() == QProcess::Running,
             qPrintable(QStringLiteral("the %1 writer stopped on its own: %2").arg(mode, QString::fromUtf8(writer.readAllStandardError()))));
    ::kill(pid_t(writer.processId()), SIGKILL);
    // The process must be gone before the files are opened, otherwise a check could read them
    // while they still change.
    QVERIFY(writer.waitForFinished(10000));
    // Death by a signal counts as CrashExit. A writer that ended by itself with an exit code, such
    // as 2 from aufgeben(), fails here.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
}

// The writer sets three keys in one turn, so they must agree on the counter: a zaehler of 41 needs
// the text for 41 and the list 41, 42, "Eintrag 41". A mixture would mean that part of a turn
// reached the disk.
qint64 TstCrashSafety::checkSettings(const QString &dir)
{
    const QString path = dir + QStringLiteral("/settings.json");
    SettingsStore store(path);
    // QVERIFY returns without a value, which this function cannot do, so the checks run in a
    // lambda. Leaving the lambda does not leave the function, hence the separate look at
    // currentTestFailed().
    [&] {
        QVERIFY2(store.damagedFileBackup().isEmpty(), "the settings file was damaged");
    }();
    const qint64 n = store.intValue(QStringLiteral("zaehler")).value_or(-1);
    if (QTest::currentTestFailed())
        return -1;
    [&] {
        QVERIFY(n > 0);
        QCOMPARE(store.stringValue(QStringLiteral("inhalt")), std::optional<QString>(CrashContent::settingsText(n)));
        QCOMPARE(store.arrayValue(QStringLiteral("liste")),
                 std::optional<QVariantList>(QVariantList{n, n + 1, QStringLiteral("Eintrag %1").arg(n)}));
    }();
    return n;
}

// Looks at the files first and at the app's loader last, because opening XmltvEpg could replace a
// bad index and hide what the kill left behind.
qint64 TstCrashSafety::checkGuide()
{
    qint64 version = -1;
    [&] {
        const auto index = EpgIndexFile::read(XmltvEpg::indexPath());
        QVERIFY2(index, "the guide index does not read");
        version = guideVersion(*index);
        QVERIFY2(version >= 0, "the guide index mixes versions or lacks programmes");

        const XmltvParser::Result xml = XmltvParser::parseFile(XmltvEpg::xmlPath());
        QVERIFY2(xml.complete, qPrintable(xml.error));
        // The guide file may be newer than the index when the kill fell between the two writes,
        // but it must not be older.
        QVERIFY(guideVersion(*xml.data) >= version);

        // The app's own start: the cached index, as it is, with no complaint.
        LogCapture log;
        XmltvEpg epg;
        QCoro::waitFor(epg.ensureLoaded(QString()));
        QVERIFY2(epg.isReady(), qPrintable(epg.status()));
        // A rebuilt index would leave a notice in the status, as damagedFileIsKeptAside() shows,
        // so an empty status means the cached one was accepted.
        QCOMPARE(epg.status(), QString());
        // When the guide file is newer, an equal version also proves that the data came from the
        // index and not from parsing that file again.
        QCOMPARE(guideVersion(*epg.data()), version);
        QVERIFY2(!log.has(QStringLiteral("orvanta.guide"), QStringLiteral("cannot be read")), qPrintable(log.all()));
    }();
    return version;
}

// The writer names each download after the count at that moment plus one, so entry 0 must be "Film
// 1" and entry 4 "Film 5". A lost, repeated or reordered entry breaks the sequence.
qint64 TstCrashSafety::checkDownloads(const QString &dir)
{
    qint64 count = -1;
    [&] {
        DownloadsStore store(dir);
        QVERIFY2(!QFileInfo::exists(dir + QStringLiteral("/index.unlesbar.json")), qPrintable(readAll(dir + "/index.json").left(300)));
        QVERIFY(store.hinweis().isEmpty());
        QVERIFY(store.count() > 0);
        QSet<QUuid> ids;
        for (int i = 0; i < store.count(); ++i) {
            const DownloadEntry &e = store.entries().at(i);
            QCOMPARE(e.title, QStringLiteral("Film %1").arg(i + 1));
            ids.insert(e.id);
        }
        // A set drops duplicates, so two entries sharing an id make it smaller than the list.
        QCOMPARE(ids.size(), store.count());
        count = store.count();
    }();
    return count;
}

// Beyond 25 reminders the writer cancels the first one for each new one, so the file holds a
// sliding window of consecutive numbers. The window may start anywhere but must have no holes.
qint64 TstCrashSafety::checkReminders(const QString &dir)
{
    qint64 last = -1;
    [&] {
        SettingsStore settings(dir + QStringLiteral("/erinnerungen.json"));
        QVERIFY(settings.damagedFileBackup().isEmpty());
        NotificationCenter center(&settings);
        ErinnerungenStore store(&settings, &center);
        // The store keeps unreadable data under this key, so its presence would mean that the
        // reminders were damaged.
        QVERIFY(!settings.contains(ErinnerungenStore::unlesbarKey()));
        QVERIFY(!store.geplant().isEmpty());
        // Reminders and their notifications reach the file in the same write.
        QSet<QString> reminders, notifications;
        for (const Erinnerung &e : store.geplant())
            reminders.insert(e.id);
        for (const NotificationRequest &r : center.pendingRequests())
            notifications.insert(r.identifier);
        QCOMPARE(reminders, notifications);
        // The newest ones, with no gap.
        const qint64 first = store.geplant().first().titel.section(' ', 1).toLongLong();
        for (int i = 0; i < store.geplant().size(); ++i)
            QCOMPARE(store.geplant().at(i).titel, CrashContent::reminderTitle(first + i));
        // With "Sendung 4" first and 25 reminders stored, the newest is 4 + 25 - 1 = 28.
        last = first + store.geplant().size() - 1;
    }();
    return last;
}

void TstCrashSafety::killedWhileWriting_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("rounds");
    // Upper limit of the random wait between the writer's first report and the kill.
    QTest::addColumn<int>("maxDelayMs");
    QTest::newRow("settings under a stream of changes") << "settings" << 10 << 60;
    QTest::newRow("guide index") << "guide" << 8 << 80;
    // Progress reaches the index four times a second.
    QTest::newRow("downloads index during progress") << "downloads" << 6 << 400;
    QTest::newRow("reminders") << "reminders" << 8 << 60;
}

void TstCrashSafety::killedWhileWriting()
{
    QFETCH(QString, mode);
    QFETCH(int, rounds);
    QFETCH(int, maxDelayMs);
    // One directory serves all rounds, so each writer continues from what the killed one left, and
    // a version can be compared with the round before.
    QTemporaryDir dir;
    qint64 previous = 0;
    for (int round = 0; round < rounds; ++round) {
        runAndKill(mode, dir.path(), maxDelayMs);
        // A failed check inside runAndKill() only returned from there; without this test the loop
        // would examine files from a writer that never ran properly.
        if (QTest::currentTestFailed())
            break;
        qint64 version = -1;
        if (mode == QLatin1String("settings"))
            version = checkSettings(dir.path());
        else if (mode == QLatin1String("guide"))
            version = checkGuide();
        else if (mode == QLatin1String("downloads"))
            version = checkDownloads(dir.path());
        else
            version = checkReminders(dir.path());
        if (QTest::currentTestFailed())
            break;
        // An equal version is allowed: the download count, for one, stands still once it has
        // reached 40.
        QVERIFY2(version >= previous, qPrintable(QStringLiteral("round %1 went back from %2 to %3").arg(round).arg(previous).arg(version)));
        previous = version;
    }
    if (QTest::currentTestFailed())
        qWarning() << "seed" << m_seed;
}

void TstCrashSafety::killedRecordingIsRecovered()
{
    // One kill is enough: a transport stream cut anywhere stays playable, and
    // each run waits for real segments.
    runAndKill(QStringLiteral("recording"), QString(), 300);
    if (QTest::currentTestFailed())
        return;
    // Constructing the recorder is all that is done here, so the recovery of the interrupted
    // recording has to happen in its constructor.
    Recorder recorder;
    QCOMPARE(recorder.message(), QStringLiteral("Aufnahme gespeichert: Kanal Eins"));
    // Expects exactly one, so the data directory must hold no recordings from elsewhere.
    QCOMPARE(recorder.recordingsCount(), 1);
    const QString media = Recorder::mediaFile(aufnahmen() + QStringLiteral("/Kanal Eins.movpkg"));
    QVERIFY(!media.isEmpty());
    // A file that merely exists is not enough: the probe must find a playing time in it.
    QVERIFY2(HlsFixture::probeDuration(media) > 0, qPrintable(media));
    QVERIFY(QDir(recordingWork()).isEmpty());
}

void TstCrashSafety::damagedFileIsKeptAside_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("settings") << "settings";
    QTest::newRow("guide index") << "guide";
    QTest::newRow("downloads index") << "downloads";
    QTest::newRow("reminders") << "reminders";
}

// Each branch plants a broken copy, starts the log capture, opens the store, and then checks three
// things: the store still works, the planted bytes survive unchanged elsewhere, and the log names
// where they are kept.
void TstCrashSafety::damagedFileIsKeptAside()
{
    // A complete file cut short, as a writer without care would leave it.
    QFETCH(QString, store);
    QTemporaryDir dir;
    if (store == QLatin1String("settings")) {
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        {
            // The inner scope destroys the store before its file is read, as no turn of the event
            // loop runs here that could write the change.
            SettingsStore good(path);
            good.setString(QStringLiteral("profil"), QStringLiteral("Wohnzimmer"));
        }
        // Cutting 20 bytes removes the end of the JSON document, so it no longer parses.
        const QByteArray planted = readAll(path).chopped(20);
        writeAll(path, planted);
        LogCapture log;
        SettingsStore damaged(path);
        const QString kept = damaged.damagedFileBackup();
        // Only the beginning of the backup's name is fixed; the store chooses the rest.
        QVERIFY(kept.startsWith(path + QStringLiteral(".damaged-")));
        QCOMPARE(readAll(kept), planted);
        QVERIFY(!damaged.contains(QStringLiteral("profil")));
        QVERIFY2(log.has(QStringLiteral("orvanta.platform"), kept), qPrintable(log.all()));
    } else if (store == QLatin1String("guide")) {
        const QString xml = XmltvEpg::xmlPath();
        writeAll(xml, CrashContent::guideXml(7));
        const auto parsed = XmltvParser::parseFile(xml);
        // Builds a valid index from the version 7 guide first, so that the guide file beside the
        // damaged index is intact and can serve as the source for the rebuild.
        QVERIFY(EpgIndexFile::write(*parsed.data, XmltvEpg::indexPath()));
        const QByteArray planted = readAll(XmltvEpg::indexPath()).left(5000);
        writeAll(XmltvEpg::indexPath(), planted);

        LogCapture log;
        XmltvEpg epg;
        QSignalSpy written(&epg, &XmltvEpg::indexFileWritten);
        QCoro::waitFor(epg.ensureLoaded(QString()));
        // Rebuilt from the guide file it was made from, and the user is told.
        QVERIFY(epg.isReady());
        QCOMPARE(guideVersion(*epg.data()), 7);
        QCOMPARE(epg.status(), QStringLiteral("Der gespeicherte EPG-Index war beschädigt und wurde neu erstellt."));
        // Exactly one backup is expected, so the cache directory must not contain any from earlier
        // runs.
        const QStringList kept = QDir(XmltvEpg::cacheDirectory()).entryList({QStringLiteral("epg.index.json.damaged-*")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(XmltvEpg::cacheDirectory() + QLatin1Char('/') + kept.first()), planted);
        QVERIFY2(log.has(QStringLiteral("orvanta.guide"), kept.first()), qPrintable(log.all()));
        // The data is usable before the new index is on disk. Waiting for the signal runs the
        // event loop until the file has been written, and only then is it read back.
        QVERIFY(written.wait(10000));
        QCOMPARE(guideVersion(*EpgIndexFile::read(XmltvEpg::indexPath())), 7);
        // The guide cache lies outside the temporary directory, which therefore does not clean it
        // up.
        epg.clearCache();
    } else if (store == QLatin1String("downloads")) {
        // Stops in the middle of a key name, so the array never closes. The entry has an id and a
        // title, yet the count must be 0: nothing is salvaged from a partial list.
        const QByteArray planted = R"([{"id":"{0b7ab9a2-5d6e-4a43-9d1b-3c1f1a3c8e11}","title":"Film","remoteURL":"http://h/movie/u/p/1.mp4","fileNa)";
        writeAll(dir.filePath(QStringLiteral("index.json")), planted);
        LogCapture log;
        DownloadsStore downloads(dir.path());
        QCOMPARE(downloads.count(), 0);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("index.unlesbar.json"))), planted);
        QCOMPARE(downloads.hinweis(), QStringLiteral("Die Download-Liste war beschädigt und ist als „index.unlesbar.json“ im "
                                                     "Download-Ordner aufbewahrt. Fertige Dateien liegen weiterhin dort."));
        QVERIFY2(log.has(QStringLiteral("orvanta.offline"), QStringLiteral("index.unlesbar.json")), qPrintable(log.all()));
    } else {
        // Here the settings file itself is sound and only one value inside it is cut short, so the
        // damage has to be noticed by the reminders store and not by SettingsStore.
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        const QByteArray planted = R"([{"id":"ARD|1800000000","titel":"Krimi","sender":"ARD","start":8)";
        settings.setData(ErinnerungenStore::speicherKey(), planted);
        LogCapture log;
        NotificationCenter center(&settings);
        ErinnerungenStore reminders(&settings, &center);
        QVERIFY(reminders.geplant().isEmpty());
        // The raw bytes are kept under a second key in the same settings rather than in a separate
        // file.
        QCOMPARE(settings.dataValue(ErinnerungenStore::unlesbarKey()), std::optional<QByteArray>(planted));
        QVERIFY2(log.has(QStringLiteral("orvanta.guide"), ErinnerungenStore::unlesbarKey()), qPrintable(log.all()));
    }
}

// Provides a QCoreApplication without a GUI, which the coroutine waits and signal spies need for
// their event loop.
QTEST_GUILESS_MAIN(TstCrashSafety)
#include "tst_crashsafety.moc"
