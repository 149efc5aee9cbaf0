#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
QVariant i64(qint64 n) { return QVariant::fromValue<qint64>(n); }
}

/// The PIN rules, the stored form of the PIN and of the locks, and which
/// channels ask for the PIN.
class TestParentalControl : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;

    SettingsStore &settings() { return *m_settings; }
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    void init()
    {
        m_settings.reset();
        QFile::remove(path());
        m_settings = std::make_unique<SettingsStore>(path());
    }

    void startsDisabledWithNothingStored()
    {
        ParentalControl parental(settings());
        QVERIFY(!parental.isEnabled());
        QVERIFY(!parental.unlockedThisSession());
        QVERIFY(parental.lockedChannels().isEmpty());
        QVERIFY(!parental.verify(QString()));
        QVERIFY(!parental.verify(QStringLiteral("1234"))); // no hash: every PIN is wrong
    }

    void setPin_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("hashedText"); // what the stored hash is of
        QTest::addColumn<QStringList>("verifies");
        QTest::addColumn<QStringList>("rejects");

        QTest::newRow("plain") << "1234" << true << "1234"
                               << QStringList{"1234", " 1234", "1234\t "} << QStringList{"12345", "123", "1234\n"};
        QTest::newRow("blanks around") << "  0815 \t" << true << "0815"
                                       << QStringList{"0815", "\t0815  ", "\u00a00815\u2003"} << QStringList{"0 815"};
        QTest::newRow("line break kept") << "4711\n" << true << "4711\n"
                                         << QStringList{"4711\n", " 4711\n "} << QStringList{"4711"};
        QTest::newRow("inner blank kept") << "12 34" << true << "12 34"
                                          << QStringList{"12 34"} << QStringList{"1234"};
        QTest::newRow("three after trim") << "  123  " << false << QString() << QStringList{} << QStringList{"123"};
        QTest::newRow("only blanks") << "      " << false << QString() << QStringList{} << QStringList{""};
        QTest::newRow("letters count too") << "abcd" << true << "abcd" << QStringList{"abcd"} << QStringList{"ABCD"};
        QTest::newRow("three flags are three characters") << "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA"
                                                        << false << QString() << QStringList{} << QStringList{};
        QTest::newRow("umlauts hashed as utf-8") << "ääää" << true << "ääää" << QStringList{"ääää"} << QStringList{"aaaa"};
    }

    void setPin()
    {
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        QFETCH(QString, hashedText);
        QFETCH(QStringList, verifies);
        QFETCH(QStringList, rejects);

        ParentalControl parental(settings());
        QSignalSpy enabledSpy(&parental, &ParentalControl::isEnabledChanged);
        QCOMPARE(parental.setPin(entered), accepted);
        QCOMPARE(parental.isEnabled(), accepted);
        QCOMPARE(enabledSpy.count(), accepted ? 1 : 0);
        QVERIFY(!parental.unlockedThisSession());

        const auto stored = settings().stringValue(ParentalControl::kPinHashKey);
        if (!accepted) {
            QVERIFY(!stored);
            QVERIFY(!settings().contains(ParentalControl::kEnabledKey));
        } else {
            QVERIFY(stored);
            QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(*stored).hasMatch());
            QCOMPARE(*stored, QString::fromLatin1(QCryptographicHash::hash(hashedText.toUtf8(),
                                                                           QCryptographicHash::Sha256).toHex()));
            QCOMPARE(settings().boolValue(ParentalControl::kEnabledKey), std::optional<bool>(true));
        }
        for (const QString &pin : verifies)
            QVERIFY2(parental.verify(pin), qPrintable(pin));
        for (const QString &pin : rejects)
            QVERIFY2(!parental.verify(pin), qPrintable(pin));
    }

    void knownDigest()
    {
        QCOMPARE(ParentalControl::hash(QStringLiteral("1234")),
                 QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"));
    }

    void stateSurvivesRestart()
    {
        {
            ParentalControl parental(settings());
            QVERIFY(parental.setPin(QStringLiteral("2468")));
            parental.setUnlockedThisSession(true);
            parental.toggleLock(42);
        }
        settings().flush(); // as at quit
        SettingsStore reread(path());
        ParentalControl next(reread);
        QVERIFY(next.isEnabled());
        QVERIFY(!next.unlockedThisSession()); // the gate closes again on restart
        QVERIFY(next.isLocked(42));
        QVERIFY(next.verify(QStringLiteral("2468")));
    }

    void newPinReplacesOld()
    {
        ParentalControl parental(settings());
        QVERIFY(parental.setPin(QStringLiteral("1111")));
        QVERIFY(parental.setPin(QStringLiteral("2222")));
        QVERIFY(parental.isEnabled());
        QVERIFY(!parental.verify(QStringLiteral("1111")));
        QVERIFY(parental.verify(QStringLiteral("2222")));
    }

    void disableNeedsRightPinAndKeepsLocks()
    {
        ParentalControl parental(settings());
        QVERIFY(parental.setPin(QStringLiteral("1234")));
        parental.toggleLock(7);
        const QString hash = *settings().stringValue(ParentalControl::kPinHashKey);

        QVERIFY(!parental.disable(QStringLiteral("4321")));
        QVERIFY(parental.isEnabled());
        QVERIFY(!parental.unlockedThisSession());

        QSignalSpy unlockedSpy(&parental, &ParentalControl::unlockedThisSessionChanged);
        QVERIFY(parental.disable(QStringLiteral(" 1234 ")));
        QVERIFY(!parental.isEnabled());
        QVERIFY(parental.unlockedThisSession());
        QCOMPARE(unlockedSpy.count(), 1);
        QCOMPARE(settings().boolValue(ParentalControl::kEnabledKey), std::optional<bool>(false));
        QCOMPARE(settings().stringValue(ParentalControl::kPinHashKey), std::optional<QString>(hash));
        QCOMPARE(parental.lockedChannels(), QSet<qint64>{7});
        QVERIFY(!parental.needsPin(7, QString(), QStringLiteral("Kanal 7"))); // locks are only marks now
    }

    // Guessing the PIN gets slow: five wrong ones are free, each one after
    // them pauses the gate, 30 s first and twice as long every time, across a
    // restart; a right PIN during a pause is not even looked at.
    void wrongPinsPauseTheGate()
    {
        qint64 now = 1'700'000'000'000;
        const ParentalControl::Clock clock = [&now] { return now; };
        auto parental = std::make_unique<ParentalControl>(settings(), clock);
        QVERIFY(parental->setPin(QStringLiteral("2468")));
        for (int i = 0; i < 4; ++i)
            QVERIFY(!parental->tryPin(QStringLiteral("1111")));
        QCOMPARE(parental->lockoutSeconds(), 0);
        QVERIFY(!parental->tryPin(QStringLiteral("1111")));
        QCOMPARE(parental->lockoutSeconds(), 30);
        QCOMPARE(parental->lockoutText(), QStringLiteral("Zu viele falsche Eingaben. Nächster Versuch in 30 s."));
        QVERIFY(!parental->tryPin(QStringLiteral("2468")));
        QVERIFY(!parental->disable(QStringLiteral("2468")));
        QVERIFY(parental->isEnabled());

        now += 30'000;
        QCOMPARE(parental->lockoutSeconds(), 0);
        QVERIFY(!parental->tryPin(QStringLiteral("1111")));
        QCOMPARE(parental->lockoutSeconds(), 60);
        now += 60'000;
        QVERIFY(!parental->tryPin(QStringLiteral("1111")));
        QCOMPARE(parental->lockoutSeconds(), 120);
        QCOMPARE(parental->lockoutText(), QStringLiteral("Zu viele falsche Eingaben. Nächster Versuch in 2 min."));

        // A restart keeps the pause.
        parental.reset();
        settings().flush();
        SettingsStore reread(path());
        now += 5'000;
        parental = std::make_unique<ParentalControl>(reread, clock);
        QCOMPARE(parental->lockoutSeconds(), 115);
        QCOMPARE(parental->lockoutText(), QStringLiteral("Zu viele falsche Eingaben. Nächster Versuch in 1 min 55 s."));
        QVERIFY(!parental->tryPin(QStringLiteral("2468")));

        // After it, the right PIN opens and the count starts afresh.
        now += 115'000;
        QVERIFY(parental->tryPin(QStringLiteral("2468")));
        QVERIFY(!parental->tryPin(QStringLiteral("1111")));
        QCOMPARE(parental->lockoutSeconds(), 0);
    }

    // While protection is on, a lock comes off only with the PIN; it goes on without one.
    void removingALockNeedsThePin()
    {
        ParentalControl parental(settings());
        QVERIFY(parental.setLocked(5, true));
        QVERIFY(parental.setLocked(5, false)); // protection off: locks are only marks
        QVERIFY(parental.setPin(QStringLiteral("2468")));
        QVERIFY(parental.unlockNeedsPin());
        QVERIFY(parental.setLocked(5, true));
        QVERIFY(!parental.setLocked(5, false));
        QVERIFY(!parental.setLocked(5, false, QStringLiteral("1111")));
        QVERIFY(parental.isLocked(5));
        QVERIFY(parental.setLocked(5, false, QStringLiteral(" 2468")));
        QVERIFY(!parental.isLocked(5));
        QCOMPARE(settings().arrayValue(ParentalControl::kLockedChannelsKey), std::optional<QVariantList>(QVariantList{}));
    }

    void lockToggledTwice()
    {
        ParentalControl parental(settings());
        parental.toggleLock(3);
        QSignalSpy spy(&parental, &ParentalControl::lockedChannelsChanged);
        parental.toggleLock(9000000000LL);
        QCOMPARE(settings().arrayValue(ParentalControl::kLockedChannelsKey),
                 std::optional<QVariantList>(QVariantList{i64(3), i64(9000000000LL)}));
        QCOMPARE(parental.lockedChannelList(), (QVariantList{i64(3), i64(9000000000LL)}));
        parental.toggleLock(9000000000LL);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(parental.lockedChannels(), QSet<qint64>{3});
        QCOMPARE(settings().arrayValue(ParentalControl::kLockedChannelsKey),
                 std::optional<QVariantList>(QVariantList{i64(3)}));
    }

    void storedLocks_data()
    {
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("integers") << QVariantList{i64(5), i64(2)} << QList<qint64>{2, 5};
        QTest::newRow("one text") << QVariantList{i64(5), QStringLiteral("2")} << QList<qint64>{};
        QTest::newRow("one double") << QVariantList{i64(5), 2.0} << QList<qint64>{};
        QTest::newRow("one bool") << QVariantList{true} << QList<qint64>{};
        QTest::newRow("empty") << QVariantList{} << QList<qint64>{};
    }

    void storedLocks()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QList<qint64>, expected);
        settings().setArray(ParentalControl::kLockedChannelsKey, stored);
        if (!expected.isEmpty() || stored.isEmpty()) {
            ParentalControl parental(settings());
            QCOMPARE(parental.lockedChannels(), QSet<qint64>(expected.cbegin(), expected.cend()));
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not all are integers"));
            ParentalControl parental(settings());
            QVERIFY(parental.lockedChannels().isEmpty());
        }
    }

    void wronglyTypedEnabledReadsFalse()
    {
        settings().setString(ParentalControl::kEnabledKey, QStringLiteral("true"));
        settings().setInt(ParentalControl::kPinHashKey, 1234);
        ParentalControl parental(settings());
        QVERIFY(!parental.isEnabled());
        QVERIFY(!parental.verify(QStringLiteral("1234")));
    }

    void looksAdult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("adult");
        QTest::newRow("fsk18") << "DE: FSK18 Kino" << true;
        QTest::newRow("fsk 18") << "Fsk 18 Nacht" << true;
        QTest::newRow("adult") << "ADULT CHANNELS" << true;
        QTest::newRow("xxx inside a word") << "boxxxer" << true;
        QTest::newRow("erotic") << "Erotic TV" << true;
        QTest::newRow("erotik") << "EROTIK" << true;
        QTest::newRow("porn") << "Pornhub" << true;
        QTest::newRow("18+") << "Kanal 18+" << true;
        QTest::newRow("fsk 16") << "FSK 16" << false;
        QTest::newRow("18 without plus") << "Sport 18" << false;
        QTest::newRow("ohne kategorie") << "Ohne Kategorie" << false;
        QTest::newRow("empty") << "" << false;
    }

    void looksAdult()
    {
        QFETCH(QString, name);
        QFETCH(bool, adult);
        QCOMPARE(ParentalControl::looksAdult(name), adult);
    }

    void channelProtection()
    {
        ParentalControl parental(settings());
        parental.toggleLock(1);
        // Without protection locks and adult names are only marks.
        QVERIFY(!parental.needsPin(1, QStringLiteral("Sport"), QStringLiteral("Sport 1")));
        QVERIFY(!parental.needsPin(2, QStringLiteral("XXX"), QStringLiteral("Kanal 2")));

        QVERIFY(parental.setPin(QStringLiteral("1234")));
        parental.setUnlockedThisSession(true); // the start-up gate does not open single channels
        QVERIFY(parental.needsPin(1, QStringLiteral("Sport"), QStringLiteral("Sport 1")));
        QVERIFY(parental.needsPin(2, QStringLiteral("XXX"), QStringLiteral("Kanal 2")));
        QVERIFY(parental.needsPin(3, QStringLiteral("Filme"), QStringLiteral("Erotik Nacht")));
        QVERIFY(!parental.needsPin(4, QStringLiteral("Ohne Kategorie"), QStringLiteral("Das Erste")));

        QSignalSpy spy(&parental, &ParentalControl::sessionUnlocksChanged);
        parental.unlockChannelForSession(1);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!parental.needsPin(1, QStringLiteral("Sport"), QStringLiteral("Sport 1")));
        QVERIFY(parental.needsPin(2, QStringLiteral("XXX"), QStringLiteral("Kanal 2")));
        QVERIFY(parental.isLocked(1)); // still marked, only this run lets it play

        settings().flush(); // as at quit
        SettingsStore reread(path());
        ParentalControl nextRun(reread);
        QVERIFY(nextRun.needsPin(1, QStringLiteral("Sport"), QStringLiteral("Sport 1")));
    }
};

QTEST_GUILESS_MAIN(TestParentalControl)
#include "tst_parentalcontrol.moc"
