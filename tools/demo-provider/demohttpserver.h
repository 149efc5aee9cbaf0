#pragma once

#include <QAbstractHttpServer>

#include <functional>

/// Hands every parsed request with its socket to one handler, which answers on the
/// socket itself: the stock router in Qt 6.4 cannot stream, stall or answer ranges.
class DemoHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest &, QTcpSocket *)>;
    explicit DemoHttpServer(Handler handler, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Handler m_handler;
};
