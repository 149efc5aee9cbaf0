/*
 * Holds one film and turns the answers about it into the texts and links a view shows. setMovie()
 * clears what was known about the previous film, and load() then fills in provider details, TMDB
 * data and ratings in stages, dropping any answer that arrives after the film has changed. The
 * getters compute from the stored answers on every call, so a change signal is enough to refresh
 * them. The resume position is not kept here but read from the ResumeStore under resumeKey().
 */
#include "voddetailmodel.h"

#include <QLocale>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace {

constexpr auto kFilmstartsSearch = "https://www.filmstarts.de/suchen/";

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

VodDetailModel::VodDetailModel(QObject *parent)
    : QObject(parent)
{
}

QString VodDetailModel::timecode(double seconds)
{
    // Not finite or beyond any film: shown as zero rather than as garbage.
    if (!std::isfinite(seconds) || std::abs(seconds) > double(std::numeric_limits<int>::max()))
        seconds = 0;
    // Cut to whole seconds before splitting: 3725.9 becomes 3725, which gives 1 hour, 2 minutes
    // and 5 seconds, so "1:02:05".
    const qint64 s = qint64(std::trunc(seconds));
    const qint64 minutes = (s % 3600) / 60;
    const qint64 rest = s % 60;
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", minutes, rest);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, minutes, rest);
}

std::optional<QUrl> VodDetailModel::filmstartsSuche(const QString &title)
{
    QUrl url(QString::fromLatin1(kFilmstartsSearch), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The title goes in fully encoded: "&", "+" or "#" in it stay part of the search.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(title)), QUrl::StrictMode);
    // Checked a second time because a strict parsing error in the query makes the whole URL
    // invalid.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString VodDetailModel::downloadNotice()
{
    return QStringLiteral("Download gestartet — Fortschritt im Tab „Downloads\".");
}

void VodDetailModel::setMovie(const VodStream &movie)
{
    if (m_movie == movie)
        return;
    // The film and everything derived from it change before the first signal, so no handler can
    // see the new title beside the old film's details.
    m_movie = movie;
    m_info.reset();
    m_meta.reset();
    m_omdb.reset();
    m_notice.clear();
    Q_EMIT movieChanged();
    Q_EMIT detailsChanged();
    Q_EMIT noticeChanged();
    // The key of the saved position comes from the film, so the position changes with it although
    // the store itself did not.
    Q_EMIT savedPositionChanged();
}

void VodDetailModel::setResume(ResumeStore *resume)
{
    if (m_resume == resume)
        return;
    // Without this the former store would go on announcing position changes for a model that no
    // longer reads from it.
    if (m_resume)
        disconnect(m_resume, nullptr, this, nullptr);
    m_resume = resume;
    if (m_resume)
        connect(m_resume, &ResumeStore::positionsChanged, this, &VodDetailModel::savedPositionChanged);
    Q_EMIT sourcesChanged();
    Q_EMIT savedPositionChanged();
}

// GCC 12 destroys locals of a nested scope twice when that scope holds a co_await,
// so everything is declared at function scope and awaited by name.
QCoro::Task<> VodDetailModel::load()
{
    // The model can be deleted or given another film during any wait. The guarded pointer detects
    // the first, the copied film the second.
    QPointer<VodDetailModel> self(this);
    const VodStream film = m_movie;
    QPointer<AppState> app = m_app;
    QPointer<TmdbService> tmdb = m_tmdb;
    QPointer<RatingsService> ratings = m_ratings;
    std::optional<VodInfoResponse> info;
    std::optional<TmdbMovie> meta;
    std::optional<OmdbRatings> omdb;
    std::optional<QString> imdbId;

    // Both first requests run at once; the provider's answer is shown first.
    QCoro::Task<std::optional<VodInfoResponse>> infoTask =
        app ? app->vodInfo(film) : []() -> QCoro::Task<std::optional<VodInfoResponse>> { co_return std::nullopt; }();
    QCoro::Task<std::optional<TmdbMovie>> metaTask =
        tmdb ? tmdb->movie(film.tmdb) : []() -> QCoro::Task<std::optional<TmdbMovie>> { co_return std::nullopt; }();
    info = co_await infoTask;
    // The pointer is tested first, because m_movie is part of the object that may be gone. The
    // same test follows each later wait.
    if (!self || self->m_movie != film)
        co_return;
    m_info = info;
    Q_EMIT detailsChanged();
    meta = co_await metaTask;
    if (!self || self->m_movie != film)
        co_return;
    m_meta = meta;
    Q_EMIT detailsChanged();
    // Without TMDB data the IMDb id stays empty, and the ratings service is still asked with that.
    if (meta)
        imdbId = meta->imdb_id;
    if (!ratings)
        co_return;
    omdb = co_await ratings->ratings(imdbId);
    if (!self || self->m_movie != film)
        co_return;
    m_omdb = omdb;
    Q_EMIT detailsChanged();
}

