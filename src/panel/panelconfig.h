#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SettingsStore;

/// Where the maker's panel lives, and every panel address built from it.
///
/// The base URL is the app's one configuration value: scheme and host (a port
/// and a path prefix are kept), never with a trailing slash. It is stored in the
/// settings store under "panel.baseURL"; `--panel-url URL` replaces it for one run
/// without storing it; without either the built-in default is used.
///
/// Ids that come from a provider (TMDB and IMDb ids) are percent-encoded as one
/// path segment, so "../", "?" or "#" inside them cannot change which resource
/// or which server is asked.
class PanelConfig : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app.")
    /// The address in force for this run, as text without trailing slash.
    Q_PROPERTY(QString baseURL READ baseURLText NOTIFY baseURLChanged)
    /// True while `--panel-url` decides the address for this run.
    Q_PROPERTY(bool overridden READ isOverridden CONSTANT)

public:
    /// The settings key of the stored base URL.
    static QString settingsKey() { return QStringLiteral("panel.baseURL"); }
    /// The maker's production panel.
    static QString defaultBaseURL() { return QStringLiteral("https://panel.orvanta.app"); }

    /// `overrideURL` must already be valid (see normalized()); empty means none.
    explicit PanelConfig(SettingsStore &settings, const QUrl &overrideURL = {}, QObject *parent = nullptr);

    /// An http or https address with a host, with the trailing slashes, query and
    /// fragment dropped; absent for anything else (a typo must not send the player
    /// ID to an unexpected place).
    static std::optional<QUrl> normalized(const QString &text);
    /// Why `text` is no usable panel address, as a German sentence for the
    /// screen; empty when normalized() accepts it.
    Q_INVOKABLE static QString problemWith(const QString &text);

    QUrl baseURL() const { return m_effective; }
    QString baseURLText() const { return m_effective.toString(); }
    bool isOverridden() const { return m_override.isValid(); }

    /// Stores a new base URL; false (and nothing stored) when it is not a valid address.
    /// While `--panel-url` is in force the stored value takes effect at the next start.
    Q_INVOKABLE bool setBaseURL(const QString &text);
    /// Forgets the stored base URL, so the default applies again.
    Q_INVOKABLE void resetBaseURL();

    // The panel's addresses.
    QUrl pairURL() const;
    QUrl providersURL() const;
    /// The pairing web page with the player ID and pairing password as query items.
    QUrl pairingPageURL(const QString &playerId, const QString &pairingPassword) const;
    /// Absent when the id cannot name one resource (empty, "." or "..").
    std::optional<QUrl> tmdbMovieURL(const QString &tmdbId) const;
    std::optional<QUrl> ratingsURL(const QString &imdbId) const;

    /// `base` + "/" + `path` + "/" + `segment` percent-encoded; absent when the
    /// segment is empty or a dot segment.
    static std::optional<QUrl> withSegment(const QUrl &base, const QString &path, const QString &segment);

Q_SIGNALS:
    void baseURLChanged();

private:
    void update();
    QUrl address(const QString &path) const;

    SettingsStore &m_settings;
    QUrl m_override;
    QUrl m_effective;
};
