/*
 * Presents a show as one flat list, each season row followed by its episode rows, and starts
 * playback and downloads of episodes. load() asks AppState for the series info, and setInfo()
 * builds the rows, the episode list and the id index from it together. Downloads and resume
 * positions are reached through function hooks that setDownloads() and setResume() fill from the
 * stores. Marks are not stored but worked out in data(), so a store's change signal only needs
 * refreshMarks() to make views read them again. Playback begins with abspielen(), and
 * naechsteEpisode() and positionMelden() then work on the episode it remembered.
 */
#include "seriesdetailmodel.h"

#include "offline/downloadsstore.h"
#include "playback/resumestore.h"
#include "seriesorder.h"
#include "session/appstate.h"

#include <QFileInfo>

#include <algorithm>

using Episode = SeriesInfoResponse::Episode;

SeriesDetailModel::SeriesDetailModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

AppState *SeriesDetailModel::appState() const { return m_app; }

void SeriesDetailModel::setAppState(AppState *app)
{
    if (app == m_app)
        return;
    m_app = app;
    Q_EMIT appStateChanged();
}

// Does not load anything: the rows stay as they are until load() or setInfo() replaces them.
void SeriesDetailModel::setShow(const SeriesStream &show)
{
    if (show == m_show)
        return;
    m_show = show;
    Q_EMIT showChanged();
}

QString SeriesDetailModel::ratingLine() const
{
    const QString rating = m_show.rating.value_or(QString());
    // Compared as text, so only an exact "0" counts as unrated.
    if (rating.isEmpty() || rating == QLatin1String("0"))
        return {};
    return QStringLiteral("Bewertung ") + rating;
}

DownloadsStore *SeriesDetailModel::downloads() const { return m_downloads; }
ResumeStore *SeriesDetailModel::resume() const { return m_resume; }

void SeriesDetailModel::setDownloads(DownloadsStore *store)
{
    if (store == m_downloads)
        return;
    // The old store may live on, and its changes must no longer refresh this model.
    if (m_downloads)
        disconnect(m_downloads, nullptr, this, nullptr);
    m_downloads = store;
    if (!store) {
        setDownloadHooks({}, {});
    } else {
        connect(store, &DownloadsStore::itemsChanged, this, &SeriesDetailModel::refreshMarks);
        // The hooks hold the store weakly, so once it is destroyed they answer none or do nothing.
        const QPointer<DownloadsStore> s = store;
        setDownloadHooks(
            [s](const QString &url) -> std::optional<Download> {
                if (!s)
                    return std::nullopt;
                // Entries are matched by remote address and the first match wins, so the address
                // must be encoded just as it was when lade() queued it.
                for (const DownloadEntry &e : s->entries()) {
                    if (e.remoteURL != url)
                        continue;
                    Download d;
                    d.finished = e.isFinished;
                    d.errorText = e.errorText.value_or(QString());
                    d.bytesTotal = e.bytesTotal;
                    d.bytesReceived = e.bytesReceived;
                    // The local file is filled in only for a finished download; playbackURL()
                    // relies on that.
                    if (e.isFinished)
                        d.localFile = s->localUrl(e.idText());
                    return d;
                }
                return std::nullopt;
            },
            [s](const QString &title, const QString &url) {
                if (s)
                    s->enqueue(title, url, DownloadEntry::Kind::Series);
            });
    }
    Q_EMIT storesChanged();
}

void SeriesDetailModel::setResume(ResumeStore *store)
{
    if (store == m_resume)
        return;
    if (m_resume)
        disconnect(m_resume, nullptr, this, nullptr);
    m_resume = store;
    if (!store) {
        setResumeHooks({}, {});
    } else {
        connect(store, &ResumeStore::positionsChanged, this, &SeriesDetailModel::refreshMarks);
        const QPointer<ResumeStore> s = store;
        setResumeHooks(
            [s](const QString &key) -> std::optional<double> {
                // A key without a stored position gives none, which startPosition() turns into 0.
                if (!s || !s->positions().contains(key))
                    return std::nullopt;
                return s->positions().value(key);
            },
            [s](const QString &key, double position, double duration) {
                if (s)
                    s->save(key, position, duration);
            });
    }
    Q_EMIT storesChanged();
}

