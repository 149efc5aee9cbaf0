#pragma once

#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <optional>

/// Whether the machine is connected, as far as the system can tell
/// (QNetworkInformation). Where no backend answers, the machine counts as
/// connected and nothing ever waits. Lives on the main thread.
class Connectivity : public QObject
{
    Q_OBJECT
public:
    /// The process-wide instance; loads the system's backend on first use.
    static Connectivity *instance();

    /// True only when a backend reports the machine as disconnected; a
    /// server on this machine (loopback) is never offline.
    bool isOffline(const QUrl &server) const;
    /// Waits until `server` is no longer offline, at most `timeoutMs`; true
    /// when it is reachable again (at once when it was not offline).
    QCoro::Task<bool> waitUntilOnline(QUrl server, int timeoutMs);

    /// Replaces what the system reports, for every server (tests);
    /// std::nullopt: the system again.
    void setOfflineOverride(std::optional<bool> offline);

Q_SIGNALS:
    void changed();

private:
    explicit Connectivity(QObject *parent = nullptr);

    std::optional<bool> m_override;
};
