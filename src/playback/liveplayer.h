#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "guide/erinnerungenstore.h"
#include "platform/retrytimer.h"
#include "session/appstate.h"
#include "vlcplayback.h"
#include "xtream/epglisting.h"

class SystemPlayer;

/// The state and rules of the full-screen live player: plays a channel with
/// the system player, watches it every 2 s and switches once, for good, to
/// libVLC when it fails or has not started after 12 s, or the user switches
/// channels (libVLC switches faster); now/next, programme
/// progress and the reminder bell for the next programme.
class LivePlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelName NOTIFY channelNameChanged)
    /// The channel's HLS address as the session builds it; empty when there is none.
    Q_PROPERTY(QUrl streamUrl READ streamUrl WRITE setStreamUrl NOTIFY streamUrlChanged)
    Q_PROPERTY(ErinnerungenStore *erinnerungen READ erinnerungen WRITE setErinnerungen NOTIFY erinnerungenChanged)
    /// The session whose short guide fills now/next for `channelId` when the player starts.
    Q_PROPERTY(AppState *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(qint64 channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
    /// The libVLC controller on screen; a reconnect replaces it once the new one shows a picture.
    Q_PROPERTY(VlcPlayback *vlc READ vlc NOTIFY vlcChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool nutzeVlc READ nutzeVlc NOTIFY nutzeVlcChanged)
    Q_PROPERTY(bool hatSystemPlayer READ hatSystemPlayer NOTIFY hatSystemPlayerChanged)
    Q_PROPERTY(bool watchdogAktiv READ watchdogAktiv NOTIFY watchdogAktivChanged)
    Q_PROPERTY(bool hatJetzt READ hatJetzt NOTIFY epgChanged)
    Q_PROPERTY(bool hatDanach READ hatDanach NOTIFY epgChanged)
    Q_PROPERTY(QString jetztTitel READ jetztTitel NOTIFY epgChanged)
    Q_PROPERTY(QString danachTitel READ danachTitel NOTIFY epgChanged)
    /// Start and end of the running programme; invalid while the short guide does not tell.
    Q_PROPERTY(QDateTime jetztBeginn READ jetztBeginn NOTIFY epgChanged)
    Q_PROPERTY(QDateTime jetztEnde READ jetztEnde NOTIFY epgChanged)
    Q_PROPERTY(bool hatFortschritt READ hatFortschritt NOTIFY fortschrittChanged)
    Q_PROPERTY(double anteil READ anteil NOTIFY fortschrittChanged)
    Q_PROPERTY(int restMinuten READ restMinuten NOTIFY fortschrittChanged)
    Q_PROPERTY(bool glockeSichtbar READ glockeSichtbar NOTIFY epgChanged)
    Q_PROPERTY(bool erinnerungGeplant READ erinnerungGeplant NOTIFY erinnerungGeplantChanged)
    /// The user paused the channel (media key, desktop controls); switching resumes.
    Q_PROPERTY(bool pausiert READ pausiert NOTIFY pausiertChanged)
    /// Loudness 0 … 1 of whichever player plays.
    Q_PROPERTY(double lautstaerke READ lautstaerke WRITE setLautstaerke NOTIFY lautstaerkeChanged)
    /// The stream broke off and the player reconnects by itself.
    Q_PROPERTY(bool verbindungUnterbrochen READ verbindungUnterbrochen NOTIFY wiederverbindungChanged)
    /// The try under way or waited for (1, 2, …) while the connection is broken.
    Q_PROPERTY(int versuch READ versuch NOTIFY wiederverbindungChanged)
    /// The tries ran out; errorText says why and "Erneut versuchen" starts afresh.
    Q_PROPERTY(bool aufgegeben READ aufgegeben NOTIFY wiederverbindungChanged)

public:
    /// Progress of the running programme.
    struct Fortschritt
    {
        double anteil = 0;   ///< 0 … 1
        qint64 restMinuten = 0;
        bool operator==(const Fortschritt &) const = default;
    };
    /// What a watchdog tick decides.
    enum class Pruefung { Weiter, Gestartet, AufVlc };

    using PlayerFactory = std::function<std::unique_ptr<SystemPlayer>(const QUrl &)>;
    using GuideSource = std::function<QCoro::Task<QList<EpgListing>>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr int kWatchdogMs = 2000;
    static constexpr double kStartLimitSeconds = 12.0;
    static constexpr qint64 kStartedAfterMs = 500;
    /// A playing stream whose picture and time stand still this long is taken for dead.
    static constexpr int kStillstandMs = 5000;
    /// A reconnect try that shows no picture within this time has failed.
    static constexpr int kVersuchMs = 10000;
    static constexpr int kLebenszeichenMs = 500;
    static constexpr auto kUnterbrochenText = "Verbindung unterbrochen – neuer Versuch …";

    explicit LivePlayer(QObject *parent = nullptr);
    ~LivePlayer() override;

    QString channelName() const { return m_channelName; }
    void setChannelName(const QString &name);
    QUrl streamUrl() const { return m_streamUrl; }
    void setStreamUrl(const QUrl &url);
    ErinnerungenStore *erinnerungen() const { return m_erinnerungen; }
    void setErinnerungen(ErinnerungenStore *store);
    AppState *session() const { return m_session; }
    void setSession(AppState *session);
    qint64 channelId() const { return m_channelId; }
    void setChannelId(qint64 id);
    QObject *videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject *output);

    VlcPlayback *vlc() { return m_vlc.get(); }
    QString errorText() const { return m_errorText; }
    bool nutzeVlc() const { return m_nutzeVlc; }
    bool hatSystemPlayer() const { return bool(m_player); }
    bool watchdogAktiv() const { return m_watchdog.isActive(); }
    bool hatJetzt() const { return m_epgNow.has_value(); }
    bool hatDanach() const { return m_epgNext.has_value(); }
    QString jetztTitel() const;
    QDateTime jetztBeginn() const;
    QDateTime jetztEnde() const;
    QString danachTitel() const;
    bool hatFortschritt() const { return m_fortschritt.has_value(); }
    double anteil() const { return m_fortschritt ? m_fortschritt->anteil : 0; }
    int restMinuten() const { return m_fortschritt ? int(m_fortschritt->restMinuten) : 0; }
    bool glockeSichtbar() const;
    bool erinnerungGeplant() const;
    bool pausiert() const { return m_pausiert; }
    double lautstaerke() const { return m_lautstaerke; }
    void setLautstaerke(double lautstaerke);
    bool verbindungUnterbrochen() const { return m_unterbrochen; }
    int versuch() const { return m_unterbrochen ? m_retry.tries() : 0; }
    bool aufgegeben() const { return m_aufgegeben; }
    /// Whether a reconnect try is waited for or under way (closing ends both at once).
    bool versuchAusstehend() const { return m_retry.isWaiting() || m_versuchVlc || m_versuchTimer.isActive(); }

    /// Test and composition hooks: how the system player is made, where the
    /// short guide comes from, and what time it is.
    void setPlayerFactory(PlayerFactory factory) { m_playerFactory = std::move(factory); }
    void setGuideSource(GuideSource source)
    {
        m_guideSource = std::move(source);
        m_eigeneGuideQuelle = bool(m_guideSource);
    }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// Element 0 becomes "now", element 1 "next".
    void setGuide(const QList<EpgListing> &listings);
    SystemPlayer *systemPlayer() const { return m_player.get(); }
    /// Test hooks: the waits between reconnect tries and when a still picture counts as dead.
    void setRetryLimits(const RetryPolicy::Limits &limits) { m_retry.setLimits(limits); }
    void setStillstandMs(int ms) { m_stillstandMs = ms; }

    /// Called when the screen is shown: starts the system player and the watchdog, loads the guide.
    Q_INVOKABLE void start();
    Q_INVOKABLE void starteWatchdog();
    Q_INVOKABLE void pruefeWiedergabe();
    Q_INVOKABLE void aufVlcUmstellen();
    /// Called when the screen closes: watchdog off, both players stopped. A running recording goes on.
    Q_INVOKABLE void beenden();
    /// Zapping: stops the playing stream at once and starts `url` in libVLC,
    /// which plays from then on. `vorschau` ({title, start, stop}
    /// maps, seconds) fills now/next at once until the channel's own short guide answers.
    Q_INVOKABLE void wechsleZu(const QString &name, const QUrl &url, qint64 channelId,
                               const QVariantList &vorschau = {});
    Q_INVOKABLE void pausieren();
    Q_INVOKABLE void fortsetzen();
    /// After giving up: reconnect afresh.
    Q_INVOKABLE void erneutVersuchen();
    /// Plans or cancels the reminder for the next programme.
    Q_INVOKABLE void glockeAntippen();
    /// Recomputes the programme progress (the screen calls it as time passes).
    Q_INVOKABLE void fortschrittAktualisieren();

    static Pruefung pruefe(bool itemFailed, bool playing, qint64 positionMs, double secondsSinceStart);
    static std::optional<Fortschritt> sendungsFortschritt(const std::optional<EpgListing> &now, double nowSecs);
    /// A programme title as shown: Base64-decoded where that gives clean text, else as sent.
    static QString titelAnzeige(const std::optional<QString> &title);
    /// A strictly decimal number ("1700000000", "12.5") within the range of
    /// dates (±253402300799 seconds); none for anything else.
    static std::optional<double> zahl(const std::optional<QString> &text);
    /// The reminder key of a channel and start time: "Kanal A|600".
    static QString erinnerungsId(const QString &sender, const QDateTime &start);

signals:
    void channelNameChanged();
    void streamUrlChanged();
    void erinnerungenChanged();
    void sessionChanged();
    void channelIdChanged();
    void videoOutputChanged();
    void errorTextChanged();
    void nutzeVlcChanged();
    void hatSystemPlayerChanged();
    void watchdogAktivChanged();
    void epgChanged();
    void fortschrittChanged();
    void erinnerungGeplantChanged();
    void pausiertChanged();
    void lautstaerkeChanged();
    /// Another channel is starting in this player.
    void kanalGewechselt();
    void vlcChanged();
    void wiederverbindungChanged();

private:
    QCoro::Task<> ladeGuide(quint64 generation, bool vorschauBehalten);
    void setPausiert(bool pausiert);
    std::optional<QDateTime> danachStart() const;
    void setErrorText(const QString &text);
    void stoppeWatchdog();
    void dropSystemPlayer();
    /// A system player for the current address, on the video output at the set volume, playing.
    void starteSystemPlayer();
    void pruefeLebenszeichen();
    void unterbrochen();
    void versuchen();
    void versuchGescheitert();
    void wiederDa();
    void aufgeben();
    void wiederverbindungBeenden();
    void dropVersuch();

    QString m_channelName;
    QUrl m_streamUrl;
    QPointer<ErinnerungenStore> m_erinnerungen;
    QPointer<AppState> m_session;
    qint64 m_channelId = 0;
    QMetaObject::Connection m_erinnerungenConnection;
    QPointer<QObject> m_videoOutput;
    std::unique_ptr<SystemPlayer> m_player;
    QString m_errorText;
    std::optional<EpgListing> m_epgNow;
    std::optional<EpgListing> m_epgNext;
    std::optional<Fortschritt> m_fortschritt;
    std::unique_ptr<VlcPlayback> m_vlc;
    bool m_nutzeVlc = false;
    // Dead-stream detection: what moved last and when.
    QTimer m_lebenszeichen;
    double m_letztePosition = -1;
    QDateTime m_letzteBewegung;
    bool m_hatGespielt = false;
    int m_stillstandMs = kStillstandMs;
    // Reconnecting: the policy's timer, the try under way and its time limit.
    RetryTimer m_retry;
    std::unique_ptr<VlcPlayback> m_versuchVlc;
    QTimer m_versuchTimer;
    bool m_unterbrochen = false;
    bool m_aufgegeben = false;
    QTimer m_watchdog;
    QTimer m_fortschrittTimer;
    QDateTime m_startZeit;
    PlayerFactory m_playerFactory;
    GuideSource m_guideSource;
    bool m_eigeneGuideQuelle = false;
    bool m_pausiert = false;
    // Paused while the line was down: going on opens the channel afresh.
    bool m_nachPauseNeu = false;
    double m_lautstaerke = 1.0;
    // Bumped by every start: a guide answer for a channel left meanwhile is dropped.
    quint64 m_generation = 0;
    Clock m_clock;
};
