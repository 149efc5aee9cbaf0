// Opening the panel's sealed line values: the panel's answer with the sealed
// fields, and each sealed value itself. Only a value sealed with the right key
// for this player opens, to exactly the text that was sealed; any changed byte
// keeps it shut.
#include "fuzzsupport.h"

#include "panel/panelprovidersresponse.h"
#include "panel/seccrypto.h"

#include <openssl/evp.h>

#include <memory>

namespace {

const QString kPlayerId = QStringLiteral("ORV-FUZZ-0001");

const SecCrypto::Key &key()
{
    static const SecCrypto::Key k = [] {
        const auto r = SecCrypto::deriveKey(QStringLiteral("fuzz-passwort"), QStringLiteral("c2FsdC1mdXp6"), 1);
        FuzzSupport::check(std::holds_alternative<SecCrypto::Key>(r), "key derivation");
        return std::get<SecCrypto::Key>(r);
    }();
    return k;
}

// Seals `plain` as the panel does: nonce, ciphertext and tag, in Base64.
QString seal(const QByteArray &plain, const QByteArray &nonce)
{
    struct Free { void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); } };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx(EVP_CIPHER_CTX_new());
    const QByteArray aad = QByteArray(SecCrypto::kAssociatedDataPrefix) + kPlayerId.toUtf8();
    QByteArray out = nonce;
    out.resize(nonce.size() + plain.size() + SecCrypto::kTagBytes);
    auto *cipher = reinterpret_cast<unsigned char *>(out.data()) + nonce.size();
    int len = 0, tail = 0;
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key().data(),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                             int(aad.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, SecCrypto::kTagBytes, cipher + plain.size()) == 1;
    FuzzSupport::check(ok, "sealing");
    return QString::fromLatin1(out.toBase64());
}

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = p[i];
        int len = 0;
        char32_t cp = 0, min = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        else return false;
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QByteArray input = FuzzSupport::bytes(data, size);

    // The panel's answer, and every sealed field in it.
    if (const auto response = PanelProvidersResponse::fromJson(input); response && response->providers) {
        for (const PanelProvider &p : *response->providers) {
            (void)p.id();
            for (const auto &field : {p.cipherServerUrl, p.cipherUsername, p.cipherPassword})
                if (field)
                    (void)SecCrypto::decrypt(*field, key(), kPlayerId);
        }
        if (response->salt)
            (void)SecCrypto::fromBase64Strict(*response->salt);
    }

    // The input as a sealed value: forging a tag is out of reach, so it never opens.
    const QString asToken = QString::fromUtf8(input);
    FuzzSupport::check(!SecCrypto::decrypt(asToken, key(), kPlayerId), "an unsealed value opens");
    if (const auto raw = SecCrypto::fromBase64Strict(asToken))
        FuzzSupport::check(QString::fromLatin1(raw->toBase64()) == asToken, "strict Base64 reads back as written");

    // The input as the text the panel sealed.
    const uint64_t h = FuzzSupport::hash(data, size);
    const QByteArray nonce = QByteArray::number(h, 16).rightJustified(SecCrypto::kNonceBytes, '0').right(SecCrypto::kNonceBytes);
    const QString sealed = seal(input, nonce);
    const auto opened = SecCrypto::decrypt(sealed, key(), kPlayerId);
    FuzzSupport::check(opened.has_value() == isUtf8(input), "a sealed text opens exactly when it is UTF-8");
    if (opened)
        FuzzSupport::check(opened->toUtf8() == input, "a sealed text opens to itself");
    FuzzSupport::check(!SecCrypto::decrypt(sealed, key(), QStringLiteral("ORV-FUZZ-0002")), "a value opens for another player");

    QByteArray tampered = QByteArray::fromBase64(sealed.toLatin1());
    const qsizetype at = qsizetype(h % uint64_t(tampered.size()));
    tampered[at] = char(tampered[at] ^ (1 << ((h >> 32) % 8)));
    FuzzSupport::check(!SecCrypto::decrypt(QString::fromLatin1(tampered.toBase64()), key(), kPlayerId),
                       "a changed sealed value opens");
    return 0;
}
