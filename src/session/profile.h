#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// One named, coloured profile; its line, if any, is kept in the keychain.
class Profile
{
    Q_GADGET
    QML_VALUE_TYPE(profile)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString colorHex MEMBER colorHex)

public:
    /// Upper-case UUID text, fixed at creation.
    QString id;
    QString name;
    /// "#RRGGBB" in upper-case hex digits.
    QString colorHex;

    /// The stored form of a list: a JSON array of objects with the three string members.
    static QByteArray listToJson(const QList<Profile> &profiles);
    /// Reads the stored form strictly: absent unless every element has all three strings.
    static std::optional<QList<Profile>> listFromJson(const QByteArray &json);

    bool operator==(const Profile &) const = default;
};
