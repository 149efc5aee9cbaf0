#pragma once

#include <QString>

#include <optional>

/// Text secrets (lines, device identity) in the desktop's Secret Service,
/// one item per key under one service name. Never falls back to a file:
/// without a Secret Service reads give absent and writes do nothing.
/// Use on the main thread; the calls are synchronous.
class KeychainStore
{
public:
    static constexpr const char *kDefaultService = "de.orvanta.player.identity";
    /// Shown on the login screen when `available()` is false.
    static constexpr const char *kUnavailableText =
        "Kein Schlüsselbund verfügbar — die Zugangsdaten werden nur bis zum Beenden behalten.";
    static QString unavailableText() { return QString::fromUtf8(kUnavailableText); }

    explicit KeychainStore(const QString &service = QString::fromLatin1(kDefaultService));

    QString service() const { return m_service; }

    /// The text stored under `key`; absent when there is none, on any error,
    /// when the stored bytes are not UTF-8, or without a Secret Service.
    std::optional<QString> string(const QString &key) const;
    /// Stores `text` under `key`, replacing an earlier value. Failures are
    /// ignored: the previous value, if any, stays.
    void set(const QString &text, const QString &key);
    /// Deletes the item of `key`, if any.
    void remove(const QString &key);

    /// Whether a Secret Service with a default collection answers on the
    /// session bus. Checked once per instance, with short time-outs.
    bool available() const;

private:
    QString m_service;
    mutable std::optional<bool> m_available;
};
