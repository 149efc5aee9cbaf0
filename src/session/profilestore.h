#pragma once

#include "session/profile.h"
#include "xtream/xtreamcreds.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class KeychainStore;
class SettingsStore;

/// Named, coloured profiles kept across runs, each of which may own a line of
/// its own in the keychain (never in the settings). Which profile is active is
/// remembered; choosing one and switching the session is the account screen's.
class ProfileStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app")
    /// Profiles in creation order, as Profile values.
    Q_PROPERTY(QVariantList profiles READ profilesVariant NOTIFY profilesChanged)
    /// Id of the active profile; empty when none is active.
    Q_PROPERTY(QString activeId READ activeIdText NOTIFY activeIdChanged)

public:
    static inline const QString kProfilesKey = QStringLiteral("profiles.v1");
    static inline const QString kActiveKey = QStringLiteral("profiles.active");
    /// Colours given to new profiles in turn.
    static const QStringList &palette();
    /// Keychain account of a profile's line.
    static QString credsKey(const QString &profileId);

    /// Reads the stored profiles and the active id; creates no default profile.
    ProfileStore(KeychainStore &keychain, SettingsStore &settings, QObject *parent = nullptr);

    const QList<Profile> &profiles() const { return m_profiles; }
    const std::optional<QString> &activeId() const { return m_activeId; }
    /// Changes the active id in memory; persist() stores it.
    void setActiveId(const std::optional<QString> &id);

    /// Writes the list and the active id (removing the key when none is active).
    Q_INVOKABLE void persist();
    /// Appends a profile with a new id and the given colour, or the palette's
    /// next one; it does not become active.
    Profile add(const QString &name, const std::optional<QString> &colorHex = std::nullopt);
    /// Removes the profile and deletes its line; an active one leaves no profile active.
    Q_INVOKABLE void remove(const QString &profileId);
    /// Whether a profile has a line: none, one, or one the keychain failed to give.
    enum class LineState { None, Stored, Unreadable };
    LineState lineState(const QString &profileId) const;
    /// The profile's line; absent without one and when the keychain failed to give it.
    std::optional<XtreamCreds> creds(const QString &profileId) const;
    /// Lines outlive the app (a keychain keeps them); without one they last for this run.
    bool keepsLines() const;
    /// Stores the profile's line, or deletes it when none is given.
    void setCreds(const std::optional<XtreamCreds> &line, const QString &profileId);
    Q_INVOKABLE bool hasCreds(const QString &profileId) const { return creds(profileId).has_value(); }

    QVariantList profilesVariant() const;
    QString activeIdText() const { return m_activeId.value_or(QString()); }

Q_SIGNALS:
    void profilesChanged();
    void activeIdChanged();
    /// A profile's stored line was written or deleted.
    void credsChanged(const QString &profileId);

private:
    KeychainStore &m_keychain;
    SettingsStore &m_settings;
    QList<Profile> m_profiles;
    std::optional<QString> m_activeId;
    /// Lines kept for this run only, when there is no keychain to hold them.
    QHash<QString, XtreamCreds> m_memory;
};
