#include "xmltvepg.h"

#include "epgindexfile.h"
#include "epgmerge.h"
#include "xmltvparser.h"

#include "platform/apppaths.h"
#include "platform/damagedfile.h"
#include "platform/logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {
const QString kLoading = QStringLiteral("EPG wird geladen …");
const QString kDownloading = QStringLiteral("EPG wird heruntergeladen …");
const QString kParsing = QStringLiteral("EPG wird ausgewertet …");
const QString kBadUrl = QStringLiteral("EPG-Adresse ungültig");
const QString kDownloadFailed = QStringLiteral("EPG-Download fehlgeschlagen");
const QString kUnreadable = QStringLiteral("EPG konnte nicht gelesen werden");
const QString kIndexRebuilt = QStringLiteral("Der gespeicherte EPG-Index war beschädigt und wurde neu erstellt.");

// A downloaded guide is good for a day; after that a new one is fetched.
constexpr qint64 kMaxGuideAgeSeconds = 86400;

// A file whose date cannot be read counts as fresh.
bool isFresh(const QDateTime &modified)
{
    return !modified.isValid() || modified.secsTo(QDateTime::currentDateTimeUtc()) <= kMaxGuideAgeSeconds;
}

bool isFresh(const QFileInfo &info)
{
    return isFresh(info.lastModified());
}

QString keptOldGuideText(const QFileInfo &xml)
{
    return QStringLiteral("EPG konnte nicht aktualisiert werden – Stand vom %1")
        .arg(xml.lastModified().toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
}

// A guide is work the user is waiting for: run it ahead of background chores.
template<typename F>
auto runUserInitiated(F &&f)
{
    return QtConcurrent::run([f = std::forward<F>(f)]() mutable {
        QThread::currentThread()->setPriority(QThread::HighPriority);
        auto result = f();
        QThread::currentThread()->setPriority(QThread::NormalPriority);
        return result;
    });
}

struct CachedIndex
{
    std::shared_ptr<const EpgData> data;
    bool damaged = false;
    QList<GuideChannelNames> channels;
    QDateTime guideTime;
};

// The channels' display names beside the index: [{"id": …, "names": […]}, …].
QList<GuideChannelNames> readChannels(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<GuideChannelNames> out;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
    out.reserve(list.size());
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        GuideChannelNames c{o.value(QLatin1String("id")).toString(), {}};
        for (const QJsonValue &n : o.value(QLatin1String("names")).toArray())
            c.names.append(n.toString());
        if (!c.id.isEmpty())
            out.append(std::move(c));
    }
    return out;
}

// Written with the index's work file and put in place with it.
QString namesTempPath(const QString &indexTemp)
{
    return indexTemp.chopped(5) + QStringLiteral(".names.part");
}

bool writeChannels(const QList<GuideChannelNames> &channels, const QString &path)
{
    QJsonArray list;
    for (const GuideChannelNames &c : channels)
        list.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("names"), QJsonArray::fromStringList(c.names)}});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return file.commit();
}

CachedIndex loadCachedIndex(const QString &path, const QString &namesPath)
{
    // The index carries the date of the guide it was made from (see completeIndexWrite).
    const QFileInfo info(path);
    if (!info.exists() || !isFresh(info))
        return {};
    CachedIndex cached;
    cached.data = EpgIndexFile::read(path);
    if (cached.data) {
        cached.channels = readChannels(namesPath);
        cached.guideTime = info.lastModified();
        return cached;
    }
    // Written only by rename, the index is never half there after a crash; one that
    // does not read was changed by someone else. It is rebuilt from the guide file,
    // and the damaged one is kept for a look (only the latest: this is a cache).
    cached.damaged = true;
    const QString kept = DamagedFile::keepAside(path);
    DamagedFile::pruneKept(path, 1);
    qCWarning(lcGuide) << "the guide index" << path << "cannot be read; kept as" << kept << "and rebuilt";
    return cached;
}

// Replaces `target` by `source` in one step: a crash leaves the old file or the new one.
bool replaceFile(const QString &source, const QString &target)
{
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}
} // namespace

