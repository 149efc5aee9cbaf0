#include "profilestore.h"

#include "platform/keychainstore.h"
#include "platform/settingsstore.h"

#include <QUuid>

const QStringList &ProfileStore::palette()
{
    static const QStringList colours = {
        QStringLiteral("#FFC94D"), QStringLiteral("#4DA6FF"), QStringLiteral("#7ED957"),
        QStringLiteral("#FF6B9D"), QStringLiteral("#B98CFF"), QStringLiteral("#FF8A4D"),
    };
    return colours;
}

QString ProfileStore::credsKey(const QString &profileId)
{
    return QStringLiteral("xtream.creds.profile.") + profileId;
}

ProfileStore::ProfileStore(KeychainStore &keychain, SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_settings(settings)
{
    if (const auto data = settings.dataValue(kProfilesKey)) {
        if (auto profiles = Profile::listFromJson(*data))
            m_profiles = std::move(*profiles);
    }
    m_activeId = settings.stringValue(kActiveKey);
}

void ProfileStore::setActiveId(const std::optional<QString> &id)
{
    if (id == m_activeId)
        return;
    m_activeId = id;
    Q_EMIT activeIdChanged();
}

void ProfileStore::persist()
{
    m_settings.setData(kProfilesKey, Profile::listToJson(m_profiles));
    if (m_activeId)
        m_settings.setString(kActiveKey, *m_activeId);
    else
        m_settings.remove(kActiveKey);
}

Profile ProfileStore::add(const QString &name, const std::optional<QString> &colorHex)
{
    Profile profile;
    profile.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    profile.name = name;
    profile.colorHex = colorHex.value_or(palette().at(m_profiles.size() % palette().size()));
    m_profiles.append(profile);
    persist();
    Q_EMIT profilesChanged();
    return profile;
}

void ProfileStore::remove(const QString &profileId)
{
    m_profiles.removeIf([&](const Profile &p) { return p.id == profileId; });
    setCreds(std::nullopt, profileId);
    if (m_activeId == profileId)
        setActiveId(std::nullopt);
    persist();
    Q_EMIT profilesChanged();
}

std::optional<XtreamCreds> ProfileStore::creds(const QString &profileId) const
{
    if (const auto it = m_memory.constFind(profileId); it != m_memory.constEnd())
        return *it;
    const KeychainStore::Read stored = m_keychain.read(credsKey(profileId));
    if (stored.found())
        return XtreamCreds::fromJson(stored.text.toUtf8());
    return std::nullopt;
}

ProfileStore::LineState ProfileStore::lineState(const QString &profileId) const
{
    if (m_memory.contains(profileId))
        return LineState::Stored;
    const KeychainStore::Read stored = m_keychain.read(credsKey(profileId));
    if (stored.failed())
        return LineState::Unreadable;
    return stored.found() && XtreamCreds::fromJson(stored.text.toUtf8()) ? LineState::Stored : LineState::None;
}

bool ProfileStore::keepsLines() const
{
    return m_keychain.available();
}

void ProfileStore::setCreds(const std::optional<XtreamCreds> &line, const QString &profileId)
{
    if (!line) {
        m_memory.remove(profileId);
        m_keychain.remove(credsKey(profileId));
    } else if (m_keychain.available()) {
        m_keychain.set(QString::fromUtf8(line->toJson()), credsKey(profileId));
    } else {
        // Secrets never go to the settings file: without a keychain a
        // profile's line lasts until the app ends.
        m_memory.insert(profileId, *line);
    }
    Q_EMIT credsChanged(profileId);
}

QVariantList ProfileStore::profilesVariant() const
{
    QVariantList out;
    out.reserve(m_profiles.size());
    for (const Profile &p : m_profiles)
        out.append(QVariant::fromValue(p));
    return out;
}
