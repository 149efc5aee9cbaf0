/*
 * Keeps the list of downloads, runs their transfers and records the list in a JSON index in the
 * downloads folder. A new or retried entry goes through start, which hands plain files to a
 * network reply and HLS playlists to a RemuxJob. Both write under a partial name and get the final
 * name only on success, which the check at start-up relies on. Broken plain transfers go to
 * retryLater and continue the partial file; final failures end in fail. Whoever changes m_items
 * calls publishNow, which drops the cached list and signals, and then saveIndex.
 */
#include "downloadsstore.h"

#include "offline/bytecount.h"
#include "offline/downloadfilenames.h"
#include "offline/remuxjob.h"
#include "platform/apppaths.h"
#include "platform/logging.h"
#include "platform/redact.h"
#include "platform/retrytimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

using namespace DownloadFileNames;

namespace {
const QString kIndexName = QStringLiteral("index.json");
// What the index is kept as when it cannot be read, so a broken file is not
// overwritten by the next write and lost for good.
const QString kBrokenIndexName = QStringLiteral("index.unlesbar.json");
// Progress is bundled: at most about four signals and index writes a second, however many data
// blocks arrive.
constexpr int kProgressIntervalMs = 250;
// Enough to ride out short stalls of the disk without letting the reply
// buffer grow without bound when the network is faster than the disk.
constexpr qint64 kReadBufferBytes = 8 * 1024 * 1024;
// Size of a buffer on the stack in plainDataArrived, so raising it costs stack space.
constexpr qint64 kChunkBytes = 256 * 1024;
// A transfer that has not moved a byte for this long is given up.
constexpr int kStallTimeoutMs = 60 * 1000;

QString incompleteText()
{
    return QStringLiteral("Die Verbindung ist abgebrochen, die Datei ist unvollständig.");
}

QString savingFailedText(const QString &reason)
{
    return QStringLiteral("Speichern fehlgeschlagen: ") + reason;
}

QString replyErrorText(QNetworkReply *reply)
{
    // The status is 0 when no HTTP answer came. Then, as with any status below 400, the network
    // error picks the text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404 || status == 410)
        return QStringLiteral("Die Datei wurde auf dem Server nicht gefunden (HTTP %1).").arg(status);
    if (status == 401 || status == 403)
        return QStringLiteral("Der Anbieter verweigert den Download (HTTP %1).").arg(status);
    if (status >= 400)
        return QStringLiteral("Der Server antwortet mit einem Fehler (HTTP %1).").arg(status);
    switch (reply->error()) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
        return incompleteText();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Der Server ist nicht erreichbar.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Der Server wurde nicht gefunden.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Zeitüberschreitung: Der Server sendet keine Daten mehr.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Der Server leitet auf eine unverschlüsselte Adresse um; der Download wurde abgebrochen.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Der Server leitet zu oft um.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Die sichere Verbindung zum Server ist fehlgeschlagen.");
    default:
        return reply->errorString();
    }
}

/// Whether a failed transfer may work when tried again: the line or the
/// server's moment, not the address or the account.
bool worthRetrying(QNetworkReply *reply)
{
    // From 400 on the status alone decides. A 200 whose body broke off passes both checks and is
    // judged by its network error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 500 || status == 408 || status == 429)
        return true;
    if (status >= 400)
        return false;
    switch (reply->error()) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::HostNotFoundError: // a name server that went with the line
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

/// Start offset of "bytes a-b/total", and the total when it is given.
bool parseContentRange(const QByteArray &header, qint64 &start, std::optional<qint64> &total)
{
    if (!header.startsWith("bytes "))
        return false;
    const QByteArray range = header.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash < dash)
        return false;
    bool ok = false;
    start = range.left(dash).toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray t = range.mid(slash + 1);
    // A total of "*" or one that is no number stays unknown; the start offset is still good to
    // use.
    total = std::nullopt;
    if (t != "*") {
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            total = n;
    }
    return true;
}

