#include "connectivity.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInformation>

#include <chrono>

Connectivity *Connectivity::instance()
{
    static Connectivity *self = [] {
        auto *c = new Connectivity(QCoreApplication::instance());
        return c;
    }();
    return self;
}

Connectivity::Connectivity(QObject *parent)
    : QObject(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                &Connectivity::changed);
    }
}

bool Connectivity::isOffline(const QUrl &server) const
{
    if (m_override)
        return *m_override;
    const QString host = server.host();
    if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
        return false;
    const QNetworkInformation *info = QNetworkInformation::instance();
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

void Connectivity::setOfflineOverride(std::optional<bool> offline)
{
    m_override = offline;
    Q_EMIT changed();
}

// Locals at function scope: GCC 12 mishandles locals of a nested scope holding a co_await.
QCoro::Task<bool> Connectivity::waitUntilOnline(QUrl server, int timeoutMs)
{
    QElapsedTimer waited;
    std::chrono::milliseconds left{0};
    waited.start();
    while (isOffline(server) && waited.elapsed() < timeoutMs) {
        left = std::chrono::milliseconds(timeoutMs - waited.elapsed());
        co_await qCoro(this, &Connectivity::changed, left);
    }
    co_return !isOffline(server);
}