/// One guide source of the line: where it keeps its files, what it serves and its running load.
struct XmltvEpg::Source
{
    QString url;
    bool own = false;
    QString xml;
    QString index;
    QString names;
    std::shared_ptr<const EpgData> data;
    QList<GuideChannelNames> channels;
    QDateTime guideTime; // the date of the guide `data` was read from
    SourceInfo::State state = SourceInfo::State::Waiting;
    bool loading = false;
    // The running load's token: a stopped load finds it false at its next step.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Moves on with each guide taken in and when the source is dropped, so an
    // index write begun before either never reaches the cache.
    quint64 generation = 0;
    QPointer<QNetworkReply> reply;
};

/// What one load of a source brought.
struct XmltvEpg::LoadEnd
{
    std::shared_ptr<const EpgData> data; ///< null: nothing new to serve
    QList<GuideChannelNames> channels;
    QDateTime guideTime;
    bool parsed = false; ///< read from the file, so its index is still to be written
    QString status; ///< empty when the source loaded as it should
};

/// An index on its way to a source's cache.
struct XmltvEpg::IndexWrite
{
    quint64 id = 0;
    std::shared_ptr<Source> source;
    quint64 generation = 0;
    QString temp;
    QDateTime guideTime;
    QFuture<bool> future;
};

XmltvEpg::XmltvEpg(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_network(network)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_own = makeSource({}, true);
    // Work files of a download or an index write that a crash cut off; one
    // still being written was touched more recently than this.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QFileInfoList parts = QDir(cacheDirectory()).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts) {
        if (part.lastModified() < stale)
            QFile::remove(part.absoluteFilePath());
    }
}

XmltvEpg::~XmltvEpg()
{
    *m_alive = false;
    stop(m_own);
    for (const std::shared_ptr<Source> &source : std::vector(m_extras))
        stop(source);
    // The writers read the guide; let them finish and keep what they wrote.
    while (!m_indexWrites.empty()) {
        m_indexWrites.front().future.waitForFinished();
        completeIndexWrite(m_indexWrites.front().id);
    }
}

QString XmltvEpg::cacheDirectory()
{
    const QString dir = AppPaths::cacheDirectory() + QStringLiteral("/epg");
    QDir().mkpath(dir);
    return dir;
}

QString XmltvEpg::xmlPath()
{
    return cacheDirectory() + QStringLiteral("/epg.xml");
}

QString XmltvEpg::indexPath()
{
    return cacheDirectory() + QStringLiteral("/epg.index.json");
}

QString XmltvEpg::channelsPath()
{
    return cacheDirectory() + QStringLiteral("/epg.channels.json");
}

namespace {
QString extraStem(const QString &url)
{
    const QByteArray hash = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return XmltvEpg::cacheDirectory() + QStringLiteral("/extra-") + QString::fromLatin1(hash.left(32));
}
} // namespace

QString XmltvEpg::extraPath(const QString &url)
{
    return extraStem(url) + QStringLiteral(".xml");
}

QString XmltvEpg::extraIndexPath(const QString &url)
{
    return extraStem(url) + QStringLiteral(".index.json");
}

QString XmltvEpg::extraChannelsPath(const QString &url)
{
    return extraStem(url) + QStringLiteral(".channels.json");
}

std::shared_ptr<XmltvEpg::Source> XmltvEpg::makeSource(const QString &url, bool own) const
{
    auto source = std::make_shared<Source>();
    source->url = url;
    source->own = own;
    source->xml = own ? xmlPath() : extraPath(url);
    source->index = own ? indexPath() : extraIndexPath(url);
    source->names = own ? channelsPath() : extraChannelsPath(url);
    return source;
}

void XmltvEpg::load(const QString &urlString, bool force)
{
    ensureLoaded(urlString, force);
}