// 30 of 120 seconds give 250. An unknown length gives 0, and values past the end stay at 1000.
int perMille(double done, double whole)
{
    if (whole <= 0)
        return 0;
    return int(std::min(1.0, std::max(0.0, done / whole)) * 1000);
}
} // namespace

// One running HTTP transfer. m_plain holds it from startFile until plainFinished takes it out and
// frees it; the destructor does the same for those still running.
struct DownloadsStore::PlainTransfer
{
    QUuid id;
    QNetworkReply *reply = nullptr;
    QFile file;
    // Set once the answer's headers were accepted and the partial file is open; nothing may be
    // written before that.
    bool begun = false;
    /// Ended by us (removed, failed on our side); its finished report is only cleanup.
    bool dropped = false;
    /// Bytes already in the partial file when the request went out.
    qint64 offset = 0;
    /// Bytes now in the partial file.
    qint64 written = 0;
    // Size of the whole file, including the bytes from earlier tries; empty when the server does
    // not tell.
    std::optional<qint64> expected;
};

DownloadsStore::DownloadsStore(QObject *parent)
    : DownloadsStore(AppPaths::dataDirectory() + QStringLiteral("/Downloads"), parent)
{
}

DownloadsStore::DownloadsStore(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_directory(QDir(directory).absolutePath())
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // Redirects from https to http are refused, which replyErrorText reports as an insecure
    // redirect.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        publishNow();
        saveIndex();
    });
    // The index must be loaded first, since the flags are checked on the entries it brings.
    loadIndex();
    refreshFinishedFlags();
}

DownloadsStore::~DownloadsStore()
{
    m_progressTimer.stop();
    bool changed = false;
    for (PlainTransfer *t : std::as_const(m_plain)) {
        // The partial file stays: a retry continues it.
        t->dropped = true;
        // Aborting a reply makes it report finished. Still connected, that would run
        // plainFinished, which frees this transfer and changes m_plain in the middle of the loop.
        disconnect(t->reply, nullptr, this, nullptr);
        t->reply->abort();
        delete t->reply;
        t->file.close();
        if (DownloadEntry *e = find(t->id)) {
            e->errorText = interruptedText();
            changed = true;
        }
        delete t;
    }
    m_plain.clear();
    for (auto it = m_hls.cbegin(); it != m_hls.cend(); ++it) {
        RemuxJob *job = it.value();
        disconnect(job, nullptr, this, nullptr);
        // The path is read now because the job is gone after the next line.
        const QString part = job->outputFile();
        delete job;
        // A copy cannot be continued, so half of one is of no use.
        QFile::remove(part);
        if (DownloadEntry *e = find(it.key())) {
            e->errorText = interruptedText();
            changed = true;
        }
    }
    m_hls.clear();
    // An entry waiting for its next try has no transfer, so the loops above miss it.
    for (auto it = m_retries.cbegin(); it != m_retries.cend(); ++it) {
        if (DownloadEntry *e = find(it.key())) {
            e->errorText = interruptedText();
            changed = true;
        }
    }
    if (changed)
        saveIndex();
}

bool DownloadsStore::waitsForRetry(const QString &id) const
{
    const RetryTimer *r = m_retries.value(QUuid::fromString(id));
    return r && r->isWaiting();
}

void DownloadsStore::retryLater(const QUuid &id)
{
    // The mark is the furthest byte count reached. If a file broke at 40 MB and the server starts
    // over and breaks at 10 MB, the mark stays at 40 MB, so fetching the same bytes again does not
    // count as recovery.
    if (const DownloadEntry *e = find(id))
        m_retryMark[id] = std::max(m_retryMark.value(id), e->bytesReceived);
    RetryTimer *&retry = m_retries[id];
    if (!retry) {
        // One timer per entry is kept across its tries, so that the limits apply to the series and
        // not to each try.
        retry = new RetryTimer(m_retryLimits, this);
        connect(retry, &RetryTimer::tryAgain, this, [this, id] {
            DownloadEntry *e = find(id);
            if (!e || m_plain.contains(id))
                return;
            qCInfo(lcOffline).noquote() << "download: try again" << redact(QUrl(e->remoteURL));
            // Only plain files come here, so startFile is called directly and continues the
            // partial file.
            startFile(*e, true);
        });
        connect(retry, &RetryTimer::gaveUp, this, [this, id] {
            dropRetry(id);
            fail(id, interruptedText());
        });
    }
    retry->broke();
}

