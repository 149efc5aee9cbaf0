#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// A series as the provider lists it.
class SeriesStream
{
    Q_GADGET
    QML_VALUE_TYPE(seriesStream)
    Q_PROPERTY(qint64 seriesId MEMBER series_id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString cover READ coverText)
    Q_PROPERTY(QString categoryId READ categoryIdText)
    Q_PROPERTY(QString plot READ plotText)
    Q_PROPERTY(QString rating READ ratingText)

public:
    qint64 series_id = 0;
    QString name = QStringLiteral("Serie");
    std::optional<QString> cover;
    std::optional<QString> category_id;
    std::optional<QString> plot;
    std::optional<QString> rating;

    qint64 id() const { return series_id; }
    QString coverText() const { return cover.value_or(QString()); }
    QString categoryIdText() const { return category_id.value_or(QString()); }
    QString plotText() const { return plot.value_or(QString()); }
    QString ratingText() const { return rating.value_or(QString()); }

    bool operator==(const SeriesStream &) const = default;
};

size_t qHash(const SeriesStream &s, size_t seed = 0);