// GCC 12 destroys locals of a nested scope twice when that scope holds a co_await,
// so the coroutines below declare everything at function scope and await named values.
QCoro::Task<> XmltvEpg::ensureLoaded(QString urlString, bool force)
{
    if (m_isLoading)
        co_return;
    const std::shared_ptr<Source> source = m_own;
    const std::shared_ptr<bool> alive = source->alive;
    LoadEnd end;
    bool served = false;
    m_ownUrl = urlString;
    source->url = urlString;
    source->loading = true;
    source->state = SourceInfo::State::Loading;
    setLoading(true);
    setStatus(kLoading);
    setProgress(-1);

    end = co_await loadSource(source, alive, force);
    if (!*alive)
        co_return;
    served = settle(source, end);
    // The load ends once the guide shows it: a merge overtaken by another one
    // (a further source came in meanwhile) is followed by one more.
    if (served) {
        do {
            co_await remerge();
        } while (*alive && m_publishedMerge != m_mergeGeneration);
    }
    if (!*alive)
        co_return;
    // Ready once its index is on its way: settle() started the write.
    if (served)
        setReady(true);
    if (!*alive)
        co_return;
    finishLoad(end.status);
    // Also when the own guide failed: the further sources still serve what they hold.
    loadExtras();
}

QCoro::Task<XmltvEpg::LoadEnd> XmltvEpg::loadSource(std::shared_ptr<Source> source, std::shared_ptr<bool> alive,
                                                    bool force)
{
    const QString path = source->xml;
    const QString index = source->index;
    const QString names = source->names;
    const QUrl url(source->url, QUrl::StrictMode);
    const bool own = source->own;
    const auto bytes = std::make_shared<std::atomic<qint64>>(0);
    LoadEnd end;
    CachedIndex cached;
    QFuture<CachedIndex> reading;
    QFileInfo xml;
    bool haveXml = false;
    bool downloaded = false;
    QString keptNote;
    qint64 total = 0;
    QTimer ticker;
    QFuture<XmltvParser::Result> parsing;
    XmltvParser::Result result;

    if (!force) {
        reading = runUserInitiated([index, names] { return loadCachedIndex(index, names); });
        cached = co_await reading;
    }
    if (!*alive)
        co_return end;
    if (cached.data) {
        end.data = std::move(cached.data);
        end.channels = std::move(cached.channels);
        end.guideTime = cached.guideTime;
        co_return end;
    }
    xml = QFileInfo(path);
    haveXml = xml.exists();
    // A guide older than a day runs out of programmes: fetch it anew, and fall
    // back on the old file (saying so) only when that fails.
    if (force || !haveXml || !isFresh(xml)) {
        if (source->url.trimmed().isEmpty() || !url.isValid()) {
            if (force || !haveXml) {
                end.status = kBadUrl;
                co_return end;
            }
            keptNote = keptOldGuideText(xml);
        } else {
            if (own)
                setStatus(kDownloading);
            downloaded = co_await download(source, alive, url);
            if (!*alive)
                co_return end;
            if (!downloaded) {
                if (force || !haveXml) {
                    end.status = kDownloadFailed;
                    co_return end;
                }
                keptNote = keptOldGuideText(xml);
            }
        }
    }
    if (own)
        setStatus(kParsing);
    if (keptNote.isEmpty() && cached.damaged)
        keptNote = kIndexRebuilt;

    xml = QFileInfo(path);
    total = xml.size();
    end.guideTime = xml.lastModified();
    if (own) {
        ticker.setInterval(200);
        connect(&ticker, &QTimer::timeout, this, [this, bytes, total] {
            if (total > 0)
                setProgress(double(bytes->load(std::memory_order_relaxed)) / double(total));
        });
        ticker.start();
        setProgress(0);
    }
    parsing = runUserInitiated([path, bytes] { return XmltvParser::parseFile(path, bytes.get()); });
    result = co_await parsing;
    if (!*alive)
        co_return end;
    ticker.stop();
    if (result.data->channelCount() == 0) {
        qCWarning(lcGuide) << "guide has no usable programme" << result.error;
        end.status = kUnreadable;
        co_return end;
    }
    end.data = std::move(result.data);
    end.channels = std::move(result.channels);
    end.parsed = true;
    end.status = keptNote;
    co_return end;
}

