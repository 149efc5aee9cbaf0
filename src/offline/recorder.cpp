/*
 * Records a stream through a RemuxJob into a work folder of its own, then renames the resulting
 * package into the recordings folder. start() enters the job in m_pending, and the job's finished
 * signal leads to jobFinished(), which takes the entry out, moves the package and sets the
 * message. m_job only marks the job that the published state describes. stop() clears it at once,
 * so a new recording can begin while the previous job is still closing its file.
 */
#include "recorder.h"

#include "offline/remuxjob.h"
#include "platform/apppaths.h"
#include "platform/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

namespace {
const QString kPackageSuffix = QStringLiteral(".movpkg");

// The result names both the package folder and the media file in it, so a slash must not act as a
// path separator: "News/HD" becomes "News-HD". 80 UTF-16 units take at most 240 bytes in UTF-8.
// With the 7 bytes of the suffix that makes 247, which leaves room for a number such as " (2)".
QString packageName(const QString &title)
{
    QString name = title.trimmed().isEmpty() ? QStringLiteral("Aufnahme") : title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A NUL would cut the file name short at the system call.
    name.remove(QChar(0));
    // File names end at 255 bytes; a channel name never needs that much.
    if (name.size() > 80)
        name.truncate(80);
    return name;
}

// An empty media file counts as no recording, so a package that holds only that is not moved.
bool hasMedia(const QString &package)
{
    const QString media = Recorder::mediaFile(package);
    return !media.isEmpty() && QFileInfo(media).size() > 0;
}

}

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_dataDirectory(AppPaths::dataDirectory())
{
    // Runs before this object has started a job, so whatever lies in the work root is a leftover
    // and may be moved or deleted.
    recoverLeftovers();
}

Recorder::~Recorder()
{
    // Quitting the app must not throw the running recording away: close the
    // file properly and move it in now rather than waiting for the next start.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        it.key()->stopAndWait();
        const QString package = it->workFolder + QLatin1Char('/') + it->name + kPackageSuffix;
        // If the move fails, the work folder stays and recoverLeftovers() tries again at the next
        // start. A folder without media also stays here and is deleted then.
        if (hasMedia(package) && !moveIntoRecordings(it->name, package).isEmpty())
            QDir(it->workFolder).removeRecursively();
    }
}

QString Recorder::recordingsDirectory() const
{
    const QString dir = m_dataDirectory + QStringLiteral("/Aufnahmen");
    QDir().mkpath(dir);
    return dir;
}