// Ends an entry's series of tries, on success, failure or removal alike. Calling it without a
// timer does no harm.
void DownloadsStore::dropRetry(const QUuid &id)
{
    m_retryMark.remove(id);
    if (RetryTimer *retry = m_retries.take(id)) {
        retry->cancel();
        // This may run inside the timer's own gaveUp signal, so the timer must outlive the call.
        retry->deleteLater();
    }
}

int DownloadsStore::indexOf(const QUuid &id) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return i;
    }
    return -1;
}

int DownloadsStore::indexOf(const QString &id) const
{
    const QUuid uuid = QUuid::fromString(id);
    return uuid.isNull() ? -1 : indexOf(uuid);
}

// The pointer leads into m_items and holds only until an entry is added or removed; look it up
// again after that.
DownloadEntry *DownloadsStore::find(const QUuid &id)
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : &m_items[i];
}

std::optional<DownloadEntry> DownloadsStore::entry(const QString &id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_items.at(i);
}

QString DownloadsStore::pathOf(const QString &fileName) const
{
    return m_directory + QLatin1Char('/') + fileName;
}

void DownloadsStore::loadIndex()
{
    QDir().mkpath(m_directory);
    QFile file(pathOf(kIndexName));
    // No index yet is the normal first run: the list stays empty and nothing is reported.
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::optional<QList<DownloadEntry>> list = DownloadEntry::listFromJson(file.readAll());
    file.close();
    if (list) {
        m_items = std::move(*list);
        return;
    }
    qCWarning(lcOffline) << "the downloads index cannot be read; kept as" << pathOf(kBrokenIndexName);
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(pathOf(kBrokenIndexName));
    QFile::copy(file.fileName(), pathOf(kBrokenIndexName));
    m_hinweis = QStringLiteral("Die Download-Liste war beschädigt und ist als „%1“ im Download-Ordner aufbewahrt. "
                               "Fertige Dateien liegen weiterhin dort.").arg(kBrokenIndexName);
}

void DownloadsStore::refreshFinishedFlags()
{
    bool changed = false;
    for (DownloadEntry &e : m_items) {
        if (e.isFinished)
            continue;
        // Only complete files carry the final name, so a file under it is finished.
        if (QFileInfo::exists(pathOf(e.fileName)) || QFileInfo::exists(pathOf(savedName(e.fileName)))) {
            e.isFinished = true;
            e.errorText = std::nullopt;
            // Happens when an HLS copy got its final name but the index was not written after it:
            // the entry still says "Film.m3u8" while "Film.ts" exists. The entry takes over the
            // name on disk.
            if (!QFileInfo::exists(pathOf(e.fileName)))
                e.fileName = savedName(e.fileName);
            changed = true;
        } else if (!e.errorText) {
            // Its transfer ended with the last run; without a mark it would look
            // like it was still running, forever.
            e.errorText = interruptedText();
            changed = true;
        }
    }
    if (changed)
        saveIndex();
}

void DownloadsStore::saveIndex()
{
    // QSaveFile writes to a temporary file and replaces the index only in commit, so a crash
    // halfway leaves the previous index whole.
    QSaveFile file(pathOf(kIndexName));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcOffline) << "cannot write the downloads index:" << file.errorString();
        return;
    }
    // The addresses in it carry the provider's user name and password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(DownloadEntry::listToJson(m_items));
    // commit also fails if an earlier write did, so this one check covers both.
    if (!file.commit())
        qCWarning(lcOffline) << "cannot write the downloads index:" << file.errorString();
}