QCoro::Task<bool> XmltvEpg::download(std::shared_ptr<Source> source, std::shared_ptr<bool> alive, QUrl url)
{
    // Only an HTTP answer can carry the status 200 the guide needs.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return false;

    // The body goes straight to a work file of this download next to the source's
    // copy, so the final move is a rename and a guide of any size never sits in memory.
    auto file = std::make_unique<QTemporaryFile>(source->xml + QStringLiteral(".XXXXXX.part"));
    QFuture<bool> synced;
    if (!file->open())
        co_return false;

    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_network->get(request);
    source->reply = reply;
    bool writeFailed = false;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, f = file.get(), &writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!writeFailed && f->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    // The progress shown is the own guide's alone.
    if (source->own) {
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            setProgress(total > 0 ? double(received) / double(total) : -1);
        });
    }
    co_await qCoro(reply, &QNetworkReply::finished);
    // Only the reply's own signals ran since the await; a stopped load (and one
    // whose object is gone) finds its token false and leaves everything alone.
    reply->deleteLater();
    if (!*alive)
        co_return false;
    source->reply.clear();

    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || httpStatus != 200 || writeFailed) {
        qCWarning(lcGuide) << "guide download failed:" << httpStatus << reply->error();
        co_return false;
    }
    if (!file->flush())
        co_return false;
    // Writing a large guide out to the disk takes a while: on a worker. The file is
    // touched by nothing else meanwhile, and a load stopped in the meantime leaves
    // the cache alone.
    synced = runUserInitiated([fd = file->handle()] { return ::fdatasync(fd) == 0; });
    if (!co_await synced || !*alive)
        co_return false;
    file->close();
    if (!replaceFile(file->fileName(), source->xml)) {
        qCWarning(lcGuide) << "cannot move the downloaded guide into the cache:" << qt_error_string(errno);
        co_return false;
    }
    file->setAutoRemove(false);
    co_return true;
}

bool XmltvEpg::settle(const std::shared_ptr<Source> &source, LoadEnd &end)
{
    const bool served = end.data != nullptr;
    source->loading = false;
    // A source whose refresh failed is failed even while its older copy still serves.
    source->state = served && (end.status.isEmpty() || end.status == kIndexRebuilt) ? SourceInfo::State::Ready
                                                                                    : SourceInfo::State::Failed;
    if (served) {
        source->channels = XmltvParser::withUndeclared(*end.data, std::move(end.channels));
        source->data = std::move(end.data);
        source->guideTime = end.guideTime;
        ++source->generation;
        if (end.parsed)
            writeIndexFile(source);
    }
    emit sourcesChanged();
    return served;
}

void XmltvEpg::loadExtras()
{
    // A copy: a load reports its start, and a listener may change the list meanwhile.
    const std::vector<std::shared_ptr<Source>> extras = m_extras;
    for (const std::shared_ptr<Source> &source : extras) {
        if (std::find(m_extras.cbegin(), m_extras.cend(), source) == m_extras.cend() || source->loading)
            continue;
        // A source read whole within the day stays as it is; the others load again.
        if (source->state != SourceInfo::State::Ready || !isFresh(source->guideTime))
            loadExtra(source);
    }
}

QCoro::Task<> XmltvEpg::loadExtra(std::shared_ptr<Source> source)
{
    const std::shared_ptr<bool> alive = source->alive;
    LoadEnd end;
    source->loading = true;
    source->state = SourceInfo::State::Loading;
    emit sourcesChanged();
    end = co_await loadSource(source, alive, false);
    if (!*alive)
        co_return;
    if (settle(source, end))
        remerge();
}

void XmltvEpg::stop(std::shared_ptr<Source> source)
{
    *source->alive = false;
    source->alive = std::make_shared<bool>(true);
    source->loading = false;
    // Aborting finishes the reply at once; its load sees the old token and ends,
    // its work file going with it.
    if (QNetworkReply *reply = source->reply.data())
        reply->abort();
    source->reply.clear();
}

void XmltvEpg::drop(std::shared_ptr<Source> source)
{
    stop(source);
    ++source->generation;
}

std::vector<const EpgData *> XmltvEpg::servingOrder() const
{
    std::vector<const EpgData *> out;
    if (m_own->data)
        out.push_back(m_own->data.get());
    for (const std::shared_ptr<Source> &source : m_extras) {
        if (source->data)
            out.push_back(source->data.get());
    }
    return out;
}

namespace {
struct Merged
{
    std::shared_ptr<const EpgData> data;
    QList<GuideChannelNames> channels;
};
} // namespace

