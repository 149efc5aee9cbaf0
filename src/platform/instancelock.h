#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

/// One running Orvanta Player per data folder. The window and the
/// command-line modes that write into the data folder (downloads, pairing)
/// take this lock before they touch anything, so a second process never moves
/// or rewrites files the first one is still writing.
///
/// The window also listens on the session bus (listenForRaise()); a second
/// start that finds the lock taken asks it to come to the front
/// (askHolderToRaise()) and exits.
class InstanceLock : public QObject
{
    Q_OBJECT
public:
    /// The lock of AppPaths::dataDirectory() as it is set now.
    explicit InstanceLock(QObject *parent = nullptr);
    /// The lock of another folder (tests).
    explicit InstanceLock(const QString &folder, QObject *parent = nullptr);
    ~InstanceLock() override;

    /// "Orvanta Player läuft bereits."
    static QString alreadyRunningText();

    /// Takes the lock unless a live process holds it; a lock left by a process
    /// that died is taken over. Holding it twice is fine.
    bool tryLock();
    bool isLocked() const;
    QString folder() const { return m_folder; }

    /// Makes this holder reachable on the session bus; raiseRequested() fires
    /// when another start asks. False when there is no session bus.
    bool listenForRaise();
    /// Asks the holder of this folder's lock to raise its window, waiting at
    /// most `timeoutMs` (the event loop keeps running meanwhile). False when
    /// no holder answered, e.g. a command-line mode holds the lock.
    bool askHolderToRaise(int timeoutMs = 3000) const;

    /// The bus name a holder of `folder`'s lock takes.
    static QString busName(const QString &folder);

Q_SIGNALS:
    void raiseRequested();

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QObject *m_adaptor = nullptr;
    bool m_listening = false;
};
