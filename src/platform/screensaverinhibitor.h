#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

/// Keeps the screen from blanking while it is wanted, through
/// org.freedesktop.ScreenSaver's Inhibit and UnInhibit on the session bus.
/// Each change of mind is followed once the bus has answered the one before,
/// so a quick pause and play never leaves an inhibition behind.
class MediaSession;

class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    /// Releases a held inhibition.
    ~ScreenSaverInhibitor() override;

    /// Keeps the screen on while `session` shows moving video.
    void follow(MediaSession *session);
    /// Whether the screen is to stay on.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    /// The screensaver's cookie while an inhibition is held.
    std::optional<uint> cookie() const { return m_cookie; }

signals:
    /// The inhibition was taken or released.
    void heldChanged(bool held);

private:
    void apply();

    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_waiting = false;
    std::optional<uint> m_cookie;
};
