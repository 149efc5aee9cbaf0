#pragma once

#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class QThreadPool;

/// Text secrets (lines, device identity) in the desktop's Secret Service,
/// one item per key under one service name. Never falls back to a file:
/// without a Secret Service reads give absent and writes do nothing.
///
/// Every Secret Service call runs on one worker thread shared by all stores,
/// one after the other in the order they were asked for: a locked or slow keyring never
/// freezes the window. Writes and deletions return at once; a read waits for
/// the writes asked for before it, so it always sees them. The destructor
/// waits for writes still pending. Use from one thread (the main thread).
class KeychainStore
{
public:
    static constexpr const char *kDefaultService = "de.orvanta.player.identity";
    /// Shown on the login screen when `available()` is false.
    static constexpr const char *kUnavailableText =
        "Kein Schlüsselbund verfügbar — die Zugangsdaten werden nur bis zum Beenden behalten.";
    static QString unavailableText() { return QString::fromUtf8(kUnavailableText); }

    /// Shown when an item exists but could not be read (a locked keyring, a
    /// refused prompt, a broken service): nothing is replaced then.
    static constexpr const char *kReadFailedText =
        "Der Schlüsselbund konnte nicht gelesen werden. Es wurde nichts geändert — bitte den "
        "Schlüsselbund entsperren und erneut versuchen.";
    static QString readFailedText() { return QString::fromUtf8(kReadFailedText); }

    /// The outcome of a read: an item's text, no item, or a failure that says
    /// nothing about whether one exists.
    struct Read
    {
        enum class Status { Found, Absent, Failed };
        Status status = Status::Absent;
        QString text;
        bool found() const { return status == Status::Found; }
        bool failed() const { return status == Status::Failed; }
    };

    explicit KeychainStore(const QString &service = QString::fromLatin1(kDefaultService));
    virtual ~KeychainStore();
    KeychainStore(const KeychainStore &) = delete;
    KeychainStore &operator=(const KeychainStore &) = delete;

    QString service() const { return m_service; }

    /// The text stored under `key`. Absent without a Secret Service; failed
    /// when the service answered with an error or the bytes are not UTF-8.
    virtual Read read(const QString &key) const;
    /// read()'s text; absent when there is none and on any failure.
    std::optional<QString> string(const QString &key) const;
    /// Stores `text` under `key`, replacing an earlier value; returns at once.
    /// Failures are ignored: the previous value, if any, stays.
    void set(const QString &text, const QString &key);
    /// Deletes the item of `key`, if any; returns at once.
    void remove(const QString &key);

    /// Whether a Secret Service with a default collection answers on the
    /// session bus. Checked once per instance, with short time-outs, on the
    /// worker; later calls answer from memory.
    virtual bool available() const;
    /// Starts that check on the worker without waiting for it.
    void probeInBackground() const;

private:
    bool probe() const; // on the worker
    static QThreadPool *worker();

    QString m_service;
    mutable QMutex m_mutex;
    mutable std::optional<bool> m_available; // guarded by m_mutex
};
