/*
 * Links a player to one of the provider lines the panel offers and hands that line over encrypted.
 * The JSON pair route swaps a player ID and pairing password for a token, and the web form seals
 * the chosen line under a key derived from a separate security password. The providers route then
 * turns the token back into the player ID and returns that device's sealed line. The handlers
 * share one PairingState, in which the player ID in canonical form is the common key. Pairing and
 * form submission may happen in either order, since both create the device when it is missing.
 */
#include "panel/pairingroutes.h"

#include "panel/referencepanel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace {

// Sealing is done here with OpenSSL directly, apart from the player's own code, so the two
// sides check each other.
constexpr char kAssociatedDataPrefix[] = "orvanta-panel-v1:";
// Length of the random salt drawn for each assignment; 16 bytes become 24 Base64 characters in the
// providers answer.
constexpr int kSaltBytes = 16;

// One line as stored for a device. The label, salt and iteration count stay readable, because
// whoever decrypts needs the last two to derive the key again, while server, user and password
// hold the Base64 output of seal().
struct SealedLine
{
    QString label;
    QByteArray salt;
    int iterations = 0;
    QString server;
    QString user;
    QString password;
};

// A device comes into being either through the JSON route, without a line, or through the web
// form, with one. The pairing password given at that moment is the one later requests for the same
// player ID must repeat.
struct Device
{
    QString pairingPassword;
    // Empty until the form assigns a line; the providers route then answers with an empty list
    // instead of an error.
    std::optional<SealedLine> line;
};

/// What the pairing routes remember for the panel's lifetime: devices and their tokens.
class PairingState : public QObject
{
public:
    explicit PairingState(QObject *parent) : QObject(parent) {}
    // Keyed by the result of canonicalPlayerId(), so "02:ab:…" and "02:AB:…" reach the same entry.
    QHash<QString, Device> devices;
    // Maps to the player ID and not to the device itself, so a token keeps working when the
    // device's entry is replaced by a new assignment. Pairing again adds another token and leaves
    // earlier ones valid.
    QHash<QString, QString> playerIdByToken;
};

/// A line the page offers: the demo provider's account.
struct OfferedLine
{
    QString label;
    QString server;
    QString user;
    QString password;
};

// Builds the list anew from the options on every call. The form uses positions in this list as
// option values and the submit handler indexes a second call's result with them, so the order has
// to be the same for equal options.
QList<OfferedLine> offeredLines(const ReferencePanel::Options &o)
{
    if (!o.providerURL.isValid() || o.providerURL.host().isEmpty())
        return {};
    return {{QStringLiteral("Demo-Anbieter"), o.providerURL.toString(), o.providerUser, o.providerPassword}};
}

// Source of salts, nonces and tokens. A failure ends the process, so the uninitialised buffer
// never reaches a caller.
QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), n) != 1)
        qFatal("reference panel: no secure random bytes");
    return bytes;
}

// PBKDF2 with HMAC-SHA256. The same password, salt and iteration count give the same key, which is
// how the receiving side can rebuild it without the key ever being sent.
QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    // The password counts as UTF-8 bytes, so "ä" contributes two; the other side has to encode it
    // the same way to get the same key.
    const QByteArray secret = password.toUtf8();
    // 32 bytes is the key size of AES-256. seal() passes a bare pointer to OpenSSL, so a shorter
    // key would be read past its end.
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        qFatal("reference panel: PBKDF2 failed");
    return key;
}

