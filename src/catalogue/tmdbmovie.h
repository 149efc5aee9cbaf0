#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

/// A film's metadata as the panel relays it from TMDB; every field may be absent.
struct TmdbMovie
{
    /// One genre; its name may be absent.
    struct Genre
    {
        std::optional<QString> name;
        bool operator==(const Genre &) const = default;
    };

    std::optional<QString> overview;
    std::optional<qint64> runtime; ///< minutes
    std::optional<QString> tagline;
    std::optional<QString> backdrop_path;
    std::optional<QString> poster_path;
    std::optional<QList<Genre>> genres;
    std::optional<double> vote_average;
    std::optional<qint64> vote_count;
    std::optional<QString> imdb_id;

    /// The record in a JSON answer; none when the body is not a JSON object or
    /// any known member has another type.
    static std::optional<TmdbMovie> fromJson(const QByteArray &body);

    /// The non-empty genre names in order, joined with ", "; none without any.
    std::optional<QString> genreText() const;
    /// "45 min", "1 h 42 min"; none when the runtime is absent or below one minute.
    std::optional<QString> runtimeText() const;
    /// The IMDb title page when `imdb_id` begins with "tt".
    std::optional<QUrl> imdbURL() const;

    bool operator==(const TmdbMovie &) const = default;
};
