#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

constexpr auto kService = "org.mpris.MediaPlayer2.orvanta";
constexpr auto kPath = "/org/mpris/MediaPlayer2";
constexpr auto kRoot = "org.mpris.MediaPlayer2";
constexpr auto kPlayer = "org.mpris.MediaPlayer2.Player";

/// The desktop's side of the session bus: a connection of its own, so every call crosses the
/// bus as a panel's or a media key's would, answered while the test's event loop runs.
class DesktopBus
{
public:
    DesktopBus() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"))) {}
    ~DesktopBus() { QDBusConnection::disconnectFromBus(QStringLiteral("desktop")); }

    bool call(const char *interface, const QString &method)
    {
        const QDBusMessage reply = await(QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(interface), method));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        qWarning().noquote() << "desktop: " << method << "answered" << reply.errorName() << reply.errorMessage();
        return false;
    }

    QVariant property(const char *interface, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QString::fromLatin1(interface) << name;
        const QDBusMessage reply = await(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    QString title()
    {
        const QVariant v = property(kPlayer, QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>()).value(QStringLiteral("xesam:title")).toString();
    }

private:
    QDBusMessage await(const QDBusMessage &message)
    {
        // The bus's own time limit: a zap answers once the old channel's player has let go,
        // which with the system player can take seconds while the provider is silent.
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(message));
        if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 30000))
            return {};
        return watcher.reply();
    }

    QDBusConnection m_bus;
};

} // namespace

/// The desktop's media controls over MPRIS while a live channel plays: they see the channel,
/// pause it and zap through the list, bring the minimised window back and quit the app.
class MediaControlsFlow : public QObject
{
    Q_OBJECT

private slots:
    void desktopControlsDriveTheWindow()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        const QString first = app.provider().catalogue().channel(0).name;
        const QString second = app.provider().catalogue().channel(1).name;
        QVERIFY(app.clickOn([&] { return app.channelRow(first); }, first));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        DesktopBus desktop;
        QVERIFY(app.waitFor([&] { return desktop.status() == u"Playing" && desktop.title() == first; },
                            QStringLiteral("the desktop seeing “%1” play").arg(first)));

        // Next and Previous zap as the arrow keys do; the banner names the channel.
        QVERIFY(desktop.call(kPlayer, QStringLiteral("Next")));
        QVERIFY(app.waitBanner(second));
        QVERIFY(app.waitFor([&] { return desktop.title() == second; }, QStringLiteral("the desktop seeing the switch")));
        QVERIFY(desktop.call(kPlayer, QStringLiteral("Previous")));
        QVERIFY(app.waitBanner(first));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Pause from the desktop stops the picture; Play brings it back.
        QVERIFY(desktop.call(kPlayer, QStringLiteral("Pause")));
        QVERIFY(app.waitFor([&] { return desktop.status() == u"Paused"; }, QStringLiteral("the desktop seeing a pause")));
        QVERIFY(app.pictureStandsStill(QStringLiteral("playerView"), 1500));
        QVERIFY(desktop.call(kPlayer, QStringLiteral("Play")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Raise brings a minimised window back.
        QQuickWindow *window = app.window();
        window->showMinimized();
        QVERIFY(app.waitFor([&] { return window->windowStates() & Qt::WindowMinimized; },
                            QStringLiteral("the window minimised")));
        QVERIFY(desktop.call(kRoot, QStringLiteral("Raise")));
        QVERIFY(app.waitFor([&] { return !(window->windowStates() & Qt::WindowMinimized) && window->isVisible(); },
                            QStringLiteral("the window raised")));

        // Quit closes the window, as the window's own close button does.
        QVERIFY(desktop.call(kRoot, QStringLiteral("Quit")));
        QVERIFY(app.waitFor([&] { return !window->isVisible(); }, QStringLiteral("the window closed")));
    }
};

E2E_FLOW("desktop_media_controls", MediaControlsFlow)
#include "tst_desktop.moc"