// Merging copies every programme of every source, so more than one source is merged
// on a worker. Only the latest merge is published; an overtaken one is dropped.
QCoro::Task<> XmltvEpg::remerge()
{
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = ++m_mergeGeneration;
    std::vector<std::shared_ptr<const EpgData>> datas;
    QList<QList<GuideChannelNames>> lists;
    QFuture<Merged> merging;
    Merged merged;
    if (m_own->data) {
        datas.push_back(m_own->data);
        lists.append(m_own->channels);
    }
    for (const std::shared_ptr<Source> &source : m_extras) {
        if (source->data) {
            datas.push_back(source->data);
            lists.append(source->channels);
        }
    }
    if (datas.size() <= 1) {
        m_publishedMerge = generation;
        setMerged(datas.empty() ? nullptr : datas.front(), lists.isEmpty() ? QList<GuideChannelNames>() : lists.first());
        co_return;
    }
    merging = runUserInitiated([datas = std::move(datas), lists = std::move(lists)] {
        return Merged{EpgMerge::firstSourceWins(datas), EpgMerge::channels(lists)};
    });
    merged = co_await merging;
    if (!*alive || generation != m_mergeGeneration)
        co_return;
    m_publishedMerge = generation;
    setMerged(std::move(merged.data), std::move(merged.channels));
}

void XmltvEpg::setMerged(std::shared_ptr<const EpgData> data, QList<GuideChannelNames> channels)
{
    m_data = std::move(data);
    m_channels = std::move(channels);
    emit indexChanged();
    // A further source serves even when the line's own guide failed; the own
    // guide's load says ready itself, once its index is on its way.
    if (m_data && !m_own->data)
        setReady(true);
}

void XmltvEpg::setExtraSources(const QStringList &urls)
{
    if (urls == m_extraSources)
        return;
    const std::vector<const EpgData *> before = servingOrder();
    // A source listed before keeps what it has and a load it runs.
    std::vector<std::shared_ptr<Source>> next;
    for (const QString &url : urls) {
        const auto kept = std::find_if(m_extras.cbegin(), m_extras.cend(),
                                       [&url](const std::shared_ptr<Source> &s) { return s->url == url; });
        next.push_back(kept != m_extras.cend() ? *kept : makeSource(url, false));
    }
    // One no longer listed leaves the guide, its download stopped.
    for (const std::shared_ptr<Source> &source : m_extras) {
        if (!urls.contains(source->url))
            drop(source);
    }
    m_extraSources = urls;
    m_extras = std::move(next);
    if (servingOrder() != before)
        remerge();
    emit sourcesChanged();
    // While the own guide loads, its end starts the further sources.
    if (!m_isLoading)
        loadExtras();
}

void XmltvEpg::writeIndexFile(const std::shared_ptr<Source> &source)
{
    // Encoding a large guide takes a moment; the guide is usable meanwhile. The writer
    // fills a temporary file, and only a write that is still current replaces the index,
    // so a cleared cache or a newer guide is never overwritten by an older one.
    QTemporaryFile temp(source->index + QStringLiteral(".XXXXXX.part"));
    if (!temp.open()) {
        emit indexFileWritten(false, source->url);
        return;
    }
    temp.setAutoRemove(false);
    IndexWrite &write = m_indexWrites.emplace_back();
    write.id = ++m_lastWrite;
    write.source = source;
    write.generation = source->generation;
    write.temp = temp.fileName();
    write.guideTime = source->guideTime;
    temp.close();
    write.future = QtConcurrent::run([data = source->data, channels = source->channels, tempPath = write.temp] {
        return writeChannels(channels, namesTempPath(tempPath)) && EpgIndexFile::write(*data, tempPath);
    });
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, id = write.id] {
        watcher->deleteLater();
        completeIndexWrite(id);
    });
    watcher->setFuture(write.future);
}

