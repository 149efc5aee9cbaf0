#pragma once

#include "xtream/seriesinforesponse.h"
#include "xtream/seriesstream.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/appstate.h")
Q_MOC_INCLUDE("offline/downloadsstore.h")
Q_MOC_INCLUDE("playback/resumestore.h")

class AppState;
class DownloadsStore;
class ResumeStore;

/// One series opened from the Serien tab: its seasons and episodes in display order as
/// rows (a season header, then its episodes), their resume markers and download states,
/// and what plays now, including the episode after it.
class SeriesDetailModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(SeriesStream show READ show WRITE setShow NOTIFY showChanged)
    /// The downloads the episodes' symbols follow and season downloads go to; may be null.
    Q_PROPERTY(DownloadsStore *downloads READ downloads WRITE setDownloads NOTIFY storesChanged)
    /// Where positions are read and reported; may be null.
    Q_PROPERTY(ResumeStore *resume READ resume WRITE setResume NOTIFY storesChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// The provider's failure in German while `status` is Error.
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    /// "Bewertung …", or empty when the series has no rating worth showing.
    Q_PROPERTY(QString ratingLine READ ratingLine NOTIFY showChanged)
    Q_PROPERTY(QStringList seasonKeys READ seasonKeys NOTIFY statusChanged)
    Q_PROPERTY(QString playingEpisodeId READ playingEpisodeId NOTIFY playingChanged)
    Q_PROPERTY(QString playingTitle READ playingTitle NOTIFY playingChanged)
    Q_PROPERTY(QUrl playingURL READ playingURL NOTIFY playingChanged)

public:
    enum class Status { Loading, Error, Ready };
    Q_ENUM(Status)
    enum class RowKind { Season, Episode };
    Q_ENUM(RowKind)
    /// What an episode's download button shows.
    enum class DownloadState { None, Finished, Failed, Indeterminate, Progress };
    Q_ENUM(DownloadState)

    enum Role {
        KindRole = Qt::UserRole + 1,
        SeasonKeyRole,
        HasEpisodesRole,
        EpisodeIdRole,
        TitleRole,
        PlotRole,
        HasResumeRole,
        DownloadStateRole,
        DownloadProgressRole,
        IsLocalRole,
    };
    Q_ENUM(Role)

    /// An episode's download as this screen needs it.
    struct Download
    {
        bool finished = false;
        QString errorText;
        std::optional<qint64> bytesTotal;
        qint64 bytesReceived = 0;
        /// The finished file, when it is on disk.
        QUrl localFile;
    };
    /// The download entry for a remote address (the first one in list order), or none.
    using DownloadLookup = std::function<std::optional<Download>(const QString &remoteURL)>;
    using Enqueue = std::function<void(const QString &title, const QString &remoteURL)>;
    /// The stored position for a resume key, or none.
    using PositionLookup = std::function<std::optional<double>(const QString &key)>;
    using SavePosition = std::function<void(const QString &key, double position, double duration)>;

    explicit SeriesDetailModel(QObject *parent = nullptr);

    AppState *appState() const;
    void setAppState(AppState *app);
    SeriesStream show() const { return m_show; }
    void setShow(const SeriesStream &show);
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    QString ratingLine() const;
    QStringList seasonKeys() const { return m_seasonKeys; }
    QString playingEpisodeId() const { return m_playingEpisodeId.value_or(QString()); }
    QString playingTitle() const { return m_playingTitle; }
    QUrl playingURL() const { return m_playingURL; }

    DownloadsStore *downloads() const;
    void setDownloads(DownloadsStore *store);
    ResumeStore *resume() const;
    void setResume(ResumeStore *store);
    /// The same reads and writes without the stores (tests).
    void setDownloadHooks(DownloadLookup lookup, Enqueue enqueue);
    void setResumeHooks(PositionLookup lookup, SavePosition save);
    /// The downloads or the positions changed: the rows read them again.
    void refreshMarks();

    /// The provider's answer, or none while it is awaited.
    void setInfo(const std::optional<SeriesInfoResponse> &info);
    void setFailed(const QString &errorText);
    /// Fetches the seasons for `show`; a failure leaves its message and a retry.
    QCoro::Task<> load();
    Q_INVOKABLE void reload();

    /// The address an episode plays from: the finished download's file when there is one,
    /// else the provider's stream; empty when there is none.
    QUrl playbackURL(const QString &episodeId) const;
    /// Starts an episode: {url, title, startAt, key}, or an empty map when it has no address.
    Q_INVOKABLE QVariantMap abspielen(const QString &episodeId);
    /// The episode after the one playing, now playing: {url, title, startAt (0), key}, or null.
    Q_INVOKABLE QVariant naechsteEpisode();
    /// The player closed or moved on: remember where the episode playing stopped.
    Q_INVOKABLE void positionMelden(double position, double duration);
    /// The player cover went away.
    Q_INVOKABLE void wiedergabeBeendet();
    /// Downloads one episode unless it already has an entry.
    Q_INVOKABLE void lade(const QString &episodeId);
    /// Downloads every episode of a season that has no entry yet, in episode order.
    Q_INVOKABLE void ladeStaffel(const QString &seasonKey);
    /// The download entry of an episode, or none (also without an address).
    std::optional<Download> eintrag(const QString &episodeId) const;
    DownloadState downloadState(const QString &episodeId) const;
    /// The stored position of an episode; 0 when there is none.
    Q_INVOKABLE double startPosition(const QString &episodeId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void appStateChanged();
    void showChanged();
    void storesChanged();
    void statusChanged();
    void playingChanged();

private:
    struct Row
    {
        RowKind kind;
        QString seasonKey;
        qsizetype episode = -1; // into m_episodes
        bool hasEpisodes = false;
    };

    const SeriesInfoResponse::Episode *episode(const QString &episodeId) const;
    std::optional<QUrl> remoteURL(const SeriesInfoResponse::Episode &e) const;
    std::optional<Download> eintrag(const SeriesInfoResponse::Episode &e) const;
    DownloadState downloadState(const SeriesInfoResponse::Episode &e) const;
    QUrl playbackURL(const SeriesInfoResponse::Episode &e) const;
    void setStatus(Status status, const QString &errorText = {});

    QPointer<AppState> m_app;
    QPointer<DownloadsStore> m_downloads;
    QPointer<ResumeStore> m_resume;
    SeriesStream m_show;
    Status m_status = Status::Loading;
    QString m_errorText;
    std::optional<SeriesInfoResponse> m_info;
    QStringList m_seasonKeys;
    QList<SeriesInfoResponse::Episode> m_episodes; // flat, in display order
    QHash<QString, qsizetype> m_episodeIndex;      // id → first position in m_episodes
    std::vector<Row> m_rows;
    quint64 m_request = 0;

    std::optional<QString> m_playingEpisodeId;
    QString m_playingTitle;
    QUrl m_playingURL;

    DownloadLookup m_downloadLookup;
    Enqueue m_enqueue;
    PositionLookup m_positionLookup;
    SavePosition m_savePosition;
};
