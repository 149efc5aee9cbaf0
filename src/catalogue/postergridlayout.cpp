#include "postergridlayout.h"


#include <cmath>

int PosterGridLayout::columnCount(qreal availableWidth, qreal minimumWidth, qreal spacing)
{
    if (!(minimumWidth > 0) || !std::isfinite(availableWidth))
        return 1;
    // n columns need n·min + (n−1)·spacing.
    const qreal n = std::floor((availableWidth + spacing) / (minimumWidth + spacing));
    return n < 1 ? 1 : int(qMin<qreal>(n, 10000));
}

qreal PosterGridLayout::cellWidth() const
{
    const int n = columns();
    // The grid lays cells edge to edge; each cell carries one spacing, so the
    // last column's spacing hangs over the right margin.
    return qMax(m_minimumWidth + m_spacing, (qMax<qreal>(m_availableWidth, 0) + m_spacing) / n);
}

void PosterGridLayout::setAvailableWidth(qreal v)
{
    if (v == m_availableWidth)
        return;
    m_availableWidth = v;
    Q_EMIT layoutChanged();
}

void PosterGridLayout::setMinimumWidth(qreal v)
{
    if (v == m_minimumWidth)
        return;
    m_minimumWidth = v;
    Q_EMIT layoutChanged();
}

void PosterGridLayout::setSpacing(qreal v)
{
    if (v == m_spacing)
        return;
    m_spacing = v;
    Q_EMIT layoutChanged();
}
