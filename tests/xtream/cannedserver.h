#pragma once

#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

/// A loopback player API that answers each action with a fixed body and records the queries it
/// received, for answers the demo provider never gives.
class CannedServer
{
public:
    CannedServer()
    {
        m_server.route("/player_api.php", [this](const QHttpServerRequest &request) {
            const QUrlQuery query = request.query();
            m_queries.append(query);
            const QString action = query.queryItemValue(QStringLiteral("action"));
            return QHttpServerResponse("application/json", m_bodies.value(action, QByteArrayLiteral("[]")));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    void answer(const QString &action, const QByteArray &body) { m_bodies.insert(action, body); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    bool listening() const { return m_port != 0; }
    /// The query items of every request so far, as name/value pairs in the order sent.
    QList<QUrlQuery> queries() const { return m_queries; }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QByteArray> m_bodies;
    QList<QUrlQuery> m_queries;
};
