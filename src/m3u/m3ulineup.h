#pragma once

#include "m3uplaylist.h"
#include "platform/streamheaders.h"
#include "xtream/category.h"
#include "xtream/livestream.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUrl>

#include <optional>
#include <vector>

/// A playlist's entries as the live lists take them: one group per `group-title` in the
/// order the file first names it, channels in file order, numbered by `tvg-chno` (else by
/// their place in the file), and per channel what the player needs to open it.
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

private:
    QList<Category> m_categories;
    QList<LiveStream> m_streams;
    std::vector<Address> m_addresses; // by stream id - 1
};