void XmltvEpg::completeIndexWrite(quint64 id)
{
    const auto it = std::find_if(m_indexWrites.begin(), m_indexWrites.end(),
                                 [id](const IndexWrite &w) { return w.id == id; });
    if (it == m_indexWrites.end() || !it->future.isFinished())
        return;
    const IndexWrite write = std::move(*it);
    m_indexWrites.erase(it);
    bool ok = write.future.result() && write.generation == write.source->generation;
    if (ok && write.guideTime.isValid()) {
        // The index is as old as the guide it holds: one parsed from a stale
        // file must not pass for fresh at the next start. Dated before it
        // takes its place, so a crash cannot leave a fresh-looking old guide.
        QFile index(write.temp);
        if (index.open(QIODevice::ReadWrite))
            index.setFileTime(write.guideTime, QFileDevice::FileModificationTime);
    }
    // The names go first: an index never stands without the names of its guide.
    const QString namesTemp = namesTempPath(write.temp);
    if (ok)
        ok = replaceFile(namesTemp, write.source->names) && replaceFile(write.temp, write.source->index);
    if (!ok) {
        QFile::remove(write.temp);
        QFile::remove(namesTemp);
    }
    emit indexFileWritten(ok, write.source->url);
}

QList<EpgProgramme> XmltvEpg::programmes(const QString &channelId, const QString &channelName) const
{
    return schedule(channelId, channelName).toList();
}

EpgSchedule XmltvEpg::schedule(const QString &channelId, const QString &channelName) const
{
    if (!m_data || channelId == noGuideId())
        return {};
    // Only blanks and tabs are trimmed from the ID; a channel ID of blanks counts as none.
    qsizetype from = 0, to = channelId.size();
    while (from < to && (channelId[from] == QLatin1Char(' ') || channelId[from] == QLatin1Char('\t')))
        ++from;
    while (to > from && (channelId[to - 1] == QLatin1Char(' ') || channelId[to - 1] == QLatin1Char('\t')))
        --to;
    if (to > from) {
        if (const EpgData::Group *g = m_data->group(channelId.mid(from, to - from)))
            return EpgSchedule(m_data, {g});
    }
    if (channelName.isEmpty())
        return {};
    return EpgSchedule(m_data, m_data->groupsForName(EpgData::normalise(channelName)));
}

void XmltvEpg::followLine(const QString &urlString)
{
    clearCache();
    m_ownUrl = urlString;
    m_own->url = urlString;
    if (!urlString.isEmpty())
        load(urlString);
}

void XmltvEpg::clearCache()
{
    // Every load of the line's sources ends here: nothing a late answer brings
    // lands in the cleared cache or in the guide that follows.
    drop(m_own);
    m_own = makeSource(m_ownUrl, true);
    for (std::shared_ptr<Source> &source : m_extras) {
        drop(source);
        source = makeSource(source->url, false);
    }
    const auto removeFiles = [](const Source &source) {
        QFile::remove(source.xml);
        QFile::remove(source.index);
        QFile::remove(source.names);
    };
    removeFiles(*m_own);
    for (const std::shared_ptr<Source> &source : m_extras)
        removeFiles(*source);
    m_publishedMerge = ++m_mergeGeneration;
    setMerged(nullptr, {});
    setReady(false);
    finishLoad({});
}

void XmltvEpg::finishLoad(const QString &status)
{
    setStatus(status);
    setProgress(-1);
    setLoading(false);
    emit sourcesChanged();
}

QList<XmltvEpg::SourceInfo> XmltvEpg::sources() const
{
    const auto info = [](const Source &source) {
        SourceInfo out;
        out.url = source.url;
        out.own = source.own;
        out.state = source.state;
        out.channels = source.data ? int(source.channels.size()) : 0;
        // The index carries the guide's date when the file itself is gone.
        const QFileInfo xml(source.xml);
        const QFileInfo index(source.index);
        out.fetched = xml.exists() ? xml.lastModified() : index.exists() ? index.lastModified() : QDateTime();
        return out;
    };
    QList<SourceInfo> out;
    if (!m_ownUrl.isEmpty()) {
        out.append(info(*m_own));
        out.last().url = m_ownUrl;
    }
    for (const std::shared_ptr<Source> &source : m_extras)
        out.append(info(*source));
    return out;
}

void XmltvEpg::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit isReadyChanged();
}

void XmltvEpg::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    emit sourcesChanged();
}

void XmltvEpg::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void XmltvEpg::setProgress(double progress)
{
    if (qFuzzyCompare(m_progress + 2, progress + 2))
        return;
    m_progress = progress;
    emit progressChanged();
}
