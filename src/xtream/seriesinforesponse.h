#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

/// The provider's answer to the series-detail call: episodes by season key, and the seasons.
struct SeriesInfoResponse
{
    /// One episode; two episodes are the same when their ids are.
    struct Episode
    {
        /// Plot, running time and still of one episode.
        struct EpisodeInfo
        {
            std::optional<QString> plot;
            std::optional<QString> duration;
            std::optional<QString> movie_image;

            bool operator==(const EpisodeInfo &) const = default;
        };

        QString id;
        std::optional<qint64> episode_num;
        std::optional<QString> title;
        std::optional<QString> container_extension;
        std::optional<EpisodeInfo> info;

        /// "3. Title", "5. Episode" or "Episode".
        QString displayTitle() const;

        bool operator==(const Episode &other) const { return id == other.id; }
    };

    /// One season as the provider describes it.
    struct Season
    {
        std::optional<qint64> season_number;
        std::optional<QString> name;

        bool operator==(const Season &) const = default;
    };

    std::optional<QMap<QString, QList<Episode>>> episodes;
    std::optional<QList<Season>> seasons;
};

size_t qHash(const SeriesInfoResponse::Episode &e, size_t seed = 0);
