#include "mprisservice.h"

#include "logging.h"
#include "mediasession.h"
#include "mprisadaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

MprisService::MprisService(MediaSession *session, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_bus(bus)
{
    if (!m_bus.isConnected() || !session)
        return;
    m_root = new QObject(this);
    new MprisRootAdaptor(m_root, session);
    new MprisPlayerAdaptor(m_root, session, m_bus, QString::fromLatin1(kObjectPath));
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), m_root, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcPlatform) << "MPRIS object not registered:" << m_bus.lastError().message();
        return;
    }
    QString name = QString::fromLatin1(kServiceName);
    if (!m_bus.registerService(name)) {
        // Another Orvanta Player (other data folder) holds the plain name.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!m_bus.registerService(name)) {
            qCWarning(lcPlatform) << "MPRIS name not taken:" << m_bus.lastError().message();
            m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return;
        }
    }
    m_serviceName = name;
}

MprisService::~MprisService()
{
    if (!m_serviceName.isEmpty()) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}
