#pragma once

#include "xtream/seriesinforesponse.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// Display order of a series' seasons and episodes, and the episode that follows another.
namespace SeriesOrder {

using Episode = SeriesInfoResponse::Episode;

/// A season key's value as a decimal integer ("+"/"-" allowed); any other text counts as 0.
qint64 seasonValue(const QString &key);
/// The keys of `info.episodes`, ascending by value; keys of equal value keep the provider's order.
QStringList seasonKeys(const SeriesInfoResponse &info);
/// One season's episodes, stably ascending by `episode_num` (absent counts as 0).
QList<Episode> seasonEpisodes(const SeriesInfoResponse &info, const QString &key);
/// Every episode: the seasons in order, each season's episodes in order.
QList<Episode> allEpisodes(const SeriesInfoResponse &info);
/// The episode after `episodeId` in the flat order, across seasons; none after the last
/// or when no episode has that id.
std::optional<Episode> episodeAfter(const SeriesInfoResponse &info, const QString &episodeId);
/// The episode's container, "mp4" when the provider names none.
QString extension(const Episode &episode);
/// "series:" + the episode's id: where its position is remembered.
QString resumeKey(const QString &episodeId);

} // namespace SeriesOrder