// Stopping the timer also cancels the index write that was due with it, so a caller has to follow
// with saveIndex. The cache must be dropped before the signal, because listeners may ask for items
// at once.
void DownloadsStore::publishNow()
{
    m_progressTimer.stop();
    m_itemsCache.reset();
    emit itemsChanged();
}

void DownloadsStore::progressChanged()
{
    // Starting a running timer would push its end back with every data block, and under steady
    // traffic it would never fire.
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

// The list is kept until the next publishNow, since building it asks the disk about every entry.
// Progress between two signals is therefore not in it yet.
QVariantList DownloadsStore::items() const
{
    if (m_itemsCache)
        return *m_itemsCache;
    QVariantList list;
    list.reserve(m_items.size());
    for (const DownloadEntry &e : m_items) {
        QVariantMap map = e.toVariantMap();
        const QString path = pathOf(e.fileName);
        map.insert(QStringLiteral("fileExists"), QFileInfo(path).isFile());
        map.insert(QStringLiteral("localUrl"), QUrl::fromLocalFile(path));
        const qint64 total = e.bytesTotal.value_or(0);
        map.insert(QStringLiteral("progress"), total < 1 ? 0.0 : std::min(1.0, double(e.bytesReceived) / double(total)));
        list.append(map);
    }
    m_itemsCache = list;
    return list;
}

int DownloadsStore::finishedCount() const
{
    // Counts files present under their final name and not the isFinished flag, so a file deleted
    // from outside no longer counts.
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [this](const DownloadEntry &e) { return QFileInfo(pathOf(e.fileName)).isFile(); }));
}

bool DownloadsStore::hatFehlgeschlagene() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [this](const DownloadEntry &e) {
        return e.errorText && !QFileInfo(pathOf(e.fileName)).isFile();
    });
}

QString DownloadsStore::uniqueFileName(const QString &candidate) const
{
    auto taken = [this](const QString &name) {
        // Names are compared by what they end up as: "Film.m3u8" and "Film.ts" would both be saved
        // as "Film.ts". The names of the index and its broken copy are reserved in any case.
        const QString saved = savedName(name);
        if (saved.compare(kIndexName, Qt::CaseInsensitive) == 0 || saved.compare(kBrokenIndexName, Qt::CaseInsensitive) == 0)
            return true;
        for (const DownloadEntry &e : m_items) {
            if (e.fileName == name || savedName(e.fileName) == saved)
                return true;
        }
        // A partial file left on disk blocks its name too, or a new download would write into it.
        return QFileInfo::exists(pathOf(name)) || QFileInfo::exists(pathOf(saved))
            || QFileInfo::exists(pathOf(partialName(name)));
    };
    // If "Film.mp4" is taken, "Film (2).mp4" is tried next, and so on.
    for (int n = 1; n < 100000; ++n) {
        const QString name = numbered(candidate, n);
        if (!taken(name))
            return name;
    }
    return numbered(candidate, 100000 + int(QUuid::createUuid().data1 % 100000));
}

QString DownloadsStore::enqueue(const QString &title, const QString &remoteURL, const QString &kind)
{
    return enqueue(title, remoteURL, DownloadEntry::kindFromName(kind).value_or(DownloadEntry::Kind::Movie));
}

QString DownloadsStore::enqueue(const QString &title, const QString &remoteURL, DownloadEntry::Kind kind)
{
    const QUrl url(remoteURL.trimmed());
    const QString scheme = url.scheme().toLower();
    // Only provider addresses: a file: or other local address has no business here.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    DownloadEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.remoteURL = remoteURL.trimmed();
    e.kind = kind;
    // The name is chosen before the entry joins the list; afterwards the search would meet the
    // entry itself and count its name as taken.
    e.fileName = uniqueFileName(fromTitle(title, url, kind));
    m_items.append(e);
    publishNow();
    saveIndex();
    // Takes the entry in the list, not the local copy, because startHls writes its progress
    // figures into it.
    start(m_items.last(), false);
    // An HLS job that cannot start fails within the call above, so entryDone may come before the
    // caller knows this id.
    return e.idText();
}

