#include "live/zapmodel.h"
#include "platform/mediasession.h"
#include "platform/mprisservice.h"
#include "platform/screensaverinhibitor.h"
#include "playback/liveplayer.h"
#include "playback/vlcplayback.h"

#include "demostreams.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

namespace {
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

/// A screensaver for tests: owns org.freedesktop.ScreenSaver on the test's
/// bus through a connection of its own and records the inhibitions held.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    FakeScreenSaver()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver")))
    {
    }
    ~FakeScreenSaver() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
    }
    bool registerOnBus()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    QList<uint> held;
    QStringList reasons;
    int refused = 0;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        reasons << application + QStringLiteral(": ") + reason;
        held << m_next;
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        if (!held.removeOne(cookie))
            ++refused;
    }

private:
    QDBusConnection m_bus;
    uint m_next = 41;
};

/// The desktop's side of playback over a real session bus: MPRIS 2 drives
/// the live player on a demo channel and the on-demand player, and the
/// screensaver is held exactly while pictures move.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

    DemoStreams m_streams;
    MediaSession m_session{nullptr};
    std::unique_ptr<MprisService> m_mpris;
    // The desktop's own connection: calls go over the bus like a panel's would.
    QDBusConnection m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QList<QVariantMap> m_changes;

    QVariant property(const QString &interface, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(m_mpris->serviceName(), kPath, kProps, QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = await(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(m_mpris->serviceName(), kPath, interface, method);
        m.setArguments(args);
        return await(m);
    }

    // Answered by this very thread: the reply is awaited with the event loop running.
    QDBusMessage await(const QDBusMessage &message)
    {
        QDBusPendingCallWatcher watcher(m_client.asyncCall(message, 5000));
        if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 6000))
            return {};
        return watcher.reply();
    }

    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap metadata()
    {
        const QVariant v = property(kPlayer, QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    }

    LiveStream channel(int index)
    {
        const auto c = m_streams.provider().catalogue().channel(index);
        LiveStream s;
        s.stream_id = c.streamId;
        s.name = c.name.isEmpty() ? QStringLiteral("Sender %1").arg(index) : c.name;
        s.num = index + 1;
        return s;
    }
    QUrl liveAddress(qint64 id)
    {
        return QUrl(m_streams.provider().baseUrl().toString() + QStringLiteral("/live/demo/demo/%1.m3u8").arg(id));
    }

    std::unique_ptr<QQuickItem> create(const QString &type, const QVariantMap &initial)
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Playback/%1.qml").arg(type)),
                                QQmlComponent::PreferSynchronous);
        if (!component.isReady()) {
            qWarning() << component.errors();
            return {};
        }
        std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
        if (!object) {
            qWarning() << component.errors();
            return {};
        }
        auto *item = qobject_cast<QQuickItem *>(object.release());
        item->setParentItem(m_window.contentItem());
        item->setSize(m_window.size());
        return std::unique_ptr<QQuickItem>(item);
    }

    std::unique_ptr<QQuickItem> livePlayer(ZapModel *zap, int index)
    {
        const LiveStream s = channel(index);
        zap->setzeAktuell(s.stream_id);
        return create(QStringLiteral("PlayerView"),
                      {{QStringLiteral("channelName"), s.name},
                       {QStringLiteral("streamUrl"), liveAddress(s.stream_id)},
                       {QStringLiteral("channelId"), s.stream_id},
                       {QStringLiteral("zapper"), QVariant::fromValue<QObject *>(zap)}});
    }

    void zapList(ZapModel *zap)
    {
        QList<ZapModel::Eintrag> list;
        for (int i = 0; i < 3; ++i)
            list.append({channel(i), QStringLiteral("g0\x1fNachrichten")});
        zap->setEintraege(list);
        zap->setAdressquelle([this](const LiveStream &s) { return liveAddress(s.stream_id); });
    }

