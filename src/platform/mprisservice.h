#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

class MediaSession;

/// Publishes the MediaSession as an MPRIS 2 player on the session bus
/// (org.mpris.MediaPlayer2.orvanta, object /org/mpris/MediaPlayer2), so media
/// keys and the desktop's media controls reach the player on screen.
class MprisService : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kServiceName = "org.mpris.MediaPlayer2.orvanta";
    static constexpr auto kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr auto kIdentity = "Orvanta Player";
    static constexpr auto kDesktopEntry = "de.orvanta.player";

    /// Registers on `bus`; a second app on the same bus takes the name with
    /// ".instance<pid>" appended, as MPRIS asks.
    MprisService(MediaSession *session, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                 QObject *parent = nullptr);
    ~MprisService() override;

    /// The bus name taken; empty when there is no session bus.
    QString serviceName() const { return m_serviceName; }

private:
    QPointer<MediaSession> m_session;
    QDBusConnection m_bus;
    QString m_serviceName;
    QObject *m_root = nullptr; // carries the two adaptors
};
