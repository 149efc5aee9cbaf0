#include "guide/erinnerungenstore.h"
#include "platform/notificationcenter.h"
#include "platform/settingsstore.h"
#include "fakenotificationserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Seconds from 1970-01-01 to 2001-01-01 UTC.
constexpr qint64 kReferenceEpoch = 978307200;

QDateTime minuteOf(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}
}

class TstErinnerungenStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reminderArrivesAtItsMinute();
    void triggerIsSecondZeroOfStartMinusLead();
    void refused_data();
    void refused();
    void sameProgrammeTwiceKeepsOneReminder();
    void idsTellProgrammesApart_data();
    void idsTellProgrammesApart();
    void startPrunesOldReminders();
    void unreadableStoreStartsEmpty();
    void abbrechen();

private:
    QByteArray stored() const { return m_settings->dataValue(ErinnerungenStore::speicherKey()).value_or(QByteArray()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<FakeNotificationServer> m_server;
};

void TstErinnerungenStore::init()
{
    m_server.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath("settings.json"));
    m_server = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_server->registerOnBus());
}

void TstErinnerungenStore::reminderArrivesAtItsMinute()
{
    // A clock shifted so that the reminder's minute begins a moment from now.
    const QDateTime real = QDateTime::currentDateTime();
    const QDateTime fireMinute = minuteOf(real).addSecs(180);
    const qint64 offset = real.msecsTo(fireMinute) - 2500;
    NotificationCenter center(m_settings.get(), nullptr, [offset] { return QDateTime::currentDateTime().addMSecs(offset); });
    ErinnerungenStore store(m_settings.get(), &center);
    QSignalSpy changed(&store, &ErinnerungenStore::geplantChanged);
    QSignalSpy delivered(&center, &NotificationCenter::delivered);

    const QDateTime start = fireMinute.addSecs(15 * 60);
    QVERIFY(QCoro::waitFor(store.plane("Tagesschau", "Das Erste", start, 15)));
    QCOMPARE(changed.size(), 1);
    QVERIFY(store.istGeplant("Das Erste", start));
    const QString id = "Das Erste|" + QString::number(start.toSecsSinceEpoch());
    QCOMPARE(store.geplant(), (QList<Erinnerung>{{id, "Tagesschau", "Das Erste", start, 15}}));

    // Stored as the list of records, the start counted from 2001-01-01 UTC.
    const QJsonArray array = QJsonDocument::fromJson(stored()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject record = array.first().toObject();
    QCOMPARE(record.value("id").toString(), id);
    QCOMPARE(record.value("titel").toString(), QString("Tagesschau"));
    QCOMPARE(record.value("sender").toString(), QString("Das Erste"));
    QCOMPARE(record.value("start").toDouble(), double(start.toSecsSinceEpoch() - kReferenceEpoch));
    QCOMPARE(record.value("vorlaufMinuten").toInt(), 15);

    QVERIFY(m_server->shown.isEmpty());
    QVERIFY(delivered.wait(10000));
    QCOMPARE(delivered.first().at(0).toString(), id);
    QCOMPARE(m_server->shown.size(), 1);
    QCOMPARE(m_server->shown.first().summary, QString("Gleich: Tagesschau"));
    QCOMPARE(m_server->shown.first().body, "Das Erste · " + start.toString("HH:mm"));
    // A delivered notification does not remove the reminder.
    QVERIFY(store.istGeplant("Das Erste", start));
}

void TstErinnerungenStore::triggerIsSecondZeroOfStartMinusLead()
{
    NotificationCenter center(m_settings.get());
    ErinnerungenStore store(m_settings.get(), &center);
    const QDateTime start(QDate::currentDate().addDays(2), QTime(20, 15, 42));
    QVERIFY(QCoro::waitFor(store.plane("Tatort", "Das Erste", start, 15)));
    const QList<NotificationRequest> pending = center.pendingRequests();
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.first().identifier, Erinnerung::makeId("Das Erste", start));
    QCOMPARE(pending.first().fireTime(), QDateTime(start.date(), QTime(20, 0, 0)));
    QCOMPARE(pending.first().body, QString("Das Erste · 20:15"));
}

void TstErinnerungenStore::refused_data()
{
    QTest::addColumn<bool>("serverPresent");
    QTest::addColumn<int>("startsInMinutes");
    QTest::addColumn<int>("lead");
    QTest::newRow("fire time already past") << true << 10 << 15;
    QTest::newRow("programme already began") << true << -5 << 0;
    QTest::newRow("no notification server") << false << 60 << 15;
}

void TstErinnerungenStore::refused()
{
    QFETCH(bool, serverPresent);
    QFETCH(int, startsInMinutes);
    QFETCH(int, lead);
    if (!serverPresent)
        m_server->unregisterFromBus();
    NotificationCenter center(m_settings.get());
    ErinnerungenStore store(m_settings.get(), &center);
    const QDateTime start = QDateTime::currentDateTime().addSecs(startsInMinutes * 60);
    QVERIFY(!QCoro::waitFor(store.plane("Sport", "ZDF", start, lead)));
    QVERIFY(store.geplant().isEmpty());
    QVERIFY(!store.istGeplant("ZDF", start));
    QVERIFY(center.pendingRequests().isEmpty());
    QVERIFY(!m_settings->contains(ErinnerungenStore::speicherKey()));
}

