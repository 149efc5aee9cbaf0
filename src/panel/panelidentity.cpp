#include "panelidentity.h"

#include "panel/playeridentity.h"
#include "panel/seccrypto.h"
#include "platform/keychainstore.h"
#include "platform/logging.h"
#include "platform/settingsstore.h"

namespace {
const QString kSourceHardware = QStringLiteral("hw-v1");
const QString kSourceRandom = QStringLiteral("random");
} // namespace

QString PanelIdentity::randomFailureText()
{
    return QStringLiteral("Der Zufallsgenerator des Systems hat versagt. Player-ID und Pairing-Passwort "
                          "konnten nicht erzeugt werden — bitte den Player neu starten.");
}

PanelIdentity::PanelIdentity(KeychainStore &keychain, SettingsStore &settings, SeedSource seed, RandomSource random)
    : m_keychain(keychain)
    , m_settings(settings)
    , m_seed(seed ? std::move(seed) : SeedSource([] { return PlayerIdentity::deviceSeed(); }))
    , m_random(random ? std::move(random) : RandomSource(&SecCrypto::randomBytes))
{
}

KeychainStore::Read PanelIdentity::stored(const QString &key)
{
    KeychainStore::Read value = m_keychain.read(key);
    m_readFailed = value.failed();
    if (value.found() && value.text.isEmpty())
        value.status = KeychainStore::Read::Status::Absent;
    return value;
}

QString PanelIdentity::failureText() const
{
    return m_readFailed ? KeychainStore::readFailedText() : randomFailureText();
}

void PanelIdentity::store(const QString &key, const QString &value)
{
    m_keychain.set(value, key);
}

std::optional<QString> PanelIdentity::playerId()
{
    if (m_playerId)
        return m_playerId;
    const KeychainStore::Read id0 = stored(playerIdKey());
    if (id0.found()) {
        m_playerId = id0.text;
        return m_playerId;
    }
    // Drawing a new ID over one the keychain merely failed to give would
    // break the pairing the panel knows.
    if (id0.failed())
        return std::nullopt;
    // An older version kept the ID in the settings. It is no secret, so it may stay there too.
    if (auto legacy = m_settings.stringValue(playerIdKey()); legacy && !legacy->isEmpty()) {
        store(playerIdKey(), *legacy);
        m_playerId = legacy;
        return m_playerId;
    }
    QString id;
    QString source;
    const QString seed = m_seed();
    if (!seed.isEmpty()) {
        id = PlayerIdentity::derivePlayerId(seed);
        source = kSourceHardware;
    } else {
        const auto bytes = m_random(6);
        if (!bytes || bytes->size() != 6)
            return std::nullopt;
        id = PlayerIdentity::formatPlayerId(*bytes);
        source = kSourceRandom;
    }
    store(playerIdKey(), id);
    store(sourceKey(), source);
    m_playerId = id;
    return m_playerId;
}

std::optional<QString> PanelIdentity::pairingPassword()
{
    if (m_pairingPassword)
        return m_pairingPassword;
    const KeychainStore::Read password0 = stored(pairingPasswordKey());
    if (password0.found()) {
        m_pairingPassword = password0.text;
        return m_pairingPassword;
    }
    if (password0.failed())
        return std::nullopt;
    if (auto legacy = m_settings.stringValue(pairingPasswordKey()); legacy && !legacy->isEmpty()) {
        store(pairingPasswordKey(), *legacy);
        // A secret must not stay readable in the settings file, but it may leave only once the
        // keychain really holds it: losing it would break the pairing the panel knows.
        if (m_keychain.string(pairingPasswordKey()) == legacy)
            m_settings.remove(pairingPasswordKey());
        else
            qCWarning(lcPanel) << "pairing password stays in the settings: the keychain did not take it";
        m_pairingPassword = legacy;
        return m_pairingPassword;
    }
    const auto bytes = m_random(kPasswordLength);
    if (!bytes || bytes->size() != kPasswordLength)
        return std::nullopt;
    QString password;
    password.reserve(kPasswordLength);
    // 256 is a multiple of 32: every character is equally likely.
    for (const char b : *bytes)
        password.append(QLatin1Char(kAlphabet[uchar(b) % 32]));
    store(pairingPasswordKey(), password);
    m_pairingPassword = password;
    return m_pairingPassword;
}
