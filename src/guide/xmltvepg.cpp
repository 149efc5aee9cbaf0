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
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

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
bool isFresh(const QFileInfo &info)
{
    const QDateTime modified = info.lastModified();
    return !modified.isValid() || modified.secsTo(QDateTime::currentDateTimeUtc()) <= kMaxGuideAgeSeconds;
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

CachedIndex loadCachedIndex(const QString &path)
{
    // The index carries the date of the guide it was made from (see completeIndexWrite).
    const QFileInfo info(path);
    if (!info.exists() || !isFresh(info))
        return {};
    CachedIndex cached{EpgIndexFile::read(path)};
    if (cached.data) {
        cached.channels = readChannels(XmltvEpg::channelsPath());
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

XmltvEpg::XmltvEpg(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_network(network)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    connect(&m_indexWriter, &QFutureWatcher<bool>::finished, this, &XmltvEpg::completeIndexWrite);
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
    if (m_reply)
        static_cast<QNetworkReply *>(m_reply.data())->abort();
    // The writer reads the guide; let it finish and keep what it wrote.
    m_indexWriter.waitForFinished();
    completeIndexWrite();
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
    const std::shared_ptr<bool> alive = m_alive;
    const QString index = indexPath();
    const QUrl url(urlString, QUrl::StrictMode);
    m_ownUrl = urlString;
    CachedIndex cached;
    QFuture<CachedIndex> reading;
    bool downloaded = false;
    QFileInfo xml;
    bool haveXml = false;
    QString keptNote;
    setLoading(true);
    setStatus(kLoading);
    setProgress(-1);

    if (!force) {
        reading = runUserInitiated([index] { return loadCachedIndex(index); });
        cached = co_await reading;
    }
    if (!*alive)
        co_return;
    if (cached.data) {
        publish(std::move(cached.data), std::move(cached.channels));
        setReady(true);
        finishLoad({});
        loadExtras(alive);
        co_return;
    }
    xml = QFileInfo(xmlPath());
    haveXml = xml.exists();
    // A guide older than a day runs out of programmes: fetch it anew, and fall
    // back on the old file (saying so) only when that fails.
    if (force || !haveXml || !isFresh(xml)) {
        if (urlString.trimmed().isEmpty() || !url.isValid()) {
            if (force || !haveXml) {
                finishLoad(kBadUrl);
                // The further sources still serve what they hold.
                loadExtras(alive);
                co_return;
            }
            keptNote = keptOldGuideText(xml);
        } else {
            setStatus(kDownloading);
            downloaded = co_await download(url, alive, xmlPath());
            if (!*alive)
                co_return;
            if (!downloaded) {
                if (force || !haveXml) {
                    finishLoad(kDownloadFailed);
                    // The further sources still serve what they hold.
                    loadExtras(alive);
                    co_return;
                }
                keptNote = keptOldGuideText(xml);
            }
        }
    }
    setStatus(kParsing);
    if (keptNote.isEmpty() && cached.damaged)
        keptNote = kIndexRebuilt;
    co_await parseCachedFile(alive, keptNote);
}

QCoro::Task<bool> XmltvEpg::download(const QUrl &url, std::shared_ptr<bool> alive, QString target)
{
    // Only an HTTP answer can carry the status 200 the guide needs.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return false;

    // The body goes straight to disk next to "epg.xml", so the final move is a rename
    // and a guide of any size never sits in memory.
    auto file = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX.part"));
    if (!file->open())
        co_return false;

    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    bool writeFailed = false;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, f = file.get(), &writeFailed] {
        const QByteArray chunk = reply->readAll();
        if (!writeFailed && f->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        setProgress(total > 0 ? double(received) / double(total) : -1);
    });
    co_await qCoro(reply, &QNetworkReply::finished);
    // Only the reply's own signals ran since the await; `this` may be gone by now.
    reply->deleteLater();
    if (!*alive)
        co_return false;
    m_reply.clear();

    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || httpStatus != 200 || writeFailed) {
        qCWarning(lcGuide) << "guide download failed:" << httpStatus << reply->error();
        co_return false;
    }
    if (!file->flush() || ::fdatasync(file->handle()) != 0)
        co_return false;
    file->close();
    if (!replaceFile(file->fileName(), target)) {
        qCWarning(lcGuide) << "cannot move the downloaded guide into the cache:" << qt_error_string(errno);
        co_return false;
    }
    file->setAutoRemove(false);
    co_return true;
}

QCoro::Task<> XmltvEpg::parseCachedFile(std::shared_ptr<bool> alive, QString doneStatus)
{
    const QString path = xmlPath();
    const QFileInfo info(path);
    const qint64 total = info.size();
    const QDateTime guideTime = info.lastModified();
    auto bytes = std::make_shared<std::atomic<qint64>>(0);
    QTimer ticker;
    ticker.setInterval(200);
    connect(&ticker, &QTimer::timeout, this, [this, bytes, total] {
        if (total > 0)
            setProgress(double(bytes->load(std::memory_order_relaxed)) / double(total));
    });
    ticker.start();
    setProgress(0);

    QFuture<XmltvParser::Result> parsing = runUserInitiated([path, bytes] {
        return XmltvParser::parseFile(path, bytes.get());
    });
    XmltvParser::Result result = co_await parsing;
    if (!*alive)
        co_return;
    ticker.stop();

    if (result.data->channelCount() == 0) {
        qCWarning(lcGuide) << "guide has no usable programme" << result.error;
        finishLoad(kUnreadable);
        // The further sources still serve what they hold.
        loadExtras(alive);
        co_return;
    }
    publish(std::move(result.data), std::move(result.channels));
    writeIndexFile(guideTime);
    setReady(true);
    finishLoad(doneStatus);
    loadExtras(alive);
}


void XmltvEpg::publish(std::shared_ptr<const EpgData> data, QList<GuideChannelNames> channels)
{
    m_ownChannels = XmltvParser::withUndeclared(*data, std::move(channels));
    m_own = std::move(data);
    ++m_generation;
    remerge();
}

void XmltvEpg::remerge()
{
    std::vector<std::shared_ptr<const EpgData>> datas;
    QList<QList<GuideChannelNames>> lists;
    if (m_own) {
        datas.push_back(m_own);
        lists.append(m_ownChannels);
    }
    for (const Extra &e : m_extras) {
        if (e.data) {
            datas.push_back(e.data);
            lists.append(e.channels);
        }
    }
    if (datas.empty()) {
        m_data.reset();
        m_channels.clear();
    } else if (datas.size() == 1) {
        m_data = datas.front();
        m_channels = lists.first();
    } else {
        m_data = EpgMerge::firstSourceWins(datas);
        m_channels = EpgMerge::channels(lists);
    }
    emit indexChanged();
    // A further source serves even when the line's own guide failed; the own
    // guide's load says ready itself, once its index is on its way.
    if (m_data && !m_own)
        setReady(true);
    emit sourcesChanged();
}

void XmltvEpg::setExtraSources(const QStringList &urls)
{
    if (urls == m_extraSources)
        return;
    m_extraSources = urls;
    for (auto it = m_extraStates.begin(); it != m_extraStates.end();)
        it = urls.contains(it.key()) ? std::next(it) : m_extraStates.erase(it);
    emit sourcesChanged();
    // Sources no longer listed leave the guide at once; new ones come with the next load.
    std::vector<Extra> kept;
    for (Extra &e : m_extras) {
        if (urls.contains(e.url))
            kept.push_back(std::move(e));
    }
    m_extras = std::move(kept);
    remerge();
    // While the own guide loads, its end starts the further sources.
    if (!m_isLoading)
        loadExtras(m_alive);
}

QString XmltvEpg::extraPath(const QString &url)
{
    const QByteArray hash = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return cacheDirectory() + QStringLiteral("/extra-") + QString::fromLatin1(hash.left(32)) + QStringLiteral(".xml");
}

// GCC 12: every local at function scope, awaited values named.
QCoro::Task<> XmltvEpg::loadExtras(std::shared_ptr<bool> alive)
{
    const quint64 run = ++m_extrasRun;
    const QStringList urls = m_extraSources;
    std::vector<Extra> loaded;
    QString path;
    QFileInfo info;
    bool fetched = false;
    QFuture<XmltvParser::Result> parsing;
    XmltvParser::Result result;
    for (const QString &url : urls) {
        path = extraPath(url);
        info = QFileInfo(path);
        m_extraStates[url] = SourceInfo::State::Loading;
        emit sourcesChanged();
        fetched = true;
        if (!info.exists() || !isFresh(info)) {
            fetched = co_await download(QUrl(url, QUrl::StrictMode), alive, path);
            if (!*alive || run != m_extrasRun)
                co_return;
            if (!fetched)
                qCWarning(lcGuide) << "a further guide source could not be fetched; its cached copy stays, if any";
        }
        Extra extra{url, nullptr, {}};
        if (QFileInfo::exists(path)) {
            parsing = runUserInitiated([path] { return XmltvParser::parseFile(path); });
            result = co_await parsing;
            if (!*alive || run != m_extrasRun)
                co_return;
            if (result.data && result.data->channelCount() > 0) {
                extra.channels = XmltvParser::withUndeclared(*result.data, std::move(result.channels));
                extra.data = std::move(result.data);
            }
        }
        // A source that could not be fetched fails even while an older copy still serves.
        m_extraStates[url] = extra.data && fetched ? SourceInfo::State::Ready : SourceInfo::State::Failed;
        loaded.push_back(std::move(extra));
    }
    if (!*alive || run != m_extrasRun)
        co_return;
    m_extras = std::move(loaded);
    remerge();
}

void XmltvEpg::writeIndexFile(const QDateTime &guideTime)
{
    // Encoding a large guide takes a moment; the guide is usable meanwhile. The writer
    // fills a temporary file, and only a write that is still current replaces the index,
    // so a cleared cache or a newer guide is never overwritten by an older one.
    if (!m_indexTemp.isEmpty()) {
        m_indexWriter.waitForFinished();
        completeIndexWrite();
    }
    QTemporaryFile temp(cacheDirectory() + QStringLiteral("/epg.index.json.XXXXXX.part"));
    if (!temp.open()) {
        emit indexFileWritten(false);
        return;
    }
    temp.setAutoRemove(false);
    m_indexTemp = temp.fileName();
    m_indexGeneration = m_generation;
    m_indexGuideTime = guideTime;
    temp.close();

    const std::shared_ptr<const EpgData> data = m_own;
    const QString tempPath = m_indexTemp;
    m_indexWriter.setFuture(QtConcurrent::run([data, tempPath, channels = m_ownChannels] {
        return writeChannels(channels, namesTempPath(tempPath)) && EpgIndexFile::write(*data, tempPath);
    }));
}

void XmltvEpg::completeIndexWrite()
{
    if (m_indexTemp.isEmpty() || !m_indexWriter.future().isFinished())
        return;
    const QString tempPath = std::exchange(m_indexTemp, QString());
    bool ok = m_indexWriter.future().result() && m_indexGeneration == m_generation;
    if (ok && m_indexGuideTime.isValid()) {
        // The index is as old as the guide it holds: one parsed from a stale
        // file must not pass for fresh at the next start. Dated before it
        // takes its place, so a crash cannot leave a fresh-looking old guide.
        QFile index(tempPath);
        if (index.open(QIODevice::ReadWrite))
            index.setFileTime(m_indexGuideTime, QFileDevice::FileModificationTime);
    }
    // The names go first: an index never stands without the names of its guide.
    const QString namesTemp = namesTempPath(tempPath);
    if (ok)
        ok = replaceFile(namesTemp, channelsPath()) && replaceFile(tempPath, indexPath());
    if (!ok) {
        QFile::remove(tempPath);
        QFile::remove(namesTemp);
    }
    emit indexFileWritten(ok);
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
    cancelLoad();
    clearCache();
    m_ownUrl = urlString;
    if (!urlString.isEmpty())
        load(urlString);
}

void XmltvEpg::cancelLoad()
{
    if (!m_isLoading)
        return;
    // The running load sees its token turn false at its next step and stops
    // without touching anything; later loads get a token of their own.
    *m_alive = false;
    m_alive = std::make_shared<bool>(true);
    if (m_reply)
        static_cast<QNetworkReply *>(m_reply.data())->abort();
    m_reply.clear();
    finishLoad({});
}

void XmltvEpg::clearCache()
{
    QFile::remove(xmlPath());
    QFile::remove(indexPath());
    QFile::remove(channelsPath());
    m_data.reset();
    m_own.reset();
    m_ownChannels.clear();
    m_extras.clear();
    m_extraStates.clear();
    ++m_extrasRun;
    for (const QString &url : std::as_const(m_extraSources))
        QFile::remove(extraPath(url));
    m_channels.clear();
    ++m_generation;
    emit indexChanged();
    setReady(false);
    setStatus({});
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
    QList<SourceInfo> out;
    if (!m_ownUrl.isEmpty()) {
        SourceInfo own;
        own.url = m_ownUrl;
        own.own = true;
        own.channels = int(m_ownChannels.size());
        if (m_isLoading)
            own.state = SourceInfo::State::Loading;
        else if (m_isReady)
            own.state = m_status.isEmpty() || m_status == kIndexRebuilt ? SourceInfo::State::Ready
                                                                        : SourceInfo::State::Failed;
        else if (!m_status.isEmpty())
            own.state = SourceInfo::State::Failed;
        // The index carries the guide's date when the file itself is gone.
        const QFileInfo xml(xmlPath());
        const QFileInfo index(indexPath());
        own.fetched = xml.exists() ? xml.lastModified() : index.exists() ? index.lastModified() : QDateTime();
        out.append(own);
    }
    for (const QString &url : m_extraSources) {
        SourceInfo info;
        info.url = url;
        info.state = m_extraStates.value(url, SourceInfo::State::Waiting);
        for (const Extra &e : m_extras) {
            if (e.url == url && e.data)
                info.channels = int(e.channels.size());
        }
        const QFileInfo file(extraPath(url));
        if (file.exists())
            info.fetched = file.lastModified();
        out.append(info);
    }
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
