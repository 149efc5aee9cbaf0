#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

/// A live, film or series group as the provider lists it.
class Category
{
    Q_GADGET
    QML_VALUE_TYPE(category)
    Q_PROPERTY(QString categoryId READ id)
    Q_PROPERTY(QString categoryName MEMBER category_name)
    Q_PROPERTY(QString parentId READ parentIdText)

public:
    QString category_id;
    QString category_name = QStringLiteral("Ohne Namen");
    std::optional<QString> parent_id;

    const QString &id() const { return category_id; }
    QString parentIdText() const { return parent_id.value_or(QString()); }

    bool operator==(const Category &) const = default;
};

size_t qHash(const Category &c, size_t seed = 0);
