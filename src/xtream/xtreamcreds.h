#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// One provider line: server address, account name and password.
class XtreamCreds
{
    Q_GADGET
    QML_VALUE_TYPE(xtreamCreds)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString normalizedHost READ normalizedHost)
    // The password is deliberately not a property: nothing on screen shows it.

public:
    QString host;
    QString username;
    QString password;

    /// The base of every provider address: trimmed, with a scheme, without trailing slashes.
    QString normalizedHost() const;

    /// The stored form: a JSON object with the three string members.
    QByteArray toJson() const;
    /// Reads the stored form strictly; absent unless all three members are strings.
    static std::optional<XtreamCreds> fromJson(const QByteArray &json);

    bool operator==(const XtreamCreds &) const = default;
};
