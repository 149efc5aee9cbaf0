#include "instancelock.h"

#include "apppaths.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>

namespace {
const QString kInterface = QStringLiteral("org.orvanta.Player.Instance");
const QString kLockName = QStringLiteral(".instance.lock");

// One name per folder, so instances on different data folders run side by
// side; a bus name element must not start with a digit.
QString folderKey(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QLatin1Char('f') + QString::fromLatin1(hash.toHex().left(24));
}

QString objectPath(const QString &folder)
{
    return QStringLiteral("/org/orvanta/Player/") + folderKey(folder);
}
}

/// The bus face of a lock holder: one method, Raise.
class InstanceLockAdaptor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvanta.Player.Instance")
public:
    explicit InstanceLockAdaptor(InstanceLock *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Raise()
    {
        // Queued: the caller gets its answer before the window work starts.
        QMetaObject::invokeMethod(m_owner, &InstanceLock::raiseRequested, Qt::QueuedConnection);
    }

private:
    InstanceLock *m_owner;
};

InstanceLock::InstanceLock(QObject *parent)
    : InstanceLock(AppPaths::dataDirectory(), parent)
{
}

InstanceLock::InstanceLock(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir(folder).absolutePath())
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + kLockName);
    // The window runs for hours; only a dead holder makes the lock stale.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    if (m_listening) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath(m_folder));
        bus.unregisterService(busName(m_folder));
    }
}

QString InstanceLock::alreadyRunningText()
{
    return QStringLiteral("Orvanta Player läuft bereits.");
}

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    return m_lock->tryLock(0);
}

bool InstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

QString InstanceLock::busName(const QString &folder)
{
    return QStringLiteral("org.orvanta.Player.") + folderKey(folder);
}

bool InstanceLock::listenForRaise()
{
    if (m_listening)
        return true;
    if (!isLocked())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!m_adaptor)
        m_adaptor = new InstanceLockAdaptor(this);
    if (!bus.registerObject(objectPath(m_folder), m_adaptor, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(busName(m_folder))) {
        bus.unregisterObject(objectPath(m_folder));
        return false;
    }
    m_listening = true;
    return true;
}

bool InstanceLock::askHolderToRaise(int timeoutMs) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(busName(m_folder), objectPath(m_folder), kInterface,
                                                             QStringLiteral("Raise"));
    // Asynchronous with a local loop: the holder may be this very process
    // (tests), and a blocking call would then wait on itself.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    return !watcher.isError();
}

#include "instancelock.moc"