void SeriesDetailModel::setDownloadHooks(DownloadLookup lookup, Enqueue enqueue)
{
    m_downloadLookup = std::move(lookup);
    m_enqueue = std::move(enqueue);
    // New hooks can change the marks of rows already shown.
    refreshMarks();
}

void SeriesDetailModel::setResumeHooks(PositionLookup lookup, SavePosition save)
{
    m_positionLookup = std::move(lookup);
    m_savePosition = std::move(save);
    refreshMarks();
}

void SeriesDetailModel::refreshMarks()
{
    // An empty list has no first or last index to report. Otherwise the whole range is announced,
    // but only for the roles that depend on the stores.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1),
                           {HasResumeRole, DownloadStateRole, DownloadProgressRole, IsLocalRole});
}

void SeriesDetailModel::setStatus(Status status, const QString &errorText)
{
    // Repeating the same status and text sends no signal.
    if (status == m_status && errorText == m_errorText)
        return;
    m_status = status;
    m_errorText = errorText;
    Q_EMIT statusChanged();
}

void SeriesDetailModel::setInfo(const std::optional<SeriesInfoResponse> &info)
{
    // The rows refer to m_episodes by position, so both are replaced inside one reset and no view
    // sees them out of step. Without info the list ends up empty and the status is Loading.
    beginResetModel();
    m_info = info;
    m_rows.clear();
    m_episodes.clear();
    m_episodeIndex.clear();
    m_seasonKeys.clear();
    if (m_info) {
        m_seasonKeys = SeriesOrder::seasonKeys(*m_info);
        for (const QString &key : std::as_const(m_seasonKeys)) {
            const QList<Episode> episodes = SeriesOrder::seasonEpisodes(*m_info, key);
            // A season row has no episode, hence -1. A season without episodes still gets its row.
            m_rows.push_back({RowKind::Season, key, -1, !episodes.isEmpty()});
            for (const Episode &e : episodes) {
                // The size before the append below is the position this episode will get. Seasons
                // with two and one episodes give the rows season, 0, 1, season, 2.
                m_rows.push_back({RowKind::Episode, key, m_episodes.size(), true});
                // An id listed twice stands for its first place, as in the next-episode search.
                if (!m_episodeIndex.contains(e.id))
                    m_episodeIndex.insert(e.id, m_episodes.size());
                m_episodes.append(e);
            }
        }
    }
    endResetModel();
    // Emitted even when the status stays, so the season keys are read again.
    m_status = m_info ? Status::Ready : Status::Loading;
    m_errorText.clear();
    Q_EMIT statusChanged();
}

void SeriesDetailModel::setFailed(const QString &errorText)
{
    // The rows of an earlier answer are kept.
    setStatus(Status::Error, errorText);
}

// GCC 12 mishandles locals in nested scopes that hold a co_await, so all
// locals live at function scope.
QCoro::Task<> SeriesDetailModel::load()
{
    QPointer<SeriesDetailModel> self = this;
    QPointer<AppState> app = m_app;
    XtreamResult<SeriesInfoResponse> result;
    // Numbers the requests so that only the latest may deliver: if request 1 is still waiting when
    // a retry makes the count 2, the answer to 1 is dropped. Counted before the check for the app
    // state, so even a call without one makes a waiting answer stale.
    const quint64 request = ++m_request;
    if (!app)
        co_return;
    setStatus(Status::Loading);
    result = co_await app->seriesInfoResult(m_show.series_id);
    // A retry started meanwhile, or the sheet closed: this answer is not wanted any more.
    if (!self || request != m_request)
        co_return;
    if (result.ok())
        setInfo(std::move(result).value());
    else
        setFailed(result.errorDescription());
}

void SeriesDetailModel::reload()
{
    // Dropping the returned task does not cancel the coroutine; it runs on by itself.
    load();
}

// The pointer goes into m_episodes and is valid only until the next setInfo(). An unknown id gives
// null.
const Episode *SeriesDetailModel::episode(const QString &episodeId) const
{
    const auto it = m_episodeIndex.constFind(episodeId);
    return it == m_episodeIndex.cend() ? nullptr : &m_episodes.at(*it);
}

