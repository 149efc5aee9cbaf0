/*
 * Turns the panel's JSON answer into an OmdbRatings, refusing it as a whole if it is malformed.
 */
#include "omdbratings.h"

#include "jsonfields.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

std::optional<OmdbRatings> OmdbRatings::fromJson(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    OmdbRatings r;
    using JsonFields::text;
    // A missing or null member passes and leaves its field empty, so {} gives a record without
    // ratings, not none.
    if (!text(o, "imdb"_L1, r.imdb) || !text(o, "imdb_stimmen"_L1, r.imdb_stimmen)
        || !text(o, "rotten_tomatoes"_L1, r.rotten_tomatoes) || !text(o, "metacritic"_L1, r.metacritic)
        || !text(o, "metascore"_L1, r.metascore))
        return std::nullopt;
    return r;
}
