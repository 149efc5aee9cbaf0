/*
 * Turns a status, a content type and a body into HTTP/1.1 bytes on the request's socket. JSON,
 * HTML and error answers end up in send(), and so does a delayed one once its timer fires. The
 * socket is held through a QPointer, so a closed and deleted connection turns the call into a
 * no-op.
 */
#include "panel/panelreply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

void PanelReply::send(int status, const QByteArray &contentType, const QByteArray &body, const Headers &headers) const
{
    if (!m_socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Server: Orvanta-Panel\r\nCache-Control: no-store\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    // Counts the full body even for a HEAD request, where the body itself is then left out.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    m_socket->write(head);
    if (!m_headOnly)
        m_socket->write(body);
}

void PanelReply::sendLater(int delayMs, int status, const QByteArray &contentType, const QByteArray &body) const
{
    if (!m_socket)
        return;
    const PanelReply self = *this;
    // The socket is the timer's context object, so deleting it cancels the call. The lambda works
    // on copies because the caller's reply and body may be gone by then.
    QTimer::singleShot(delayMs, m_socket.data(), [self, status, contentType, body] {
        self.send(status, contentType, body);
    });
}

void PanelReply::error(int status, const QString &message) const
{
    json(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact));
}