std::optional<QUrl> SeriesDetailModel::remoteURL(const Episode &e) const
{
    if (!m_app)
        return std::nullopt;
    return m_app->episodeURL(e.id, SeriesOrder::extension(e));
}

std::optional<SeriesDetailModel::Download> SeriesDetailModel::eintrag(const QString &episodeId) const
{
    const Episode *e = episode(episodeId);
    return e ? eintrag(*e) : std::nullopt;
}

// Downloads are known by remote address only, so without an app state or an address no download is
// found.
std::optional<SeriesDetailModel::Download> SeriesDetailModel::eintrag(const Episode &e) const
{
    if (!m_downloadLookup)
        return std::nullopt;
    const std::optional<QUrl> url = remoteURL(e);
    if (!url)
        return std::nullopt;
    return m_downloadLookup(url->toString(QUrl::FullyEncoded));
}

SeriesDetailModel::DownloadState SeriesDetailModel::downloadState(const QString &episodeId) const
{
    const Episode *e = episode(episodeId);
    return e ? downloadState(*e) : DownloadState::None;
}

// The order decides: a finished download stays finished whatever error text it has, and an error
// counts before the progress. Without a known total size no share can be given, hence
// Indeterminate.
SeriesDetailModel::DownloadState SeriesDetailModel::downloadState(const Episode &e) const
{
    const std::optional<Download> d = eintrag(e);
    if (!d)
        return DownloadState::None;
    if (d->finished)
        return DownloadState::Finished;
    if (!d->errorText.isEmpty())
        return DownloadState::Failed;
    if (!d->bytesTotal)
        return DownloadState::Indeterminate;
    return DownloadState::Progress;
}

double SeriesDetailModel::startPosition(const QString &episodeId) const
{
    if (!m_positionLookup)
        return 0;
    return m_positionLookup(SeriesOrder::resumeKey(episodeId)).value_or(0);
}

QUrl SeriesDetailModel::playbackURL(const QString &episodeId) const
{
    const Episode *e = episode(episodeId);
    return e ? playbackURL(*e) : QUrl();
}

// The remote address is needed even for a local file, since it is the key to the download.
QUrl SeriesDetailModel::playbackURL(const Episode &e) const
{
    const std::optional<QUrl> remote = remoteURL(e);
    if (!remote)
        return {};
    // A finished download plays without the network, as long as its file is still there.
    if (m_downloadLookup) {
        const std::optional<Download> d = m_downloadLookup(remote->toString(QUrl::FullyEncoded));
        // If the file has been deleted since, the remote address is used instead.
        if (d && d->finished && d->localFile.isLocalFile() && QFileInfo::exists(d->localFile.toLocalFile()))
            return d->localFile;
    }
    return *remote;
}

// Remembers the episode as the playing one and returns what the player needs, or an empty map if
// it has no address.
QVariantMap SeriesDetailModel::abspielen(const QString &episodeId)
{
    const QUrl url = playbackURL(episodeId);
    if (url.isEmpty())
        return {};
    // Cannot be null here: an unknown id has already given an empty address and returned.
    const Episode *e = episode(episodeId);
    m_playingTitle = e->displayTitle();
    m_playingEpisodeId = episodeId;
    m_playingURL = url;
    Q_EMIT playingChanged();
    return {{QStringLiteral("url"), url},
            {QStringLiteral("title"), m_playingTitle},
            {QStringLiteral("startAt"), startPosition(episodeId)},
            {QStringLiteral("key"), SeriesOrder::resumeKey(episodeId)}};
}

