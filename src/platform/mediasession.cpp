#include "mediasession.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {
QPointer<MediaSession> g_instance;
}

MediaSession::MediaSession(QObject *parent)
    : QObject(parent)
{
}

MediaSession::~MediaSession() = default;

void MediaSession::setInstance(MediaSession *session)
{
    g_instance = session;
}

MediaSession *MediaSession::instance()
{
    return g_instance;
}

MediaSession *MediaSession::create(QQmlEngine *engine, QJSEngine *)
{
    if (g_instance) {
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
        return g_instance;
    }
    // A test's engine: a session of its own that nothing on the bus sees.
    return new MediaSession(engine);
}

QString MediaSession::playbackStatus() const
{
    if (!m_owner || !m_playing)
        return QStringLiteral("Stopped");
    return m_paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void MediaSession::update(QObject *owner, const QVariantMap &state)
{
    if (!owner)
        return;
    const QString statusBefore = playbackStatus();
    const bool videoBefore = showsMovingVideo();
    const bool ownerChange = m_ownerKey != owner || !m_owner;
    if (ownerChange) {
        m_owner = owner;
        m_ownerKey = owner;
        // A player that goes away without saying so leaves nothing behind.
        connect(owner, &QObject::destroyed, this, [this, owner] { release(owner); });
    }

    const QString title = state.value(QStringLiteral("title")).toString();
    const QString artist = state.value(QStringLiteral("artist")).toString();
    const QUrl artUrl = state.value(QStringLiteral("artUrl")).toUrl();
    const qint64 lengthUs = std::max<qint64>(0, state.value(QStringLiteral("lengthUs")).toLongLong());
    if (ownerChange || title != m_title)
        ++m_track;
    const bool metadata = ownerChange || title != m_title || artist != m_artist || artUrl != m_artUrl
        || lengthUs != m_lengthUs;
    m_title = title;
    m_artist = artist;
    m_artUrl = artUrl;
    m_lengthUs = lengthUs;
    m_positionUs = std::max<qint64>(0, state.value(QStringLiteral("positionUs")).toLongLong());
    m_playing = state.value(QStringLiteral("playing"), true).toBool();
    m_paused = state.value(QStringLiteral("paused")).toBool();
    m_video = state.value(QStringLiteral("video"), true).toBool();

    const bool canSeek = state.value(QStringLiteral("canSeek")).toBool();
    const bool canGoNext = state.value(QStringLiteral("canGoNext")).toBool();
    const bool canGoPrevious = state.value(QStringLiteral("canGoPrevious")).toBool();
    const bool caps = ownerChange || canSeek != m_canSeek || canGoNext != m_canGoNext
        || canGoPrevious != m_canGoPrevious;
    m_canSeek = canSeek;
    m_canGoNext = canGoNext;
    m_canGoPrevious = canGoPrevious;

    if (ownerChange)
        emit ownerChanged();
    if (metadata)
        emit metadataChanged();
    if (caps)
        emit capabilitiesChanged();
    if (statusBefore != playbackStatus() || videoBefore != showsMovingVideo())
        emit playbackStatusChanged();
}

void MediaSession::release(QObject *owner)
{
    // Compared by address: a dying owner's QPointer is already null here.
    if (!owner || owner != m_ownerKey)
        return;
    m_ownerKey = nullptr;
    const QString statusBefore = playbackStatus();
    const bool videoBefore = showsMovingVideo();
    m_owner = nullptr;
    m_title.clear();
    m_artist.clear();
    m_artUrl.clear();
    m_lengthUs = 0;
    m_positionUs = 0;
    m_playing = false;
    m_paused = false;
    m_video = false;
    m_canSeek = m_canGoNext = m_canGoPrevious = false;
    ++m_track;
    emit ownerChanged();
    emit metadataChanged();
    emit capabilitiesChanged();
    if (statusBefore != playbackStatus() || videoBefore != showsMovingVideo())
        emit playbackStatusChanged();
}

void MediaSession::reportSeeked(QObject *owner, qint64 positionUs)
{
    if (!owner || owner != m_ownerKey)
        return;
    m_positionUs = std::max<qint64>(0, positionUs);
    emit seeked(m_positionUs);
}

void MediaSession::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    if (qFuzzyCompare(volume + 1.0, m_volume + 1.0))
        return;
    m_volume = volume;
    emit volumeChanged();
}
