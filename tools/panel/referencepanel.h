#pragma once

#include "panel/panelrouter.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServerRequest;
class QTcpSocket;

/// What a ReferencePanel serves.
struct ReferencePanelOptions
{
    /// Films known to the metadata routes: TMDB ids 10000 … 10000 + films − 1, as the
    /// demo provider numbers them.
    int films = 100000;
    /// How long the one deliberately slow metadata answer waits, in milliseconds.
    int slowMs = 2500;
    /// The demo provider whose account the pairing page hands out as lines.
    QUrl providerURL;
    QString providerUser = QStringLiteral("demo");
    QString providerPassword = QStringLiteral("demo");
    /// PBKDF2 rounds the pairing page seals lines with (tests take fewer).
    int pairingIterations = 310000;
};

/// A local stand-in for the maker's panel: pairing, encrypted lines, film
/// metadata and ratings, and the pairing web page, on 127.0.0.1.
///
/// Every route is registered in the constructor through the route sets:
/// registerMetadataRoutes() (metadataroutes.h) and registerPairingRoutes()
/// (pairingroutes.h). A new group of routes gets its own file with one such
/// function and one call in the constructor.
class ReferencePanel : public QObject
{
    Q_OBJECT
public:
    using Options = ReferencePanelOptions;

    explicit ReferencePanel(const Options &options = {}, QObject *parent = nullptr);
    ~ReferencePanel() override;

    /// Listens on 127.0.0.1 only; port 0 picks a free port.
    bool listen(quint16 port = 0);
    /// "http://127.0.0.1:PORT" once listening: the base URL the app is given.
    QUrl baseUrl() const;
    const Options &options() const { return m_options; }
    PanelRouter &router() { return m_router; }

    /// Requests a route (by the name it was added under) has answered.
    int requestCount(const QString &route) const { return m_router.requestCount(route); }
    void resetRequestCounts() { m_router.resetRequestCounts(); }

private:
    class Server;
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);

    Options m_options;
    PanelRouter m_router;
    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
};
