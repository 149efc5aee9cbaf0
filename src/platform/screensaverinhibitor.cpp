/*
 * Turns a wish for the screen to stay on into Inhibit and UnInhibit calls on D-Bus. setWanted()
 * records the wish, and apply() compares it with whether a cookie is held and sends the one call
 * that closes the gap. At most one call is in flight; its reply handler updates the cookie and
 * runs apply() again.
 */
#include "screensaverinhibitor.h"

#include "logging.h"
#include "mediasession.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int kBusTimeoutMs = 5000;
}

ScreenSaverInhibitor::ScreenSaverInhibitor(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (m_cookie && m_bus.isConnected()) {
        // Sent without waiting: the app is on its way out. The screensaver
        // also drops an inhibition when its owner leaves the bus.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *m_cookie;
        m_bus.send(call);
    }
}

void ScreenSaverInhibitor::follow(MediaSession *session)
{
    connect(session, &MediaSession::playbackStatusChanged, this,
            [this, session] { setWanted(session->showsMovingVideo()); });
    // The signal reports later changes only, so the state at this moment is taken over by hand.
    setWanted(session->showsMovingVideo());
}

void ScreenSaverInhibitor::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    apply();
}

void ScreenSaverInhibitor::apply()
{
    // A wish that changes during a call is not lost by returning here, because the reply handler
    // comes back to this check.
    if (m_waiting || !m_bus.isConnected() || m_wanted == m_cookie.has_value())
        return;
    QDBusMessage call;
    if (m_wanted) {
        call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("Orvanta Player") << QStringLiteral("Video wird wiedergegeben");
    } else {
        call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *m_cookie;
    }
    m_waiting = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kBusTimeoutMs), this);
    // m_wanted may flip before the answer arrives, so the handler keeps which call it belongs to.
    const bool taking = m_wanted;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, taking](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_waiting = false;
        if (taking) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                // No screensaver service (a bare window manager): nothing to hold,
                // and no retry until the wish changes again.
                qCInfo(lcPlatform) << "screensaver not inhibited:" << reply.error().name();
                m_wanted = false;
                return;
            }
            m_cookie = reply.value();
            emit heldChanged(true);
        } else {
            m_cookie.reset();
            emit heldChanged(false);
        }
        // If the wish was dropped while Inhibit was under way, the cookie just stored lets this
        // send UnInhibit.
        apply();
    });
}