// resume matters only for plain files; an HLS copy starts from the beginning each time.
void DownloadsStore::start(DownloadEntry &entry, bool resume)
{
    if (isHls(entry.fileName))
        startHls(entry);
    else
        startFile(entry, resume);
}

void DownloadsStore::startFile(DownloadEntry &entry, bool resume)
{
    QDir().mkpath(m_directory);
    auto *t = new PlainTransfer;
    t->id = entry.id;
    t->file.setFileName(pathOf(partialName(entry.fileName)));
    if (resume)
        t->offset = std::max<qint64>(0, QFileInfo(t->file.fileName()).size());

    QNetworkRequest request{QUrl(entry.remoteURL)};
    request.setRawHeader("User-Agent", "Orvanta Player");
    // Byte counts must match the file: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(kStallTimeoutMs);
    if (t->offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(t->offset) + '-');
    t->reply = m_network->get(request);
    // When this buffer is full the reply stops taking data from the network until plainDataArrived
    // has read it.
    t->reply->setReadBufferSize(kReadBufferBytes);
    m_plain.insert(t->id, t);
    connect(t->reply, &QNetworkReply::readyRead, this, [this, t] { plainDataArrived(t); });
    connect(t->reply, &QNetworkReply::finished, this, [this, t] { plainFinished(t); });
}

// Checks the headers and opens the partial file, at the first data or, for an empty body, at the
// end. After a false the transfer may already be freed, unless plainFinished is the caller and
// holds it.
bool DownloadsStore::plainBegin(PlainTransfer *t)
{
    QNetworkReply *reply = t->reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of an error page must not reach the file. It is left unread, and plainFinished
    // reports the status.
    if (status < 200 || status > 299)
        return false;
    std::optional<qint64> length;
    if (reply->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qint64 n = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            length = n;
    }
    bool append = false;
    if (status == 206) {
        qint64 start = -1;
        std::optional<qint64> total;
        // Appending is right only if the part begins exactly where the file ends; any other start
        // would leave a gap or repeat bytes.
        if (!parseContentRange(reply->rawHeader("Content-Range"), start, total) || start != t->offset) {
            dropAndFail(t, QStringLiteral("Der Server liefert nicht den erbetenen Teil der Datei."));
            return false;
        }
        append = t->offset > 0;
        // With offset 500, "bytes 500-999/1000" gives 1000 directly. If the total is "*", the
        // offset plus the 500 bytes of this answer gives the same.
        t->expected = total ? total : (length ? std::optional<qint64>(t->offset + *length) : std::nullopt);
    } else {
        // The server ignored the range: start over.
        t->offset = 0;
        t->expected = length;
    }
    t->written = append ? t->offset : 0;

    if (t->expected) {
        // A continued file needs room only for its rest: 1000 expected with 500 on disk needs 500.
        const qint64 needed = *t->expected - t->written;
        const qint64 free = storage().first;
        if (needed > free) {
            dropAndFail(t, QStringLiteral("Nicht genug Speicherplatz: Der Download braucht %1, frei sind nur %2.")
                               .arg(byteCountText(needed), byteCountText(free)));
            return false;
        }
    }
    if (!t->file.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
        dropAndFail(t, savingFailedText(t->file.errorString()));
        return false;
    }
    t->begun = true;
    if (DownloadEntry *e = find(t->id)) {
        e->bytesTotal = t->expected;
        e->bytesReceived = t->written;
        e->errorText = std::nullopt;
    }
    publishNow();
    saveIndex();
    return true;
}

