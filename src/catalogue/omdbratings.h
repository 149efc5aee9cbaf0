#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Review ratings as the panel relays them, already formatted as texts.
struct OmdbRatings
{
    std::optional<QString> imdb;
    std::optional<QString> imdb_stimmen; ///< IMDb vote count
    std::optional<QString> rotten_tomatoes;
    std::optional<QString> metacritic;
    std::optional<QString> metascore;

    /// None when the body is not a JSON object or a known member is not text.
    static std::optional<OmdbRatings> fromJson(const QByteArray &body);

    bool operator==(const OmdbRatings &) const = default;
};