QString VodDetailModel::posterURL() const
{
    // The image from the provider's details replaces the icon from the film list once the details
    // are there.
    if (m_info && m_info->info && m_info->info->movie_image)
        return *m_info->info->movie_image;
    return m_movie.stream_icon.value_or(QString());
}

QString VodDetailModel::genre() const
{
    if (m_info && m_info->info)
        return nonEmpty(m_info->info->genre).value_or(QString());
    return {};
}

QString VodDetailModel::plot() const
{
    // TMDB's text wins over the provider's, so a plot already on screen can be replaced when the
    // second answer arrives. An empty overview counts as none.
    if (m_meta) {
        if (const auto overview = nonEmpty(m_meta->overview))
            return *overview;
    }
    if (m_info && m_info->info)
        return nonEmpty(m_info->info->plot).value_or(QString());
    return {};
}

QString VodDetailModel::voteText() const
{
    if (!hasVote())
        return {};
    // hasVote() has established that both optionals are filled. asprintf writes a point whatever
    // the locale, so the comma is put in by hand: 7.46 becomes "7,5".
    return QString::asprintf("%.1f", *m_meta->vote_average).replace(u'.', u',');
}

QString VodDetailModel::votesText() const
{
    if (!hasVote() || !m_meta->vote_count || *m_meta->vote_count <= 0)
        return {};
    return QStringLiteral("· ") + QLocale().toString(*m_meta->vote_count) + QStringLiteral(" Stimmen");
}

QVariantList VodDetailModel::badges() const
{
    QVariantList out;
    if (!m_omdb)
        return out;
    auto add = [&out](const char *label, const std::optional<QString> &value) {
        // A missing rating leaves its badge out instead of adding an empty one; the calls below
        // fix the order.
        if (value)
            out.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("value"), *value}});
    };
    add("IMDb", m_omdb->imdb);
    add("RT", m_omdb->rotten_tomatoes);
    // The metascore only stands in when there is no metacritic value.
    add("MC", m_omdb->metacritic ? m_omdb->metacritic : m_omdb->metascore);
    return out;
}

QUrl VodDetailModel::imdbURL() const
{
    return m_meta ? m_meta->imdbURL().value_or(QUrl()) : QUrl();
}

QUrl VodDetailModel::trailerURL() const
{
    // The trailer from the film list comes first; the one in the provider's details is tried only
    // if that gives no address.
    if (const auto url = VodStream::youtubeURL(m_movie.trailer))
        return *url;
    if (m_info && m_info->info)
        return VodStream::youtubeURL(m_info->info->trailer).value_or(QUrl());
    return {};
}

double VodDetailModel::savedPosition() const
{
    return m_resume ? m_resume->position(resumeKey()) : 0;
}

QString VodDetailModel::playLabel() const
{
    // From a saved position of 754 seconds this makes "Fortsetzen ab 12:34"; at 5 seconds or less
    // canResume() is false and the film is offered from the start.
    return canResume() ? QStringLiteral("Fortsetzen ab ") + timecode(savedPosition()) : QStringLiteral("Abspielen");
}

QUrl VodDetailModel::playURL() const
{
    if (!m_app)
        return {};
    return m_app->vodURL(m_movie).value_or(QUrl());
}

void VodDetailModel::playerClosed(double position, double duration)
{
    // No signal is sent from here: the store's positionsChanged, connected in setResume(),
    // refreshes the position and the play button.
    if (m_resume)
        m_resume->save(resumeKey(), position, duration);
}

void VodDetailModel::startOver()
{
    if (m_resume)
        m_resume->remove(resumeKey());
}

bool VodDetailModel::saveOffline()
{
    const QUrl url = playURL();
    if (url.isEmpty() || !m_downloads)
        return false;
    QString id;
    // Called by name because the manager is known only as a QObject. The method name and argument
    // types must match its invokable enqueue; if they don't, the call returns false and no notice
    // appears.
    if (!QMetaObject::invokeMethod(m_downloads, "enqueue", Q_RETURN_ARG(QString, id), Q_ARG(QString, m_movie.name),
                                   Q_ARG(QString, url.toString(QUrl::FullyEncoded)), Q_ARG(QString, QStringLiteral("movie"))))
        return false;
    // Saving again while the notice is still set queues another request but does not announce the
    // same text twice.
    if (m_notice != downloadNotice()) {
        m_notice = downloadNotice();
        Q_EMIT noticeChanged();
    }
    return true;
}