void DownloadsStore::plainDataArrived(PlainTransfer *t)
{
    if (t->dropped)
        return;
    if (!t->begun && !plainBegin(t))
        return;
    char buffer[kChunkBytes];
    qint64 n = 0;
    // Reads until the reply has no more to give; 0 and the error value -1 both end the loop.
    while ((n = t->reply->read(buffer, sizeof buffer)) > 0) {
        if (t->file.write(buffer, n) != n) {
            // Failing aborts the reply, which may free the transfer, so nothing of it may be
            // touched after this.
            dropAndFail(t, savingFailedText(t->file.errorString()));
            return;
        }
        t->written += n;
        // The file grows past where it broke: the next break gets its tries afresh.
        if (RetryTimer *retry = m_retries.value(t->id); retry && retry->isBroken() && t->written > m_retryMark.value(t->id))
            retry->recovered();
    }
    if (DownloadEntry *e = find(t->id)) {
        e->bytesReceived = t->written;
        progressChanged();
    }
}

void DownloadsStore::plainFinished(PlainTransfer *t)
{
    // Taken out first: fail then finds no running reply to abort, and the next try is not held
    // back by this transfer.
    m_plain.remove(t->id);
    t->reply->deleteLater();
    // Frees the transfer on every way out. The reply is only marked for deletion, because this
    // runs inside its own signal.
    const std::unique_ptr<PlainTransfer> owner(t);
    if (t->dropped) {
        t->file.close();
        return;
    }
    if (t->reply->error() != QNetworkReply::NoError) {
        // Closing writes out buffered bytes, so the next try finds the true size of the partial
        // file.
        t->file.close();
        if (worthRetrying(t->reply))
            retryLater(t->id);
        else
            fail(t->id, replyErrorText(t->reply));
        return;
    }
    // An empty body brings no readyRead; the last bytes may still be waiting.
    plainDataArrived(t);
    if (t->dropped) {
        t->file.close();
        return;
    }
    if (!t->begun) {
        const int status = t->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        fail(t->id, QStringLiteral("Der Server hat keine Datei geliefert (HTTP %1).").arg(status));
        return;
    }
    if (t->expected && t->written < *t->expected) {
        // The connection ended early without an error: continue where it stopped.
        t->file.close();
        retryLater(t->id);
        return;
    }
    // More bytes than announced cannot be mended by continuing. With no announced size, the end of
    // the reply counts as the end of the file.
    if (t->expected && t->written != *t->expected) {
        t->file.close();
        fail(t->id, incompleteText());
        return;
    }
    // Writes are buffered, so a full disk may show only here, and it has to show before the file
    // gets its final name.
    if (!t->file.flush()) {
        t->file.close();
        fail(t->id, savingFailedText(t->file.errorString()));
        return;
    }
    t->file.close();
    DownloadEntry *e = find(t->id);
    if (!e)
        return;
    const QString target = pathOf(e->fileName);
    // QFile::rename does not overwrite, so anything at the target goes first.
    QFile::remove(target);
    QFile part(t->file.fileName());
    if (!part.rename(target)) {
        fail(t->id, savingFailedText(part.errorString()));
        return;
    }
    dropRetry(t->id);
    e->isFinished = true;
    e->errorText = std::nullopt;
    e->bytesReceived = t->written;
    publishNow();
    saveIndex();
    // Sent last, when list and index already show the result. fail sends it too, so it means
    // ended, not succeeded.
    emit entryDone(e->idText());
}

