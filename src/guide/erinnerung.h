#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// One planned programme reminder (a plain value).
struct Erinnerung
{
    Q_GADGET
    QML_VALUE_TYPE(erinnerung)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString titel MEMBER titel)
    Q_PROPERTY(QString sender MEMBER sender)
    Q_PROPERTY(QDateTime start MEMBER start)
    Q_PROPERTY(int vorlaufMinuten MEMBER vorlaufMinuten)

public:
    /// Channel name, "|", and the start as whole seconds since 1970-01-01 UTC.
    QString id;
    QString titel;
    QString sender;
    QDateTime start;
    int vorlaufMinuten = 0;

    /// The key of a reminder for `sender`'s programme starting at `start`.
    static QString makeId(const QString &sender, const QDateTime &start);

    /// Stored form: "start" counts seconds since 2001-01-01 00:00:00 UTC.
    QJsonObject toJson() const;
    /// Absent unless every field is there with its type.
    static std::optional<Erinnerung> fromJson(const QJsonValue &value);

    bool operator==(const Erinnerung &other) const = default;
};
Q_DECLARE_METATYPE(Erinnerung)
