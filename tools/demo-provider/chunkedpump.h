#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpSocket;

/// Streams a generated body into a socket with chunked transfer encoding, asking for
/// the next piece only when the socket has drained, so memory stays flat for any size.
class ChunkedPump : public QObject
{
    Q_OBJECT
public:
    /// Returns the next piece of the body; an empty piece ends it.
    using Source = std::function<QByteArray()>;

    /// The status line and headers (with "Transfer-Encoding: chunked") must already be
    /// written. `limit` >= 0 ends the body after about that many bytes. The pump
    /// belongs to the socket and dies with it.
    static void start(QTcpSocket *socket, Source source, qint64 limit = -1);

private:
    ChunkedPump(QTcpSocket *socket, Source source, qint64 limit);
    void pump();

    QPointer<QTcpSocket> m_socket;
    Source m_source;
    qint64 m_limit;
    qint64 m_sent = 0;
};