void DownloadsStore::startHls(DownloadEntry &entry)
{
    QDir().mkpath(m_directory);
    auto *job = new RemuxJob(this);
    job->setMinimumVariantBitrate(kMinimumBitrate);
    job->setRetryLimits(m_retryLimits);
    if (!job->start(QUrl(entry.remoteURL), pathOf(partialName(entry.fileName)))) {
        delete job;
        fail(entry.id, hlsStartText());
        return;
    }
    m_hls.insert(entry.id, job);
    // The final size is not known in advance, so HLS entries count in thousandths of the playing
    // time in place of bytes.
    entry.bytesTotal = 1000;
    entry.bytesReceived = 0;
    const QUuid id = entry.id;
    connect(job, &RemuxJob::progress, this, [this, id, job](double seconds) {
        DownloadEntry *e = find(id);
        // A job that was stopped or replaced may still report; only the one registered for the
        // entry may move its progress.
        if (!e || m_hls.value(id) != job)
            return;
        e->bytesReceived = perMille(seconds, job->sourceDuration());
        progressChanged();
    });
    connect(job, &RemuxJob::finished, this, [this, job] { hlsFinished(job); });
}

void DownloadsStore::hlsFinished(RemuxJob *job)
{
    job->deleteLater();
    // stopTransfer takes the job out of m_hls before stopping it, so a removed download has no key
    // here and the id is null.
    const QUuid id = m_hls.key(job);
    DownloadEntry *e = id.isNull() ? nullptr : find(id);
    if (!e) {
        // Removed while it ran: what it wrote goes too.
        QFile::remove(job->outputFile());
        return;
    }
    m_hls.remove(id);
    // The missing part may be 3 percent, but at least 5 seconds: 5400 seconds need 5238, 100
    // seconds need 95. Without a known length this check passes.
    const double duration = job->sourceDuration();
    // Segments the source failed to deliver are skipped by the reader; a copy
    // missing a noticeable part of the film is a failure, not a download.
    const bool whole = duration <= 0 || job->seconds() >= duration - std::max(5.0, duration * 0.03);
    if (job->outcome() == RemuxJob::Outcome::Completed && job->wroteMedia() && whole) {
        const QString target = pathOf(savedName(e->fileName));
        QFile::remove(target);
        QFile part(job->outputFile());
        if (!part.rename(target)) {
            fail(id, savingFailedText(part.errorString()));
            return;
        }
        // The entry now carries the ".ts" name, so the checks for a file under its name find it.
        e->fileName = savedName(e->fileName);
        e->isFinished = true;
        e->errorText = std::nullopt;
        e->bytesTotal = 1000;
        e->bytesReceived = 1000;
        publishNow();
        saveIndex();
        emit entryDone(e->idText());
        return;
    }
    QFile::remove(job->outputFile());
    // The order matters: a job that gave up on the line gets the interrupted text before its
    // outcome is looked at. The last two cases ended without failing but brought nothing or too
    // little.
    if (job->gaveUp())
        fail(id, interruptedText());
    else if (job->outcome() == RemuxJob::Outcome::Failed)
        fail(id, job->errorText());
    else if (!job->wroteMedia())
        fail(id, QStringLiteral("Der Stream hat keine Daten geliefert."));
    else
        fail(id, QStringLiteral("Der Stream ist nur unvollständig angekommen."));
}

void DownloadsStore::dropAndFail(PlainTransfer *t, const QString &text)
{
    // Set here because plainFinished may have taken the transfer out of m_plain already; fail
    // would then not find it to mark it.
    t->dropped = true;
    fail(t->id, text);
}

// `id` is a copy: aborting the reply below may delete the transfer it came from.
void DownloadsStore::fail(QUuid id, const QString &text)
{
    dropRetry(id);
    if (PlainTransfer *t = m_plain.value(id)) {
        // Our side ended it: the reply's own report must not overwrite the reason.
        t->dropped = true;
        // The abort can run plainFinished at once, which frees the transfer; it must not be used
        // afterwards.
        t->reply->abort();
    }
    DownloadEntry *e = find(id);
    if (!e)
        return;
    qCWarning(lcOffline).noquote() << "download failed:" << redact(QUrl(e->remoteURL)) << text;
    e->errorText = text;
    e->isFinished = false;
    publishNow();
    saveIndex();
    emit entryDone(e->idText());
}

