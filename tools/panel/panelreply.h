#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>

/// The answer side of one request: writes a complete HTTP/1.1 response on the
/// request's connection, now or after a delay. Cheap to copy; a reply whose
/// connection has gone is dropped silently.
class PanelReply
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit PanelReply(QTcpSocket *socket, bool headOnly = false)
        : m_socket(socket)
        , m_headOnly(headOnly)
    {
    }

    void send(int status, const QByteArray &contentType, const QByteArray &body, const Headers &headers = {}) const;
    /// The same answer after `delayMs` milliseconds (a slow upstream).
    void sendLater(int delayMs, int status, const QByteArray &contentType, const QByteArray &body) const;

    void json(int status, const QByteArray &body) const { send(status, jsonType(), body); }
    void html(int status, const QByteArray &body) const { send(status, htmlType(), body); }
    /// `{"error": message}` with that status.
    void error(int status, const QString &message) const;

    static QByteArray jsonType() { return QByteArrayLiteral("application/json; charset=utf-8"); }
    static QByteArray htmlType() { return QByteArrayLiteral("text/html; charset=utf-8"); }

private:
    QPointer<QTcpSocket> m_socket;
    bool m_headOnly = false;
};