/// Base64 of nonce, ciphertext and tag, bound to the player ID by the associated data.
QString seal(const QByteArray &key, const QString &plaintext, const QString &playerId)
{
    // Lets the unique_ptr release the OpenSSL context with its own free function when seal()
    // returns.
    struct CtxFree
    {
        void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    // Drawn anew for each call, because the submit handler seals three values under one key and
    // GCM must not see the same key and nonce twice. 12 bytes is GCM's default nonce length, so no
    // call to set it is needed.
    const QByteArray nonce = randomBytes(12);
    const QByteArray plain = plaintext.toUtf8();
    // For player 02:AB:CD:EF:12:34 this is "orvanta-panel-v1:02:AB:CD:EF:12:34". It is
    // authenticated but not part of the output, so the receiver must rebuild it byte for byte,
    // with the ID in upper case, or the tag check fails.
    const QByteArray aad = QByteArray(kAssociatedDataPrefix) + playerId.toUtf8();
    // GCM adds no padding, so the ciphertext is exactly as long as the plaintext.
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(16, Qt::Uninitialized);
    int len = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The update call with a null output buffer feeds the associated data; GCM requires that
    // before any plaintext. The chain stops at the first call that fails.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) == 1
              && EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                                   int(aad.size()))
                     == 1;
    // An empty plaintext skips this step and still gets a tag, so the result is the 12-byte nonce
    // followed by the 16-byte tag.
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len,
                               reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()))
             == 1;
    // The tag exists only after the final call, hence the order. In GCM that call writes no
    // further bytes, which is why its output pointer may be null.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), nullptr, &len) == 1
         && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(tag.size()), tag.data()) == 1;
    if (!ok)
        qFatal("reference panel: AES-GCM failed");
    // The receiver splits by position: the first 12 bytes are the nonce, the last 16 the tag.
    // "demo" gives 12 + 4 + 16 = 32 bytes, or 44 Base64 characters.
    return QString::fromLatin1((nonce + cipher + tag).toBase64());
}

