#pragma once

#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrl>

/// A loopback panel that answers each of the two calls with a fixed status and body and keeps
/// the last request it received.
class CannedPanel
{
public:
    struct Seen
    {
        QHttpServerRequest::Method method{};
        QByteArray contentType;
        QByteArray authorization;
        QByteArray body;
    };

    static QString pairPath() { return QStringLiteral("/api/v1/pair"); }
    static QString providersPath() { return QStringLiteral("/api/v1/providers"); }

    CannedPanel()
    {
        for (const char *path : {"/api/v1/pair", "/api/v1/providers"}) {
            const QString route = QString::fromLatin1(path);
            m_server.route(route, [this, route](const QHttpServerRequest &request) {
                m_seen = {request.method(), request.value("Content-Type"), request.value("Authorization"),
                          request.body()};
                const auto &[status, body] = m_answers.value(route);
                return QHttpServerResponse("application/json", body, QHttpServerResponse::StatusCode(status));
            });
        }
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    void answer(const QString &path, int status, const QByteArray &body) { m_answers.insert(path, {status, body}); }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    const Seen &seen() const { return m_seen; }

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, std::pair<int, QByteArray>> m_answers;
    Seen m_seen;
};
