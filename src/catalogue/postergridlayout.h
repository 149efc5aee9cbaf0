#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// Geometry of an adaptive poster grid: as many columns of at least
/// `minimumWidth` as fit into `availableWidth` with `spacing` between them,
/// sharing the width left over equally (at least one column).
class PosterGridLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    /// Width of one column plus one spacing: the grid's cell pitch.
    Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY layoutChanged)

public:
    using QObject::QObject;

    static int columnCount(qreal availableWidth, qreal minimumWidth, qreal spacing);

    qreal availableWidth() const { return m_availableWidth; }
    qreal minimumWidth() const { return m_minimumWidth; }
    qreal spacing() const { return m_spacing; }
    int columns() const { return columnCount(m_availableWidth, m_minimumWidth, m_spacing); }
    qreal cellWidth() const;

    void setAvailableWidth(qreal v);
    void setMinimumWidth(qreal v);
    void setSpacing(qreal v);

Q_SIGNALS:
    void layoutChanged();

private:
    qreal m_availableWidth = 0;
    qreal m_minimumWidth = 110;
    qreal m_spacing = 12;
};
