#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/credsstore.h"

#include <QTemporaryDir>
#include <QTest>

/// Where the active line is kept between runs, with and without a keychain.
class TestCredsStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_round = 0;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    const XtreamCreds m_line{QStringLiteral("http://tv.example:8080"), QStringLiteral("anna"), QStringLiteral("geh eim")};

    static bool withKeyring() { return qEnvironmentVariableIsEmpty("ORVANTA_TEST_NO_KEYRING"); }

private Q_SLOTS:
    void init()
    {
        ++m_round;
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("s%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.creds.%1").arg(m_round));
        QCOMPARE(m_keychain->available(), withKeyring());
    }

    void firstStartHasNoLine()
    {
        CredsStore store(*m_keychain, *m_settings);
        QVERIFY(!store.load());
    }

    void saveAndLoad()
    {
        CredsStore store(*m_keychain, *m_settings);
        store.save(m_line);
        QCOMPARE(store.load(), std::optional(m_line));
        // A second store (the next run) finds it only when a keychain kept it.
        CredsStore nextRun(*m_keychain, *m_settings);
        QCOMPARE(nextRun.load().has_value(), withKeyring());
        store.remove();
        QVERIFY(!store.load());
    }

    void legacySettingsLineMoves()
    {
        m_settings->setData(CredsStore::key(), m_line.toJson());
        CredsStore store(*m_keychain, *m_settings);
        QCOMPARE(store.load(), std::optional(m_line));
        if (withKeyring()) {
            QCOMPARE(XtreamCreds::fromJson(m_keychain->string(CredsStore::key()).value_or(QString()).toUtf8()), std::optional(m_line));
            QVERIFY(!m_settings->contains(CredsStore::key()));
        } else {
            // Nowhere safe to move it to: it stays, so the next start still finds it.
            QVERIFY(m_settings->contains(CredsStore::key()));
        }
    }

    void undecodableValuesReadAsAbsent_data()
    {
        QTest::addColumn<QString>("keychainText");
        QTest::addColumn<QByteArray>("settingsData");
        QTest::newRow("keychain not json") << "kein json" << QByteArray();
        QTest::newRow("keychain password missing") << R"({"host":"h","username":"u"})" << QByteArray();
        QTest::newRow("settings damaged") << QString() << QByteArray("{\"host\":1}");
    }
    void undecodableValuesReadAsAbsent()
    {
        QFETCH(QString, keychainText);
        QFETCH(QByteArray, settingsData);
        if (!keychainText.isEmpty() && !withKeyring())
            QSKIP("needs a keychain");
        if (!keychainText.isEmpty())
            m_keychain->set(keychainText, CredsStore::key());
        if (!settingsData.isEmpty())
            m_settings->setData(CredsStore::key(), settingsData);
        CredsStore store(*m_keychain, *m_settings);
        QVERIFY(!store.load());
        // Left where it is.
        QCOMPARE(m_settings->contains(CredsStore::key()), !settingsData.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCredsStore)
#include "tst_credsstore.moc"
