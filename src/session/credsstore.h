#pragma once

#include "xtream/xtreamcreds.h"

#include <optional>

class KeychainStore;
class SettingsStore;

/// Keeps the active line in the keychain; moves a line left in the settings by earlier versions
/// over. Without a keychain the line is kept in memory for this run only.
class CredsStore
{
public:
    /// Keychain account and legacy settings key of the active line.
    static QString key() { return QStringLiteral("xtream.creds.v1"); }

    CredsStore(KeychainStore &keychain, SettingsStore &settings);

    void save(const XtreamCreds &creds);
    /// The stored line. When the keychain fails to answer, absent, and a legacy
    /// line in the settings stays where it is (it must not replace the unread one).
    std::optional<XtreamCreds> load();
    /// The last load() could not read the keychain.
    bool readFailed() const { return m_readFailed; }
    /// Deletes the line from the keychain, the legacy settings key and memory.
    void remove();

    bool keychainAvailable() const;

private:
    KeychainStore &m_keychain;
    SettingsStore &m_settings;
    std::optional<XtreamCreds> m_memory;
    bool m_readFailed = false;
};