public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == kPlayer)
            m_changes << changed;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_streams.start());
        QVERIFY(m_client.isConnected());
        MediaSession::setInstance(&m_session);
        m_mpris = std::make_unique<MprisService>(&m_session);
        QCOMPARE(m_mpris->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.orvanta"));
        m_client.connect(m_mpris->serviceName(), kPath, kProps, QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(640, 360);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void mprisDrivesTheLivePlayer()
    {
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Orvanta Player"));
        QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("de.orvanta.player"));
        QCOMPARE(status(), QStringLiteral("Stopped"));

        ZapModel zap;
        zapList(&zap);
        auto view = livePlayer(&zap, 0);
        QVERIFY(view);
        auto *live = qobject_cast<LivePlayer *>(view->property("controller").value<QObject *>());
        QVERIFY(live);
        QSignalSpy closed(view.get(), SIGNAL(geschlossen()));

        QTRY_COMPARE(status(), QStringLiteral("Playing"));
        QCOMPARE(metadata().value(QStringLiteral("xesam:title")).toString(), channel(0).name);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("CanSeek")).toBool(), false);

        m_changes.clear();
        call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_VERIFY(live->pausiert());
        QCOMPARE(status(), QStringLiteral("Paused"));
        // The desktop hears of it without asking.
        QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap &m) {
            return m.value(QStringLiteral("PlaybackStatus")).toString() == u"Paused";
        }));
        call(kPlayer, QStringLiteral("Play"));
        QTRY_VERIFY(!live->pausiert());
        QCOMPARE(status(), QStringLiteral("Playing"));

        call(kPlayer, QStringLiteral("Next"));
        QTRY_COMPARE(live->channelName(), channel(1).name);
        QCOMPARE(live->streamUrl(), liveAddress(channel(1).stream_id));
        QCOMPARE(metadata().value(QStringLiteral("xesam:title")).toString(), channel(1).name);
        call(kPlayer, QStringLiteral("Previous"));
        QTRY_COMPARE(live->channelName(), channel(0).name);
        call(kPlayer, QStringLiteral("Previous"));
        QTRY_COMPARE(live->channelName(), channel(2).name);

        QDBusMessage set = QDBusMessage::createMethodCall(m_mpris->serviceName(), kPath, kProps, QStringLiteral("Set"));
        set << kPlayer << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(0.25));
        await(set);
        QTRY_COMPARE(live->lautstaerke(), 0.25);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.25);

        QSignalSpy raise(&m_session, &MediaSession::raiseRequested);
        QSignalSpy quit(&m_session, &MediaSession::quitRequested);
        call(kRoot, QStringLiteral("Raise"));
        call(kRoot, QStringLiteral("Quit"));
        QTRY_COMPARE(raise.count(), 1);
        QTRY_COMPARE(quit.count(), 1);

        call(kPlayer, QStringLiteral("Stop"));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(!metadata().contains(QStringLiteral("xesam:title")));
        m_session.setVolume(1.0);
    }

    void screensaverHeldWhileVideoMoves()
    {
        FakeScreenSaver screensaver;
        QVERIFY(screensaver.registerOnBus());
        auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
        inhibitor->follow(&m_session);

        ZapModel zap;
        zapList(&zap);
        auto view = livePlayer(&zap, 0);
        QVERIFY(view);
        auto *live = qobject_cast<LivePlayer *>(view->property("controller").value<QObject *>());
        QTRY_COMPARE(screensaver.held.size(), 1);
        QVERIFY(screensaver.reasons.constFirst().startsWith(u"Orvanta Player: "));

        // Zapping keeps the one inhibition.
        zap.nachbar(1);
        QTRY_COMPARE(live->channelName(), channel(1).name);
        QCOMPARE(screensaver.held.size(), 1);

        m_session.requestPause();
        QTRY_VERIFY(screensaver.held.isEmpty());
        // Quick changes of mind end as the last one says.
        m_session.requestPlay();
        m_session.requestPause();
        m_session.requestPlay();
        QTRY_COMPARE(screensaver.held.size(), 1);
        QTest::qWait(200);
        QCOMPARE(screensaver.held.size(), 1);

        QMetaObject::invokeMethod(view.get(), "schliessen");
        QTRY_VERIFY(screensaver.held.isEmpty());

        // Quitting while a picture moves releases it too.
        auto again = livePlayer(&zap, 2);
        QTRY_COMPARE(screensaver.held.size(), 1);
        // Held once the answer arrived; a cookie still on its way is the bus's to drop.
        QTRY_VERIFY(inhibitor->cookie().has_value());
        inhibitor.reset();
        QTRY_VERIFY(screensaver.held.isEmpty());
        QCOMPARE(screensaver.refused, 0);
    }
};

QTEST_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
