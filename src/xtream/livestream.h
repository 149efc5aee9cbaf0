#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// A live channel as the provider lists it.
class LiveStream
{
    Q_GADGET
    QML_VALUE_TYPE(liveStream)
    Q_PROPERTY(qint64 streamId MEMBER stream_id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString streamIcon READ streamIconText)
    Q_PROPERTY(QString epgChannelId READ epgChannelIdText)
    Q_PROPERTY(QString categoryId READ categoryIdText)
    Q_PROPERTY(bool hasNum READ hasNum)
    Q_PROPERTY(qint64 num READ numValue)
    Q_PROPERTY(bool hasArchive READ hasArchive)
    Q_PROPERTY(int archiveDays READ archiveDays)
    Q_PROPERTY(int guideShiftMinutes MEMBER guide_shift_minutes)

public:
    qint64 stream_id = 0;
    QString name = QStringLiteral("Sender");
    std::optional<QString> stream_icon;
    std::optional<QString> epg_channel_id;
    std::optional<QString> category_id;
    std::optional<qint64> num;
    /// 1 when the panel keeps an archive of the channel (catch-up).
    std::optional<qint64> tv_archive;
    /// Days the archive reaches back.
    std::optional<qint64> tv_archive_duration;
    /// Minutes the channel runs behind (or ahead of) its guide: a playlist's tvg-shift,
    /// as "+1" channels air the guide's programmes an hour later. Never in provider JSON.
    int guide_shift_minutes = 0;

    qint64 id() const { return stream_id; }
    QString streamIconText() const { return stream_icon.value_or(QString()); }
    QString epgChannelIdText() const { return epg_channel_id.value_or(QString()); }
    QString categoryIdText() const { return category_id.value_or(QString()); }
    bool hasNum() const { return num.has_value(); }
    qint64 numValue() const { return num.value_or(0); }
    bool hasArchive() const { return tv_archive.value_or(0) > 0; }
    /// Days of archive; a channel with archive but without a usable length counts as one day,
    /// the least every panel with archive keeps.
    int archiveDays() const
    {
        if (!hasArchive())
            return 0;
        return int(qBound(qint64(1), tv_archive_duration.value_or(1), qint64(365)));
    }

    bool operator==(const LiveStream &) const = default;
};

size_t qHash(const LiveStream &s, size_t seed = 0);