int Recorder::recordingsCount() const
{
    // Counts whatever lies in the folder, not just packages; hidden entries are left out.
    return int(QDir(recordingsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

QString Recorder::workRoot() const
{
    // Shares its parent with "Aufnahmen", so the final move is normally a plain rename within one
    // volume.
    return m_dataDirectory + QStringLiteral("/.recording-work");
}

QString Recorder::mediaFile(const QString &packagePath)
{
    const QFileInfoList files = QDir(packagePath).entryInfoList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

void Recorder::start(const QUrl &url, const QString &title)
{
    // Tests the published state, not m_pending: a stopped job that is still closing its file does
    // not block a new recording.
    if (m_isRecording)
        return;
    setMessage(QString());

    const QString name = packageName(title);
    // The random folder name keeps two recordings of the same title apart while both are in work.
    const QString workFolder = workRoot() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString package = workFolder + QLatin1Char('/') + name + kPackageSuffix;
    auto *job = new RemuxJob(this);
    // A dropped line is waited out with the file kept open; the recording goes
    // on into the same file with a gap where the line was away.
    job->setRetryLimits(m_retryLimits);
    // The package folder has to exist before the job opens its file in it. On failure the job can
    // be deleted directly, as it is neither in m_pending nor connected yet.
    if (!QDir().mkpath(package) || !job->start(url, package + QLatin1Char('/') + name + QStringLiteral(".ts"))) {
        delete job;
        QDir(workFolder).removeRecursively();
        setMessage(QStringLiteral("Dieser Stream lässt sich nicht aufnehmen."));
        return;
    }
    m_pending.insert(job, {name, workFolder});
    // A job that was stopped may still report progress; the comparison keeps it from overwriting
    // the seconds of a newer recording.
    connect(job, &RemuxJob::progress, this, [this, job](double seconds) {
        if (job == m_job)
            setRecordedSeconds(seconds);
    });
    connect(job, &RemuxJob::reconnected, this, [this, job](double gap) {
        auto it = m_pending.find(job);
        if (it == m_pending.end())
            return;
        // Gaps are kept for a stopped job too, because its closing message lists them. Only the
        // current job announces them live.
        it->gaps.append(gap);
        if (job == m_job)
            setMessage(QStringLiteral("Verbindung wieder da – die Aufnahme läuft weiter (Lücke von %1).").arg(dauerText(gap)));
    });
    connect(job, &RemuxJob::finished, this, [this, job] { jobFinished(job); });
    m_job = job;
    // The seconds are reset here and not in stop(), so the length of the last recording stays
    // readable until the next one starts.
    setRecordedSeconds(0);
    setRecording(true, title);
}

void Recorder::stop()
{
    // Unlike a cancelled transfer, stopping keeps what was recorded: the job
    // closes its file and jobFinished() saves it like a recording that ended.
    if (m_job)
        m_job->stop();
    // With m_job cleared, the later jobFinished() call leaves the published recording state alone.
    m_job = nullptr;
    setRecording(false, QString());
}

void Recorder::jobFinished(RemuxJob *job)
{
    const Pending pending = m_pending.take(job);
    const QString package = pending.workFolder + QLatin1Char('/') + pending.name + kPackageSuffix;
    switch (job->outcome()) {
    case RemuxJob::Outcome::Completed:
    case RemuxJob::Outcome::Stopped:
        if (job->wroteMedia()) {
            // When the move fails the work folder is kept, and with it the recorded data, for
            // another attempt at the next start.
            if (finish(pending.name, package, lueckenText(pending.gaps)))
                QDir(pending.workFolder).removeRecursively();
        } else {
            // Stopped before anything arrived: like a cancellation, no message.
            QDir(pending.workFolder).removeRecursively();
            if (job->outcome() == RemuxJob::Outcome::Completed)
                setMessage(QStringLiteral("Aufnahme abgebrochen: Der Stream hat keine Daten geliefert."));
        }
        break;
    case RemuxJob::Outcome::Failed:
    case RemuxJob::Outcome::None: {
        // A network drop after fifty minutes must not cost fifty minutes: what
        // arrived until then is a playable file and is kept.
        QString kept;
        if (job->wroteMedia() && hasMedia(package)) {
            kept = moveIntoRecordings(pending.name, package);
            if (kept.isEmpty())
                qCWarning(lcOffline) << "could not move a broken-off recording into" << recordingsDirectory();
        }
        // The folder goes once its package was moved or when nothing was written. If media was
        // written but not moved, it stays for recoverLeftovers().
        if (!kept.isEmpty() || !job->wroteMedia())
            QDir(pending.workFolder).removeRecursively();
        // After giving up, the text names the configured limit rather than a measured time: a
        // limit of 120000 ms reads "2 min".
        const QString reason = job->gaveUp()
            ? QStringLiteral("Die Verbindung zum Anbieter war %1 lang unterbrochen.")
                  .arg(dauerText(double(m_retryLimits.giveUpAfter.count()) / 1000.0))
            : job->errorText();
        QString text = QStringLiteral("Aufnahme abgebrochen: ") + reason;
        if (!kept.isEmpty())
            text += QStringLiteral(" Bis dahin aufgenommen und gespeichert: ") + kept + lueckenText(pending.gaps);
        setMessage(text);
        break;
    }
    }
    // After stop() a newer recording may already be running, and its state must not be reset by
    // the older job.
    if (job == m_job) {
        m_job = nullptr;
        setRecording(false, QString());
    }
    // This runs inside a signal of the job, so deletion has to wait for the event loop.
    job->deleteLater();
}

QString Recorder::moveIntoRecordings(const QString &name, const QString &package)
{
    // A finished recording is never replaced: the second one of a channel
    // becomes "Name (2)", the third "Name (3)".
    const QString dir = recordingsDirectory() + QLatin1Char('/');
    QString saved = name;
    // exists() follows links and reports false for a dangling one, so the link itself is tested as
    // well. Numbers are added to the original name, giving "News (3)" and not "News (2) (3)".
    for (int n = 2; QFileInfo::exists(dir + saved + kPackageSuffix) || QFileInfo(dir + saved + kPackageSuffix).isSymLink(); ++n)
        saved = name + QStringLiteral(" (%1)").arg(n);
    // Only the package folder gets the number; the file inside keeps its name. mediaFile() still
    // finds it because it searches by extension.
    const bool moved = QDir().rename(package, dir + saved + kPackageSuffix);
    emit recordingsCountChanged();
    return moved ? saved : QString();
}

QString Recorder::dauerText(double seconds)
{
    // Rounding comes before the choice of unit, so 59.6 becomes "1 min" and not "60 s". Anything
    // shorter than a second reads "1 s".
    const qint64 s = qMax<qint64>(1, qRound64(seconds));
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s % 60 == 0)
        return QStringLiteral("%1 min").arg(s / 60);
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
}

QString Recorder::lueckenText(const QList<double> &gaps)
{
    if (gaps.isEmpty())
        return {};
    if (gaps.size() == 1)
        return QStringLiteral(" (Lücke von %1 nach einem Verbindungsabbruch)").arg(dauerText(gaps.first()));
    double total = 0;
    QStringList each;
    for (double g : gaps) {
        // The sum uses unrounded values and can differ from the listed ones: two gaps of 10.4 read
        // "10 s, 10 s" but add up to "21 s".
        total += g;
        each.append(dauerText(g));
    }
    return QStringLiteral(" (%1 Lücken nach Verbindungsabbrüchen: %2, zusammen %3)")
        .arg(gaps.size())
        .arg(each.join(QStringLiteral(", ")), dauerText(total));
}

bool Recorder::finish(const QString &name, const QString &package, const QString &suffix)
{
    const QString saved = moveIntoRecordings(name, package);
    const bool moved = !saved.isEmpty();
    if (moved) {
        setMessage(QStringLiteral("Aufnahme gespeichert: ") + saved + suffix);
    } else {
        qCWarning(lcOffline) << "could not move a recording into" << recordingsDirectory();
        setMessage(QStringLiteral("Aufnahme beendet, aber Datei nicht verschiebbar."));
    }
    return moved;
}

void Recorder::recoverLeftovers()
{
    // Reversed time order handles the oldest folder first, so numbers for equal names follow age
    // and the message left standing belongs to the newest.
    const QFileInfoList folders = QDir(workRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Time | QDir::Reversed);
    for (const QFileInfo &folder : folders) {
        bool keep = false;
        // A title that starts with a dot gives a hidden package. Without the Hidden flag it would
        // be overlooked and deleted along with its folder.
        const QFileInfoList packages = QDir(folder.absoluteFilePath()).entryInfoList({QLatin1Char('*') + kPackageSuffix}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &package : packages) {
            if (!hasMedia(package.absoluteFilePath()))
                continue;
            const QString name = package.fileName().chopped(kPackageSuffix.size());
            // One package that cannot be moved is enough to keep the whole folder; those already
            // moved are no longer in it.
            if (!finish(name, package.absoluteFilePath()))
                keep = true;
        }
        if (!keep)
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

void Recorder::setRecording(bool recording, const QString &title)
{
    // The title changes first, so a handler of isRecordingChanged already reads the matching
    // title.
    if (m_currentTitle != title) {
        m_currentTitle = title;
        emit currentTitleChanged();
    }
    if (m_isRecording != recording) {
        m_isRecording = recording;
        emit isRecordingChanged();
    }
}

void Recorder::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void Recorder::setRecordedSeconds(double seconds)
{
    // qFuzzyCompare is relative and unsuitable near zero, so both sides are shifted by 1.
    if (qFuzzyCompare(m_recordedSeconds + 1, seconds + 1))
        return;
    m_recordedSeconds = seconds;
    emit recordedSecondsChanged();
}
