#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class LiveLoop;
class QTcpSocket;

/// Sends a live channel as one endless MPEG-TS body (chunked): the newest
/// finished segment at once, as a real server's burst, then each further
/// segment when the wall clock reaches it. Belongs to the socket and dies with it.
class LiveTsPump : public QObject
{
    Q_OBJECT
public:
    /// The head (with "Transfer-Encoding: chunked") must already be written.
    static void start(QTcpSocket *socket, const LiveLoop *loop);

private:
    LiveTsPump(QTcpSocket *socket, const LiveLoop *loop);
    void sendDue();

    QPointer<QTcpSocket> m_socket;
    const LiveLoop *m_loop;
    qint64 m_next = 0;
    QTimer m_timer;
};
