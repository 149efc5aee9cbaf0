#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// One line the panel assigned to this player ID, each field sealed for this device.
struct PanelProvider
{
    std::optional<QString> label;
    std::optional<QString> cipherServerUrl;
    std::optional<QString> cipherUsername;
    std::optional<QString> cipherPassword;

    /// `label` (or "line"), "-", the first 24 characters of the sealed server address.
    QString id() const;

    bool operator==(const PanelProvider &) const = default;
};

/// The panel's answer with the lines of this device. Read strictly: any member may be missing
/// or null, but one of the wrong JSON type fails the whole answer.
struct PanelProvidersResponse
{
    std::optional<bool> encrypted;
    /// The panel's display name; not used by the player.
    std::optional<QString> name;
    /// Base64 of the key-derivation salt.
    std::optional<QString> salt;
    std::optional<qint64> iterations;
    std::optional<QList<PanelProvider>> providers;

    static std::optional<PanelProvidersResponse> fromJson(const QByteArray &json);

    bool operator==(const PanelProvidersResponse &) const = default;
};
