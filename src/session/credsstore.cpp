#include "credsstore.h"

#include "platform/keychainstore.h"
#include "platform/settingsstore.h"

CredsStore::CredsStore(KeychainStore &keychain, SettingsStore &settings)
    : m_keychain(keychain)
    , m_settings(settings)
{
}

bool CredsStore::keychainAvailable() const
{
    return m_keychain.available();
}

void CredsStore::save(const XtreamCreds &creds)
{
    if (!keychainAvailable()) {
        // Without a keychain the line lives only for this run. A legacy settings value stays
        // where it is: removing it now would lose the line for good at the next start.
        m_memory = creds;
        return;
    }
    m_keychain.set(QString::fromUtf8(creds.toJson()), key());
    m_settings.remove(key());
}

std::optional<XtreamCreds> CredsStore::load()
{
    if (m_memory)
        return m_memory;
    const KeychainStore::Read stored = m_keychain.read(key());
    m_readFailed = stored.failed();
    if (m_readFailed)
        return std::nullopt;
    if (stored.found()) {
        if (auto creds = XtreamCreds::fromJson(stored.text.toUtf8()))
            return creds;
    }
    if (auto data = m_settings.dataValue(key())) {
        if (auto creds = XtreamCreds::fromJson(*data)) {
            save(*creds);
            return creds;
        }
    }
    return std::nullopt;
}

void CredsStore::remove()
{
    m_memory.reset();
    m_keychain.remove(key());
    m_settings.remove(key());
}
