/*
 * Checks key derivation and the opening of sealed values against a JSON fixture made by another
 * implementation. The file is read once and shared; lineKey() derives the key for the fixture's
 * own device from it, and decrypt() gets that key, the sealed text and a player ID. Values for
 * this device have to open to the known plaintext, while a changed text, key or player ID has to
 * give no value at all. The other tests cover the limits on the iteration count, cancelling from
 * another thread, and the strict reading of base64.
 */
#include "panel/seccrypto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

/// Values sealed by fixtures/seal.py with Python's `cryptography` package.
const QJsonObject &fixtures()
{
    // Read on the first call and kept for the whole run. The test class calls this while its
    // members are set up, so a missing file aborts before the first test.
    static const QJsonObject all = [] {
        // PANEL_FIXTURES has to be a string literal, since it is joined with the file name at
        // compile time.
        QFile f(QStringLiteral(PANEL_FIXTURES "/sealed.json"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(f.fileName()));
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return all;
}

// For derivations that must succeed: an error aborts the run instead of handing a useless key to
// the checks that follow.
SecCrypto::Key keyOf(const SecCrypto::KeyResult &result)
{
    if (const auto *key = std::get_if<SecCrypto::Key>(&result))
        return *key;
    qFatal("no key derived");
}

// Returns the first entry of that name. An unknown name aborts, because an empty string would be
// refused by decrypt() and let a refusal test pass for the wrong reason.
QString sealedValue(const QString &name)
{
    for (const QJsonValue &v : fixtures().value(QLatin1String("sealed")).toArray()) {
        if (v[QLatin1String("name")].toString() == name)
            return v[QLatin1String("sealed")].toString();
    }
    qFatal("no sealed fixture %s", qPrintable(name));
}

} // namespace

/// Key derivation and opening of sealed lines, checked against another implementation.
class TestSecCrypto : public QObject
{
    Q_OBJECT

    QJsonObject m_line = fixtures().value(QLatin1String("line")).toObject();
    // Has to stay below m_line: members are initialised in the order of their declaration, and
    // this one reads m_line.
    QString m_device = m_line.value(QLatin1String("player_id")).toString();

    // Derives the key anew on each call, with the full number of rounds the fixture asks for.
    SecCrypto::Key lineKey() const
    {
        return keyOf(SecCrypto::deriveKey(m_line.value(QLatin1String("password")).toString(),
                                          m_line.value(QLatin1String("salt")).toString(),
                                          m_line.value(QLatin1String("iterations")).toInteger()));
    }

private Q_SLOTS:
    void deriveKeyMatchesOtherImplementation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<qint64>("iterations");
        QTest::addColumn<QByteArray>("expected");
        for (const QJsonValue &v : fixtures().value(QLatin1String("derivations")).toArray()) {
            const qint64 n = v[QLatin1String("iterations")].toInteger();
            // The rows come from the fixture, so a new derivation there is tested without a change
            // here. The expected key is stored as hex and compared as raw bytes.
            QTest::addRow("%lld rounds", n) << v[QLatin1String("password")].toString()
                                            << v[QLatin1String("salt")].toString() << n
                                            << QByteArray::fromHex(v[QLatin1String("key_hex")].toString().toLatin1());
        }
    }
    void deriveKeyMatchesOtherImplementation()
    {
        QFETCH(QString, password);
        QFETCH(QString, salt);
        QFETCH(qint64, iterations);
        QFETCH(QByteArray, expected);
        QCOMPARE(keyOf(SecCrypto::deriveKey(password, salt, iterations)).toByteArray(), expected);
    }

    void iterationRules()
    {
        // The one-round fixture row; 0 and negative counts are raised to it.
        const QJsonObject oneRound = fixtures().value(QLatin1String("derivations")).toArray().at(1).toObject();
        const QString password = oneRound.value(QLatin1String("password")).toString();
        const QString salt = oneRound.value(QLatin1String("salt")).toString();
        const QByteArray one = QByteArray::fromHex(oneRound.value(QLatin1String("key_hex")).toString().toLatin1());
        // Found by its position, the second entry of the array, so the order in the fixture
        // matters.
        QCOMPARE(keyOf(SecCrypto::deriveKey(password, salt, 0)).toByteArray(), one);
        QCOMPARE(keyOf(SecCrypto::deriveKey(password, salt, -5)).toByteArray(), one);
        // Two rounds must give another key, which shows that the count is really used and the two
        // matches above mean something.
        QVERIFY(keyOf(SecCrypto::deriveKey(password, salt, 2)).toByteArray() != one);
        // A panel asking for more than ten million rounds (hours of work at 2^32 - 1) is
        // refused at once, never cut down to another key.
        for (const qint64 count : {SecCrypto::kMaxIterations + 1, qint64(std::numeric_limits<quint32>::max()),
                                   qint64(1) << 32}) {
            // The last count, 2^32, has 32 zero bits at its low end: cut to 32 bits it would be 0,
            // be raised to one round and quietly give a weak key.
            const auto tooMany = SecCrypto::deriveKey(password, salt, count);
            QVERIFY(std::holds_alternative<SecCrypto::CryptoError>(tooMany));
            QCOMPARE(SecCrypto::message(std::get<SecCrypto::CryptoError>(tooMany)),
                     QStringLiteral("Der Schlüssel konnte nicht berechnet werden."));
        }
    }

    // A running derivation stops soon after it is told to.
    void derivationCanBeCancelled()
    {
        // Shared with the worker by reference, hence atomic, and it must outlive the task.
        std::atomic_bool cancel{false};
        auto future = QtConcurrent::run([&cancel] {
            return SecCrypto::deriveKey(QStringLiteral("pw"), QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="),
                                        SecCrypto::kMaxIterations, &cancel);
        });
        // Gives the worker time to start. The highest allowed count keeps it busy well beyond
        // that; a derivation that finished first would return a key and fail the test.
        QTest::qWait(50);
        cancel.store(true);
        // Destroying a QFuture does not wait for its task, so the task has to be over before
        // `cancel` goes out of scope.
        future.waitForFinished();
        const auto result = future.result();
        QVERIFY(std::holds_alternative<SecCrypto::CryptoError>(result));
        QCOMPARE(std::get<SecCrypto::CryptoError>(result), SecCrypto::CryptoError::Cancelled);
    }

    void badSalt_data()
    {
        QTest::addColumn<QString>("salt");
        QTest::newRow("empty") << "";
        QTest::newRow("not base64") << "kein salt!";
        // This row and the next are a valid 16-byte salt with a small change in spelling.
        // QByteArray::fromBase64() would by default decode both to the same bytes, so the check
        // has to be stricter than that.
        QTest::newRow("unpadded") << "AAECAwQFBgcICQoLDA0ODw";
        QTest::newRow("line break") << "AAECAwQFBgcI\nCQoLDA0ODw==";
        // Right length and right characters, but the padding stands in the middle, where only the
        // end may have it.
        QTest::newRow("padding inside") << "AA==AAAA";
    }
    void badSalt()
    {
        QFETCH(QString, salt);
        const auto result = SecCrypto::deriveKey(QStringLiteral("pw"), salt, 1);
        QVERIFY(std::holds_alternative<SecCrypto::CryptoError>(result));
        QCOMPARE(SecCrypto::message(std::get<SecCrypto::CryptoError>(result)),
                 QStringLiteral("Der Salt des Panels ist beschädigt."));
    }

    void opensValuesSealedForThisDevice()
    {
        const SecCrypto::Key key = lineKey();
        for (const QJsonValue &v : fixtures().value(QLatin1String("sealed")).toArray()) {
            const QString pid = v[QLatin1String("player_id")].toString();
            // The fixture also holds values sealed for other devices; those belong to the refusal
            // test.
            if (pid != m_device)
                continue;
            const auto opened = SecCrypto::decrypt(v[QLatin1String("sealed")].toString(), key, m_device);
            QCOMPARE(opened, std::optional(v[QLatin1String("plaintext")].toString()));
        }
        // 28 bytes: nonce and tag around an empty ciphertext, authentic, an empty text.
        QCOMPARE(QByteArray::fromBase64(sealedValue(QStringLiteral("empty")).toLatin1()).size(), 28);
        // An empty text is a success and differs from std::nullopt, which stands for a refusal.
        QCOMPARE(SecCrypto::decrypt(sealedValue(QStringLiteral("empty")), key, m_device), std::optional(QString()));
    }

    void refusesWhatDoesNotOpen_data()
    {
        QTest::addColumn<QString>("sealed");
        QTest::addColumn<QString>("playerId");
        QTest::addColumn<bool>("wrongKey");
        const QString server = sealedValue(QStringLiteral("server"));
        const QByteArray raw = QByteArray::fromBase64(server.toLatin1());
        QByteArray flipped = raw;
        // The changed bytes are encoded again below, so the base64 is well formed and the refusal
        // has to come from the authentication.
        flipped[14] = char(flipped[14] ^ 0x01);
        // This row and the next try both directions: a value opens only with the player ID it was
        // sealed for, even if the key is right.
        QTest::newRow("sealed for another device") << sealedValue(QStringLiteral("other-device")) << m_device << false;
        QTest::newRow("opened as another device") << server << QStringLiteral("06:00:00:00:00:01") << false;
        QTest::newRow("wrong password") << server << m_device << true;
        QTest::newRow("one bit changed") << QString::fromLatin1(flipped.toBase64()) << m_device << false;
        // One byte less than the 28 that nonce and tag alone take up, so there is nothing to open.
        QTest::newRow("27 bytes") << QString::fromLatin1(raw.left(27).toBase64()) << m_device << false;
        QTest::newRow("empty text") << QString() << m_device << false;
        // '4' and '5' differ only in the two bits the padding drops: the same bytes, spelled otherwise.
        QVERIFY(server.endsWith(QLatin1String("4=")));
        QString spareBits = server;
        // The character before the single '=' is changed. In base64 '4' is 56 (111000) and '5' is
        // 57 (111001); the last two bits are dropped, so both leave 1110. Only a check of the
        // spelling can tell them apart.
        spareBits[spareBits.size() - 2] = QLatin1Char('5');
        QTest::newRow("spare bits set before the padding") << spareBits << m_device << false;
        QTest::newRow("line break in base64") << server.left(8) + QLatin1Char('\n') + server.mid(8) << m_device << false;
        // Key, player ID and tag all fit here, but the plaintext is no valid text; it is refused
        // rather than returned with replacement characters.
        QTest::newRow("authentic but not utf-8") << fixtures().value(QLatin1String("not_utf8")).toString() << m_device
                                                 << false;
    }
    void refusesWhatDoesNotOpen()
    {
        QFETCH(QString, sealed);
        QFETCH(QString, playerId);
        QFETCH(bool, wrongKey);
        // The wrong key is derived with the fixture's salt but another password, so it is a proper
        // key that just does not fit.
        const SecCrypto::Key key = wrongKey ? keyOf(SecCrypto::deriveKey(QStringLiteral("Sommer2024?"),
                                                                         m_line.value(QLatin1String("salt")).toString(),
                                                                         1000))
                                            : lineKey();
        QCOMPARE(SecCrypto::decrypt(sealed, key, playerId), std::nullopt);
    }

    void associatedDataPrefixIsShared()
    {
        // Associated data has to match byte for byte on both sides or nothing opens, so a change
        // to the length or to the closing colon should fail here first.
        QCOMPARE(qstrlen(SecCrypto::kAssociatedDataPrefix), 17u);
        QVERIFY(QByteArray(SecCrypto::kAssociatedDataPrefix).endsWith(':'));
    }

    void randomBytesDiffer()
    {
        const auto a = SecCrypto::randomBytes(16);
        const auto b = SecCrypto::randomBytes(16);
        // Checked before the values are used, as randomBytes() can come back empty. Two sound
        // draws of 16 bytes are equal with a chance of 1 in 2^128, so equal ones mean a broken
        // source.
        QVERIFY(a && b);
        QCOMPARE(a->size(), 16);
        QVERIFY(*a != *b);
    }
};

// The application object made here also serves QTest::qWait(), which runs an event loop; no
// display is needed.
QTEST_GUILESS_MAIN(TestSecCrypto)
#include "tst_seccrypto.moc"
