#include "platform/notificationcenter.h"
#include "platform/settingsstore.h"
#include "fakenotificationserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
/// A clock that runs with the real one but shifted so that a chosen minute
/// begins `leadMs` from now: tests wait a moment, not until the next minute.
struct ShiftedClock
{
    QDateTime minute;
    qint64 offsetMs = 0;

    explicit ShiftedClock(qint64 leadMs = 2500)
    {
        const QDateTime real = QDateTime::currentDateTime();
        minute = QDateTime(real.date(), QTime(real.time().hour(), real.time().minute())).addSecs(180);
        offsetMs = real.msecsTo(minute) - leadMs;
    }
    NotificationCenter::Clock clock() const
    {
        const qint64 offset = offsetMs;
        return [offset] { return QDateTime::currentDateTime().addMSecs(offset); };
    }
};

NotificationRequest request(const QString &id, const QDateTime &trigger, const QDateTime &deliverBefore = {})
{
    return {id, QStringLiteral("Gleich: ") + id, QStringLiteral("Kanal · 20:15"), trigger, deliverBefore};
}
}

class TstNotificationCenter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void authorization_data();
    void authorization();
    void firesAtSecondZeroOfTheTriggerMinute();
    void removingAPendingRequestCancelsIt();
    void requestsThatCanNeverFireAreRefused();
    void startAfterTheAppWasClosed();
    void bodyIsEscapedForMarkupServers_data();
    void bodyIsEscapedForMarkupServers();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<FakeNotificationServer> m_server;
};

void TstNotificationCenter::init()
{
    m_server.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath("settings.json"));
    m_server = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_server->registerOnBus());
}

void TstNotificationCenter::authorization_data()
{
    QTest::addColumn<bool>("serverPresent");
    QTest::addColumn<NotificationCenter::Authorization>("expected");
    QTest::newRow("server answers") << true << NotificationCenter::Authorization::Authorized;
    QTest::newRow("no server on the bus") << false << NotificationCenter::Authorization::Denied;
}

void TstNotificationCenter::authorization()
{
    QFETCH(bool, serverPresent);
    QFETCH(NotificationCenter::Authorization, expected);
    if (!serverPresent)
        m_server->unregisterFromBus();
    NotificationCenter center(m_settings.get());
    QCOMPARE(QCoro::waitFor(center.authorizationStatus()), expected);
}

void TstNotificationCenter::firesAtSecondZeroOfTheTriggerMinute()
{
    const ShiftedClock shifted;
    NotificationCenter center(m_settings.get(), nullptr, shifted.clock());
    QDateTime firedAt;
    connect(&center, &NotificationCenter::delivered, this, [&] { firedAt = center.now(); });
    QSignalSpy delivered(&center, &NotificationCenter::delivered);

    // The seconds of the trigger do not matter: it fires as the minute begins.
    QVERIFY(center.add(request("ard|1", shifted.minute.addSecs(40))));
    QCOMPARE(center.pendingRequests().size(), 1);
    QVERIFY(m_settings->dataValue(NotificationCenter::storageKey()).has_value());
    QVERIFY(m_server->shown.isEmpty());

    QVERIFY(delivered.wait(10000));
    QCOMPARE(delivered.first().at(0).toString(), QString("ard|1"));
    QVERIFY2(firedAt >= shifted.minute && firedAt < shifted.minute.addSecs(10), qPrintable(firedAt.toString(Qt::ISODateWithMs)));
    QCOMPARE(m_server->shown.size(), 1);
    QCOMPARE(m_server->shown.first().appName, QString("Orvanta Player"));
    QCOMPARE(m_server->shown.first().summary, QString("Gleich: ard|1"));
    QCOMPARE(m_server->shown.first().body, QString("Kanal · 20:15"));
    QVERIFY(center.pendingRequests().isEmpty());
    // Once shown it is no longer stored as pending.
    NotificationCenter later(m_settings.get(), nullptr, shifted.clock());
    QVERIFY(later.pendingRequests().isEmpty());
}

