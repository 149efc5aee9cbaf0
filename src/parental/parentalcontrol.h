#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class SettingsStore;

/// The parental PIN and the channels locked by hand. Only a SHA-256 hash of
/// the PIN is stored. While enabled, the app starts behind the PIN gate, and
/// locked or adult-looking channels ask for the PIN before they play (once
/// per channel and run).
class ParentalControl : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ParentalControl is created once by the app")

    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool unlockedThisSession READ unlockedThisSession WRITE setUnlockedThisSession
                   NOTIFY unlockedThisSessionChanged)
    /// Locked `stream_id`s in ascending order (numbers in QML).
    Q_PROPERTY(QVariantList lockedChannels READ lockedChannelList NOTIFY lockedChannelsChanged)
    /// Seconds until a PIN is taken again after too many wrong ones; 0 when it is taken now.
    Q_PROPERTY(int lockoutSeconds READ lockoutSeconds NOTIFY lockoutChanged)
    /// "Zu viele falsche Eingaben. Nächster Versuch in 30 s."; empty when a PIN is taken.
    Q_PROPERTY(QString lockoutText READ lockoutText NOTIFY lockoutChanged)

public:
    static inline const QString kEnabledKey = QStringLiteral("parental.enabled");
    static inline const QString kLockedChannelsKey = QStringLiteral("parental.lockedChannels");
    static inline const QString kPinHashKey = QStringLiteral("parental.pinHash");
    /// Fewest characters a PIN may have after trimming.
    static constexpr int kMinimumPinLength = 4;
    static inline const QString kFailedAttemptsKey = QStringLiteral("parental.failedAttempts");
    static inline const QString kLockedUntilKey = QStringLiteral("parental.lockedUntil");
    /// Wrong PINs in a row taken without a pause; each one after them shuts the gate.
    static constexpr int kFreeAttempts = 5;
    /// The first pause; every further wrong PIN doubles it, up to a day.
    static constexpr int kFirstLockoutSeconds = 30;
    static constexpr int kLongestLockoutSeconds = 24 * 60 * 60;

    /// Milliseconds since the epoch; the wall clock unless a test gives its own.
    using Clock = std::function<qint64()>;

    /// Reads the enabled flag, the locked channels and a running PIN pause
    /// from `settings`, which must outlive this object.
    explicit ParentalControl(SettingsStore &settings, QObject *parent = nullptr);
    ParentalControl(SettingsStore &settings, Clock clock, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    bool unlockedThisSession() const { return m_unlockedThisSession; }
    /// Set by the app shell after the start-up PIN gate succeeded.
    void setUnlockedThisSession(bool unlocked);
    const QSet<qint64> &lockedChannels() const { return m_locked; }
    QVariantList lockedChannelList() const;

    /// Stores the hash of the PIN trimmed of blanks (not line breaks) and
    /// switches protection on; false, changing nothing, when fewer than four
    /// characters remain.
    Q_INVOKABLE bool setPin(const QString &pin);
    /// Switches protection off when `pin` is right (and counts as unlocked);
    /// the hash and the locked channels stay.
    Q_INVOKABLE bool disable(const QString &pin);
    /// Whether `pin`, trimmed of blanks, matches the stored hash; false when
    /// no PIN was ever set.
    Q_INVOKABLE bool verify(const QString &pin) const;
    /// `verify` for a PIN a person typed: refused without a look while a pause
    /// runs; a wrong PIN counts, and from the fifth in a row on each one
    /// starts a pause (30 s, then doubling), kept across restarts. A right
    /// one ends the count.
    Q_INVOKABLE bool tryPin(const QString &pin);
    int lockoutSeconds() const;
    QString lockoutText() const;
    /// The pause text for `seconds`: "… in 30 s.", "… in 2 min 5 s.".
    static QString lockoutText(int seconds);

    Q_INVOKABLE bool isLocked(qint64 channelId) const { return m_locked.contains(channelId); }
    /// Locks or unlocks a channel by hand, whether or not protection is on,
    /// without asking for the PIN; screens use setLocked().
    Q_INVOKABLE void toggleLock(qint64 channelId);
    /// Whether removing a lock asks for the PIN: while protection is on.
    Q_INVOKABLE bool unlockNeedsPin() const { return m_enabled; }
    /// Locks a channel, or removes its lock; removing takes `pin` through
    /// tryPin() while protection is on. False when nothing changed for that reason.
    Q_INVOKABLE bool setLocked(qint64 channelId, bool locked, const QString &pin = QString());

    /// Whether a name looks adult: its lower-cased form contains "fsk18",
    /// "fsk 18", "adult", "xxx", "erotic", "erotik", "porn" or "18+".
    Q_INVOKABLE static bool looksAdult(const QString &name);
    /// Whether starting this channel must first ask for the PIN: protection is
    /// on, the channel was not unlocked by PIN in this run, and it is locked
    /// by hand or its category name or own name looks adult. Pass the
    /// category's name, or "Ohne Kategorie" when it is unknown.
    Q_INVOKABLE bool needsPin(qint64 channelId, const QString &categoryName, const QString &channelName) const;
    /// Lets the channel play without a PIN for the rest of the run; call after
    /// the channel's PIN gate succeeded. Kept in memory only.
    Q_INVOKABLE void unlockChannelForSession(qint64 channelId);

    /// Characters as the user sees them (grapheme clusters), the count the
    /// PIN length rule uses.
    Q_INVOKABLE static int characterCount(const QString &text);
    /// The text without blanks (tabs and space separators) at both ends; line
    /// breaks stay.
    static QString trimBlanks(const QString &text);
    /// SHA-256 of the UTF-8 bytes as 64 lower-case hex digits.
    static QString hash(const QString &text);

Q_SIGNALS:
    void isEnabledChanged();
    void unlockedThisSessionChanged();
    void lockedChannelsChanged();
    /// A channel was unlocked for this run; `needsPin` may answer differently.
    void sessionUnlocksChanged();
    void lockoutChanged();

private:
    void setEnabled(bool enabled);
    void startLockoutTicks();

    SettingsStore &m_settings;
    bool m_enabled = false;
    bool m_unlockedThisSession = false;
    QSet<qint64> m_locked;
    QSet<qint64> m_unlockedChannels;
    Clock m_clock;
    int m_failedAttempts = 0;
    /// When the running pause ends (ms since the epoch); 0 without one.
    qint64 m_lockedUntil = 0;
    /// Ticks every second while a pause runs, so its countdown redraws.
    QTimer m_lockoutTicks;
};
