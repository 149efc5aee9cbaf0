#include "erinnerung.h"

#include <cmath>

namespace {
// Seconds from 1970-01-01 to 2001-01-01 UTC, the epoch of the stored form.
constexpr qint64 kReferenceEpochMs = 978307200000LL;
}

QString Erinnerung::makeId(const QString &sender, const QDateTime &start)
{
    // Integer division drops the fraction toward zero, also before 1970.
    return sender + QLatin1Char('|') + QString::number(start.toMSecsSinceEpoch() / 1000);
}

QJsonObject Erinnerung::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("titel"), titel},
        {QStringLiteral("sender"), sender},
        {QStringLiteral("start"), double(start.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0},
        {QStringLiteral("vorlaufMinuten"), vorlaufMinuten},
    };
}

std::optional<Erinnerung> Erinnerung::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue titel = o.value(QStringLiteral("titel"));
    const QJsonValue sender = o.value(QStringLiteral("sender"));
    const QJsonValue start = o.value(QStringLiteral("start"));
    const QJsonValue vorlauf = o.value(QStringLiteral("vorlaufMinuten"));
    if (!id.isString() || !titel.isString() || !sender.isString() || !start.isDouble() || !vorlauf.isDouble())
        return std::nullopt;
    const double seconds = start.toDouble();
    const double minutes = vorlauf.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11 || minutes != std::trunc(minutes)
        || std::abs(minutes) > 1e6)
        return std::nullopt;
    Erinnerung e;
    e.id = id.toString();
    e.titel = titel.toString();
    e.sender = sender.toString();
    e.start = QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + kReferenceEpochMs);
    e.vorlaufMinuten = int(minutes);
    return e;
}
