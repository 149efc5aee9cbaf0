#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;
class SettingsStore;

/// One local notification waiting for its minute.
struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;
    /// The calendar minute (local time) at whose second 0 it fires; the
    /// seconds of this value are ignored.
    QDateTime triggerMinute;
    /// If the app was not running at the trigger, the notification is still
    /// delivered at the next start as long as this moment has not come.
    /// Invalid: never delivered late.
    QDateTime deliverBefore;
    /// Buttons as key and label pairs ("jetzt-ansehen", "Jetzt ansehen"),
    /// shown where the notification server offers actions.
    QStringList actions;

    /// Second 0 of `triggerMinute`, in local time.
    QDateTime fireTime() const;
    bool operator==(const NotificationRequest &other) const = default;
};

/// Local notifications shown through the desktop's notification server
/// (org.freedesktop.Notifications on the session bus), with a scheduler of
/// our own for the calendar triggers: pending requests are stored in the
/// settings and fired by a timer while the app runs. Lives on the main thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    enum class Authorization {
        Denied,     ///< no notification server answers on the session bus
        Authorized, ///< a server answers; notifications will be shown
    };
    Q_ENUM(Authorization)

    using Clock = std::function<QDateTime()>;

    /// Settings key holding the pending requests.
    static QString storageKey() { return QStringLiteral("notifications.pending.v1"); }

    /// Reads the pending requests: those still ahead are armed; those whose
    /// trigger passed while the app was closed are delivered at once when
    /// their `deliverBefore` has not come yet, and dropped otherwise.
    /// `clock` replaces the system clock (tests).
    explicit NotificationCenter(SettingsStore *settings, QObject *parent = nullptr, Clock clock = {});
    ~NotificationCenter() override;

    /// The current time as this centre sees it.
    QDateTime now() const;

    /// Asks the session bus whether a notification server answers.
    QCoro::Task<Authorization> authorizationStatus();

    /// Adds or replaces (same identifier) a pending request. False, with
    /// nothing stored, when it has no identifier or could never fire.
    bool add(const NotificationRequest &request);
    /// Removes pending requests and cancels their timers; unknown ones are ignored.
    void removePending(const QStringList &identifiers);
    /// Pending requests, ordered by fire time.
    QList<NotificationRequest> pendingRequests() const;

signals:
    /// The notification server accepted the notification.
    void delivered(const QString &identifier);
    /// The notification was due but no server took it.
    void deliveryFailed(const QString &identifier);
    /// The user chose one of a shown notification's actions.
    void actionInvoked(const QString &identifier, const QString &actionKey);

private slots:
    void onActionInvoked(uint notificationId, const QString &actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    struct Pending;
    void load();
    void save() const;
    void arm(const QString &identifier);
    void fire(const QString &identifier);
    void deliver(const NotificationRequest &request);
    void send(const NotificationRequest &request);

    SettingsStore *m_settings;
    /// What the server can do ("body-markup", "actions"); asked once.
    std::optional<QStringList> m_capabilities;
    /// Shown notifications by the server's id, while they may still report an action.
    std::map<uint, QString> m_shown;
    Clock m_clock;
    std::map<QString, std::unique_ptr<Pending>> m_pending;
};
