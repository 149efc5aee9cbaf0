#pragma once

#include <QList>
#include <QString>

#include <optional>

/// The provider's answer to the film-detail call.
struct VodInfoResponse
{
    /// The film's descriptive details.
    struct Info
    {
        std::optional<QString> movie_image;
        std::optional<QString> plot;
        std::optional<QString> genre;
        std::optional<QString> releasedate;
        std::optional<QString> duration;
        std::optional<QString> rating;
        std::optional<QString> trailer;
        std::optional<QStringList> backdrop_path;

        bool operator==(const Info &) const = default;
    };

    /// The stream behind the film.
    struct MovieData
    {
        std::optional<qint64> stream_id;
        std::optional<QString> name;
        std::optional<QString> container_extension;

        bool operator==(const MovieData &) const = default;
    };

    std::optional<Info> info;
    std::optional<MovieData> movie_data;

    bool operator==(const VodInfoResponse &) const = default;
};
