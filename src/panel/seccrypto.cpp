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

struct KdfFree
{
    void operator()(EVP_KDF *p) const { EVP_KDF_free(p); }
};
struct KdfCtxFree
{
    void operator()(EVP_KDF_CTX *p) const { EVP_KDF_CTX_free(p); }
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

SecCrypto::KeyResult SecCrypto::deriveKey(const QString &password, const QString &saltB64, qint64 iterations)
{
    const auto salt = fromBase64Strict(saltB64);
    if (!salt || salt->isEmpty())
        return CryptoError::BadSalt;
    // The derivation takes a 32-bit count on other platforms; a larger one is refused rather
    // than cut down to a different key.
    if (iterations > qint64(std::numeric_limits<quint32>::max()))
        return CryptoError::KeyDerivation;
    uint64_t rounds = uint64_t(std::max<qint64>(iterations, 1));

    static const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
    if (!kdf)
        return CryptoError::KeyDerivation;
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        return CryptoError::KeyDerivation;

    QByteArray secret = password.toUtf8();
    // OpenSSL reads no bytes for an empty password but wants a valid pointer.
    char none = 0;
    char *secretData = secret.isEmpty() ? &none : secret.data();
    QByteArray saltBytes = *salt;
    char digest[] = "SHA256";
    // Off: the panel chooses salt length and rounds (the lower-bound checks would refuse short
    // salts and single rounds that the panel may legitimately send).
    int lowerBoundChecks = 1;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, secretData, size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltBytes.data(), size_t(saltBytes.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &lowerBoundChecks),
        OSSL_PARAM_construct_end(),
    };
    Key key;
    const int ok = EVP_KDF_derive(ctx.get(), key.data(), size_t(Key::size()), params);
    wipe(secret);
    if (ok != 1) {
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
