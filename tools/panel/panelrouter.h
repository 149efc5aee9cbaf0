#pragma once

#include "panel/panelreply.h"
#include "panel/panelrequest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

/// The panel's one routing table: method and path pattern to handler.
///
/// A pattern is a path such as "/api/v1/tmdb/movie/{}", where each "{}" takes
/// exactly one non-empty segment (handed to the handler in `captures`). Routes
/// are tried in the order they were added; the first match answers. Unknown
/// paths get 404, a known path with another method 405.
class PanelRouter
{
public:
    using Handler = std::function<void(const PanelRequest &, const PanelReply &)>;

    /// `name` counts the route's requests (see requestCount()).
    void add(const QString &name, const QByteArray &method, const QString &pattern, Handler handler);

    /// Answers the request; returns the name of the route that took it, or empty.
    QString dispatch(PanelRequest request, const PanelReply &reply);

    int requestCount(const QString &name) const { return m_counts.value(name); }
    void resetRequestCounts() { m_counts.clear(); }

private:
    struct Route
    {
        QString name;
        QByteArray method;
        QStringList pattern;
        Handler handler;
    };
    static bool matches(const QStringList &pattern, const QStringList &segments, QStringList *captures);

    QList<Route> m_routes;
    QHash<QString, int> m_counts;
};
