#include "demo-provider/chunkedpump.h"

#include <QTcpSocket>

namespace {
// Enough to keep a loopback socket busy without buffering the document.
constexpr qint64 kHighWater = 1024 * 1024;
}

ChunkedPump::ChunkedPump(QTcpSocket *socket, Source source, qint64 limit)
    : QObject(socket)
    , m_socket(socket)
    , m_source(std::move(source))
    , m_limit(limit)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &ChunkedPump::pump);
}

void ChunkedPump::start(QTcpSocket *socket, Source source, qint64 limit)
{
    auto *pump = new ChunkedPump(socket, std::move(source), limit);
    pump->pump();
}

void ChunkedPump::pump()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        deleteLater();
        return;
    }
    while (m_socket->bytesToWrite() < kHighWater) {
        QByteArray piece = (m_limit >= 0 && m_sent >= m_limit) ? QByteArray() : m_source();
        if (piece.isEmpty()) {
            m_socket->write("0\r\n\r\n");
            disconnect(m_socket, nullptr, this, nullptr);
            deleteLater();
            return;
        }
        m_sent += piece.size();
        m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n");
        m_socket->write(piece);
        m_socket->write("\r\n");
    }
}
