#include "demo-provider/livetspump.h"

#include "demo-provider/liveloop.h"

#include <QDateTime>
#include <QTcpSocket>

namespace {
qint64 newestFinished()
{
    return QDateTime::currentMSecsSinceEpoch() / (LiveLoop::kSegmentSeconds * 1000) - 1;
}
} // namespace

void LiveTsPump::start(QTcpSocket *socket, const LiveLoop *loop)
{
    new LiveTsPump(socket, loop);
}

LiveTsPump::LiveTsPump(QTcpSocket *socket, const LiveLoop *loop)
    : QObject(socket)
    , m_socket(socket)
    , m_loop(loop)
    , m_next(newestFinished())
{
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &LiveTsPump::sendDue);
    m_timer.start();
    sendDue();
}

void LiveTsPump::sendDue()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_timer.stop();
        return;
    }
    // A reader that does not keep up gets no more than a few segments queued.
    if (m_socket->bytesToWrite() > 4 * 1024 * 1024)
        return;
    while (m_next <= newestFinished()) {
        const QByteArray segment = m_loop->segment(m_next++);
        if (segment.isEmpty())
            continue;
        m_socket->write(QByteArray::number(segment.size(), 16) + "\r\n");
        m_socket->write(segment);
        m_socket->write("\r\n");
    }
}
