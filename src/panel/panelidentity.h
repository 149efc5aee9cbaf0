#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "platform/keychainstore.h"

class SettingsStore;

/// The two values the panel knows this device by: the player ID and the pairing password.
/// Both are made on first use, kept in the keychain and never change afterwards. Without a
/// keychain they are kept for this run only. Use on the main thread.
class PanelIdentity
{
public:
    /// Keychain items (and the legacy settings keys of the first two).
    static QString playerIdKey() { return QStringLiteral("panel.playerid"); }
    static QString pairingPasswordKey() { return QStringLiteral("panel.pairingpw"); }
    static QString sourceKey() { return QStringLiteral("player_id_source"); }
    /// Letters without I and O, digits without 0 and 1: nothing to mix up when typed.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr int kPasswordLength = 12;
    /// Shown instead of the values when the system could not supply random bytes.
    static QString randomFailureText();

    using SeedSource = std::function<QString()>;
    using RandomSource = std::function<std::optional<QByteArray>(int)>;

    /// `seed` gives the device seed, `random` secure random bytes; the defaults are the machine's.
    PanelIdentity(KeychainStore &keychain, SettingsStore &settings, SeedSource seed = {}, RandomSource random = {});

    /// The device's player ID; absent when the keychain could not be read (nothing is drawn
    /// anew then: the panel knows the stored one) or one had to be drawn at random and the
    /// secure generator failed.
    std::optional<QString> playerId();
    /// The device's pairing password; absent when the keychain could not be read or the secure
    /// generator failed.
    std::optional<QString> pairingPassword();
    /// Why the last playerId() or pairingPassword() gave nothing: the keychain's read failure
    /// or the random generator's.
    QString failureText() const;

private:
    /// The stored value; absent when there is none, failed when the keychain could not say.
    KeychainStore::Read stored(const QString &key);
    void store(const QString &key, const QString &value);

    KeychainStore &m_keychain;
    SettingsStore &m_settings;
    SeedSource m_seed;
    RandomSource m_random;
    std::optional<QString> m_playerId;
    std::optional<QString> m_pairingPassword;
    bool m_readFailed = false;
};
