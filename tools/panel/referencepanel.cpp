/*
 * Connects Qt's HTTP server to the panel's router. Server passes each parsed request to handle(),
 * which converts it to a PanelRequest and dispatches it with a reply bound to the socket. Routes
 * are registered in the constructor, so they are in place before listen() can let a request in.
 */
#include "panel/referencepanel.h"

#include "panel/metadataroutes.h"
#include "panel/pairingroutes.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QTcpSocket>

/// Hands every parsed request to the panel: Qt 6.4's stock router cannot
/// answer late, which the slow fixture needs.
class ReferencePanel::Server : public QAbstractHttpServer
{
public:
    explicit Server(ReferencePanel *panel)
        : m_panel(panel)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_panel->handle(request, socket);
        // Reports the request as taken even if the answer comes later; the router itself answers
        // unknown paths.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override
    {
        PanelReply(socket).error(404, QStringLiteral("Nicht gefunden"));
    }

private:
    ReferencePanel *m_panel;
};

ReferencePanel::ReferencePanel(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_server(std::make_unique<Server>(this))
{
    registerMetadataRoutes(*this, m_router);
    registerPairingRoutes(*this, m_router);
}

// Defined here because the unique_ptr needs the complete Server type to delete it.
ReferencePanel::~ReferencePanel() = default;

bool ReferencePanel::listen(quint16 port)
{
    // A result of 0 means listening failed, and baseUrl() then stays empty.
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl ReferencePanel::baseUrl() const
{
    return m_port ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)) : QUrl();
}

void ReferencePanel::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    PanelRequest r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = "GET"; break;
    case QHttpServerRequest::Method::Head: r.method = "HEAD"; break;
    case QHttpServerRequest::Method::Post: r.method = "POST"; break;
    case QHttpServerRequest::Method::Put: r.method = "PUT"; break;
    case QHttpServerRequest::Method::Delete: r.method = "DELETE"; break;
    // Other methods share a name no ordinary route uses, so a known path answers 405.
    default: r.method = "OTHER"; break;
    }
    // Split before decoding, so that an encoded "/" stays inside its segment.
    const QString path = request.url().path(QUrl::FullyEncoded);
    // "/a%2Fb/c" becomes the two segments "a/b" and "c".
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts))
        r.segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    m_router.dispatch(std::move(r), PanelReply(socket, request.method() == QHttpServerRequest::Method::Head));
}
