#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/// A notification server for tests: owns org.freedesktop.Notifications on the
/// test's private session bus, through a D-Bus connection of its own, and
/// records what it is asked to show.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    /// Takes the name on the bus; false if that failed.
    bool registerOnBus();
    /// Gives the name up again: the bus then has no notification server.
    void unregisterFromBus();

    QList<Shown> shown;
    /// What GetCapabilities answers.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("sound")};

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus;
    uint m_nextId = 1;
};
