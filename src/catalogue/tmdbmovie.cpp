/*
 * Reads a film's metadata from a JSON answer and derives display texts and a link from it.
 * fromJson() yields a whole record or none: one refused member discards the rest. The derived
 * texts are computed on each call and are none when their field gives nothing to show.
 */
#include "tmdbmovie.h"

#include "jsonfields.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

std::optional<TmdbMovie> TmdbMovie::fromJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TmdbMovie m;
    using namespace JsonFields;
    if (!text(o, "overview"_L1, m.overview) || !integer(o, "runtime"_L1, m.runtime)
        || !text(o, "tagline"_L1, m.tagline) || !text(o, "backdrop_path"_L1, m.backdrop_path)
        || !text(o, "poster_path"_L1, m.poster_path) || !number(o, "vote_average"_L1, m.vote_average)
        || !integer(o, "vote_count"_L1, m.vote_count) || !text(o, "imdb_id"_L1, m.imdb_id))
        return std::nullopt;
    const QJsonValue genres = o.value("genres"_L1);
    // Three cases: an array becomes a list, even an empty one; an absent or null member leaves
    // genres unset; any other type rejects the record.
    if (genres.isArray()) {
        QList<Genre> list;
        for (const QJsonValue &g : genres.toArray()) {
            if (!g.isObject())
                return std::nullopt;
            Genre genre;
            if (!text(g.toObject(), "name"_L1, genre.name))
                return std::nullopt;
            list.append(genre);
        }
        m.genres = list;
    } else if (!genres.isUndefined() && !genres.isNull()) {
        return std::nullopt;
    }
    return m;
}

std::optional<QString> TmdbMovie::genreText() const
{
    QStringList names;
    // Unset and empty genres end alike here, with no names and so no text.
    for (const Genre &g : genres.value_or(QList<Genre>())) {
        if (g.name && !g.name->isEmpty())
            names.append(*g.name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(", "_L1);
}

std::optional<QString> TmdbMovie::runtimeText() const
{
    if (!runtime || *runtime < 1)
        return std::nullopt;
    if (*runtime < 60)
        return u"%1 min"_s.arg(*runtime);
    // 102 minutes give 102 / 60 = 1 and 102 % 60 = 42, so "1 h 42 min"; exactly 60 gives "1 h 0
    // min".
    return u"%1 h %2 min"_s.arg(*runtime / 60).arg(*runtime % 60);
}

std::optional<QUrl> TmdbMovie::imdbURL() const
{
    // The prefix test is case-sensitive, so an id beginning with "TT" gives no link.
    if (!imdb_id || !imdb_id->startsWith("tt"_L1))
        return std::nullopt;
    // The id comes from outside: encoded as one segment, it cannot leave the title path.
    const QUrl url(u"https://www.imdb.com/title/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*imdb_id)) + u'/',
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
