#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

/// Strict readers for the panel's records: an absent key or null gives none,
/// a value of another type fails (returns false) so the whole answer is refused.
namespace JsonFields {

inline bool text(const QJsonObject &o, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

inline bool number(const QJsonObject &o, QLatin1StringView key, std::optional<double> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

/// A whole number (7 or 7.0); 7.5 is not one.
inline bool integer(const QJsonObject &o, QLatin1StringView key, std::optional<qint64> &out)
{
    std::optional<double> d;
    if (!number(o, key, d))
        return false;
    if (!d)
        return true;
    if (std::trunc(*d) != *d || std::abs(*d) > 9007199254740992.0)
        return false;
    out = qint64(*d);
    return true;
}

} // namespace JsonFields
