#include "fakenotificationserver.h"

#include <QDBusConnectionInterface>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnection = QStringLiteral("fake-notification-server");
}

FakeNotificationServer::FakeNotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    unregisterFromBus();
    QDBusConnection::disconnectFromBus(kConnection);
}

bool FakeNotificationServer::registerOnBus()
{
    return m_bus.isConnected()
        && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(kService);
}

void FakeNotificationServer::unregisterFromBus()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
}

uint FakeNotificationServer::Notify(const QString &appName, uint, const QString &, const QString &summary,
                                    const QString &body, const QStringList &, const QVariantMap &hints, int)
{
    shown.append({appName, summary, body, hints});
    return m_nextId++;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Orvanta tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

void FakeNotificationServer::CloseNotification(uint)
{
}
