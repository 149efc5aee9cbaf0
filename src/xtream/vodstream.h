#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// A film as the provider lists it.
class VodStream
{
    Q_GADGET
    QML_VALUE_TYPE(vodStream)
    Q_PROPERTY(qint64 streamId MEMBER stream_id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString streamIcon READ streamIconText)
    Q_PROPERTY(QString categoryId READ categoryIdText)
    Q_PROPERTY(QString rating READ ratingText)
    Q_PROPERTY(QString year READ yearText)

public:
    qint64 stream_id = 0;
    QString name = QStringLiteral("Film");
    std::optional<QString> stream_icon;
    std::optional<QString> category_id;
    std::optional<QString> container_extension;
    std::optional<QString> rating;
    std::optional<QString> year;
    std::optional<QString> stream_type;
    std::optional<QString> trailer;
    std::optional<QString> tmdb;

    qint64 id() const { return stream_id; }
    QString streamIconText() const { return stream_icon.value_or(QString()); }
    QString categoryIdText() const { return category_id.value_or(QString()); }
    QString ratingText() const { return rating.value_or(QString()); }
    QString yearText() const { return year.value_or(QString()); }

    /// The trailer's watch page: a full address as given, or a video id on the video site.
    static std::optional<QUrl> youtubeURL(const std::optional<QString> &trailer);

    bool operator==(const VodStream &) const = default;
};

size_t qHash(const VodStream &s, size_t seed = 0);
