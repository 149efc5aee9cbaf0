/*
 * Checks where the player ID and the pairing password come from and where they are kept.
 * PanelIdentity looks for a stored value first; without one, the ID is derived from the device
 * seed or, if that is empty, drawn at random, while the password is drawn at random. Seed and
 * random source are passed in as functions, so the tests can fix them, count their calls or make
 * them fail. A second PanelIdentity over the same stores plays the next run of the program. Where
 * no keychain is expected, the checks on kept values are skipped or turned round.
 */
#include "panel/panelidentity.h"
#include "panel/playeridentity.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "testkeychain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

/// The player ID and pairing password: how they are derived, that they stay, and how values
/// left in the settings by older versions are taken over.
class TestPanelIdentity : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Goes up with each init() and is part of the file names and the keychain service name, so no
    // test finds the values of an earlier one.
    int m_round = 0;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;

    // True if the variable is unset or empty: a working keychain is the normal case, and a machine
    // without one has to say so.
    static bool withKeyring() { return qEnvironmentVariableIsEmpty("ORVANTA_TEST_NO_KEYRING"); }

    // Writes a file for the current round and returns its path. The file is closed when `f` goes
    // out of scope, so the content is complete before the caller uses the path. Failure aborts the
    // whole run, since the test would otherwise read a missing file as a result.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(m_round).arg(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return path;
    }

    // A predictable random source that counts its calls. The bytes go down in steps of 9 from
    // 0xFF: FF, F6, ED, E4, DB, D2 for the six bytes of an ID. The lambda keeps the pointer, so
    // the counter must outlive the source.
    static PanelIdentity::RandomSource counting(int *calls)
    {
        return [calls](int n) -> std::optional<QByteArray> {
            ++*calls;
            QByteArray bytes(n, Qt::Uninitialized);
            for (int i = 0; i < n; ++i)
                bytes[i] = char(0xFF - i * 9);
            return bytes;
        };
    }

