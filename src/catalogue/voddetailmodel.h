#pragma once

#include "catalogue/omdbratings.h"
#include "catalogue/ratingsservice.h"
#include "catalogue/tmdbmovie.h"
#include "catalogue/tmdbservice.h"
#include "playback/resumestore.h"
#include "session/appstate.h"
#include "xtream/vodinforesponse.h"
#include "xtream/vodstream.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// What the film detail sheet shows and does for one film: the provider's
/// details, TMDB data and ratings as they arrive, the texts made from them,
/// the resume position, and play / start over / save offline.
class VodDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState *appState MEMBER m_app NOTIFY sourcesChanged)
    Q_PROPERTY(TmdbService *tmdb MEMBER m_tmdb NOTIFY sourcesChanged)
    Q_PROPERTY(RatingsService *ratings MEMBER m_ratings NOTIFY sourcesChanged)
    Q_PROPERTY(ResumeStore *resume READ resume WRITE setResume NOTIFY sourcesChanged)
    /// The download manager (`Shared.downloads`): anything with an invokable
    /// `enqueue(title, remoteURL, kind)`, so this screen does not depend on its area.
    Q_PROPERTY(QObject *downloads MEMBER m_downloads NOTIFY sourcesChanged)
    Q_PROPERTY(VodStream movie READ movie WRITE setMovie NOTIFY movieChanged)

    // Head
    Q_PROPERTY(QString title READ title NOTIFY movieChanged)
    Q_PROPERTY(QString year READ year NOTIFY movieChanged)
    Q_PROPERTY(QString containerBadge READ containerBadge NOTIFY movieChanged)
    Q_PROPERTY(QString posterURL READ posterURL NOTIFY detailsChanged)
    Q_PROPERTY(QString genre READ genre NOTIFY detailsChanged)
    // Body
    Q_PROPERTY(QString plot READ plot NOTIFY detailsChanged)
    Q_PROPERTY(bool hasVote READ hasVote NOTIFY detailsChanged)
    Q_PROPERTY(QString voteText READ voteText NOTIFY detailsChanged)
    Q_PROPERTY(QString votesText READ votesText NOTIFY detailsChanged)
    /// Rating badges in order: maps with `label` ("IMDb", "RT", "MC") and `value`.
    Q_PROPERTY(QVariantList badges READ badges NOTIFY detailsChanged)
    Q_PROPERTY(QUrl imdbURL READ imdbURL NOTIFY detailsChanged)
    Q_PROPERTY(QUrl filmstartsURL READ filmstartsURL NOTIFY movieChanged)
    Q_PROPERTY(bool hasMeta READ hasMeta NOTIFY detailsChanged)
    Q_PROPERTY(QString runtimeText READ runtimeText NOTIFY detailsChanged)
    Q_PROPERTY(QString genreText READ genreText NOTIFY detailsChanged)
    Q_PROPERTY(QUrl trailerURL READ trailerURL NOTIFY detailsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // Resume
    Q_PROPERTY(QString resumeKey READ resumeKey NOTIFY movieChanged)
    Q_PROPERTY(double savedPosition READ savedPosition NOTIFY savedPositionChanged)
    Q_PROPERTY(bool canResume READ canResume NOTIFY savedPositionChanged)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY savedPositionChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY savedPositionChanged)

public:
    explicit VodDetailModel(QObject *parent = nullptr);

    /// "12:34" below an hour, "1:02:05" from an hour on; whole seconds, cut towards zero.
    Q_INVOKABLE static QString timecode(double seconds);
    /// The film-review site's search for `title`, or none when no address can be formed.
    static std::optional<QUrl> filmstartsSuche(const QString &title);
    /// "Download gestartet — Fortschritt im Tab „Downloads"."
    static QString downloadNotice();

    const VodStream &movie() const { return m_movie; }
    void setMovie(const VodStream &movie);
    ResumeStore *resume() const { return m_resume; }
    void setResume(ResumeStore *resume);

    /// Asks the provider, then the panel (TMDB, then ratings); each result shows as it arrives.
    QCoro::Task<> load();
    Q_INVOKABLE void startLoad() { load(); }

    const std::optional<VodInfoResponse> &info() const { return m_info; }
    const std::optional<TmdbMovie> &meta() const { return m_meta; }
    const std::optional<OmdbRatings> &omdb() const { return m_omdb; }

    QString title() const { return m_movie.name; }
    QString year() const { return m_movie.year.value_or(QString()); }
    QString containerBadge() const { return m_movie.container_extension.value_or(QStringLiteral("mp4")).toUpper(); }
    QString posterURL() const;
    QString genre() const;
    QString plot() const;
    bool hasVote() const { return m_meta && m_meta->vote_average && *m_meta->vote_average > 0; }
    QString voteText() const;
    QString votesText() const;
    QVariantList badges() const;
    QUrl imdbURL() const;
    QUrl filmstartsURL() const { return filmstartsSuche(m_movie.name).value_or(QUrl()); }
    bool hasMeta() const { return m_meta.has_value(); }
    QString runtimeText() const { return m_meta ? m_meta->runtimeText().value_or(QString()) : QString(); }
    QString genreText() const { return m_meta ? m_meta->genreText().value_or(QString()) : QString(); }
    QUrl trailerURL() const;
    QString notice() const { return m_notice; }

    QString resumeKey() const { return ResumeStore::movieKey(m_movie.stream_id); }
    double savedPosition() const;
    bool canResume() const { return savedPosition() > 5; }
    QString playLabel() const;
    QString playSymbol() const { return canResume() ? QStringLiteral("play.circle.fill") : QStringLiteral("play.fill"); }

    /// The film's stream address; empty without a line (then play does nothing).
    Q_INVOKABLE QUrl playURL() const;
    /// The player closed at `position` of `duration` seconds.
    Q_INVOKABLE void playerClosed(double position, double duration);
    /// "Von vorn beginnen": forgets the position; writes only when there was one.
    Q_INVOKABLE void startOver();
    /// "Offline speichern": queues the film's download and says so; false without a line.
    Q_INVOKABLE bool saveOffline();

Q_SIGNALS:
    void sourcesChanged();
    void movieChanged();
    void detailsChanged();
    void noticeChanged();
    void savedPositionChanged();

private:
    QPointer<AppState> m_app;
    QPointer<TmdbService> m_tmdb;
    QPointer<RatingsService> m_ratings;
    QPointer<ResumeStore> m_resume;
    QPointer<QObject> m_downloads;
    VodStream m_movie;
    std::optional<VodInfoResponse> m_info;
    std::optional<TmdbMovie> m_meta;
    std::optional<OmdbRatings> m_omdb;
    QString m_notice;
};
