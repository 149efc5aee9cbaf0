#include "notificationcenter.h"

#include "platform/logging.h"
#include "platform/settingsstore.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm");
// Timers are re-armed at least this often, so a suspended machine or a
// changed clock never leaves a notification waiting for a stale interval.
constexpr qint64 kMaxWaitMs = 60 * 60 * 1000;
constexpr int kBusTimeoutMs = 5000;
}

struct NotificationCenter::Pending
{
    NotificationRequest request;
    QTimer timer;
};

QDateTime NotificationRequest::fireTime() const
{
    const QDateTime local = triggerMinute.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

NotificationCenter::NotificationCenter(SettingsStore *settings, QObject *parent, Clock clock)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint,QString)));
        bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint,uint)));
    }
    load();
}

void NotificationCenter::onActionInvoked(uint notificationId, const QString &actionKey)
{
    // Every app's notifications are announced on the bus; only ours count.
    const auto it = m_shown.find(notificationId);
    if (it == m_shown.end())
        return;
    emit actionInvoked(it->second, actionKey);
}

void NotificationCenter::onNotificationClosed(uint notificationId, uint)
{
    m_shown.erase(notificationId);
}

NotificationCenter::~NotificationCenter() = default;

QDateTime NotificationCenter::now() const
{
    return m_clock();
}

QCoro::Task<NotificationCenter::Authorization> NotificationCenter::authorizationStatus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Authorization::Denied;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kBusTimeoutMs));
    const std::unique_ptr<QDBusPendingCallWatcher> owner(watcher);
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher->isError() ? Authorization::Denied : Authorization::Authorized;
}

bool NotificationCenter::add(const NotificationRequest &request)
{
    if (request.identifier.isEmpty() || !request.triggerMinute.isValid())
        return false;
    const QDateTime current = now();
    // A trigger minute that has already begun still fires at once if the
    // request allows late delivery; otherwise it could never fire.
    if (request.fireTime() <= current && !(request.deliverBefore.isValid() && current < request.deliverBefore))
        return false;
    auto pending = std::make_unique<Pending>();
    pending->request = request;
    m_pending[request.identifier] = std::move(pending);
    save();
    arm(request.identifier);
    return true;
}

void NotificationCenter::removePending(const QStringList &identifiers)
{
    bool changed = false;
    for (const QString &id : identifiers)
        changed |= m_pending.erase(id) > 0;
    if (changed)
        save();
}

QList<NotificationRequest> NotificationCenter::pendingRequests() const
{
    QList<NotificationRequest> list;
    for (const auto &[id, pending] : m_pending)
        list << pending->request;
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.fireTime() < b.fireTime(); });
    return list;
}

void NotificationCenter::arm(const QString &identifier)
{
    const auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    QTimer &timer = it->second->timer;
    const qint64 wait = std::clamp<qint64>(now().msecsTo(it->second->request.fireTime()), 0, kMaxWaitMs);
    timer.disconnect();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this, identifier] { fire(identifier); });
    timer.start(int(wait));
}

void NotificationCenter::fire(const QString &identifier)
{
    const auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    if (now() < it->second->request.fireTime()) {
        arm(identifier);
        return;
    }
    const NotificationRequest request = it->second->request;
    m_pending.erase(it);
    save();
    deliver(request);
}

void NotificationCenter::deliver(const NotificationRequest &request)
{
    if (m_capabilities) {
        send(request);
        return;
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, kBusTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // No answer: send as plain text without buttons, and ask again next time.
        if (reply.isError()) {
            send(request);
            return;
        }
        m_capabilities = reply.value();
        send(request);
    });
}

namespace {
// A server with body markup would read a channel called "Sport & <HD>" as
// tags and entities; one without shows the text as it is.
QString markupEscaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}
}

void NotificationCenter::send(const NotificationRequest &request)
{
    const bool bodyMarkup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));
    // A server without actions would show the labels as nothing, or not at all.
    const bool actions = m_capabilities && m_capabilities->contains(QStringLiteral("actions"));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The server finds the app's name and icon through its desktop file.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("de.orvanta.player"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    call << QStringLiteral("Orvanta Player") << uint(0) << QString() << request.title
         << (bodyMarkup ? markupEscaped(request.body) : request.body)
         << (actions ? request.actions : QStringList()) << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kBusTimeoutMs), this);
    const QString id = request.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCWarning(lcPlatform) << "notification not shown:" << reply.error().name();
            emit deliveryFailed(id);
        } else {
            m_shown[reply.value()] = id;
            emit delivered(id);
        }
    });
}

void NotificationCenter::load()
{
    const auto data = m_settings ? m_settings->dataValue(storageKey()) : std::nullopt;
    if (!data)
        return;
    const QDateTime current = now();
    QList<NotificationRequest> late;
    bool dropped = false;
    const QJsonArray array = QJsonDocument::fromJson(*data).array();
    for (const QJsonValue &value : array) {
        const QJsonObject o = value.toObject();
        NotificationRequest r;
        r.identifier = o.value(QStringLiteral("identifier")).toString();
        r.title = o.value(QStringLiteral("title")).toString();
        r.body = o.value(QStringLiteral("body")).toString();
        r.triggerMinute = QDateTime::fromString(o.value(QStringLiteral("trigger")).toString(), kMinuteFormat);
        for (const QJsonValue &a : o.value(QStringLiteral("actions")).toArray())
            r.actions.append(a.toString());
        if (r.actions.size() % 2 != 0)
            r.actions.clear();
        if (o.contains(QStringLiteral("deliverBefore")))
            r.deliverBefore = QDateTime::fromMSecsSinceEpoch(qint64(o.value(QStringLiteral("deliverBefore")).toDouble()));
        if (r.identifier.isEmpty() || !r.triggerMinute.isValid()) {
            dropped = true;
            continue;
        }
        if (r.fireTime() > current) {
            auto pending = std::make_unique<Pending>();
            pending->request = r;
            m_pending[r.identifier] = std::move(pending);
        } else if (r.deliverBefore.isValid() && current < r.deliverBefore) {
            late << r;
        } else {
            dropped = true;
        }
    }
    if (dropped || !late.isEmpty())
        save();
    for (const auto &[id, pending] : m_pending)
        arm(id);
    // Delivered from the event loop so that the owner can connect first.
    for (const NotificationRequest &r : std::as_const(late))
        QTimer::singleShot(0, this, [this, r] { deliver(r); });
}

void NotificationCenter::save() const
{
    if (!m_settings)
        return;
    QJsonArray array;
    for (const NotificationRequest &r : pendingRequests()) {
        QJsonObject o{
            {QStringLiteral("identifier"), r.identifier},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("body"), r.body},
            // Kept as a wall-clock minute: a calendar trigger follows the
            // local clock across time-zone and daylight-saving changes.
            {QStringLiteral("trigger"), r.fireTime().toString(kMinuteFormat)},
        };
        if (r.deliverBefore.isValid())
            o.insert(QStringLiteral("deliverBefore"), double(r.deliverBefore.toMSecsSinceEpoch()));
        if (!r.actions.isEmpty())
            o.insert(QStringLiteral("actions"), QJsonArray::fromStringList(r.actions));
        array.append(o);
    }
    m_settings->setData(storageKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}
