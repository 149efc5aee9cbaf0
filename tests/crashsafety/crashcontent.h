#pragma once

// What the crash writer stores in each round, shared with the test that
// checks it: every complete version of a file is recognisable as one.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace CrashContent {

/// Large enough that encoding and writing take a while, so kills land mid-write.
inline QString settingsText(qint64 n)
{
    return QStringLiteral("Stand %1 – Einstellungen unter Last. ").arg(n).repeated(2500);
}

constexpr int kGuideChannels = 20;
constexpr int kGuideProgrammesPerChannel = 40;
constexpr int kGuideProgrammes = kGuideChannels * kGuideProgrammesPerChannel;

inline QString guideTitle(qint64 version, int channel, int i)
{
    return QStringLiteral("Ausgabe %1 Sender %2 Nr. %3").arg(version).arg(channel).arg(i);
}

/// The version a guide title belongs to; -1 when it is none of ours.
inline qint64 guideVersion(const QString &title)
{
    if (!title.startsWith(QLatin1String("Ausgabe ")))
        return -1;
    bool ok = false;
    const qint64 v = title.section(QLatin1Char(' '), 1, 1).toLongLong(&ok);
    return ok ? v : -1;
}

inline QByteArray guideXml(qint64 version)
{
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000"; };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int c = 0; c < kGuideChannels; ++c)
        xml += "<channel id=\"k" + QByteArray::number(c) + "\"><display-name>Kanal " + QByteArray::number(c)
            + "</display-name></channel>\n";
    for (int c = 0; c < kGuideChannels; ++c) {
        for (int i = 0; i < kGuideProgrammesPerChannel; ++i) {
            const QDateTime start = base.addSecs(qint64(i) * 1800);
            xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start.addSecs(1800)) + "\" channel=\"k"
                + QByteArray::number(c) + "\"><title>" + guideTitle(version, c, i).toUtf8()
                + "</title><desc>Eine Sendung, deren Beschreibung den Index etwas größer macht.</desc></programme>\n";
        }
    }
    return xml + "</tv>\n";
}

constexpr int kMaxDownloads = 40;
constexpr int kMaxReminders = 25;

inline QString reminderTitle(qint64 n)
{
    return QStringLiteral("Sendung %1").arg(n);
}

} // namespace CrashContent
