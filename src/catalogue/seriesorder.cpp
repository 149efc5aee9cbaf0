/*
 * Turns a series' episodes, stored by season key, into one display order. seasonKeys() orders the
 * seasons, seasonEpisodes() sorts within one, and allEpisodes() joins the results into the flat
 * list that episodeAfter() searches. Each call sorts copies afresh and leaves the passed info
 * unchanged.
 */
#include "seriesorder.h"

#include <algorithm>

namespace SeriesOrder {

qint64 seasonValue(const QString &key)
{
    // QString::toLongLong also takes blanks and "0x"; a season key must be digits only.
    qsizetype i = 0;
    if (key.startsWith(QLatin1Char('+')) || key.startsWith(QLatin1Char('-')))
        i = 1;
    // Catches the empty key and a lone sign, which have no digit to check.
    if (i == key.size())
        return 0;
    for (qsizetype j = i; j < key.size(); ++j) {
        if (key.at(j) < QLatin1Char('0') || key.at(j) > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 v = key.toLongLong(&ok);
    // Digits too large for 64 bits fail the conversion and count as 0 as well.
    return ok ? v : 0;
}

QStringList seasonKeys(const SeriesInfoResponse &info)
{
    if (!info.episodes)
        return {};
    struct Key
    {
        qint64 value;
        QString text;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(info.episodes->size()));
    for (auto it = info.episodes->cbegin(); it != info.episodes->cend(); ++it)
        keys.push_back({seasonValue(it.key()), it.key()});
    // Compares numbers, not text, so "10" follows "2". "1" and "01" are equal, and the stable sort
    // leaves them as they came.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.value < b.value; });
    QStringList out;
    out.reserve(qsizetype(keys.size()));
    for (Key &k : keys)
        out.append(std::move(k.text));
    return out;
}

QList<Episode> seasonEpisodes(const SeriesInfoResponse &info, const QString &key)
{
    if (!info.episodes)
        return {};
    QList<Episode> list = info.episodes->value(key);
    std::stable_sort(list.begin(), list.end(), [](const Episode &a, const Episode &b) {
        return a.episode_num.value_or(0) < b.episode_num.value_or(0);
    });
    return list;
}

QList<Episode> allEpisodes(const SeriesInfoResponse &info)
{
    QList<Episode> out;
    for (const QString &key : seasonKeys(info))
        out.append(seasonEpisodes(info, key));
    return out;
}

std::optional<Episode> episodeAfter(const SeriesInfoResponse &info, const QString &episodeId)
{
    const QList<Episode> all = allEpisodes(info);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The first match decides. For the last episode of a season, i + 1 is the first one of the
        // next season that has episodes.
        if (all.at(i).id == episodeId)
            return i + 1 < all.size() ? std::optional(all.at(i + 1)) : std::nullopt;
    }
    return std::nullopt;
}

QString extension(const Episode &episode)
{
    // An empty container would give an address ending in a bare dot, which no provider serves.
    const QString ext = episode.container_extension.value_or(QString());
    return ext.isEmpty() ? QStringLiteral("mp4") : ext;
}

QString resumeKey(const QString &episodeId)
{
    return QStringLiteral("series:") + episodeId;
}

} // namespace SeriesOrder
