#include "panelclock.h"

#include <QLocale>

#include <cmath>

namespace {

// Real zones lie between UTC-12 and UTC+14; anything beyond is a broken clock, not a zone.
constexpr qint64 kLargestOffsetSecs = 14 * 3600;
constexpr qint64 kOffsetStepSecs = 15 * 60;

std::optional<QTimeZone> namedZone(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const QByteArray id = name->trimmed().toUtf8();
    // Only ids the system's zone database lists: Qt would also read home-made texts such as
    // "UTC+3" as offsets, whose sign conventions differ from panel to panel.
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        return std::nullopt;
    QTimeZone zone(id);
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

std::optional<QDateTime> wallClock(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        // Read as if it were UTC: only its distance to the true instant matters.
        QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid()) {
            d.setTimeZone(QTimeZone::utc());
            return d;
        }
    }
    return std::nullopt;
}

} // namespace

PanelClock::PanelClock()
    : m_zone(QTimeZone::utc())
{
}

PanelClock::PanelClock(const QTimeZone &zone, Source source)
    : m_zone(zone)
    , m_source(source)
{
}

PanelClock PanelClock::fromServerInfo(const std::optional<QString> &timezone, const std::optional<QString> &timeNow,
                                      const std::optional<qint64> &timestampNow, const QDateTime &receivedAt)
{
    if (auto zone = namedZone(timezone))
        return PanelClock(*zone, Source::Zone);
    if (timeNow) {
        const std::optional<QDateTime> wall = wallClock(*timeNow);
        const qint64 reference = timestampNow ? *timestampNow
                                              : (receivedAt.isValid() ? receivedAt.toSecsSinceEpoch() : -1);
        if (wall && reference >= 0) {
            const qint64 raw = wall->toSecsSinceEpoch() - reference;
            const qint64 offset = qint64(std::llround(double(raw) / kOffsetStepSecs)) * kOffsetStepSecs;
            if (std::abs(offset) <= kLargestOffsetSecs)
                return PanelClock(QTimeZone(int(offset)), Source::Offset);
        }
    }
    return PanelClock();
}

PanelClock PanelClock::fromLogin(const LoginInfo &login, const QDateTime &receivedAt)
{
    if (!login.server_info)
        return fromServerInfo(std::nullopt, std::nullopt, std::nullopt, receivedAt);
    const LoginInfo::ServerInfo &s = *login.server_info;
    return fromServerInfo(s.timezone, s.time_now, s.timestamp_now, receivedAt);
}

QDateTime PanelClock::toPanelTime(const QDateTime &instant) const
{
    return instant.toTimeZone(m_zone);
}

QString PanelClock::startText(const QDateTime &instant) const
{
    return QLocale::c().toString(toPanelTime(instant), QStringLiteral("yyyy-MM-dd:HH-mm"));
}
