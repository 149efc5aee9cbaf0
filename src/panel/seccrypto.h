#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <optional>
#include <variant>

/// The device side of the panel's line encryption: PBKDF2-HMAC-SHA256 key derivation,
/// AES-256-GCM opening bound to the player ID, strict Base64 and secure random bytes.
/// Stateless and safe to call from any thread.
class SecCrypto
{
public:
    enum class CryptoError { BadSalt, KeyDerivation, Cancelled };
    /// The German message for the user.
    static QString message(CryptoError error);

    /// Prefix of the associated data of every sealed value, followed by the player ID.
    /// The panel seals with the same constant.
    static constexpr char kAssociatedDataPrefix[] = "orvanta-panel-v1:";
    /// Rounds when the panel names none.
    static constexpr qint64 kDefaultIterations = 310000;
    /// Most rounds a panel may ask for: some seconds of work. Beyond it a panel
    /// could hold the device busy for hours; such a count is `KeyDerivation`.
    static constexpr qint64 kMaxIterations = 10'000'000;
    static constexpr int kNonceBytes = 12;
    static constexpr int kTagBytes = 16;

    /// A 256-bit AES key; wiped from memory when it goes.
    class Key
    {
    public:
        Key() { m_bytes.fill(0); }
        Key(const Key &other) = default;
        Key &operator=(const Key &other) = default;
        ~Key();

        const unsigned char *data() const { return m_bytes.data(); }
        unsigned char *data() { return m_bytes.data(); }
        static constexpr int size() { return 32; }
        QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(data()), size()); }

    private:
        std::array<unsigned char, 32> m_bytes;
    };
    using KeyResult = std::variant<Key, CryptoError>;

    /// The key from the password's UTF-8 bytes as typed, the Base64 salt and the rounds (raised
    /// to 1 when lower). An empty or malformed salt is `BadSalt`; more than `kMaxIterations`
    /// rounds or a failing derivation are `KeyDerivation`. Takes noticeable time at the default
    /// rounds; when `cancel` is given and becomes true the work stops soon, as `Cancelled`.
    static KeyResult deriveKey(const QString &password, const QString &saltB64, qint64 iterations,
                               const std::atomic_bool *cancel = nullptr);

    /// Opens one sealed value (Base64 of nonce, ciphertext and tag) for this player ID. Absent
    /// when the text is not strict Base64, too short, fails authentication or is not UTF-8.
    static std::optional<QString> decrypt(const QString &tokenB64, const Key &key, const QString &playerId);

    /// Standard, padded Base64 without blanks or line breaks; absent otherwise.
    static std::optional<QByteArray> fromBase64Strict(const QString &text);

    /// `count` bytes from the system's secure generator; absent when it reports a failure.
    static std::optional<QByteArray> randomBytes(int count);
};
