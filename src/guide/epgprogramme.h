#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

/// One programme of the XMLTV guide, as a plain value.
struct EpgProgramme
{
    Q_GADGET
    Q_PROPERTY(QString channelId MEMBER channelId CONSTANT)
    Q_PROPERTY(QDateTime start MEMBER start CONSTANT)
    Q_PROPERTY(QDateTime stop MEMBER stop CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString desc READ descText CONSTANT)
    Q_PROPERTY(QString identity READ identity CONSTANT)

public:
    QString channelId;
    QDateTime start;
    QDateTime stop;
    QString title;
    std::optional<QString> desc;

    /// The description, or an empty text when the programme has none.
    QString descText() const { return desc.value_or(QString()); }
    /// "<channelId>|<start seconds since 1970>", e.g. "ard.de|1700000000.0"; lists key rows by it.
    QString identity() const;
    /// Writes seconds as the shortest decimal that reads back to the same value, with ".0" on whole numbers.
    static QString secondsText(double seconds);

    friend bool operator==(const EpgProgramme &a, const EpgProgramme &b)
    {
        return a.channelId == b.channelId && a.start == b.start && a.stop == b.stop
            && a.title == b.title && a.desc == b.desc;
    }
};

size_t qHash(const EpgProgramme &p, size_t seed = 0);

Q_DECLARE_METATYPE(EpgProgramme)
