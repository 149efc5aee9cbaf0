#include "profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kColorHex = QStringLiteral("colorHex");
}

QByteArray Profile::listToJson(const QList<Profile> &profiles)
{
    QJsonArray array;
    for (const Profile &p : profiles)
        array.append(QJsonObject{{kId, p.id}, {kName, p.name}, {kColorHex, p.colorHex}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Profile>> Profile::listFromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Profile> out;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !o.value(kId).isString() || !o.value(kName).isString() || !o.value(kColorHex).isString())
            return std::nullopt;
        out.append({o.value(kId).toString(), o.value(kName).toString(), o.value(kColorHex).toString()});
    }
    return out;
}
