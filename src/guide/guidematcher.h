#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// One channel of a guide source as the matcher sees it: its id and display names.
struct GuideChannelNames
{
    QString id;
    QStringList names;
};

/// Finds the guide channel for a playlist or provider channel across several guide
/// sources in priority order: a manual choice, then the guide id (as given, then
/// folded), then the normalised name, then (only when exactly one guide channel is a
/// close variant) a fuzzy match. An unmatched channel is better than a wrong one.
/// Built once per set of sources; match() is const and safe from any thread.
class GuideMatcher
{
public:
    enum class Method { None, Id, Name, Fuzzy, Manual };

    struct Match
    {
        Method method = Method::None;
        int source = -1; ///< index into the sources; -1 for none (and for "Kein EPG")
        QString channelId; ///< empty for none
    };

    /// What is known of the channel to match.
    struct Channel
    {
        QString guideId; ///< tvg-id or epg_channel_id
        QString name; ///< tvg-name (may be empty)
        QString title; ///< the title as listed
        /// A choice the user made: a guide channel id, or "" for "Kein EPG".
        std::optional<QString> manual;
    };

    explicit GuideMatcher(const QList<QList<GuideChannelNames>> &sources);

    Match match(const Channel &channel) const;

    /// "id", "name", "fuzzy", "manual" or "none", as `--match-guide` prints it.
    static QString methodName(Method method);

private:
    struct Source
    {
        QHash<QString, int> byId; // exact id -> channel
        QHash<QString, QList<int>> byIdKey;
        QHash<QString, QList<int>> byName; // normalised name -> channels
        QHash<QString, QList<int>> byLooseName; // prepared name without umlaut folding, tie-breaker
        // Fuzzy candidates bucketed by signature: (channel, words).
        QHash<QString, QList<std::pair<int, QStringList>>> bySignature;
        QStringList ids;
    };

    std::optional<Match> byName(const QString &name, bool fuzzy) const;

    std::vector<Source> m_sources;
};