private Q_SLOTS:
    void init()
    {
        ++m_round;
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("s%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.identity.%1").arg(m_round));
        // Ties the environment variable to what the keychain reports. If they disagree the test
        // function is not run, as its withKeyring() branches would check the wrong case.
        QCOMPARE(m_keychain->available(), withKeyring());
    }

    // Known answers computed with Python's hashlib; the raw first bytes are 0x32, 0xC0, 0x7F
    // and 0x24, so both bits of the first-byte rule are exercised.
    void derivePlayerId_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty seed") << QString() << "32:24:0F:51:6A:98";
        QTest::newRow("vendor id and model")
            << "idfv=4F2A7C1E-0B3D-8E5F-9A6B-1C2D3E4F5A6B|model=ThinkCentre M720q" << "C2:55:B3:F2:F1:91";
        QTest::newRow("low bit cleared") << "model=iPad" << "7E:C1:06:16:2B:9B";
        QTest::newRow("utf-8 seed") << QStringLiteral("idfv=ÄÖÜ") << "26:25:F8:91:D5:C5";
    }
    void derivePlayerId()
    {
        QFETCH(QString, seed);
        QFETCH(QString, expected);
        const QString id = PlayerIdentity::derivePlayerId(seed);
        QCOMPARE(id, expected);
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(id).hasMatch());
        // The two lowest bits of the first byte have to be 10, as in a locally administered
        // unicast MAC address: bit 1 is set and bit 0 cleared. So 0xC0 becomes C2, 0x7F becomes
        // 7E, 0x24 becomes 26, and 0x32 stays.
        QCOMPARE(id.left(2).toInt(nullptr, 16) % 4, 2);
    }

    void deviceSeedFromMachineFiles()
    {
        PlayerIdentity::Sources sources;
        // The first path does not exist and has to be skipped in favour of the second. The line
        // end of the ID file and the blanks around the product name must not reach the seed.
        sources.machineIdFiles = {m_dir.filePath(QStringLiteral("missing")),
                                  writeFile(QStringLiteral("machine-id"), "0123456789abcdef0123456789abcdef\n")};
        sources.productNameFile = writeFile(QStringLiteral("product"), " ThinkCentre M720q \n");
        // Python: uuid from sha256("orvanta-player-vendor-id-v1|" + id)[:16], version 8.
        QCOMPARE(PlayerIdentity::deviceSeed(sources),
                 QStringLiteral("idfv=7C207B51-C176-88F1-9B97-99DEDD6EA41A|model=ThinkCentre M720q"));
        // The machine ID goes into the seed only as a hash, never in plain form.
        QVERIFY(!PlayerIdentity::deviceSeed(sources).contains(QStringLiteral("0123456789abcdef")));

        // A blank product name drops the model part together with its separator, so no "|model="
        // is left at the end.
        sources.productNameFile = writeFile(QStringLiteral("empty-product"), "\n");
        QCOMPARE(PlayerIdentity::deviceSeed(sources), QStringLiteral("idfv=7C207B51-C176-88F1-9B97-99DEDD6EA41A"));
        // The product file is still the blank one, so nothing identifies the device and the seed
        // is empty; that is the case in which playerId() draws a random ID.
        sources.machineIdFiles = {writeFile(QStringLiteral("empty-id"), "")};
        QCOMPARE(PlayerIdentity::deviceSeed(sources), QString());
    }

    void derivedIdIsStoredAndStable()
    {
        int randomCalls = 0;
        const QString seed = QStringLiteral("model=Test");
        PanelIdentity identity(*m_keychain, *m_settings, [&] { return seed; }, counting(&randomCalls));
        const auto id = identity.playerId();
        QCOMPARE(id, std::optional(PlayerIdentity::derivePlayerId(seed)));
        QCOMPARE(identity.playerId(), id);
        // A usable seed means that no random bytes are asked for, neither on the first call nor on
        // the second.
        QCOMPARE(randomCalls, 0);
        if (withKeyring()) {
            // The source is stored beside the ID: "hw-v1" for a derived one, "random" for a drawn
            // one.
            QCOMPARE(m_keychain->string(PanelIdentity::sourceKey()), std::optional(QStringLiteral("hw-v1")));
            // The next run takes the stored value, whatever the device says now.
            PanelIdentity nextRun(*m_keychain, *m_settings, [] { return QStringLiteral("model=Other"); });
            QCOMPARE(nextRun.playerId(), id);
        }
    }

    void emptySeedDrawsRandomId()
    {
        int randomCalls = 0;
        PanelIdentity identity(*m_keychain, *m_settings, [] { return QString(); }, counting(&randomCalls));
        // The counting source starts with 0xFF: the rule turns it into 0xFE.
        QCOMPARE(identity.playerId(), std::optional(QStringLiteral("FE:F6:ED:E4:DB:D2")));
        QCOMPARE(randomCalls, 1);
        if (withKeyring())
            QCOMPARE(m_keychain->string(PanelIdentity::sourceKey()), std::optional(QStringLiteral("random")));
    }

    void pairingPasswordIsStableAndUnambiguous()
    {
        PanelIdentity identity(*m_keychain, *m_settings);
        const auto password = identity.pairingPassword();
        QVERIFY(password);
        // The alphabet leaves out I, O, 0 and 1, which are easily mixed up when typed from a
        // screen. That makes 24 letters and 8 digits, 32 characters in all.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{12}$")).match(*password).hasMatch(),
                 qPrintable(*password));
        QCOMPARE(identity.pairingPassword(), password);
        PanelIdentity nextRun(*m_keychain, *m_settings);
        QCOMPARE(nextRun.pairingPassword().has_value(), true);
        // Without a keychain the password lasts only as long as its object, so the next run draws
        // another one.
        QCOMPARE(nextRun.pairingPassword() == password, withKeyring());
    }

    void pairingPasswordMapsBytesModulo32()
    {
        PanelIdentity::RandomSource bytes = [](int n) -> std::optional<QByteArray> {
            // Each byte picks the character at its value modulo 32 from A-H, J-N, P-Z, 2-9: 0x08
            // gives J, 0x18 gives 2, 0x64 is 100 and leaves 4, so E. As 256 is a multiple of 32,
            // each character is equally likely. A request for other than 12 bytes gets nothing,
            // which fails the test.
            const QByteArray fixed = QByteArray::fromHex("00081017181f203f64c8e0ff");
            return n == fixed.size() ? std::optional(fixed) : std::nullopt;
        };
        PanelIdentity identity(*m_keychain, *m_settings, {}, bytes);
        QCOMPARE(identity.pairingPassword(), std::optional(QStringLiteral("AJSZ29A9EJA9")));
    }

    void randomFailureMakesNoIdentity()
    {
        // An empty seed and a failing source leave nothing to build an ID from. No value may be
        // returned or stored then, and no source entry may be left without its ID.
        PanelIdentity::RandomSource failing = [](int) -> std::optional<QByteArray> { return std::nullopt; };
        PanelIdentity identity(*m_keychain, *m_settings, [] { return QString(); }, failing);
        QVERIFY(!identity.playerId());
        QVERIFY(!identity.pairingPassword());
        QVERIFY(!m_keychain->string(PanelIdentity::playerIdKey()));
        QVERIFY(!m_keychain->string(PanelIdentity::pairingPasswordKey()));
        QVERIFY(!m_keychain->string(PanelIdentity::sourceKey()));
    }

    // A keychain that fails to answer is not an empty one: nothing is drawn
    // or stored over the values the panel knows, and the reason is given.
    void unreadableKeychainChangesNothing()
    {
        if (!withKeyring())
            QSKIP("needs a keychain to fail");
        PanelIdentity first(*m_keychain, *m_settings, [] { return QString(); });
        const auto id = first.playerId();
        const auto password = first.pairingPassword();
        QVERIFY(id && password);

        // Uses the same service name, so it stands for the same entries, only with reads that
        // fail.
        TestKeychain broken(m_keychain->service());
        broken.failReads = true;
        int randomCalls = 0;
        // The seed would give another ID, so falling back to derivation after the failed read
        // would show up here.
        PanelIdentity identity(broken, *m_settings, [] { return QStringLiteral("model=Other"); }, counting(&randomCalls));
        QVERIFY(!identity.playerId());
        QCOMPARE(identity.failureText(), KeychainStore::readFailedText());
        QVERIFY(!identity.pairingPassword());
        QCOMPARE(identity.failureText(), KeychainStore::readFailedText());
        QCOMPARE(randomCalls, 0);

        // Reads through the working keychain again: the old values come back, so the failed run
        // wrote nothing over them.
        PanelIdentity nextRun(*m_keychain, *m_settings);
        QCOMPARE(nextRun.playerId(), id);
        QCOMPARE(nextRun.pairingPassword(), password);
    }

    void legacySettingsValuesMove()
    {
        const QString legacyId = QStringLiteral("0A:0B:0C:0D:0E:0F");
        const QString legacyPassword = QStringLiteral("ABCDEFGH2345");
        m_settings->setString(PanelIdentity::playerIdKey(), legacyId);
        m_settings->setString(PanelIdentity::pairingPasswordKey(), legacyPassword);
        // The seed is usable on purpose: an ID derived from it instead of taken from the settings
        // would differ from legacyId.
        PanelIdentity identity(*m_keychain, *m_settings, [] { return QStringLiteral("model=X"); });
        QCOMPARE(identity.playerId(), std::optional(legacyId));
        QCOMPARE(identity.pairingPassword(), std::optional(legacyPassword));
        // The player ID is no secret and stays; the password leaves the settings file once the
        // keychain holds it, and stays where it is when there is no keychain to take it.
        QCOMPARE(m_settings->stringValue(PanelIdentity::playerIdKey()), std::optional(legacyId));
        QCOMPARE(m_settings->contains(PanelIdentity::pairingPasswordKey()), !withKeyring());
        if (withKeyring()) {
            QCOMPARE(m_keychain->string(PanelIdentity::playerIdKey()), std::optional(legacyId));
            QCOMPARE(m_keychain->string(PanelIdentity::pairingPasswordKey()), std::optional(legacyPassword));
            // An ID taken over was neither derived nor drawn here, so no source is recorded for
            // it.
            QVERIFY(!m_keychain->string(PanelIdentity::sourceKey()));
        }
    }

    void keychainWinsOverLegacySettings()
    {
        if (!withKeyring())
            QSKIP("needs a keychain");
        // Both places hold an ID under the same key, and the two differ, so the result shows which
        // one was read.
        m_keychain->set(QStringLiteral("12:34:56:78:9A:BC"), PanelIdentity::playerIdKey());
        m_settings->setString(PanelIdentity::playerIdKey(), QStringLiteral("0A:0B:0C:0D:0E:0F"));
        PanelIdentity identity(*m_keychain, *m_settings);
        QCOMPARE(identity.playerId(), std::optional(QStringLiteral("12:34:56:78:9A:BC")));
    }
};

QTEST_GUILESS_MAIN(TestPanelIdentity)
#include "tst_panelidentity.moc"