void TstErinnerungenStore::sameProgrammeTwiceKeepsOneReminder()
{
    NotificationCenter center(m_settings.get());
    ErinnerungenStore store(m_settings.get(), &center);
    const QDateTime start = QDateTime::currentDateTime().addSecs(3 * 3600);
    const QDateTime earlier = start.addSecs(-3600);
    QVERIFY(QCoro::waitFor(store.plane("Film", "arte", start, 15)));
    QVERIFY(QCoro::waitFor(store.plane("Vorher", "arte", earlier, 5)));
    QVERIFY(QCoro::waitFor(store.plane("Film (neu)", "arte", start, 10)));
    QCOMPARE(store.geplant().size(), 2);
    // Sorted by start, the second plan of the same programme replacing the first.
    QCOMPARE(store.geplant().at(0).titel, QString("Vorher"));
    QCOMPARE(store.geplant().at(1).titel, QString("Film (neu)"));
    QCOMPARE(store.geplant().at(1).vorlaufMinuten, 10);
    QCOMPARE(center.pendingRequests().size(), 2);

    // What a later start reads back is what was planned.
    ErinnerungenStore reread(m_settings.get(), &center);
    QCOMPARE(reread.geplant(), store.geplant());
}

void TstErinnerungenStore::idsTellProgrammesApart_data()
{
    QTest::addColumn<QString>("senderA");
    QTest::addColumn<qint64>("msA");
    QTest::addColumn<QString>("senderB");
    QTest::addColumn<qint64>("msB");
    QTest::addColumn<bool>("same");
    const qint64 t = 1800000000000;
    QTest::newRow("two channels, same start") << "ARD" << t << "ZDF" << t << false;
    QTest::newRow("one channel, a second apart") << "ARD" << t << "ARD" << t + 1000 << false;
    QTest::newRow("fractions of the same second") << "ARD" << t + 100 << "ARD" << t + 900 << true;
}

void TstErinnerungenStore::idsTellProgrammesApart()
{
    QFETCH(QString, senderA);
    QFETCH(qint64, msA);
    QFETCH(QString, senderB);
    QFETCH(qint64, msB);
    QFETCH(bool, same);
    const QString a = Erinnerung::makeId(senderA, QDateTime::fromMSecsSinceEpoch(msA));
    const QString b = Erinnerung::makeId(senderB, QDateTime::fromMSecsSinceEpoch(msB));
    QCOMPARE(a == b, same);
    QCOMPARE(a, senderA + "|" + QString::number(msA / 1000));
}

void TstErinnerungenStore::startPrunesOldReminders()
{
    const QDateTime now = QDateTime::currentDateTime();
    auto record = [](const QString &titel, const QDateTime &start) {
        return Erinnerung{Erinnerung::makeId("ARD", start), titel, "ARD", start, 15}.toJson();
    };
    const QJsonArray array{record("Vor zwei Minuten", now.addSecs(-120)), record("Morgen", now.addDays(1)),
                           record("Vor 30 Sekunden", now.addSecs(-30))};
    m_settings->setData(ErinnerungenStore::speicherKey(), QJsonDocument(array).toJson());

    NotificationCenter center(m_settings.get(), nullptr, [now] { return now; });
    ErinnerungenStore store(m_settings.get(), &center);
    QCOMPARE(store.geplant().size(), 2);
    QCOMPARE(store.geplant().at(0).titel, QString("Vor 30 Sekunden"));
    QCOMPARE(store.geplant().at(1).titel, QString("Morgen"));
    QCOMPARE(QJsonDocument::fromJson(stored()).array().size(), 2);
}

void TstErinnerungenStore::unreadableStoreStartsEmpty()
{
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    QJsonObject good = Erinnerung{Erinnerung::makeId("ARD", start), "Krimi", "ARD", start, 15}.toJson();
    QJsonObject bad = good;
    bad.insert("vorlaufMinuten", "15");
    for (const QByteArray &data : {QJsonDocument(QJsonArray{good, bad}).toJson(), QByteArray("{kaputt")}) {
        m_settings->setData(ErinnerungenStore::speicherKey(), data);
        NotificationCenter center(m_settings.get());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stored reminders cannot be read"));
        ErinnerungenStore store(m_settings.get(), &center);
        QVERIFY(store.geplant().isEmpty());
        // Kept where the next write does not reach it.
        QCOMPARE(m_settings->dataValue(ErinnerungenStore::unlesbarKey()), std::optional<QByteArray>(data));
    }
}

void TstErinnerungenStore::abbrechen()
{
    NotificationCenter center(m_settings.get());
    ErinnerungenStore store(m_settings.get(), &center);
    const QDateTime start = QDateTime::currentDateTime().addSecs(7200);
    QVERIFY(QCoro::waitFor(store.plane("Doku", "3sat", start, 15)));

    // An unknown id changes nothing, yet the list is written again.
    m_settings->setData(ErinnerungenStore::speicherKey(), QJsonDocument::fromJson(stored()).toJson(QJsonDocument::Indented));
    QSignalSpy written(m_settings.get(), &SettingsStore::valueChanged);
    QSignalSpy changed(&store, &ErinnerungenStore::geplantChanged);
    store.abbrechen("3sat|0");
    QCOMPARE(written.size(), 1);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(store.geplant().size(), 1);
    QCOMPARE(center.pendingRequests().size(), 1);

    store.abbrechen(Erinnerung::makeId("3sat", start));
    QCOMPARE(changed.size(), 1);
    QVERIFY(store.geplant().isEmpty());
    QVERIFY(!store.istGeplant("3sat", start));
    QVERIFY(center.pendingRequests().isEmpty());
    QCOMPARE(QJsonDocument::fromJson(stored()).array().size(), 0);
}

QTEST_GUILESS_MAIN(TstErinnerungenStore)
#include "tst_erinnerungenstore.moc"