// Moves playback on to the episode after the remembered one. If there is none, or it has no
// address, nothing changes and the result is invalid.
QVariant SeriesDetailModel::naechsteEpisode()
{
    if (!m_playingEpisodeId || !m_info)
        return {};
    const std::optional<Episode> next = SeriesOrder::episodeAfter(*m_info, *m_playingEpisodeId);
    if (!next)
        return {};
    const QUrl url = playbackURL(next->id);
    if (url.isEmpty())
        return {};
    // From here on positionMelden() saves under the new episode, so the last position of the old
    // one has to be reported before this call.
    m_playingEpisodeId = next->id;
    m_playingTitle = next->displayTitle();
    m_playingURL = url;
    Q_EMIT playingChanged();
    // The next episode starts from the beginning, whatever was stored for it.
    return QVariantMap{{QStringLiteral("url"), url},
                       {QStringLiteral("title"), m_playingTitle},
                       {QStringLiteral("startAt"), 0.0},
                       {QStringLiteral("key"), SeriesOrder::resumeKey(next->id)}};
}

void SeriesDetailModel::positionMelden(double position, double duration)
{
    if (!m_playingEpisodeId || !m_savePosition)
        return;
    m_savePosition(SeriesOrder::resumeKey(*m_playingEpisodeId), position, duration);
}

void SeriesDetailModel::wiedergabeBeendet()
{
    if (m_playingURL.isEmpty())
        return;
    // Only the address is cleared. The episode id stays, so a position reported late is still
    // saved and naechsteEpisode() still knows where to go on.
    m_playingURL.clear();
    Q_EMIT playingChanged();
}

void SeriesDetailModel::lade(const QString &episodeId)
{
    const Episode *e = episode(episodeId);
    // Any existing entry, a failed one included, keeps the episode from being queued again.
    if (!e || !m_enqueue || eintrag(episodeId))
        return;
    const std::optional<QUrl> url = remoteURL(*e);
    if (!url)
        return;
    m_enqueue(e->displayTitle(), url->toString(QUrl::FullyEncoded));
}

// Queues the season's episodes in their listed order, leaving out those that already have a
// download.
void SeriesDetailModel::ladeStaffel(const QString &seasonKey)
{
    if (!m_info)
        return;
    for (const Episode &e : SeriesOrder::seasonEpisodes(*m_info, seasonKey)) {
        if (!eintrag(e))
            lade(e.id);
    }
}

int SeriesDetailModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SeriesDetailModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    // Plain numbers, so QML's delegate choices and comparisons take them.
    if (role == KindRole)
        return int(row.kind);
    if (role == SeasonKeyRole)
        return row.seasonKey;
    if (role == HasEpisodesRole)
        return row.hasEpisodes;
    // Season rows answer only the three roles above.
    if (row.kind != RowKind::Episode)
        return {};
    const Episode &e = m_episodes.at(row.episode);
    switch (role) {
    case EpisodeIdRole: return e.id;
    case Qt::DisplayRole:
    case TitleRole: return e.displayTitle();
    case PlotRole: return e.info && e.info->plot ? *e.info->plot : QString();
    // A stored position of 5 or less does not count as begun.
    case HasResumeRole: return startPosition(e.id) > 5;
    case DownloadStateRole: return int(downloadState(e));
    case DownloadProgressRole: {
        const std::optional<Download> d = eintrag(e);
        // An unknown or zero total would make the division meaningless, so the progress is 0.
        if (!d || !d->bytesTotal || *d->bytesTotal < 1)
            return 0.0;
        // 30 of 120 bytes give 0.25; the cap holds if more arrives than was announced.
        return std::min(double(d->bytesReceived) / double(*d->bytesTotal), 1.0);
    }
    // Looks for the file on disk at each read, so a deleted download stops being local the next
    // time the role is read.
    case IsLocalRole: return playbackURL(e).isLocalFile();
    default: return {};
    }
}

QHash<int, QByteArray> SeriesDetailModel::roleNames() const
{
    // These names replace the default ones, so a delegate has no "display" and uses "title".
    return {
        {KindRole, "kind"},
        {SeasonKeyRole, "seasonKey"},
        {HasEpisodesRole, "hasEpisodes"},
        {EpisodeIdRole, "episodeId"},
        {TitleRole, "title"},
        {PlotRole, "plot"},
        {HasResumeRole, "hasResume"},
        {DownloadStateRole, "downloadState"},
        {DownloadProgressRole, "downloadProgress"},
        {IsLocalRole, "isLocal"},
    };
}
