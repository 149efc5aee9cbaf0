/*
 * Takes AppState through the two steps of getting a line from the panel. Pairing fetches a token
 * and then the sealed lines, which wait in the state; unlock() derives a key from the security
 * password, opens the first line and stores it. The canned panel's answers are put together from
 * fixture ciphers, so the tests can damage or leave out one field at a time. The device id, salt
 * and round count must be the fixture's own for an unlock to succeed.
 */
#include "../panel/cannedpanel.h"

#include "panel/panelconfig.h"
#include "panel/panelidentity.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "session/credsstore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// Lines sealed by tests/panel/fixtures/seal.py for the device "02:1A:2B:3C:4D:5E".
struct Fixture
{
    // The values the ciphers were made with: device id, password, salt and rounds.
    QJsonObject line;
    // Cipher texts by the name they have in the fixture, such as "server" or "other-device".
    QHash<QString, QString> sealed;

    static Fixture load()
    {
        QFile f(QStringLiteral(PANEL_FIXTURES "/sealed.json"));
        // Loading happens before main(), when no test is running that could report a failure, so a
        // missing file ends the program.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture");
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Fixture fx{o.value(QLatin1String("line")).toObject(), {}};
        for (const QJsonValue &v : o.value(QLatin1String("sealed")).toArray())
            fx.sealed.insert(v[QLatin1String("name")].toString(), v[QLatin1String("sealed")].toString());
        return fx;
    }
    QString device() const { return line.value(QLatin1String("player_id")).toString(); }
    QString password() const { return line.value(QLatin1String("password")).toString(); }
};

// Read once at start-up and not changed afterwards; the data functions and helpers all draw on it.
const Fixture kFx = Fixture::load();

// The arguments are names of fixture entries, not clear text: "user" picks the cipher stored under
// that name. An unknown name gives an empty cipher without complaint.
QJsonObject provider(const QString &server, const QString &user, const QString &password)
{
    return {{QStringLiteral("label"), QStringLiteral("Wohnzimmer")},
            {QStringLiteral("cipher_server_url"), kFx.sealed.value(server)},
            {QStringLiteral("cipher_username"), kFx.sealed.value(user)},
            {QStringLiteral("cipher_password"), kFx.sealed.value(password)}};
}

