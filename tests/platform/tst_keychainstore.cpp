#include "platform/keychainstore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// The same schema the store writes with, so the test can look behind it.
const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "de.orvanta.player.KeychainItem";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &s;
}

int itemCount(const char *service, const char *account)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", service, "account", account, nullptr);
    if (error) {
        g_error_free(error);
        return -1;
    }
    const int n = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return n;
}

bool storeRaw(const QByteArray &bytes, const char *account)
{
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError *error = nullptr;
    const bool ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "raw", value,
                                                      nullptr, &error, "service", KeychainStore::kDefaultService,
                                                      "account", account, nullptr);
    secret_value_unref(value);
    if (error)
        g_error_free(error);
    return ok;
}

bool noKeyringRun() { return !qEnvironmentVariableIsEmpty("ORVANTA_TEST_NO_KEYRING"); }

} // namespace

/// Secrets go to the real Secret Service (gnome-keyring in the isolated
/// session) and nowhere else; without one the store does nothing, quickly.
class TestKeychainStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        if (noKeyringRun() != QByteArray(QTest::currentTestFunction()).startsWith("unavailable"))
            QSKIP("belongs to the other run (with or without keyring)");
    }

    void writeReadReplaceDelete_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("line json") << R"({"host":"http://a.example","username":"u","password":"p w"})"
                                   << R"({"host":"http://b.example","username":"u2","password":"x"})";
        QTest::newRow("unicode") << QStringLiteral("Geheimnis ÄÖÜß 🔑") << QStringLiteral("\n  ");
        QTest::newRow("empty text") << QString() << QStringLiteral("nicht leer");
    }

    void writeReadReplaceDelete()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        KeychainStore store;
        QVERIFY(store.available());
        const QString key = QStringLiteral("xtream.creds.v1");
        QCOMPARE(store.string(key), std::nullopt);

        store.set(first, key);
        QCOMPARE(store.string(key), std::optional<QString>(first));
        QCOMPARE(KeychainStore().string(key), std::optional<QString>(first)); // not cached in the object

        store.set(second, key);
        QCOMPARE(store.string(key), std::optional<QString>(second));
        QCOMPARE(itemCount(KeychainStore::kDefaultService, "xtream.creds.v1"), 1);

        store.remove(key);
        QCOMPARE(store.string(key), std::nullopt);
        QCOMPARE(itemCount(KeychainStore::kDefaultService, "xtream.creds.v1"), 0);
        store.remove(key); // deleting what is gone is harmless
    }

    void keysAndServicesAreSeparate()
    {
        KeychainStore store;
        KeychainStore other(QStringLiteral("de.orvanta.player.test-other"));
        store.set(QStringLiteral("A"), QStringLiteral("panel.playerid"));
        store.set(QStringLiteral("B"), QStringLiteral("panel.pairingpw"));
        other.set(QStringLiteral("C"), QStringLiteral("panel.playerid"));

        QCOMPARE(store.string(QStringLiteral("panel.playerid")), std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(store.string(QStringLiteral("panel.pairingpw")), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(other.string(QStringLiteral("panel.playerid")), std::optional<QString>(QStringLiteral("C")));

        store.remove(QStringLiteral("panel.playerid"));
        QCOMPARE(store.string(QStringLiteral("panel.pairingpw")), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(other.string(QStringLiteral("panel.playerid")), std::optional<QString>(QStringLiteral("C")));
    }

    void nonUtf8ItemReadsAbsent()
    {
        QVERIFY(storeRaw(QByteArray("\xff\xfe\xc3", 3), "xtream.creds.profile.1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not hold UTF-8"));
        QCOMPARE(KeychainStore().string(QStringLiteral("xtream.creds.profile.1")), std::nullopt);
    }

    void unavailableWithoutBus()
    {
        // A bus address that leads nowhere must fail fast, not wait for a
        // D-Bus time-out.
        const QByteArray realBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvanta-test-bus");
        QElapsedTimer timer;
        timer.start();
        KeychainStore store;
        QVERIFY(!store.available());
        store.set(QStringLiteral("geheim"), QStringLiteral("xtream.creds.v1"));
        QCOMPARE(store.string(QStringLiteral("xtream.creds.v1")), std::nullopt);
        store.remove(QStringLiteral("xtream.creds.v1"));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        qputenv("DBUS_SESSION_BUS_ADDRESS", realBus);

        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
        QVERIFY(!KeychainStore().available());
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("DBUS_SESSION_BUS_ADDRESS", realBus);
    }

    void unavailableWithoutKeyring()
    {
        // A bus where the Secret Service can be started but has no keyring
        // to keep items in: nothing is written anywhere.
        KeychainStore store;
        QVERIFY(!store.available());
        const QByteArray secret = "geheim-7f3a9c";
        store.set(QString::fromLatin1(secret), QStringLiteral("xtream.creds.v1"));
        QCOMPARE(store.string(QStringLiteral("xtream.creds.v1")), std::nullopt);
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            QDirIterator it(qEnvironmentVariable(var), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly))
                    QVERIFY2(!file.readAll().contains(secret), qPrintable(file.fileName()));
            }
        }
    }

    void unavailableTextIsGerman()
    {
        QVERIFY(KeychainStore::unavailableText().startsWith(QStringLiteral("Kein Schlüsselbund verfügbar")));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