void TstNotificationCenter::removingAPendingRequestCancelsIt()
{
    const ShiftedClock shifted;
    NotificationCenter center(m_settings.get(), nullptr, shifted.clock());
    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    QVERIFY(center.add(request("a", shifted.minute)));
    QVERIFY(center.add(request("b", shifted.minute)));
    // Adding under the same identifier replaces instead of adding a second one.
    QVERIFY(center.add(request("b", shifted.minute)));
    QCOMPARE(center.pendingRequests().size(), 2);
    center.removePending({"a", "unknown"});
    QCOMPARE(center.pendingRequests().size(), 1);

    QVERIFY(delivered.wait(10000));
    QTest::qWait(300);
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.first().at(0).toString(), QString("b"));
    QCOMPARE(m_server->shown.size(), 1);
}

void TstNotificationCenter::requestsThatCanNeverFireAreRefused()
{
    NotificationCenter center(m_settings.get());
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(!center.add(request("", now.addSecs(600))));
    QVERIFY(!center.add(request("old", now.addSecs(-120))));
    QVERIFY(!center.add(request("old", now.addSecs(-120), now.addSecs(-10))));
    QVERIFY(!center.add(request("invalid", QDateTime())));
    QVERIFY(center.pendingRequests().isEmpty());
    QVERIFY(!m_settings->contains(NotificationCenter::storageKey()));
}

void TstNotificationCenter::startAfterTheAppWasClosed()
{
    const QDateTime now = QDateTime::currentDateTime();
    {
        NotificationCenter before(m_settings.get(), nullptr, [now] { return now.addSecs(-3600); });
        // Missed, but its programme has not begun: shown at the next start.
        QVERIFY(before.add(request("missed", now.addSecs(-300), now.addSecs(600))));
        // Missed, and its programme has already begun: dropped.
        QVERIFY(before.add(request("stale", now.addSecs(-900), now.addSecs(-60))));
        // Still ahead: stays pending.
        QVERIFY(before.add(request("ahead", now.addSecs(3600), now.addSecs(4500))));
    }
    NotificationCenter center(m_settings.get(), nullptr, [] { return QDateTime::currentDateTime(); });
    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    QCOMPARE(center.pendingRequests().size(), 1);
    QCOMPARE(center.pendingRequests().first().identifier, QString("ahead"));
    const QDateTime ahead = now.addSecs(3600);
    QCOMPARE(center.pendingRequests().first().fireTime(), QDateTime(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute())));
    QVERIFY(delivered.wait(10000));
    QCOMPARE(delivered.first().at(0).toString(), QString("missed"));
    QTest::qWait(200);
    QCOMPARE(m_server->shown.size(), 1);

    NotificationCenter again(m_settings.get());
    QCOMPARE(again.pendingRequests().size(), 1);
}

void TstNotificationCenter::bodyIsEscapedForMarkupServers_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server reads markup") << true << QStringLiteral("Sport &amp; Co &lt;HD&gt; · 20:15");
    QTest::newRow("plain-text server") << false << QStringLiteral("Sport & Co <HD> · 20:15");
}

void TstNotificationCenter::bodyIsEscapedForMarkupServers()
{
    QFETCH(bool, markup);
    QFETCH(QString, shown);
    if (markup)
        m_server->capabilities << QStringLiteral("body-markup");
    NotificationCenter center(m_settings.get());
    QSignalSpy delivered(&center, &NotificationCenter::delivered);
    const QDateTime now = QDateTime::currentDateTime();
    NotificationRequest r = request("late", now.addSecs(-60), now.addSecs(600));
    r.body = QStringLiteral("Sport & Co <HD> · 20:15");
    QVERIFY(center.add(r));
    QVERIFY(delivered.wait(10000));
    QCOMPARE(m_server->shown.size(), 1);
    QCOMPARE(m_server->shown.first().body, shown);
    QCOMPARE(m_server->shown.first().hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("de.orvanta.player"));
}

QTEST_GUILESS_MAIN(TstNotificationCenter)
#include "tst_notificationcenter.moc"
