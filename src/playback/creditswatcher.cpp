#include "creditswatcher.h"

#include "platform/apppaths.h"
#include "vlcplayback.h"

#include <QFile>
#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

#include <vlc/vlc.h>

namespace {

// Snapshot requests wait for a decoded picture; they get their own small pool
// so they never hold up the app's general-purpose workers.
QThreadPool *snapshotPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool;
}

std::atomic_int g_watcherSerial{0};

} // namespace

CreditsWatcher::CreditsWatcher(VlcPlayback *playback, QObject *parent)
    : QObject(parent)
    , m_playback(playback)
    , m_anfrage(std::make_shared<Anfrage>())
{
    const QString folder = AppPaths::privateTempDirectory();
    if (!folder.isEmpty()) {
        // libVLC writes straight into the file it is given. Each watcher has
        // files of its own (a closing item's last request may still be running
        // when the next item's watcher starts), and a finished picture is moved
        // into place, so a check never reads a half-written or foreign snapshot.
        const int serial = ++g_watcherSerial;
        m_tmpPfad = folder + QStringLiteral("/credits-snapshot-%1.png").arg(serial);
        m_teilPfad = folder + QStringLiteral("/credits-snapshot-%1.part.png").arg(serial);
    }
    m_timer.setSingleShot(true);
    m_vorab.setSingleShot(true);
    setIntervallMs(kIntervallMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_laeuft || m_detector.ausgeloest())
            return;
        pruefen();
        if (m_laeuft && !m_detector.ausgeloest())
            planeNaechste();
    });
    connect(&m_vorab, &QTimer::timeout, this, [this] {
        if (!m_laeuft || !m_playback || !m_playback->idlePlayer())
            return;
        // Before the last seven minutes a picture says nothing; a 45-minute
        // episode would otherwise cost a thousand snapshots instead of 168.
        const auto [lengthMs, timeMs] = laengeUndZeit();
        if (CreditsDetector::imFensterZeit(lengthMs, timeMs))
            schnappschussAnfordern();
    });
}

void CreditsWatcher::schnappschuesseAbwarten()
{
    snapshotPool()->waitForDone();
}

void CreditsWatcher::setIntervallMs(int ms)
{
    m_timer.setInterval(ms);
    m_vorab.setInterval(std::max(0, ms - kVorlaufMs));
}

void CreditsWatcher::planeNaechste()
{
    m_timer.start();
    m_vorab.start();
}

CreditsWatcher::~CreditsWatcher()
{
    // Set before the files go: a request still running then sees it after
    // its rename and removes what it wrote.
    m_anfrage->verlassen.store(true);
    if (!m_teilPfad.isEmpty()) {
        QFile::remove(m_teilPfad);
        QFile::remove(m_tmpPfad);
    }
}

void CreditsWatcher::starten()
{
    if (m_laeuft || m_detector.ausgeloest())
        return;
    m_laeuft = true;
    m_detector.zuruecksetzen();
    planeNaechste();
}

void CreditsWatcher::stoppen()
{
    m_laeuft = false;
    m_timer.stop();
    m_vorab.stop();
    m_detector.zuruecksetzen();
}

void CreditsWatcher::pruefen()
{
    if (!m_playback || !m_playback->idlePlayer())
        return;
    libvlc_media_player_t *player = m_playback->idlePlayer();
    const auto [lengthMs, timeMs] = laengeUndZeit();
    if (!m_detector.imFenster(lengthMs, timeMs))
        return;
    // A paused picture is still by definition; it says nothing about credits.
    if (!libvlc_media_player_is_playing(player))
        return;

    // Only a picture taken since the last check says anything about now; an
    // old one read again would look perfectly still.
    if (!m_anfrage->fertig.exchange(false))
        return;
    const std::optional<QByteArray> pixels = CreditsDetector::rgbaBytes(QImage(m_tmpPfad));
    if (!pixels)
        return;
    if (m_detector.bewerte(*pixels)) {
        m_laeuft = false;
        m_timer.stop();
        m_vorab.stop();
        emit abspann();
    }
}

std::pair<qint64, qint64> CreditsWatcher::laengeUndZeit() const
{
    libvlc_media_player_t *player = m_playback ? m_playback->idlePlayer() : nullptr;
    if (!player)
        return {0, 0};
    qint64 lengthMs = 0;
    if (libvlc_media_t *media = libvlc_media_player_get_media(player)) {
        lengthMs = libvlc_media_get_duration(media);
        libvlc_media_release(media);
    }
    return {lengthMs, libvlc_media_player_get_time(player)};
}

void CreditsWatcher::schnappschussAnfordern()
{
    libvlc_media_player_t *player = m_playback ? m_playback->idlePlayer() : nullptr;
    if (!player || m_tmpPfad.isEmpty() || m_anfrage->laeuft.exchange(true))
        return;
    ++m_schnappschuesse;
    m_anfrage->fertig.store(false);
    // The worker holds its own reference, and the sink the player draws into,
    // because the screen may close meanwhile.
    libvlc_media_player_retain(player);
    snapshotPool()->start([player, sink = m_playback->sharedFrameSink(), anfrage = m_anfrage, teil = QFile::encodeName(m_teilPfad),
                           ziel = QFile::encodeName(m_tmpPfad)] {
        const bool ok = libvlc_video_take_snapshot(player, 0, teil.constData(),
                                                   CreditsDetector::kBreite, CreditsDetector::kHoehe) == 0
            && std::rename(teil.constData(), ziel.constData()) == 0;
        libvlc_media_player_release(player);
        if (anfrage->verlassen.load()) {
            std::remove(ziel.constData());
            std::remove(teil.constData());
        } else if (ok) {
            anfrage->fertig.store(true);
        }
        anfrage->laeuft.store(false);
    });
}
