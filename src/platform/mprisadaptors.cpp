#include "mprisadaptors.h"

#include "mediasession.h"
#include "mprisservice.h"

#include <QDBusMessage>

MprisRootAdaptor::MprisRootAdaptor(QObject *parent, MediaSession *session)
    : QDBusAbstractAdaptor(parent)
    , m_session(session)
{
}

QString MprisRootAdaptor::identity() const
{
    return QString::fromLatin1(MprisService::kIdentity);
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QString::fromLatin1(MprisService::kDesktopEntry);
}

void MprisRootAdaptor::Raise()
{
    if (m_session)
        m_session->requestRaise();
}

void MprisRootAdaptor::Quit()
{
    if (m_session)
        m_session->requestQuit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *parent, MediaSession *session, const QDBusConnection &bus,
                                       const QString &objectPath)
    : QDBusAbstractAdaptor(parent)
    , m_session(session)
    , m_bus(bus)
    , m_objectPath(objectPath)
{
    // The desktop learns of changes only through PropertiesChanged; Position
    // is read when needed, and jumps are told through Seeked.
    connect(session, &MediaSession::playbackStatusChanged, this, [this] { announce({QStringLiteral("PlaybackStatus")}); });
    connect(session, &MediaSession::metadataChanged, this, [this] { announce({QStringLiteral("Metadata")}); });
    connect(session, &MediaSession::volumeChanged, this, [this] { announce({QStringLiteral("Volume")}); });
    connect(session, &MediaSession::capabilitiesChanged, this, [this] {
        announce({QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"), QStringLiteral("CanPlay"),
                  QStringLiteral("CanPause"), QStringLiteral("CanSeek")});
    });
    connect(session, &MediaSession::seeked, this, [this](qint64 us) { emit Seeked(us); });
}

void MprisPlayerAdaptor::announce(const QStringList &names)
{
    QVariantMap changed;
    for (const QString &name : names) {
        const QVariant value = property(name.toLatin1().constData());
        changed.insert(name, value);
    }
    QDBusMessage signal = QDBusMessage::createSignal(m_objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

QDBusObjectPath MprisPlayerAdaptor::trackId() const
{
    if (!m_session || !m_session->owner())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(QStringLiteral("/de/orvanta/player/track/%1").arg(m_session->trackNumber()));
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_session ? m_session->playbackStatus() : QStringLiteral("Stopped");
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    if (!m_session || !m_session->owner())
        return m;
    m.insert(QStringLiteral("xesam:title"), m_session->title());
    if (!m_session->artist().isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{m_session->artist()});
    if (m_session->artUrl().isValid() && !m_session->artUrl().isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), m_session->artUrl().toString());
    if (m_session->lengthUs() > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(m_session->lengthUs()));
    return m;
}

double MprisPlayerAdaptor::volume() const
{
    return m_session ? m_session->volume() : 1.0;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    if (m_session)
        m_session->setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_session ? m_session->positionUs() : 0;
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_session && m_session->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_session && m_session->canGoPrevious();
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_session && m_session->canPlay();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_session && m_session->canSeek();
}

void MprisPlayerAdaptor::Next()
{
    if (canGoNext())
        m_session->requestNext();
}

void MprisPlayerAdaptor::Previous()
{
    if (canGoPrevious())
        m_session->requestPrevious();
}

void MprisPlayerAdaptor::Pause()
{
    if (canPlay())
        m_session->requestPause();
}

void MprisPlayerAdaptor::PlayPause()
{
    if (canPlay())
        m_session->requestPlayPause();
}

void MprisPlayerAdaptor::Stop()
{
    if (canPlay())
        m_session->requestStop();
}

void MprisPlayerAdaptor::Play()
{
    if (canPlay())
        m_session->requestPlay();
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    if (canSeek())
        m_session->requestSeek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &track, qlonglong position)
{
    // MPRIS: a stale track id or a position outside the media is ignored.
    if (!canSeek() || track != trackId() || position < 0
        || (m_session->lengthUs() > 0 && position > m_session->lengthUs()))
        return;
    m_session->requestSetPosition(position);
}

void MprisPlayerAdaptor::OpenUri(const QString &)
{
    // No addresses from outside: the app plays only its provider's streams.
}
