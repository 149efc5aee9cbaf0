#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/profilestore.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// Profiles across runs: the list and active id in the settings, each
/// profile's line in the keychain under its own item.
class TestProfileStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_round = 0;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    const XtreamCreds m_line{QStringLiteral("http://tv.example:8080"), QStringLiteral("anna"), QStringLiteral("geh eim")};

    std::unique_ptr<ProfileStore> nextRun() const { return std::make_unique<ProfileStore>(*m_keychain, *m_settings); }

private Q_SLOTS:
    void init()
    {
        ++m_round;
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("s%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.profiles.%1").arg(m_round));
        QVERIFY(m_keychain->available());
    }

    void firstStartIsEmpty()
    {
        ProfileStore store(*m_keychain, *m_settings);
        QVERIFY(store.profiles().isEmpty());
        QVERIFY(!store.activeId());
    }

    void addUsesPaletteByCountAndKeepsAcrossRuns()
    {
        ProfileStore store(*m_keychain, *m_settings);
        QStringList colours;
        for (int i = 0; i < 7; ++i)
            colours.append(store.add(QStringLiteral("P%1").arg(i)).colorHex);
        QCOMPARE(colours, ProfileStore::palette() + QStringList{ProfileStore::palette().first()});
        const Profile own = store.add(QStringLiteral("Eigen"), QStringLiteral("#123ABC"));
        QCOMPARE(own.colorHex, QStringLiteral("#123ABC"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(own.id).hasMatch());
        QVERIFY(!store.activeId());

        // After a removal the next colour follows the new count, so colours may repeat.
        store.remove(store.profiles().at(1).id);
        QCOMPARE(store.add(QStringLiteral("Neu")).colorHex, ProfileStore::palette().at(1));
        QCOMPARE(nextRun()->profiles(), store.profiles());
    }

    void linesLiveInTheKeychainAndGoWithTheProfile()
    {
        ProfileStore store(*m_keychain, *m_settings);
        const Profile kids = store.add(QStringLiteral("Kinder"));
        const Profile other = store.add(QStringLiteral("Oma"));
        store.setCreds(m_line, kids.id);
        store.setActiveId(kids.id);
        store.persist();

        QCOMPARE(XtreamCreds::fromJson(m_keychain->string(ProfileStore::credsKey(kids.id)).value_or(QString()).toUtf8()),
                 std::optional(m_line));
        // The secret never reaches the settings file.
        m_settings->flush();
        QFile file(m_settings->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("geh eim"));
        QCOMPARE(nextRun()->creds(kids.id), std::optional(m_line));
        QCOMPARE(nextRun()->activeId(), std::optional(kids.id));
        QVERIFY(!store.hasCreds(other.id));

        store.setCreds(std::nullopt, other.id);
        store.remove(kids.id);
        QVERIFY(!m_keychain->string(ProfileStore::credsKey(kids.id)));
        QVERIFY(!store.creds(kids.id));
        QVERIFY(!store.activeId());
        QVERIFY(!m_settings->contains(ProfileStore::kActiveKey));
        QCOMPARE(nextRun()->profiles().size(), 1);
    }

    void undecodableListReadsEmptyAndIsOverwritten_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("kaputt");
        QTest::newRow("an object") << QByteArray("{\"id\":\"A\",\"name\":\"x\",\"colorHex\":\"#FFFFFF\"}");
        QTest::newRow("a member missing") << QByteArray("[{\"id\":\"A\",\"name\":\"x\"}]");
        QTest::newRow("a number for a name") << QByteArray("[{\"id\":\"A\",\"name\":3,\"colorHex\":\"#FFFFFF\"}]");
    }

    void undecodableListReadsEmptyAndIsOverwritten()
    {
        QFETCH(QByteArray, stored);
        m_settings->setData(ProfileStore::kProfilesKey, stored);
        ProfileStore store(*m_keychain, *m_settings);
        QVERIFY(store.profiles().isEmpty());
        store.add(QStringLiteral("Neu"));
        QCOMPARE(nextRun()->profiles().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
