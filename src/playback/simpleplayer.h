#pragma once

#include <QElapsedTimer>
#include <QJSValue>
#include <QVariantList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/retrytimer.h"
#include "vlcplayback.h"

class CreditsWatcher;

/// The state and rules of the on-demand player for films, episodes and
/// downloaded files: OSD visibility and its 4-second auto-hide, the time
/// texts, the seek bar value, end-credits detection with a five-second
/// countdown to the next item, and the closing report. SimplePlayerView.qml
/// lays it out.
class SimplePlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VlcPlayback *playback READ playback CONSTANT)
    Q_PROPERTY(QString aktuellerTitel READ aktuellerTitel NOTIFY aktuellerTitelChanged)
    /// The address of the item playing (for an outside player or the clipboard).
    Q_PROPERTY(QUrl aktuelleAdresse READ aktuelleAdresse NOTIFY aktuellerTitelChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool abspannErkannt READ abspannErkannt NOTIFY abspannErkanntChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    /// "Nächste Folge in 5 s".
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    Q_PROPERTY(bool reported READ reported NOTIFY reportedChanged)
    /// The seek bar's value; writing it seeks.
    Q_PROPERTY(double fortschritt READ fortschritt WRITE setFortschritt NOTIFY fortschrittChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY fortschrittChanged)
    Q_PROPERTY(QString dauerText READ dauerText NOTIFY dauerTextChanged)
    /// A function returning the next item as {url, title} or null; unset for films and downloads.
    Q_PROPERTY(QJSValue naechsteFolge READ naechsteFolge WRITE setNaechsteFolge NOTIFY naechsteFolgeChanged)
    /// Shown with at least two real audio tracks.
    Q_PROPERTY(bool tonMenuSichtbar READ tonMenuSichtbar NOTIFY menusChanged)
    /// Shown with at least one real subtitle track.
    Q_PROPERTY(bool untertitelMenuSichtbar READ untertitelMenuSichtbar NOTIFY menusChanged)
    /// Menu entries as {name, position, id}: position is what waehleAudio/waehleUntertitel
    /// take, id is libVLC's (compare with selectedAudio/selectedSubtitle for the mark).
    Q_PROPERTY(QVariantList tonEintraege READ tonEintraegeListe NOTIFY tonEintraegeChanged)
    Q_PROPERTY(QVariantList untertitelEintraege READ untertitelEintraegeListe NOTIFY untertitelEintraegeChanged)
    /// 0 … 100, the player's audio volume.
    Q_PROPERTY(int lautstaerke READ lautstaerke WRITE setLautstaerke NOTIFY lautstaerkeChanged)
    Q_PROPERTY(bool ausblendenGeplant READ ausblendenGeplant NOTIFY ausblendenGeplantChanged)
    /// The stream broke off and the player reconnects to continue where it was.
    Q_PROPERTY(bool verbindungUnterbrochen READ verbindungUnterbrochen NOTIFY wiederverbindungChanged)
    Q_PROPERTY(int versuch READ versuch NOTIFY wiederverbindungChanged)
    /// The tries ran out; "Erneut versuchen" starts afresh from the position reached.
    Q_PROPERTY(bool aufgegeben READ aufgegeben NOTIFY wiederverbindungChanged)

public:
    struct NaechsteFolge
    {
        QUrl url;
        QString title;
    };
    using Provider = std::function<std::optional<NaechsteFolge>()>;
    struct MenuEintrag
    {
        QString name;
        int position = -1;
        int id = -1;
        bool operator==(const MenuEintrag &) const = default;
    };

    static constexpr int kAusblendenMs = 4000;
    static constexpr int kCountdownTickMs = 1000;
    static constexpr int kCountdownStart = 5;
    static constexpr double kSprungSekunden = 15;
    static constexpr int kLautstaerkeSchritt = 5;
    /// A playing stream whose time stands still this long is taken for dead.
    static constexpr int kStillstandMs = 8000;
    /// A reconnect try that does not play within this time has failed.
    static constexpr int kVersuchMs = 15000;
    /// Seconds a try must play on before the item counts as back.
    static constexpr double kWiederDaSekunden = 1.0;
    /// Closer than this to the end, an end is the media's own.
    static constexpr double kEndeToleranz = 3.0;

    explicit SimplePlayer(QObject *parent = nullptr);
    ~SimplePlayer() override;

    VlcPlayback *playback() { return &m_playback; }
    QString aktuellerTitel() const { return m_aktuellerTitel; }
    QUrl aktuelleAdresse() const { return m_aktuelleAdresse; }
    bool showControls() const { return m_showControls; }
    bool abspannErkannt() const { return m_abspannErkannt; }
    int countdown() const { return m_countdown; }
    QString countdownText() const { return countdownText(m_countdown); }
    bool reported() const { return m_reported; }
    double fortschritt() const;
    void setFortschritt(double seconds);
    QString positionText() const { return zeit(m_playback.position()); }
    QString dauerText() const { return zeit(m_playback.duration()); }
    QJSValue naechsteFolge() const { return m_naechsteFolgeJs; }
    void setNaechsteFolge(const QJSValue &provider);
    bool hatNaechsteFolge() const { return bool(m_provider); }
    bool tonMenuSichtbar() const;
    bool untertitelMenuSichtbar() const;
    QVariantList tonEintraegeListe() const { return m_tonEintraege; }
    QVariantList untertitelEintraegeListe() const { return m_untertitelEintraege; }
    int lautstaerke() const { return m_lautstaerke; }
    void setLautstaerke(int volume);
    bool ausblendenGeplant() const { return m_hideTimer.isActive(); }
    CreditsWatcher *creditsWatcher() const { return m_watcher.get(); }
    bool verbindungUnterbrochen() const { return m_unterbrochen; }
    int versuch() const { return m_unterbrochen ? m_retry.tries() : 0; }
    bool aufgegeben() const { return m_aufgegeben; }
    /// Whether a reconnect try is waited for or under way.
    bool versuchAusstehend() const { return m_retry.isWaiting() || m_versuchTimer.isActive(); }
    /// Test hooks: the waits between tries and when a still picture counts as dead.
    void setRetryLimits(const RetryPolicy::Limits &limits) { m_retry.setLimits(limits); }
    void setStillstandMs(int ms) { m_stillstandMs = ms; }

    /// "m:ss" below an hour, "h:mm:ss" from an hour on, "--:--" for negative or non-numbers.
    Q_INVOKABLE static QString zeit(double seconds);
    /// The seek bar value: position within 0 … duration with a length, else at least 0.
    static double fortschrittWert(double position, double duration, bool hatLaufzeit);
    static QString countdownText(int seconds);
    /// The real tracks of libVLC's list (its "Disable" entry, id -1, left out).
    static QList<MenuEintrag> tonEintraege(const QStringList &names, const QList<int> &ids);
    /// "Aus" (position -1) followed by the real subtitle tracks.
    static QList<MenuEintrag> untertitelEintraege(const QStringList &names, const QList<int> &ids);

    /// C++ callers and tests provide the next item this way.
    void setProvider(Provider provider);
    /// Test hooks: the auto-hide delay, the countdown tick and the credits check interval.
    void setAusblendenMs(int ms) { m_hideTimer.setInterval(ms); }
    void setCountdownTickMs(int ms) { m_countdownTimer.setInterval(ms); }
    void setCreditsIntervallMs(int ms) { m_creditsIntervallMs = ms; }

    /// The screen is shown: plays the first item and arms the auto-hide.
    Q_INVOKABLE void start(const QUrl &url, const QString &title, double startAt);
    /// Stops playback and reports position and length once; `geschlossen()` follows.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void planeAusblenden();
    /// The seek bar is being dragged: the OSD must not hide meanwhile.
    Q_INVOKABLE void ausblendenAbbrechen();
    /// A tap on the picture: OSD on or off, and the hide re-armed.
    Q_INVOKABLE void tippen();
    /// A mouse move or key: OSD shown and the hide re-armed.
    Q_INVOKABLE void zeigen();
    Q_INVOKABLE void springeZurueck();
    Q_INVOKABLE void springeVor();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void waehleBildmodus(int index);
    Q_INVOKABLE void waehleAudio(int index);
    /// -1 switches subtitles off.
    Q_INVOKABLE void waehleUntertitel(int index);
    Q_INVOKABLE void lauter();
    Q_INVOKABLE void leiser();
    /// "Bleiben": the countdown ends and this item plays on to its end.
    Q_INVOKABLE void bleiben();
    /// "Jetzt weiter", or the countdown reaching 0.
    Q_INVOKABLE void naechsteStarten();
    /// For tests and the tour: behave as if the credits had just been detected.
    Q_INVOKABLE void abspannGefunden();
    /// After giving up: reconnect afresh at the position reached.
    Q_INVOKABLE void erneutVersuchen();

signals:
    void aktuellerTitelChanged();
    void showControlsChanged();
    void abspannErkanntChanged();
    void countdownChanged();
    void reportedChanged();
    void fortschrittChanged();
    void dauerTextChanged();
    void naechsteFolgeChanged();
    void menusChanged();
    void tonEintraegeChanged();
    void untertitelEintraegeChanged();
    void lautstaerkeChanged();
    void ausblendenGeplantChanged();
    void wiederverbindungChanged();
    /// The position and length of the item that ends, both finite.
    void bericht(double position, double duration);
    /// The screen is to close.
    void geschlossen();

private:
    void starteAbspannErkennung();
    void stoppeWatcher();
    void starteCountdown();
    void setShowControls(bool shown);
    void setAbspannErkannt(bool detected);
    void setCountdown(int value);
    void melde();
    void menusAktualisieren();
    void pruefeLebenszeichen();
    void unterbrochen();
    void versuchen();
    void versuchGescheitert();
    void wiederverbindungBeenden();
    void beobachtungNeu();

    VlcPlayback m_playback;
    QString m_aktuellerTitel;
    QUrl m_aktuelleAdresse;
    bool m_reported = false;
    bool m_showControls = true;
    bool m_abspannErkannt = false;
    int m_countdown = kCountdownStart;
    int m_lautstaerke = 100;
    int m_creditsIntervallMs = 0;
    QTimer m_hideTimer;
    QTimer m_countdownTimer;
    std::unique_ptr<CreditsWatcher> m_watcher;
    QVariantList m_tonEintraege;
    QVariantList m_untertitelEintraege;
    QJSValue m_naechsteFolgeJs;
    Provider m_provider;
    // Reconnecting a remote item at the position it had reached.
    QUrl m_url;
    QTimer m_lebenszeichen;
    QTimer m_versuchTimer;
    RetryTimer m_retry;
    double m_letztePosition = -1;
    qint64 m_letzteBewegungMs = 0;
    QElapsedTimer m_uhr;
    bool m_hatGespielt = false;
    bool m_nutzerPause = false;
    bool m_unterbrochen = false;
    bool m_aufgegeben = false;
    double m_fortsetzenBei = 0;
    /// Where the clock stood when a try first played; -1 before.
    double m_positionBeimVersuch = -1;
    /// The item's length as last known; a reload forgets it until the item opened again.
    double m_bekannteDauer = 0;
    int m_stillstandMs = kStillstandMs;
};
