#pragma once

#include "m3uplaylist.h"
#include "platform/streamheaders.h"
#include "xtream/category.h"
#include "xtream/livestream.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

/// A playlist's entries as the live lists take them: one group per `group-title` in the
/// order the file first names it, channels in file order, numbered by `tvg-chno` (else by
/// their place in the file), and per channel what the player needs to open it.
///
/// Favourites, locks and hidden groups are stored by id, and providers add and drop
/// entries all the time: a channel's id comes from its stream address and a group's from
/// its name, so both stay with the channel and the group wherever the file moves them.
class M3uLineup
{
public:
    /// How a channel is opened: its address and the headers its `#EXTVLCOPT` lines ask for.
    struct Address
    {
        QUrl url;
        QString tvgName; ///< for matching to guide channels
        QByteArray userAgent;
        QByteArray referrer;
        QString catchupMode;
        QString catchupSource;
        int shiftMinutes = 0;
        int catchupDays = -1; ///< -1 when the playlist does not say
    };

    /// The id of the group of entries without `group-title`.
    static QString ungroupedId() { return QStringLiteral("m3u:0"); }
    /// Channel ids lie in [2^32, 2^50): above every panel's stream numbers (favourites and
    /// locks of all lines share one set) and exact on their way through QML. A JavaScript
    /// number holds integers up to 2^53, but Qt 6.4 hands one from 2^52 up to a C++ qint64
    /// rounded, so a channel's menu would name another id.
    static constexpr qint64 kFirstChannelId = qint64(1) << 32;
    static constexpr qint64 kChannelIdEnd = qint64(1) << 50;
    /// Its name in the lists.
    static QString ungroupedName() { return QStringLiteral("Ohne Gruppe"); }

    static M3uLineup from(const M3uPlaylist &playlist);

    const QList<Category> &categories() const { return m_categories; }
    const QList<LiveStream> &streams() const { return m_streams; }
    /// The address of the channel with `streamId`; none for an id the playlist does not hold.
    std::optional<Address> address(qint64 streamId) const;
    /// A programme's replay address in the channel's catch-up mode; none when the
    /// channel has no usable mode.
    std::optional<QUrl> archiveAddress(qint64 streamId, const QDateTime &start, qint64 durationSecs,
                                       const QDateTime &now) const;
    /// The addresses whose `#EXTVLCOPT` lines ask for a user agent or referrer.
    QHash<QUrl, StreamHeaders::Headers> headerBook() const;

    /// Channels were once known by their place in the file (from 1) and groups by their
    /// index ("m3u:<index>"). Today's id of what sits there now, for carrying settings
    /// stored under those ids over; none for a place or id the file does not have.
    std::optional<qint64> channelIdAtPlace(qint64 place) const;
    std::optional<QString> groupIdForIndexId(const QString &indexId) const;

private:
    QList<Category> m_categories;
    QList<LiveStream> m_streams;
    std::vector<Address> m_addresses; // in file order, as m_streams
    std::vector<std::pair<qint64, qsizetype>> m_placeOf; // (stream id, index into m_streams), by id
    QStringList m_groupIds; // by the playlist's group index, unused groups included
};
