#include "vlcplayback.h"

#include "platform/logging.h"
#include "platform/streamheaders.h"
#include "vlcframesink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include <vlc/vlc.h>

namespace {

constexpr libvlc_event_e kTimeEvent = libvlc_MediaPlayerTimeChanged;
// A seek has landed once libVLC reports a time this close to its target, or
// once this much time went by (a stream that cannot seek that far).
constexpr double kSeekSlackSeconds = 3.0;
constexpr int kSeekLandingMs = 3000;
constexpr libvlc_event_e kStateEvents[] = {
    libvlc_MediaPlayerOpening,  libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,   libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError,
};

std::unique_ptr<char[]> cText(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(n);
    std::memcpy(copy.get(), text, n);
    return copy;
}

// Stopping and releasing players may wait on the network; they get a pool
// of their own so they never hold up the app's general-purpose workers.
QThreadPool *teardownPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        // A lane blocked on a dead server holds a thread; many such must not
        // keep the next channel's load waiting.
        pool.setMaxThreadCount(32);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool; // destroyed at exit after waiting for the last teardown
}

struct TrackList
{
    QStringList names;
    QList<int> ids;
    bool ok = true;
};

// libVLC lists a "Disable" entry (id -1) ahead of the real tracks; it is kept
// so that positions match libVLC's own list one to one.
TrackList readTracks(libvlc_track_description_t *head)
{
    VlcTrackListPtr owner(head);
    TrackList list;
    for (auto *t = head; t; t = t->p_next) {
        if (!t->psz_name) {
            list.ok = false;
            return list;
        }
        list.names << QString::fromUtf8(t->psz_name);
        list.ids.append(t->i_id);
    }
    return list;
}

// libVLC takes seek targets as 32-bit millisecond counts here (about 24.8
// days); truncated toward zero and kept in range so no cast overflows.
libvlc_time_t toMillis(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0))
        return 0;
    return libvlc_time_t(ms >= 2147483647.0 ? 2147483647 : qint32(ms));
}

} // namespace