/// Fields of a form body ("a=1&b=x+y"), "+" read as a blank.
QUrlQuery formFields(const QByteArray &body)
{
    // QUrlQuery leaves "+" alone, so it is rewritten before parsing. A plus sign that was typed
    // arrives as "%2B" and is not touched here.
    QByteArray text = body;
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

// A missing field and an empty one both come back as an empty string, so the handlers test for
// emptiness alone.
QString field(const QUrlQuery &form, const QString &name)
{
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

/// The player ID in its canonical upper-case form; empty when it has the wrong shape.
QString canonicalPlayerId(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    // Surrounding blanks are dropped before the match: " 02:ab:cd:ef:12:34 " becomes
    // "02:AB:CD:EF:12:34", while "02-ab-cd-ef-12-34" gives an empty string.
    const QString trimmed = text.trimmed();
    return shape.match(trimmed).hasMatch() ? trimmed.toUpper() : QString();
}

QString bearerToken(const PanelRequest &request)
{
    // The scheme is matched with its exact case and one blank, 7 characters in all. Any other
    // header gives an empty token, which belongs to no player.
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(header.mid(7).trimmed());
}

// The title is escaped here, but the content is inserted as HTML, so callers must escape every
// outside value they put into it. Both go through one arg() call, so a "%2" inside the title is
// not taken for a placeholder.
QByteArray page(const QString &title, const QString &content)
{
    return QStringLiteral(R"(<!doctype html>
<html lang="de"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1 – Orvanta Panel</title>
<style>
body{font-family:system-ui,sans-serif;background:#121214;color:#f2f2f7;margin:0}
main{max-width:30rem;margin:2rem auto;padding:0 1rem}
h1{font-size:1.6rem}
label{display:block;margin:1rem 0 .3rem;color:#9a9aa2;font-size:.9rem}
input,select{width:100%;box-sizing:border-box;padding:.6rem;border-radius:.5rem;border:1px solid #33333a;background:#1c1c1f;color:#f2f2f7;font-size:1rem}
input.mono{font-family:ui-monospace,monospace}
button{margin-top:1.5rem;width:100%;padding:.8rem;border:0;border-radius:.5rem;background:#3d8bfd;color:#fff;font-size:1rem;font-weight:600}
.error{color:#ff453a}.ok{color:#32d74b}
</style></head><body><main><h1>%1</h1>
%2
</main></body></html>
)")
        .arg(title.toHtmlEscaped(), content)
        .toUtf8();
}

// Serves the first view as well as the redisplay after a refusal, where the error text appears
// above the fields. The ID and pairing password are filled in again; the security password is not
// passed in and has to be retyped.
QString pairForm(const ReferencePanel::Options &options, const QString &playerId, const QString &pairingPassword,
                 const QString &error = {})
{
    QString html;
    if (!error.isEmpty())
        html += QStringLiteral("<p class=\"error\" id=\"error\">%1</p>\n").arg(error.toHtmlEscaped());
    const QList<OfferedLine> lines = offeredLines(options);
    if (lines.isEmpty())
        return html + QStringLiteral("<p class=\"error\">Dieses Panel kennt keine Line (Option --provider fehlt).</p>");
    html += QStringLiteral(
                "<p>Player-ID und Pairing-Passwort zeigt der Player in Schritt 1. Das Sicherheits-Passwort "
                "verschlüsselt die Line für genau dieses Gerät; im Player wird es zum Entsperren gebraucht.</p>\n"
                "<form method=\"post\" action=\"/pair\">\n"
                "<label for=\"mac\">Player-ID</label><input class=\"mono\" id=\"mac\" name=\"mac\" value=\"%1\" required>\n"
                "<label for=\"pw\">Pairing-Passwort</label><input class=\"mono\" id=\"pw\" name=\"pw\" value=\"%2\" required>\n"
                "<label for=\"security\">Sicherheits-Passwort</label>"
                "<input type=\"password\" id=\"security\" name=\"security\" autocomplete=\"new-password\" required>\n"
                "<label for=\"line\">Line</label><select id=\"line\" name=\"line\">\n")
                .arg(playerId.toHtmlEscaped(), pairingPassword.toHtmlEscaped());
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].label + QStringLiteral(" – ") + lines[i].user + QStringLiteral(" @ ") + lines[i].server;
        // The option's value is the line's index. The number is filled in first and the text last,
        // so percent signs in the text are not read as placeholders.
        html += QStringLiteral("<option value=\"%1\">%2</option>\n").arg(i).arg(text.toHtmlEscaped());
    }
    html += QStringLiteral("</select>\n<button type=\"submit\">Line für dieses Gerät anlegen</button>\n</form>");
    return html;
}

} // namespace

void registerPairingRoutes(ReferencePanel &panel, PanelRouter &router)
{
    // As a child of the panel, the state is deleted in the QObject base destructor, after the
    // server and the router with its handlers are gone. The raw pointers captured below therefore
    // stay valid as long as a handler can run.
    auto *state = new PairingState(&panel);
    const ReferencePanel::Options *options = &panel.options();

    router.add(QStringLiteral("pair"), "POST", QStringLiteral("/api/v1/pair"),
               [state](const PanelRequest &request, const PanelReply &reply) {
                   const QUrlQuery form = formFields(request.body);
                   const QString playerId = canonicalPlayerId(field(form, QStringLiteral("mac")));
                   const QString password = field(form, QStringLiteral("password"));
                   if (playerId.isEmpty() || password.isEmpty())
                       return reply.error(400, QStringLiteral("mac und password werden gebraucht"));
                   // The password is compared before anything is stored, so a refused request
                   // changes neither devices nor tokens. For an unknown ID, the password sent now
                   // becomes the one that counts.
                   auto it = state->devices.find(playerId);
                   if (it != state->devices.end() && it->pairingPassword != password)
                       return reply.error(401, QStringLiteral("Pairing-Passwort passt nicht zur Player-ID"));
                   // A device the panel has not seen yet is remembered; it has no line until the
                   // page assigns one.
                   if (it == state->devices.end())
                       state->devices.insert(playerId, Device{password, std::nullopt});
                   // 24 random bytes give 48 hex characters.
                   const QString token = QString::fromLatin1(randomBytes(24).toHex());
                   state->playerIdByToken.insert(token, playerId);
                   reply.json(200, QJsonDocument(QJsonObject{{QStringLiteral("token"), token}}).toJson(QJsonDocument::Compact));
               });

    router.add(QStringLiteral("providers"), "GET", QStringLiteral("/api/v1/providers"),
               [state](const PanelRequest &request, const PanelReply &reply) {
                   // A missing header, an empty token and an unknown one all yield an empty player
                   // ID here, and so the same 401.
                   const QString playerId = state->playerIdByToken.value(bearerToken(request));
                   if (playerId.isEmpty())
                       return reply.error(401, QStringLiteral("Token unbekannt"));
                   // Looked up on every request, so a line assigned after pairing shows up under
                   // the token the player already holds.
                   const Device device = state->devices.value(playerId);
                   QJsonObject answer{{QStringLiteral("encrypted"), true},
                                      {QStringLiteral("name"), QStringLiteral("Orvanta Referenz-Panel")}};
                   QJsonArray providers;
                   if (device.line) {
                       // Salt and iteration count appear only together with a line; without one
                       // the answer is still 200, with "providers" as an empty array.
                       answer.insert(QStringLiteral("salt"), QString::fromLatin1(device.line->salt.toBase64()));
                       answer.insert(QStringLiteral("iterations"), device.line->iterations);
                       providers.append(QJsonObject{{QStringLiteral("label"), device.line->label},
                                                    {QStringLiteral("cipher_server_url"), device.line->server},
                                                    {QStringLiteral("cipher_username"), device.line->user},
                                                    {QStringLiteral("cipher_password"), device.line->password}});
                   }
                   answer.insert(QStringLiteral("providers"), providers);
                   reply.json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
               });

    router.add(QStringLiteral("pairPage"), "GET", QStringLiteral("/pair"),
               [options](const PanelRequest &request, const PanelReply &reply) {
                   // Both values merely prefill the form and are shown as given; their shape is
                   // checked when the form is posted.
                   const QString playerId = request.query.queryItemValue(QStringLiteral("mac"), QUrl::FullyDecoded);
                   const QString password = request.query.queryItemValue(QStringLiteral("pw"), QUrl::FullyDecoded);
                   reply.html(200, page(QStringLiteral("Gerät koppeln"), pairForm(*options, playerId, password)));
               });

    router.add(QStringLiteral("pairSubmit"), "POST", QStringLiteral("/pair"),
               [state, options](const PanelRequest &request, const PanelReply &reply) {
                   const QUrlQuery form = formFields(request.body);
                   const QString typedId = field(form, QStringLiteral("mac"));
                   const QString playerId = canonicalPlayerId(typedId);
                   const QString password = field(form, QStringLiteral("pw")).trimmed();
                   // Taken exactly as typed, blanks included, since it goes into the key. It is
                   // neither stored nor sent back, so a forgotten one means assigning the line
                   // again.
                   const QString security = field(form, QStringLiteral("security"));
                   bool numeric = false;
                   // toInt() returns 0 for text like "abc", which would pass as the first line;
                   // the flag tells the two apart.
                   const int lineIndex = field(form, QStringLiteral("line")).toInt(&numeric);
                   const QList<OfferedLine> lines = offeredLines(*options);
                   // Shows the form again with the ID as typed, not the canonical form, which is
                   // empty for a malformed ID.
                   auto refuse = [&](int status, const QString &message) {
                       reply.html(status, page(QStringLiteral("Gerät koppeln"), pairForm(*options, typedId, password, message)));
                   };
                   if (playerId.isEmpty())
                       return refuse(400, QStringLiteral("Die Player-ID hat nicht die Form 02:AB:CD:EF:12:34."));
                   if (password.isEmpty())
                       return refuse(400, QStringLiteral("Das Pairing-Passwort fehlt."));
                   if (security.isEmpty())
                       return refuse(400, QStringLiteral("Bitte ein Sicherheits-Passwort setzen."));
                   // With one line offered only index 0 passes; with none, 0 >= 0 refuses every
                   // index, so the access below stays in range.
                   if (!numeric || lineIndex < 0 || lineIndex >= lines.size())
                       return refuse(400, QStringLiteral("Bitte eine Line wählen."));
                   // Has to come before the insert further down, which would otherwise replace the
                   // line and the pairing password of a known device.
                   auto it = state->devices.find(playerId);
                   if (it != state->devices.end() && it->pairingPassword != password)
                       return refuse(403, QStringLiteral("Das Pairing-Passwort passt nicht zu dieser Player-ID."));

                   const OfferedLine &offered = lines[lineIndex];
                   SealedLine sealed;
                   sealed.label = offered.label;
                   // A new salt for each submission gives a new key even when the security
                   // password is the same as before.
                   sealed.salt = randomBytes(kSaltBytes);
                   sealed.iterations = options->pairingIterations;
                   // Derived once for the three values, as the iterations make this the costly
                   // step; it runs inside the handler, which answers only afterwards.
                   const QByteArray key = deriveKey(security, sealed.salt, sealed.iterations);
                   sealed.server = seal(key, offered.server, playerId);
                   sealed.user = seal(key, offered.user, playerId);
                   sealed.password = seal(key, offered.password, playerId);
                   // Replaces the whole entry, so a device holds at most one line and the latest
                   // submission wins.
                   state->devices.insert(playerId, Device{password, sealed});
                   const QString done = QStringLiteral(
                       "<p class=\"ok\" id=\"done\">Die Line „%1“ ist für %2 hinterlegt.</p>\n"
                       "<p>Zurück im Player „Jetzt koppeln“ wählen und das Sicherheits-Passwort eingeben.</p>")
                                            .arg(offered.label.toHtmlEscaped(), playerId.toHtmlEscaped());
                   reply.html(200, page(QStringLiteral("Line angelegt"), done));
               });
}
