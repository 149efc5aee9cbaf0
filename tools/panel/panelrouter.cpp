/*
 * Finds the handler for a request by comparing path segments with each route in turn. A path match
 * with the wrong method does not end the search, because a later route may share the path, as GET
 * and POST "/pair" do. The captures are set on the router's own copy of the request before the
 * handler runs.
 */
#include "panel/panelrouter.h"

namespace {

QStringList splitPattern(const QString &pattern)
{
    // Empty parts are dropped, so "/pair" and "/pair/" give the same pattern.
    return pattern.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

void PanelRouter::add(const QString &name, const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.append(Route{name, method.toUpper(), splitPattern(pattern), std::move(handler)});
}

bool PanelRouter::matches(const QStringList &pattern, const QStringList &segments, QStringList *captures)
{
    if (pattern.size() != segments.size())
        return false;
    QStringList taken;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u"{}") {
            if (segments[i].isEmpty())
                return false;
            taken.append(segments[i]);
        } else if (pattern[i] != segments[i]) {
            return false;
        }
    }
    *captures = taken;
    return true;
}

QString PanelRouter::dispatch(PanelRequest request, const PanelReply &reply)
{
    bool pathKnown = false;
    // HEAD finds the GET route; the reply object is what holds back the body.
    const QByteArray method = request.method == "HEAD" ? QByteArrayLiteral("GET") : request.method;
    for (const Route &route : m_routes) {
        QStringList captures;
        if (!matches(route.pattern, request.segments, &captures))
            continue;
        pathKnown = true;
        if (route.method != method)
            continue;
        // Counted before the handler runs, so refused and delayed answers count too.
        ++m_counts[route.name];
        request.captures = captures;
        route.handler(request, reply);
        return route.name;
    }
    if (pathKnown)
        reply.error(405, QStringLiteral("Methode nicht erlaubt"));
    else
        reply.error(404, QStringLiteral("Nicht gefunden"));
    return {};
}
