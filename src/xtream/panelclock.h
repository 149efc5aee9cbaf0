#pragma once

#include "xtream/logininfo.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

/// The provider panel's wall clock. Timeshift addresses name a programme's start in the
/// panel's own local time, so every archive address goes through this clock.
class PanelClock
{
public:
    /// How the clock was learnt; `Utc` when the panel told nothing usable.
    enum class Source { Zone, Offset, Utc };

    /// A panel on UTC.
    PanelClock();
    /// A panel in a named zone (IANA id), or on a fixed offset from UTC.
    explicit PanelClock(const QTimeZone &zone, Source source);

    /// From the login's `server_info`: the IANA zone when the system knows it; otherwise the
    /// offset of `time_now` (panel wall clock, "yyyy-MM-dd HH:mm:ss") against `timestamp_now`
    /// (or, without it, `receivedAt`), rounded to 15 minutes; otherwise UTC.
    static PanelClock fromServerInfo(const std::optional<QString> &timezone, const std::optional<QString> &timeNow,
                                     const std::optional<qint64> &timestampNow, const QDateTime &receivedAt);
    static PanelClock fromLogin(const LoginInfo &login, const QDateTime &receivedAt);

    /// `instant` on the panel's wall clock.
    QDateTime toPanelTime(const QDateTime &instant) const;
    /// "yyyy-MM-dd:HH-mm" of `instant` on the panel's wall clock: the start of a timeshift address.
    QString startText(const QDateTime &instant) const;

    QTimeZone zone() const { return m_zone; }
    Source source() const { return m_source; }

private:
    QTimeZone m_zone;
    Source m_source = Source::Utc;
};
