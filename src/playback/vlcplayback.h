#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "vlcinstance.h"
#include "vlcowners.h"

class PlayerLane;
class VlcFrameSink;
struct libvlc_event_t;

/// Drives one libVLC media player for one screen and publishes what it does:
/// position, length, playing and buffering, track lists, errors and the
/// picture mode. All published state changes on the main thread only.
class VlcPlayback : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(QStringList audioTracks READ audioTracks NOTIFY audioTracksChanged)
    Q_PROPERTY(QStringList subtitleTracks READ subtitleTracks NOTIFY subtitleTracksChanged)
    /// libVLC's ids of audioTracks, position for position (-1 is its "Disable" entry).
    Q_PROPERTY(QList<int> audioTrackIds READ audioTrackIds NOTIFY audioTracksChanged)
    Q_PROPERTY(QList<int> subtitleTrackIds READ subtitleTrackIds NOTIFY subtitleTracksChanged)
    Q_PROPERTY(int selectedAudio READ selectedAudio NOTIFY selectedAudioChanged)
    Q_PROPERTY(int selectedSubtitle READ selectedSubtitle NOTIFY selectedSubtitleChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(Bildmodus bildmodus READ bildmodus WRITE setzeBildmodus NOTIFY bildmodusChanged)
    Q_PROPERTY(bool hatLaufzeit READ hatLaufzeit NOTIFY durationChanged)
    Q_PROPERTY(QStringList bildmodusNamen READ bildmodusNamen CONSTANT)

public:
    /// Picture mode; menus show the texts of bildmodusName() in this order.
    enum class Bildmodus { Original, Fuellen, SechzehnNeun, VierDrei };
    Q_ENUM(Bildmodus)

    static constexpr auto kFehlerText = "Dieser Stream lässt sich nicht wiedergeben.";
    /// The picture is larger than 8K, or no memory was left for it.
    static constexpr auto kBildFehlerText = "Das Bild dieses Streams ist zu groß zum Anzeigen.";

    explicit VlcPlayback(QObject *parent = nullptr);
    ~VlcPlayback() override;

    /// Asked when a remote address fails to play: the provider's reason (an expired account,
    /// every connection in use) in German, or nothing. libVLC only says that the server refused.
    using FailureExplainer = std::function<QCoro::Task<std::optional<QString>>(const QUrl &)>;
    /// Every player asks this one; the app sets it once, tests may leave it empty.
    static void setFailureExplainer(FailureExplainer explainer);

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    bool isBuffering() const { return m_isBuffering; }
    QStringList audioTracks() const { return m_audioTracks; }
    QStringList subtitleTracks() const { return m_subtitleTracks; }
    QList<int> audioTrackIds() const { return m_audioTrackIds; }
    QList<int> subtitleTrackIds() const { return m_subtitleTrackIds; }
    int selectedAudio() const { return m_selectedAudio; }
    int selectedSubtitle() const { return m_selectedSubtitle; }
    /// German message when the stream cannot be played; empty when there is none.
    QString errorText() const { return m_errorText; }
    Bildmodus bildmodus() const { return m_bildmodus; }
    /// True when the media has a real length (more than one second): seek bar shown.
    bool hatLaufzeit() const;

    /// The menu label of a picture mode ("Original", "Füllen", ...).
    static QString bildmodusName(Bildmodus mode);
    static QStringList bildmodusNamen();

    /// The libVLC player; owned by this controller, never null when libVLC started.
    libvlc_media_player_t *player() const { return m_player.get(); }
    /// The player while no stop or load is under way on its worker, else null: during one,
    /// libVLC holds the player while it waits for the stream's pending read, and a call from
    /// the main thread would wait with it.
    libvlc_media_player_t *idlePlayer() const { return m_busy > 0 ? nullptr : m_player.get(); }
    /// Receives the player's pictures; the video surface reads from it.
    VlcFrameSink *frameSink() const { return m_sink.get(); }
    /// The sink as shared ownership, for work that holds a player reference
    /// beyond this controller: it must keep the sink alive until it lets go.
    std::shared_ptr<VlcFrameSink> sharedFrameSink() const { return m_sink; }

    /// Whether `url` is a whole address libVLC may be given: a local file, or a scheme with a host.
    static bool isPlayableAddress(const QUrl &url);
    /// Opens a stream; a start position above 5 s is applied once the length is known.
    /// An address that is not playable shows the error text and leaves libVLC alone.
    Q_INVOKABLE void load(const QUrl &url, double startAt = 0);
    /// Seeks to `seconds`, clamped to 0 … duration; does nothing without a length.
    Q_INVOKABLE void springe(double seconds);
    /// Pauses when the player plays, otherwise plays.
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void setzeBildmodus(VlcPlayback::Bildmodus mode);
    /// Chooses the audio track at a position of audioTracks; invalid positions are ignored.
    Q_INVOKABLE void waehleAudio(int index);
    /// Chooses the subtitle track at a position of subtitleTracks; negative = off.
    Q_INVOKABLE void waehleUntertitel(int index);
    Q_INVOKABLE void spurenAktualisieren();
    /// Loudness 0 … 1 (libVLC's 0 … 100 %); kept for the next media too.
    Q_INVOKABLE void setzeLautstaerke(double lautstaerke);
    /// Stops the player for the owning screen when it closes; returns at once
    /// (libVLC finishes stopping on a worker) and publishes "not playing".
    Q_INVOKABLE void stop();
    /// Detaches the video surface so that no picture reaches a screen any more.
    void detachVideo();

signals:
    void positionChanged();
    void durationChanged();
    void isPlayingChanged();
    void isBufferingChanged();
    void audioTracksChanged();
    void subtitleTracksChanged();
    void selectedAudioChanged();
    void selectedSubtitleChanged();
    void errorTextChanged();
    void bildmodusChanged();

private:
    static void onVlcEvent(const libvlc_event_t *event, void *opaque);
    void handleTimeChanged();
    void handleStateChanged();
    void attachEvents(bool attach);
    /// Runs `task` after the player's earlier work, on a worker; published state catches up
    /// once the last of it is done.
    void onLane(std::function<void()> task);
    void laneDone();

    void setPosition(double v);
    void setDuration(double v);
    void setPlaying(bool v);
    void setBuffering(bool v);
    void setErrorText(const QString &v);
    /// The plain failure text, replaced by the provider's reason when it gives one.
    void fail();
    QCoro::Task<> explainFailure(QUrl url, quint64 load);
    void setSelectedAudio(int v);
    void setSelectedSubtitle(int v);
    void setAudioTracks(const QStringList &v, const QList<int> &ids);
    void setSubtitleTracks(const QStringList &v, const QList<int> &ids);

    double m_position = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    bool m_isBuffering = false;
    QStringList m_audioTracks;
    QStringList m_subtitleTracks;
    QList<int> m_audioTrackIds;
    QList<int> m_subtitleTrackIds;
    int m_selectedAudio = -1;
    int m_selectedSubtitle = -1;
    QString m_errorText;
    QUrl m_url;
    // Counts loads: an explanation that arrives after the next load belongs to no one.
    quint64 m_loadCount = 0;
    Bildmodus m_bildmodus = Bildmodus::Original;
    double m_pendingStart = 0;
    bool m_didApplyStart = false;
    // The current media has reached the playing state or a time above 0.
    bool m_hasPlayed = false;
    /// A pause was asked for and libVLC has not reported it yet: its pause is
    /// applied on its own thread, and a state event from before (a seek's
    /// buffering) would otherwise read "playing" and undo the published pause.
    bool m_pauseRequested = false;
    /// The same for a resume: until libVLC reports playing again, the paused
    /// state it still reads must not undo the published "playing".
    bool m_resumeRequested = false;
    /// Where the last seek goes: libVLC seeks on its own thread, and a time
    /// it reports from before the jump must not pull the bar back.
    double m_seekTarget = -1;
    QDeadlineTimer m_seekLanding;
    // Texts handed to libVLC stay alive while their setting is in force.
    std::unique_ptr<char[]> m_aspectZeiger;
    std::unique_ptr<char[]> m_cropZeiger;

    // Every holder of a player reference also holds the sink it draws into,
    // and releases the player first; the instance outlives both.
    VlcInstance::Handle m_instance;
    std::shared_ptr<VlcFrameSink> m_sink;
    VlcMediaPlayerPtr m_player;
    // Stops and loads wait for the network, so they run off the main thread, one after the
    // other; while any is under way (m_busy) the main thread leaves libVLC alone and keeps
    // what the user set (volume, picture mode) for afterwards.
    std::shared_ptr<PlayerLane> m_lane;
    int m_busy = 0;
    std::optional<double> m_lautstaerke;

    // Events arrive in bursts; one queued task per kind is enough because the
    // task reads the player's current state itself.
    std::atomic_bool m_timePending{false};
    std::atomic_bool m_statePending{false};
};