// Salt and rounds come from the fixture so that the derived key fits. Tests alter the returned
// object to build damaged answers.
QJsonObject encryptedAnswer(const QJsonArray &providers)
{
    return {{QStringLiteral("encrypted"), true},
            {QStringLiteral("salt"), kFx.line.value(QLatin1String("salt"))},
            {QStringLiteral("iterations"), kFx.line.value(QLatin1String("iterations"))},
            {QStringLiteral("providers"), providers}};
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

/// Pairing with the panel and unlocking its encrypted line, against a loopback panel that
/// serves lines sealed by another implementation.
class TestAppStatePairing : public QObject
{
    Q_OBJECT

    CannedPanel m_panel;
    // One directory for all rounds; the round number keeps the settings files and keychain entries
    // of the tests apart.
    QTemporaryDir m_dir;
    int m_round = 0;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<PanelConfig> m_config;
    // Declared last and so destroyed first, before the config, keychain and settings it was built
    // with.
    std::unique_ptr<AppState> m_app;

    /// Pairs against the canned answer and checks that it waits for the security password.
    void pairWith(const QJsonObject &answer)
    {
        m_panel.answer(CannedPanel::providersPath(), 200, json(answer));
        QCoro::waitFor(m_app->pairWithPanel());
        // A failed check leaves only this helper. The calling test is marked as failed but carries
        // on with its next line.
        QVERIFY2(!m_app->errorText(), qPrintable(m_app->errorTextValue()));
        QVERIFY(m_app->hasPendingUnlock());
    }
    // Waits for the whole unlock and tells whether a line was opened. The line is stored without
    // going on to any loading from its server.
    bool unlock(const QString &password)
    {
        return QCoro::waitFor(m_app->unlock(password, AppState::AfterUnlock::StoreOnly));
    }
    // The text contains the device id, so it is built from the fixture's id and not written out.
    QString decryptionFailed() const { return AppState::decryptionFailedText(kFx.device()); }

private Q_SLOTS:
    // Gives each test and data row its own stores and state. The device id must be in the keychain
    // before pairing starts, since a different id would not open the fixture lines. The pairing
    // answer is the same for all tests; the answer with the lines is set by each test.
    void init()
    {
        ++m_round;
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("s%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.pairing.%1").arg(m_round));
        QVERIFY(m_keychain->available());
        // This device is the one the fixture lines were sealed for.
        m_keychain->set(kFx.device(), PanelIdentity::playerIdKey());
        m_config = std::make_unique<PanelConfig>(*m_settings, m_panel.base());
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->setPanel(m_config.get());
        m_panel.answer(CannedPanel::pairPath(), 200, R"({"token":"t"})");
    }

    void pairingOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // The address named at the end is the host of the canned panel.
        const QString noLine = QStringLiteral(
            "Das Panel hat dieser Player-ID noch keine Line zugewiesen. Kopple sie auf 127.0.0.1.");
        const QString plain = QStringLiteral(
            "Das Panel liefert unverschlüsselte Lines — dieser Fall ist in diesem Player noch nicht implementiert.");
        const QByteArray oneLine = json(provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password")));
        QTest::newRow("no providers") << 200 << QByteArray(R"({"encrypted":true,"salt":"cw=="})") << noLine;
        QTest::newRow("empty providers") << 200 << QByteArray(R"({"encrypted":true,"providers":[]})") << noLine;
        // A missing flag counts as false: lines not marked as encrypted are turned down, even
        // though this one carries ciphers.
        QTest::newRow("encrypted absent") << 200 << "{\"providers\":[" + oneLine + "]}" << plain;
        QTest::newRow("encrypted false") << 200 << "{\"encrypted\":false,\"providers\":[" + oneLine + "]}" << plain;
        // The count is text where a number is expected. It is not converted; the answer as a whole
        // counts as unreadable.
        QTest::newRow("unreadable") << 200 << QByteArray(R"({"iterations":"1000"})")
                                    << QStringLiteral("Die Daten konnten nicht gelesen werden, da sie nicht das korrekte Format haben.");
        QTest::newRow("server error") << 503 << QByteArray() << QStringLiteral("Das Panel antwortet mit HTTP 503.");
    }
    void pairingOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        m_panel.answer(CannedPanel::providersPath(), status, answer);
        QSignalSpy loading(m_app.get(), &AppState::isLoadingChanged);
        QCoro::waitFor(m_app->pairWithPanel());
        QCOMPARE(m_app->errorTextValue(), message);
        QVERIFY(!m_app->hasPendingUnlock());
        // On once and off once, although pairing makes two requests: both fall into one stretch of
        // loading.
        QCOMPARE(loading.count(), 2);
        QVERIFY(!m_app->isLoading());
        // The token of the pairing went along with the lines request.
        QCOMPARE(m_panel.seen().authorization, QByteArray("Bearer t"));
    }

    void unlockOpensFirstLineAndStoresIt()
    {
        // The second line is broken on purpose. The unlock succeeds all the same, which shows that
        // only the first one is opened.
        QJsonArray lines{provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password")),
                         QJsonObject{{QStringLiteral("cipher_server_url"), QStringLiteral("kaputt")}}};
        pairWith(encryptedAnswer(lines));
        QSignalSpy unlocking(m_app.get(), &AppState::isUnlockingChanged);
        QVERIFY(unlock(kFx.password()));
        QCOMPARE(unlocking.count(), 2);
        // Umlauts, a check mark, a blank and characters with a meaning in URLs must come out of
        // the cipher unchanged.
        const XtreamCreds expected{QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("Jürgen Ä+&="),
                                   QStringLiteral("geh eim ✓")};
        QCOMPARE(m_app->creds(), std::optional(expected));
        QVERIFY(!m_app->hasPendingUnlock());
        QVERIFY(!m_app->errorText());
        // Reads the line back through a new store object, so it has to be in storage and not just
        // in the state.
        QCOMPARE(CredsStore(*m_keychain, *m_settings).load(), std::optional(expected));
    }

    void unlockFailuresKeepPendingLines_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QJsonArray good{provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password"))};
        const QString pw = kFx.password();
        QTest::newRow("wrong password") << encryptedAnswer(good) << QStringLiteral("sommer2024!") << decryptionFailed();
        // The password is right, but one cipher belongs to another device id. The result looks
        // just like a wrong password, hence the same message.
        QTest::newRow("sealed for another device")
            << encryptedAnswer({provider(QStringLiteral("other-device"), QStringLiteral("user"), QStringLiteral("password"))})
            << pw << decryptionFailed();
        // An empty user name is treated as a failed decryption, so no half-filled line gets
        // stored.
        QTest::newRow("empty user name")
            << encryptedAnswer({provider(QStringLiteral("server"), QStringLiteral("empty"), QStringLiteral("password"))})
            << pw << decryptionFailed();
        QJsonObject missing = provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password"));
        // A cipher that is absent has a message of its own, because another password would not
        // help.
        missing.remove(QStringLiteral("cipher_password"));
        QTest::newRow("password cipher missing") << encryptedAnswer({missing}) << pw << AppState::missingLineDataText();
        QJsonObject badSalt = encryptedAnswer(good);
        // The blank in this text is not part of the base64 alphabet, so the salt must be refused
        // and not decoded as far as it goes.
        badSalt.insert(QStringLiteral("salt"), QStringLiteral("kein base64"));
        QTest::newRow("damaged salt") << badSalt << pw << QStringLiteral("Der Salt des Panels ist beschädigt.");
        QJsonObject huge = encryptedAnswer(good);
        // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut to 32 bits it
        // would be 0 rounds, so it has to be refused and not wrapped.
        huge.insert(QStringLiteral("iterations"), 4294967296.0);
        QTest::newRow("rounds beyond 32 bits") << huge << pw << QStringLiteral("Der Schlüssel konnte nicht berechnet werden.");
    }
    void unlockFailuresKeepPendingLines()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, password);
        QFETCH(QString, message);
        pairWith(answer);
        QVERIFY(!unlock(password));
        QCOMPARE(m_app->errorTextValue(), message);
        // The lines stay pending after a failure, so the user can try another password without
        // pairing again.
        QVERIFY(m_app->hasPendingUnlock());
        QVERIFY(!m_app->hasCreds());
        QVERIFY(!CredsStore(*m_keychain, *m_settings).load());
    }

    void unlockWithoutSaltChangesNothing()
    {
        QJsonObject answer = encryptedAnswer({provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password"))});
        // Pairing accepts an answer without a salt; the gap matters only at the unlock.
        answer.remove(QStringLiteral("salt"));
        pairWith(answer);
        m_panel.answer(CannedPanel::providersPath(), 500, {});
        QCoro::waitFor(m_app->pairWithPanel()); // leaves an error on screen and keeps the lines
        const QString before = m_app->errorTextValue();
        // Starts after the failed pairing has set its message, so it sees only what the unlock
        // does. The unlock returns false and leaves that message standing.
        QSignalSpy any(m_app.get(), &AppState::errorTextChanged);
        QVERIFY(!unlock(kFx.password()));
        QCOMPARE(any.count(), 0);
        QCOMPARE(m_app->errorTextValue(), before);
        QVERIFY(m_app->hasPendingUnlock());
    }

    void secondUnlockWhileDerivingIsIgnored()
    {
        // Without a count the default 310 000 rounds apply: long enough to press again.
        QJsonObject answer = encryptedAnswer({provider(QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password"))});
        answer.remove(QStringLiteral("iterations"));
        pairWith(answer);
        // Not awaited yet: the call runs up to its first wait, and the derivation is still going
        // on when the second attempt comes.
        auto first = m_app->unlock(kFx.password(), AppState::AfterUnlock::StoreOnly);
        QVERIFY(m_app->isUnlocking());
        QSignalSpy errors(m_app.get(), &AppState::errorTextChanged);
        // The second attempt returns false without an error. The first goes on and reports its own
        // result once it is awaited below.
        QCOMPARE(QCoro::waitFor(m_app->unlock(QStringLiteral("zweiter Versuch"), AppState::AfterUnlock::StoreOnly)), false);
        QCOMPARE(errors.count(), 0);
        // The fixture was sealed with 1000 rounds, so the default count gives another key.
        QCOMPARE(QCoro::waitFor(std::move(first)), false);
        QVERIFY(!m_app->isUnlocking());
        QCOMPARE(m_app->errorTextValue(), decryptionFailed());
    }
};

// A core application is enough here, as nothing is drawn; the moc include below belongs to the
// Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(TestAppStatePairing)
#include "tst_appstatepairing.moc"