/// One player's work that may wait on the network, done in the order asked
/// for on the teardown pool: a load must not overtake the stop before it.
class PlayerLane : public std::enable_shared_from_this<PlayerLane>
{
public:
    void post(std::function<void()> task)
    {
        QMutexLocker lock(&m_mutex);
        m_tasks.push_back(std::move(task));
        if (std::exchange(m_running, true))
            return;
        teardownPool()->start([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain()
    {
        while (true) {
            std::function<void()> task;
            {
                QMutexLocker lock(&m_mutex);
                if (m_tasks.empty()) {
                    m_running = false;
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    QMutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;
};

VlcPlayback::VlcPlayback(QObject *parent)
    : QObject(parent)
    , m_instance(VlcInstance::shared())
    , m_sink(std::make_shared<VlcFrameSink>())
    , m_lane(std::make_shared<PlayerLane>())
{
    if (!m_instance) {
        m_errorText = QString::fromUtf8(kFehlerText);
        return;
    }
    m_player.reset(libvlc_media_player_new(m_instance.get()));
    if (!m_player) {
        m_errorText = QString::fromUtf8(kFehlerText);
        return;
    }
    // Pictures always go to our sink, never to a window of libVLC's own; the
    // sink exists before the first load so a surface may attach at any time.
    m_sink->install(m_player.get());
    m_sink->setFailureHandler(this, [this] {
        setErrorText(QString::fromUtf8(kBildFehlerText));
        stop();
    });
    attachEvents(true);
}

VlcPlayback::~VlcPlayback()
{
    if (!m_player)
        return;
    // Detaching waits for a callback that is running right now, so after
    // this no event can post to us; already queued tasks die with QObject.
    attachEvents(false);
    m_sink->setTarget(nullptr);
    m_sink->setFailureHandler(nullptr, {});
    // Its sound ends now, not when the release below is done (half a second
    // for a live MPEG-TS read). Left alone while the worker is in libVLC.
    if (m_busy == 0)
        libvlc_audio_set_mute(m_player.get(), 1);
    // Releasing the player stops it and joins its threads, which waits for a
    // pending HTTP read of the stream: seconds on a slow server, forever when
    // the server runs on this very thread. So it happens on the worker, after
    // the player's earlier work; the sink it draws into goes only after it.
    m_lane->post([player = m_player.release(), sink = std::move(m_sink), instance = m_instance]() mutable {
        libvlc_media_player_release(player);
        sink.reset();
        instance.reset();
    });
}

void VlcPlayback::onLane(std::function<void()> task)
{
    ++m_busy;
    // The worker holds its own reference to the player, and the sink it draws into.
    libvlc_media_player_t *p = m_player.get();
    libvlc_media_player_retain(p);
    m_lane->post([p, sink = m_sink, task = std::move(task), self = QPointer<VlcPlayback>(this)] {
        task();
        libvlc_media_player_release(p);
        // The pointer is only looked at on the main thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self] {
                if (self)
                    self->laneDone();
            }, Qt::QueuedConnection);
    });
}

void VlcPlayback::laneDone()
{
    if (--m_busy > 0)
        return;
    // What the user set meanwhile, and the events skipped while libVLC was held.
    if (m_lautstaerke)
        setzeLautstaerke(*m_lautstaerke);
    setzeBildmodus(m_bildmodus);
    handleStateChanged();
    handleTimeChanged();
}

void VlcPlayback::attachEvents(bool attach)
{
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(m_player.get());
    auto apply = [&](libvlc_event_e type) {
        if (attach) {
            if (libvlc_event_attach(events, type, &VlcPlayback::onVlcEvent, this) != 0)
                qCWarning(lcPlayback) << "cannot listen to libVLC event" << type;
        } else {
            libvlc_event_detach(events, type, &VlcPlayback::onVlcEvent, this);
        }
    };
    apply(kTimeEvent);
    for (libvlc_event_e type : kStateEvents)
        apply(type);
}

// Runs on a libVLC thread: only posts; the main thread reads the player.
void VlcPlayback::onVlcEvent(const libvlc_event_t *event, void *opaque)
{
    auto *self = static_cast<VlcPlayback *>(opaque);
    if (event->type == kTimeEvent) {
        if (!self->m_timePending.exchange(true)) {
            QMetaObject::invokeMethod(self, [self] {
                self->m_timePending.store(false);
                self->handleTimeChanged();
            }, Qt::QueuedConnection);
        }
        return;
    }
    if (!self->m_statePending.exchange(true)) {
        QMetaObject::invokeMethod(self, [self] {
            self->m_statePending.store(false);
            self->handleStateChanged();
        }, Qt::QueuedConnection);
    }
}

bool VlcPlayback::hatLaufzeit() const
{
    return std::isfinite(m_duration) && m_duration > 1.0;
}

QString VlcPlayback::bildmodusName(Bildmodus mode)
{
    switch (mode) {
    case Bildmodus::Original: return QStringLiteral("Original");
    case Bildmodus::Fuellen: return QStringLiteral("Füllen");
    case Bildmodus::SechzehnNeun: return QStringLiteral("16:9 erzwingen");
    case Bildmodus::VierDrei: return QStringLiteral("4:3 erzwingen");
    }
    return {};
}

QStringList VlcPlayback::bildmodusNamen()
{
    return {bildmodusName(Bildmodus::Original), bildmodusName(Bildmodus::Fuellen),
            bildmodusName(Bildmodus::SechzehnNeun), bildmodusName(Bildmodus::VierDrei)};
}

bool VlcPlayback::isPlayableAddress(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    if (url.isLocalFile())
        return !url.toLocalFile().isEmpty();
    return !url.host().isEmpty();
}

void VlcPlayback::load(const QUrl &url, double startAt)
{
    ++m_loadCount;
    m_url = url;
    setErrorText({});
    setPosition(startAt);
    setDuration(0);
    m_pendingStart = startAt;
    m_didApplyStart = false;
    m_hasPlayed = false;
    m_pauseRequested = false;
    m_resumeRequested = false;
    m_seekTarget = -1;
    // An empty or half address (a screen that handed its address over too
    // late) never reaches libVLC: it would open nothing and, on some inputs,
    // take the process down in one of its threads. The user reads why nothing plays.
    if (!m_player || !isPlayableAddress(url)) {
        setPlaying(false);
        setBuffering(false);
        setErrorText(QString::fromUtf8(kFehlerText));
        return;
    }

    const QByteArray location = url.toEncoded();
    VlcMediaPtr media(libvlc_media_new_location(m_instance.get(), location.constData()));
    if (!media) {
        setPlaying(false);
        setBuffering(false);
        setErrorText(QString::fromUtf8(kFehlerText));
        return;
    }
    // The same options for every stream, live or on demand.
    libvlc_media_add_option(media.get(), ":network-caching=1500");
    libvlc_media_add_option(media.get(), ":clock-jitter=0");
    libvlc_media_add_option(media.get(), ":clock-synchro=0");
    // A playlist channel may ask for its own user agent or referrer.
    if (const auto headers = StreamHeaders::forUrl(url)) {
        if (!headers->userAgent.isEmpty())
            libvlc_media_add_option(media.get(), (":http-user-agent=" + headers->userAgent).constData());
        if (!headers->referrer.isEmpty())
            libvlc_media_add_option(media.get(), (":http-referrer=" + headers->referrer).constData());
    }
    // Setting a new media stops the one before, which waits for its pending read.
    onLane([p = m_player.get(), sink = m_sink.get(),
            m = std::shared_ptr<libvlc_media_t>(media.release(), &libvlc_media_release)] {
        libvlc_media_player_set_media(p, m.get());
        sink->beginMedia();
        libvlc_media_player_play(p);
    });
    setPlaying(true);
    setBuffering(true);
}

void VlcPlayback::setzeLautstaerke(double lautstaerke)
{
    if (!m_player || !std::isfinite(lautstaerke))
        return;
    m_lautstaerke = lautstaerke;
    if (m_busy > 0)
        return;
    libvlc_audio_set_volume(m_player.get(), int(std::lround(std::clamp(lautstaerke, 0.0, 1.0) * 100)));
}

void VlcPlayback::springe(double seconds)
{
    if (!hatLaufzeit() || !m_player)
        return;
    const double target = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, m_duration);
    if (m_busy > 0) {
        // Goes there once the media is back and knows its length.
        m_pendingStart = target;
        m_didApplyStart = false;
        setPosition(target);
        return;
    }
    libvlc_media_player_set_time(m_player.get(), toMillis(target));
    m_seekTarget = target;
    m_seekLanding.setRemainingTime(kSeekLandingMs);
    setPosition(target);
}

void VlcPlayback::togglePlay()
{
    if (!m_player)
        return;
    const bool pause = m_busy > 0
        ? m_isPlaying
        : m_resumeRequested || (!m_pauseRequested && libvlc_media_player_is_playing(m_player.get()));
    m_pauseRequested = pause;
    m_resumeRequested = !pause;
    setPlaying(!pause);
    if (m_busy > 0) {
        onLane([p = m_player.get(), pause] {
            if (pause)
                libvlc_media_player_set_pause(p, 1);
            else
                libvlc_media_player_play(p);
        });
    } else if (pause) {
        libvlc_media_player_set_pause(m_player.get(), 1);
    } else {
        libvlc_media_player_play(m_player.get());
    }
}

void VlcPlayback::setzeBildmodus(Bildmodus mode)
{
    if (m_bildmodus != mode) {
        m_bildmodus = mode;
        emit bildmodusChanged();
    }
    if (!m_player || m_busy > 0)
        return;
    // Both settings are cleared first so that a crop never lingers under a
    // forced aspect ratio (and the other way round).
    libvlc_video_set_aspect_ratio(m_player.get(), nullptr);
    libvlc_video_set_crop_geometry(m_player.get(), nullptr);
    m_aspectZeiger.reset();
    m_cropZeiger.reset();
    switch (mode) {
    case Bildmodus::Original:
        break;
    case Bildmodus::Fuellen:
        m_cropZeiger = cText("16:9");
        libvlc_video_set_crop_geometry(m_player.get(), m_cropZeiger.get());
        break;
    case Bildmodus::SechzehnNeun:
        m_aspectZeiger = cText("16:9");
        libvlc_video_set_aspect_ratio(m_player.get(), m_aspectZeiger.get());
        break;
    case Bildmodus::VierDrei:
        m_aspectZeiger = cText("4:3");
        libvlc_video_set_aspect_ratio(m_player.get(), m_aspectZeiger.get());
        break;
    }
}

void VlcPlayback::waehleAudio(int index)
{
    if (!m_player || m_busy > 0)
        return;
    const TrackList tracks = readTracks(libvlc_audio_get_track_description(m_player.get()));
    if (!tracks.ok || index < 0 || index >= int(tracks.ids.size()))
        return;
    const int id = tracks.ids[index];
    libvlc_audio_set_track(m_player.get(), id);
    setSelectedAudio(id);
}

void VlcPlayback::waehleUntertitel(int index)
{
    if (!m_player || m_busy > 0)
        return;
    const TrackList tracks = readTracks(libvlc_video_get_spu_description(m_player.get()));
    if (!tracks.ok)
        return;
    if (index < 0) {
        libvlc_video_set_spu(m_player.get(), -1);
        setSelectedSubtitle(-1);
        return;
    }
    if (index >= int(tracks.ids.size()))
        return;
    const int id = tracks.ids[index];
    libvlc_video_set_spu(m_player.get(), id);
    setSelectedSubtitle(id);
}

void VlcPlayback::spurenAktualisieren()
{
    if (!m_player || m_busy > 0)
        return;
    const TrackList audio = readTracks(libvlc_audio_get_track_description(m_player.get()));
    if (!audio.ok) {
        setAudioTracks({}, {});
        return;
    }
    setAudioTracks(audio.names, audio.ids);
    setSelectedAudio(libvlc_audio_get_track(m_player.get()));

    const TrackList subtitles = readTracks(libvlc_video_get_spu_description(m_player.get()));
    if (!subtitles.ok) {
        setSubtitleTracks({}, {});
        return;
    }
    setSubtitleTracks(subtitles.names, subtitles.ids);
    setSelectedSubtitle(libvlc_video_get_spu(m_player.get()));
}

void VlcPlayback::stop()
{
    if (!m_player)
        return;
    m_pauseRequested = false;
    m_resumeRequested = false;
    setPlaying(false);
    setBuffering(false);
    // libVLC stops synchronously and waits for the stream's pending read,
    // so the screen can close at once.
    onLane([p = m_player.get()] { libvlc_media_player_stop(p); });
}

void VlcPlayback::detachVideo()
{
    m_sink->setTarget(nullptr);
}

void VlcPlayback::handleTimeChanged()
{
    if (m_busy > 0)
        return; // caught up when the lane is done
    libvlc_media_player_t *p = m_player.get();
    const libvlc_time_t time = libvlc_media_player_get_time(p);
    if (time > 0) {
        m_hasPlayed = true;
        const double seconds = double(time) / 1000.0;
        // Times from before a seek are dropped until one lands near its target
        // (a key frame before it counts), or until the seek had time enough.
        const bool beforeTheJump = m_seekTarget >= 0 && !m_seekLanding.hasExpired()
                                   && std::abs(seconds - m_seekTarget) > kSeekSlackSeconds;
        if (!beforeTheJump) {
            m_seekTarget = -1;
            setPosition(seconds);
        }
    }

    if (m_duration <= 1.0) {
        if (libvlc_media_t *media = libvlc_media_player_get_media(p)) {
            VlcMediaPtr owner(media); // get_media hands out a reference
            const libvlc_time_t length = libvlc_media_get_duration(media);
            if (length > 0)
                setDuration(double(length) / 1000.0);
        }
    }

    if (!m_didApplyStart && m_pendingStart > 5.0 && m_duration > 1.0) {
        m_didApplyStart = true;
        libvlc_media_player_set_time(p, toMillis(m_pendingStart));
    }

    if (time > 0 || libvlc_media_player_is_playing(p))
        setBuffering(false);

    spurenAktualisieren();
}

void VlcPlayback::handleStateChanged()
{
    if (m_busy > 0)
        return; // caught up when the lane is done
    libvlc_media_player_t *p = m_player.get();
    switch (libvlc_media_player_get_state(p)) {
    case libvlc_Buffering:
        setBuffering(libvlc_media_player_get_time(p) == 0);
        break;
    case libvlc_Ended:
        m_pauseRequested = false;
        m_resumeRequested = false;
        setPlaying(false);
        // libVLC 3 reports an address it cannot open (HTTP 404, refused
        // connection) as a plain end, not as an error; a media that ends
        // without ever having played failed, and the user must see that.
        if (!m_hasPlayed) {
            setBuffering(false);
            fail();
        }
        break;
    case libvlc_Error:
        m_pauseRequested = false;
        m_resumeRequested = false;
        setPlaying(false);
        setBuffering(false);
        fail();
        break;
    case libvlc_Playing:
        m_hasPlayed = true;
        m_resumeRequested = false;
        setBuffering(false);
        // Still playing only until the pause asked for arrives.
        if (!m_pauseRequested)
            setPlaying(true);
        break;
    case libvlc_Paused:
        if (m_resumeRequested)
            break; // from before the resume, which is on its way
        m_pauseRequested = false;
        setPlaying(false);
        setBuffering(false);
        break;
    case libvlc_NothingSpecial:
    case libvlc_Opening:
    case libvlc_Stopped:
        break;
    }
}

void VlcPlayback::setPosition(double v)
{
    if (m_position != v) {
        m_position = v;
        emit positionChanged();
    }
}

void VlcPlayback::setDuration(double v)
{
    if (m_duration != v) {
        m_duration = v;
        emit durationChanged();
    }
}

void VlcPlayback::setPlaying(bool v)
{
    if (m_isPlaying != v) {
        m_isPlaying = v;
        emit isPlayingChanged();
    }
}

void VlcPlayback::setBuffering(bool v)
{
    if (m_isBuffering != v) {
        m_isBuffering = v;
        emit isBufferingChanged();
    }
}

namespace {
VlcPlayback::FailureExplainer &failureExplainer()
{
    static VlcPlayback::FailureExplainer explainer;
    return explainer;
}
} // namespace

void VlcPlayback::setFailureExplainer(FailureExplainer explainer)
{
    failureExplainer() = std::move(explainer);
}

void VlcPlayback::fail()
{
    setErrorText(QString::fromUtf8(kFehlerText));
    const QString scheme = m_url.scheme().toLower();
    if (failureExplainer() && (scheme == u"http" || scheme == u"https"))
        explainFailure(m_url, m_loadCount);
}

QCoro::Task<> VlcPlayback::explainFailure(QUrl url, quint64 load)
{
    QPointer<VlcPlayback> self(this);
    const std::optional<QString> reason = co_await failureExplainer()(url);
    // Only while the same failed load is still on screen.
    if (self && reason && m_loadCount == load && m_errorText == QString::fromUtf8(kFehlerText))
        setErrorText(*reason);
}

void VlcPlayback::setErrorText(const QString &v)
{
    if (m_errorText != v) {
        m_errorText = v;
        emit errorTextChanged();
    }
}

void VlcPlayback::setSelectedAudio(int v)
{
    if (m_selectedAudio != v) {
        m_selectedAudio = v;
        emit selectedAudioChanged();
    }
}

void VlcPlayback::setSelectedSubtitle(int v)
{
    if (m_selectedSubtitle != v) {
        m_selectedSubtitle = v;
        emit selectedSubtitleChanged();
    }
}

void VlcPlayback::setAudioTracks(const QStringList &v, const QList<int> &ids)
{
    if (m_audioTracks != v || m_audioTrackIds != ids) {
        m_audioTracks = v;
        m_audioTrackIds = ids;
        emit audioTracksChanged();
    }
}

void VlcPlayback::setSubtitleTracks(const QStringList &v, const QList<int> &ids)
{
    if (m_subtitleTracks != v || m_subtitleTrackIds != ids) {
        m_subtitleTracks = v;
        m_subtitleTrackIds = ids;
        emit subtitleTracksChanged();
    }
}