void DownloadsStore::stopTransfer(const QUuid &id)
{
    dropRetry(id);
    if (PlainTransfer *t = m_plain.value(id)) {
        t->dropped = true;
        t->reply->abort();
    }
    // Taken out before the stop, so that hlsFinished sees a removed download and deletes what the
    // job wrote.
    if (RemuxJob *job = m_hls.take(id))
        job->stop();
}

void DownloadsStore::remove(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    // A copy, as its names and id are needed while the entry is being taken apart. The index stays
    // right because stopping a transfer does not change m_items.
    const DownloadEntry e = m_items.at(i);
    // Stopping comes first: an aborted plain transfer closes its file before the files are
    // deleted.
    stopTransfer(e.id);
    QFile::remove(pathOf(e.fileName));
    QFile::remove(pathOf(savedName(e.fileName)));
    QFile::remove(pathOf(partialName(e.fileName)));
    m_items.removeAt(i);
    publishNow();
    saveIndex();
}

void DownloadsStore::removeFailed()
{
    // The ids are gathered first, because remove changes the list this loop walks through.
    QStringList ids;
    for (const DownloadEntry &e : std::as_const(m_items)) {
        if (e.errorText && !QFileInfo(pathOf(e.fileName)).isFile())
            ids.append(e.idText());
    }
    for (const QString &id : std::as_const(ids))
        remove(id);
}

void DownloadsStore::retry(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    DownloadEntry &e = m_items[i];
    // An entry waiting for its timer has no error text, so a retry by hand cannot start a second
    // transfer beside it.
    if (e.isFinished || !e.errorText || m_plain.contains(e.id) || m_hls.contains(e.id))
        return;
    e.errorText = std::nullopt;
    publishNow();
    saveIndex();
    start(m_items[i], true);
}

QString DownloadsStore::localPath(const QString &id) const
{
    // The path under the final name, whether or not the file is there yet; empty for an unknown
    // id.
    const int i = indexOf(id);
    return i < 0 ? QString() : pathOf(m_items.at(i).fileName);
}

QUrl DownloadsStore::localUrl(const QString &id) const
{
    const QString path = localPath(id);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

bool DownloadsStore::fileExists(const QString &id) const
{
    const QString path = localPath(id);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

qint64 DownloadsStore::dateiGroesse(const QString &id) const
{
    const QFileInfo info(localPath(id));
    // -1 stands for an unknown id or a missing file, which keeps an empty file of 0 bytes apart
    // from both.
    return info.isFile() ? info.size() : -1;
}

std::pair<qint64, qint64> DownloadsStore::storage() const
{
    // A probe, when set, replaces the real volume. Free bytes come first and the total second, the
    // order speicherInfo unpacks them in.
    if (m_storageProbe)
        return m_storageProbe();
    const QStorageInfo volume(m_directory);
    if (!volume.isValid())
        return {0, 0};
    return {std::max<qint64>(0, volume.bytesAvailable()), std::max<qint64>(0, volume.bytesTotal())};
}

SpeicherInfo DownloadsStore::speicherInfo() const
{
    SpeicherInfo info;
    std::tie(info.frei, info.gesamt) = storage();
    // Counts every file directly in the folder, so partial files and the index are included;
    // subfolders are not entered.
    const QFileInfoList files = QDir(m_directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &f : files) {
        if (f.isFile())
            info.downloadsBelegt += f.size();
    }
    return info;
}

QVariantMap DownloadsStore::speicher() const
{
    const SpeicherInfo info = speicherInfo();
    // QML numbers are doubles, which hold whole byte counts exactly up to 2 to the power of 53.
    return {{QStringLiteral("frei"), double(info.frei)},
            {QStringLiteral("gesamt"), double(info.gesamt)},
            {QStringLiteral("downloadsBelegt"), double(info.downloadsBelegt)}};
}

QString DownloadsStore::byteText(qint64 bytes)
{
    return byteCountText(bytes);
}
