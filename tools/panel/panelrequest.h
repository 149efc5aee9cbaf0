#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

/// One request as the panel's routes see it.
struct PanelRequest
{
    QByteArray method; ///< "GET", "POST", ...
    /// The path split at "/", each segment percent-decoded on its own, so an
    /// encoded "/" stays inside its segment.
    QStringList segments;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// The segments that matched "{}" in the route's pattern, in order.
    QStringList captures;

    /// The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
};
