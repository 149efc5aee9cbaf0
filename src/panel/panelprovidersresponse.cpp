/*
 * Turns the panel's JSON answer into optional fields, all or nothing: one member of a wrong type
 * makes the whole parse return nullopt. fromJson() checks the document and its top-level members,
 * then hands each array entry to readProvider(); both leave the type check to readMember().
 * Nothing is decrypted or decoded here, so the sealed texts and the salt pass on as they came.
 */
#include "panelprovidersresponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

/// Reads one optional member; false when it is present with another type than `T`.
template<typename T>
bool readMember(const QJsonObject &object, const QString &key, std::optional<T> &out)
{
    const QJsonValue v = object.value(key);
    // Missing and null count as success and leave `out` untouched, so the field stays absent.
    if (v.isUndefined() || v.isNull())
        return true;
    if constexpr (std::is_same_v<T, QString>) {
        if (!v.isString())
            return false;
        out = v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.isBool())
            return false;
        out = v.toBool();
    } else if constexpr (std::is_same_v<T, qint64>) {
        // JSON has only doubles here: a whole number in range counts, 1.5 or 1e30 does not.
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        // The bounds lie just inside the qint64 range of about ±9.22e18, because converting a
        // double beyond that range is undefined behaviour.
        if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
            return false;
        out = qint64(d);
    }
    return true;
}

std::optional<PanelProvider> readProvider(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    PanelProvider p;
    if (!readMember(o, QStringLiteral("label"), p.label)
        || !readMember(o, QStringLiteral("cipher_server_url"), p.cipherServerUrl)
        || !readMember(o, QStringLiteral("cipher_username"), p.cipherUsername)
        || !readMember(o, QStringLiteral("cipher_password"), p.cipherPassword))
        return std::nullopt;
    return p;
}

} // namespace

QString PanelProvider::id() const
{
    // 24 Base64 characters hold 18 bytes: the 12-byte nonce and 6 bytes after it, so a value
    // sealed with another nonce gives another id. With both fields absent the id is "line-".
    return label.value_or(QStringLiteral("line")) + QLatin1Char('-') + cipherServerUrl.value_or(QString()).left(24);
}

std::optional<PanelProvidersResponse> PanelProvidersResponse::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    PanelProvidersResponse r;
    if (!readMember(o, QStringLiteral("encrypted"), r.encrypted) || !readMember(o, QStringLiteral("name"), r.name)
        || !readMember(o, QStringLiteral("salt"), r.salt)
        || !readMember(o, QStringLiteral("iterations"), r.iterations))
        return std::nullopt;
    const QJsonValue list = o.value(QStringLiteral("providers"));
    // An empty array gives an empty list, while a missing or null member leaves `providers`
    // absent.
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray())
            return std::nullopt;
        QList<PanelProvider> providers;
        for (const QJsonValue &entry : list.toArray()) {
            auto p = readProvider(entry);
            if (!p)
                return std::nullopt;
            providers.append(std::move(*p));
        }
        r.providers = std::move(providers);
    }
    return r;
}
