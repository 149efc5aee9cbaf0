#pragma once

#include "xtream/livestream.h"

#include <QDateTime>

/// Which programmes a channel's archive still holds: those that have begun, no earlier than
/// the archive's days before now.
class ArchiveWindow
{
public:
    explicit ArchiveWindow(int days)
        : m_days(days)
    {
    }
    explicit ArchiveWindow(const LiveStream &channel)
        : m_days(channel.archiveDays())
    {
    }

    bool exists() const { return m_days > 0; }
    int days() const { return m_days; }
    /// The earliest start the archive still holds at `now`.
    QDateTime earliest(const QDateTime &now) const { return now.addSecs(-qint64(m_days) * 86400); }
    /// A programme starting at `start` can be replayed from its start.
    bool holds(const QDateTime &start, const QDateTime &now) const
    {
        return exists() && start.isValid() && start <= now && start >= earliest(now);
    }

private:
    int m_days = 0;
};
