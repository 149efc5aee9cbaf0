#include "seccrypto.h"

#include "platform/logging.h"

#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

struct MacFree
{
    void operator()(EVP_MAC *p) const { EVP_MAC_free(p); }
};
struct MacCtxFree
{
    void operator()(EVP_MAC_CTX *p) const { EVP_MAC_CTX_free(p); }
};
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
};

bool isStrictBase64(const QString &text)
{
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'=') {
            ++padding;
            continue;
        }
        // Nothing may follow the padding.
        if (padding > 0)
            return false;
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                              || c == u'+' || c == u'/';
        if (!alphabet)
            return false;
    }
    return padding <= 2;
}

/// Wipes a buffer that held secret bytes before its memory goes back to the heap.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

} // namespace

SecCrypto::Key::~Key()
{
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

QString SecCrypto::message(CryptoError error)
{
    switch (error) {
    case CryptoError::BadSalt:
        return QStringLiteral("Der Salt des Panels ist beschädigt.");
    case CryptoError::KeyDerivation:
        return QStringLiteral("Der Schlüssel konnte nicht berechnet werden.");
    case CryptoError::Cancelled:
        return QStringLiteral("Entsperren abgebrochen.");
    }
    return {};
}

std::optional<QByteArray> SecCrypto::fromBase64Strict(const QString &text)
{
    if (!isStrictBase64(text))
        return std::nullopt;
    const QByteArray latin1 = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    // The last character before padding may carry bits that decoding drops
    // ("QR==" reads as "QQ=="); only the one spelling the encoder writes counts.
    if (!decoded || decoded.decoded.toBase64() != latin1)
        return std::nullopt;
    return std::move(decoded.decoded);
}

SecCrypto::KeyResult SecCrypto::deriveKey(const QString &password, const QString &saltB64, qint64 iterations,
                                          const std::atomic_bool *cancel)
{
    const auto salt = fromBase64Strict(saltB64);
    if (!salt || salt->isEmpty())
        return CryptoError::BadSalt;
    if (iterations > kMaxIterations)
        return CryptoError::KeyDerivation;
    const qint64 rounds = std::max<qint64>(iterations, 1);

    // PBKDF2-HMAC-SHA256 for one 32-byte block, written out so that it can
    // stop between rounds: T = U1 ^ U2 ^ ... with U1 = HMAC(P, S || 1) and
    // Ui = HMAC(P, Ui-1). Re-initialising the MAC without a key keeps the
    // prepared key, so a round costs what it costs inside OpenSSL's own PBKDF2.
    static const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
    if (!mac)
        return CryptoError::KeyDerivation;
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        return CryptoError::KeyDerivation;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    QByteArray secret = password.toUtf8();
    // OpenSSL reads no bytes for an empty password but wants a valid pointer.
    const unsigned char none = 0;
    const auto *secretData = secret.isEmpty() ? &none : reinterpret_cast<const unsigned char *>(secret.constData());
    const bool keyed = EVP_MAC_init(ctx.get(), secretData, size_t(secret.size()), params) == 1;
    wipe(secret);
    if (!keyed)
        return CryptoError::KeyDerivation;

    Key key;
    std::array<unsigned char, 32> u{};
    const unsigned char blockIndex[4] = {0, 0, 0, 1};
    size_t length = 0;
    bool ok = EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char *>(salt->constData()), size_t(salt->size())) == 1
              && EVP_MAC_update(ctx.get(), blockIndex, sizeof blockIndex) == 1
              && EVP_MAC_final(ctx.get(), u.data(), &length, u.size()) == 1 && length == u.size();
    std::copy(u.begin(), u.end(), key.data());
    for (qint64 round = 1; ok && round < rounds; ++round) {
        if (cancel && round % 4096 == 0 && cancel->load(std::memory_order_relaxed)) {
            OPENSSL_cleanse(u.data(), u.size());
            return CryptoError::Cancelled;
        }
        ok = EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) == 1 && EVP_MAC_update(ctx.get(), u.data(), u.size()) == 1
             && EVP_MAC_final(ctx.get(), u.data(), &length, u.size()) == 1;
        for (size_t i = 0; i < u.size(); ++i)
            key.data()[i] ^= u[i];
    }
    OPENSSL_cleanse(u.data(), u.size());
    if (!ok) {
        qCWarning(lcPanel) << "PBKDF2 failed";
        return CryptoError::KeyDerivation;
    }
    return key;
}

std::optional<QString> SecCrypto::decrypt(const QString &tokenB64, const Key &key, const QString &playerId)
{
    const auto sealed = fromBase64Strict(tokenB64);
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const qsizetype cipherSize = sealed->size() - kNonceBytes - kTagBytes;
    if (cipherSize > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed->constData());
    const unsigned char *nonce = bytes;
    const unsigned char *cipher = bytes + kNonceBytes;
    QByteArray tag = sealed->right(kTagBytes);
    const QByteArray aad = QByteArray(kAssociatedDataPrefix) + playerId.toUtf8();

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             int(aad.size()))
               != 1)
        return std::nullopt;

    QByteArray plain(cipherSize, Qt::Uninitialized);
    int written = 0;
    if (cipherSize > 0) {
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &written, cipher,
                              int(cipherSize))
            != 1) {
            wipe(plain);
            return std::nullopt;
        }
    }
    int tail = 0;
    // Only the tag decides: until Final succeeds the plaintext is not to be trusted or shown.
    const bool authentic = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
                           && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + written,
                                                  &tail)
                                  == 1;
    if (!authentic) {
        wipe(plain);
        return std::nullopt;
    }
    plain.truncate(written + tail);
    // A BOM is part of the text the panel sealed; keep it rather than drop it silently.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(plain);
    wipe(plain);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> SecCrypto::randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        // Whatever the buffer holds now is not random and must not be mistaken for it.
        qCWarning(lcPanel) << "secure random generator failed";
        return std::nullopt;
    }
    return bytes;
}
