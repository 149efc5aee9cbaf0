#include "simpleplayer.h"

#include "creditswatcher.h"
#include "platform/logging.h"

#include <algorithm>
#include <cmath>


SimplePlayer::SimplePlayer(QObject *parent)
    : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kAusblendenMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        emit ausblendenGeplantChanged();
        // A paused, stalled or ended player keeps its controls on screen.
        if (m_playback.isPlaying())
            setShowControls(false);
    });
    m_countdownTimer.setInterval(kCountdownTickMs);
    connect(&m_countdownTimer, &QTimer::timeout, this, [this] {
        if (m_countdown > 0)
            setCountdown(m_countdown - 1);
        if (m_countdown < 1) {
            m_countdownTimer.stop();
            naechsteStarten();
        }
    });
    connect(&m_playback, &VlcPlayback::positionChanged, this, &SimplePlayer::fortschrittChanged);
    connect(&m_playback, &VlcPlayback::durationChanged, this, &SimplePlayer::fortschrittChanged);
    connect(&m_playback, &VlcPlayback::durationChanged, this, &SimplePlayer::dauerTextChanged);
    connect(&m_playback, &VlcPlayback::audioTracksChanged, this, &SimplePlayer::menusAktualisieren);
    connect(&m_playback, &VlcPlayback::subtitleTracksChanged, this, &SimplePlayer::menusAktualisieren);
    menusAktualisieren();
    m_uhr.start();
    m_lebenszeichen.setInterval(500);
    connect(&m_lebenszeichen, &QTimer::timeout, this, &SimplePlayer::pruefeLebenszeichen);
    m_versuchTimer.setSingleShot(true);
    m_versuchTimer.setInterval(kVersuchMs);
    connect(&m_versuchTimer, &QTimer::timeout, this, &SimplePlayer::versuchGescheitert);
    connect(&m_retry, &RetryTimer::tryAgain, this, &SimplePlayer::versuchen);
    connect(&m_retry, &RetryTimer::gaveUp, this, [this] {
        m_versuchTimer.stop();
        m_unterbrochen = false;
        m_aufgegeben = true;
        emit wiederverbindungChanged();
    });
}

SimplePlayer::~SimplePlayer()
{
    stoppeWatcher();
}

QString SimplePlayer::zeit(double seconds)
{
    // Beyond any real media; keeps the integer conversion defined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        return QStringLiteral("--:--");
    const qint64 s = qint64(std::round(seconds));
    if (s < 3600)
        return QString::asprintf("%d:%02d", int(s % 3600 / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", s / 3600, int(s % 3600 / 60), int(s % 60));
}

double SimplePlayer::fortschrittWert(double position, double duration, bool hatLaufzeit)
{
    if (std::isnan(position))
        return 0;
    if (hatLaufzeit)
        return std::clamp(position, 0.0, duration);
    return std::max(position, 0.0);
}

QString SimplePlayer::countdownText(int seconds)
{
    return QStringLiteral("Nächste Folge in %1 s").arg(seconds);
}

namespace {

QList<SimplePlayer::MenuEintrag> realTracks(const QStringList &names, const QList<int> &ids)
{
    QList<SimplePlayer::MenuEintrag> entries;
    for (int i = 0; i < names.size() && i < ids.size(); ++i) {
        // libVLC's own "Disable" entry: English, and for subtitles a twin of "Aus".
        if (ids[i] < 0)
            continue;
        entries.append({names[i], i, ids[i]});
    }
    return entries;
}

QVariantList asList(const QList<SimplePlayer::MenuEintrag> &entries)
{
    QVariantList list;
    for (const auto &e : entries)
        list.append(QVariantMap{{QStringLiteral("name"), e.name},
                                {QStringLiteral("position"), e.position},
                                {QStringLiteral("id"), e.id}});
    return list;
}

} // namespace

QList<SimplePlayer::MenuEintrag> SimplePlayer::tonEintraege(const QStringList &names, const QList<int> &ids)
{
    return realTracks(names, ids);
}

QList<SimplePlayer::MenuEintrag> SimplePlayer::untertitelEintraege(const QStringList &names, const QList<int> &ids)
{
    QList<MenuEintrag> entries{{QStringLiteral("Aus"), -1, -1}};
    entries.append(realTracks(names, ids));
    return entries;
}

bool SimplePlayer::tonMenuSichtbar() const
{
    return m_tonEintraege.size() >= 2;
}

bool SimplePlayer::untertitelMenuSichtbar() const
{
    return m_untertitelEintraege.size() >= 2;
}

// The menus rebuild their entries whenever the list changes, so it is only
// replaced when the tracks really differ (a menu open meanwhile stays intact).
void SimplePlayer::menusAktualisieren()
{
    const QVariantList ton = asList(tonEintraege(m_playback.audioTracks(), m_playback.audioTrackIds()));
    const QVariantList untertitel = asList(untertitelEintraege(m_playback.subtitleTracks(), m_playback.subtitleTrackIds()));
    bool changed = false;
    if (ton != m_tonEintraege) {
        m_tonEintraege = ton;
        changed = true;
        emit tonEintraegeChanged();
    }
    if (untertitel != m_untertitelEintraege) {
        m_untertitelEintraege = untertitel;
        changed = true;
        emit untertitelEintraegeChanged();
    }
    if (changed)
        emit menusChanged();
}

double SimplePlayer::fortschritt() const
{
    return fortschrittWert(m_playback.position(), m_playback.duration(), m_playback.hatLaufzeit());
}

void SimplePlayer::setFortschritt(double seconds)
{
    m_playback.springe(seconds);
}

void SimplePlayer::setNaechsteFolge(const QJSValue &provider)
{
    if (provider.strictlyEquals(m_naechsteFolgeJs))
        return;
    m_naechsteFolgeJs = provider;
    if (!provider.isCallable()) {
        m_provider = nullptr;
    } else {
        m_provider = [this]() -> std::optional<NaechsteFolge> {
            const QJSValue answer = m_naechsteFolgeJs.call();
            if (answer.isError()) {
                qCWarning(lcPlayback) << "next-item provider failed:" << answer.toString();
                return std::nullopt;
            }
            if (!answer.isObject())
                return std::nullopt;
            const QVariant address = answer.property(QStringLiteral("url")).toVariant();
            const QUrl url = address.typeId() == QMetaType::QUrl ? address.toUrl() : QUrl(address.toString());
            if (url.isEmpty())
                return std::nullopt;
            const QJSValue title = answer.property(QStringLiteral("title"));
            return NaechsteFolge{url, title.isUndefined() || title.isNull() ? QString() : title.toString()};
        };
    }
    emit naechsteFolgeChanged();
}

void SimplePlayer::setProvider(Provider provider)
{
    m_provider = std::move(provider);
}

void SimplePlayer::setLautstaerke(int volume)
{
    volume = std::clamp(volume, 0, 100);
    m_playback.setzeLautstaerke(volume / 100.0);
    if (m_lautstaerke != volume) {
        m_lautstaerke = volume;
        emit lautstaerkeChanged();
    }
}

void SimplePlayer::start(const QUrl &url, const QString &title, double startAt)
{
    if (m_reported)
        return;
    m_aktuellerTitel = title;
    m_aktuelleAdresse = url;
    emit aktuellerTitelChanged();
    m_url = url;
    beobachtungNeu();
    m_playback.load(url, startAt);
    starteAbspannErkennung();
    planeAusblenden();
}

void SimplePlayer::beobachtungNeu()
{
    wiederverbindungBeenden();
    m_hatGespielt = false;
    m_nutzerPause = false;
    m_letztePosition = -1;
    m_bekannteDauer = 0;
    m_letzteBewegungMs = m_uhr.elapsed();
    // A file on this device does not drop its connection.
    if (m_url.isLocalFile())
        m_lebenszeichen.stop();
    else
        m_lebenszeichen.start();
}

// Every half second: a remote item that ends early, fails after it played, or
// whose time stands still while it should play has lost its connection.
void SimplePlayer::pruefeLebenszeichen()
{
    if (m_reported || m_aufgegeben)
        return;
    const double position = m_playback.position();
    const qint64 now = m_uhr.elapsed();
    if (m_unterbrochen) {
        if (!m_versuchTimer.isActive())
            return;
        if (!m_playback.errorText().isEmpty()) {
            versuchGescheitert();
            return;
        }
        if (!m_playback.isPlaying() || m_playback.isBuffering())
            return;
        // Only a clock that runs on counts: a late report of the item before
        // or the jump to the resume point moves the position once, then stands.
        if (m_positionBeimVersuch < 0) {
            m_positionBeimVersuch = position;
        } else if (position - m_positionBeimVersuch >= kWiederDaSekunden) {
            m_retry.recovered();
            m_versuchTimer.stop();
            m_unterbrochen = false;
            m_letztePosition = position;
            m_letzteBewegungMs = now;
            qCInfo(lcPlayback) << "on-demand stream back at" << position;
            emit wiederverbindungChanged();
        }
        return;
    }
    if (position != m_letztePosition) {
        m_letztePosition = position;
        m_letzteBewegungMs = now;
        if (position > 0 && m_playback.isPlaying())
            m_hatGespielt = true;
    }
    if (!m_hatGespielt || m_nutzerPause)
        return;
    // A reloaded item has no length until it opened: the one known before still tells an early end.
    m_bekannteDauer = std::max(m_bekannteDauer, m_playback.duration());
    const double duration = m_bekannteDauer;
    const bool endeErreicht = duration > 1 && position >= duration - kEndeToleranz;
    const bool fehler = !m_playback.errorText().isEmpty();
    const bool zuFruehZuEnde = !m_playback.isPlaying() && duration > 1 && !endeErreicht;
    const bool steht = m_playback.isPlaying() && !endeErreicht && now - m_letzteBewegungMs > m_stillstandMs;
    if (fehler || zuFruehZuEnde || steht)
        unterbrochen();
}

void SimplePlayer::unterbrochen()
{
    m_fortsetzenBei = std::max(0.0, m_playback.position());
    qCInfo(lcPlayback) << "on-demand stream dropped at" << m_fortsetzenBei << "; reconnecting";
    m_unterbrochen = true;
    m_retry.broke();
    emit wiederverbindungChanged();
}

void SimplePlayer::versuchen()
{
    // The same controller loads the item again; the position reached is applied
    // once the length is known, as for a resumed film.
    m_playback.load(m_url, m_fortsetzenBei);
    m_positionBeimVersuch = -1;
    m_versuchTimer.start();
    emit wiederverbindungChanged();
}

void SimplePlayer::versuchGescheitert()
{
    m_versuchTimer.stop();
    m_retry.broke();
    emit wiederverbindungChanged();
}

void SimplePlayer::erneutVersuchen()
{
    if (!m_aufgegeben || m_reported)
        return;
    m_aufgegeben = false;
    m_retry.cancel();
    m_unterbrochen = true;
    m_retry.broke();
    emit wiederverbindungChanged();
}

void SimplePlayer::wiederverbindungBeenden()
{
    m_retry.cancel();
    m_versuchTimer.stop();
    if (m_unterbrochen || m_aufgegeben) {
        m_unterbrochen = false;
        m_aufgegeben = false;
        emit wiederverbindungChanged();
    }
}

void SimplePlayer::finish()
{
    if (m_reported)
        return;
    m_reported = true;
    emit reportedChanged();
    m_countdownTimer.stop();
    m_hideTimer.stop();
    m_lebenszeichen.stop();
    // While a reconnect is pending the player stands at its start; the place reached counts.
    const double position = m_unterbrochen || m_aufgegeben ? m_fortsetzenBei : m_playback.position();
    wiederverbindungBeenden();
    stoppeWatcher();
    // A reloaded item has no length until it opened: the one known before still tells an early end.
    m_bekannteDauer = std::max(m_bekannteDauer, m_playback.duration());
    const double duration = m_bekannteDauer;
    m_playback.stop();
    m_playback.detachVideo();
    if (std::isfinite(position) && std::isfinite(duration))
        emit bericht(position, duration);
    emit geschlossen();
}

void SimplePlayer::melde()
{
    const double position = m_playback.position();
    // A reloaded item has no length until it opened: the one known before still tells an early end.
    m_bekannteDauer = std::max(m_bekannteDauer, m_playback.duration());
    const double duration = m_bekannteDauer;
    if (std::isfinite(position) && std::isfinite(duration))
        emit bericht(position, duration);
}

void SimplePlayer::planeAusblenden()
{
    if (m_reported)
        return;
    m_hideTimer.start();
    emit ausblendenGeplantChanged();
}

void SimplePlayer::ausblendenAbbrechen()
{
    m_hideTimer.stop();
    emit ausblendenGeplantChanged();
}

void SimplePlayer::tippen()
{
    setShowControls(!m_showControls);
    planeAusblenden();
}

void SimplePlayer::zeigen()
{
    setShowControls(true);
    planeAusblenden();
}

void SimplePlayer::springeZurueck()
{
    m_playback.springe(m_playback.position() - kSprungSekunden);
    planeAusblenden();
}

void SimplePlayer::springeVor()
{
    m_playback.springe(m_playback.position() + kSprungSekunden);
    planeAusblenden();
}

void SimplePlayer::togglePlay()
{
    m_playback.togglePlay();
    m_nutzerPause = !m_playback.isPlaying();
    planeAusblenden();
}

void SimplePlayer::waehleBildmodus(int index)
{
    if (index >= 0 && index <= int(VlcPlayback::Bildmodus::VierDrei))
        m_playback.setzeBildmodus(VlcPlayback::Bildmodus(index));
    planeAusblenden();
}

void SimplePlayer::waehleAudio(int index)
{
    m_playback.waehleAudio(index);
    planeAusblenden();
}

void SimplePlayer::waehleUntertitel(int index)
{
    m_playback.waehleUntertitel(index);
    planeAusblenden();
}

void SimplePlayer::lauter()
{
    setLautstaerke(m_lautstaerke + kLautstaerkeSchritt);
    zeigen();
}

void SimplePlayer::leiser()
{
    setLautstaerke(m_lautstaerke - kLautstaerkeSchritt);
    zeigen();
}

void SimplePlayer::bleiben()
{
    m_countdownTimer.stop();
    setAbspannErkannt(false);
    planeAusblenden();
}

void SimplePlayer::naechsteStarten()
{
    if (m_reported)
        return;
    m_countdownTimer.stop();
    melde();
    const std::optional<NaechsteFolge> next = m_provider ? m_provider() : std::nullopt;
    if (!next) {
        finish();
        return;
    }
    setAbspannErkannt(false);
    stoppeWatcher();
    m_aktuellerTitel = next->title;
    m_aktuelleAdresse = next->url;
    emit aktuellerTitelChanged();
    // The next episode starts at its beginning whatever was stored for it.
    m_url = next->url;
    beobachtungNeu();
    m_playback.load(next->url, 0);
    starteAbspannErkennung();
    // The controls were hidden during the credits: show which item now plays, as at the start.
    zeigen();
}

void SimplePlayer::abspannGefunden()
{
    if (m_reported)
        return;
    setAbspannErkannt(true);
    setCountdown(kCountdownStart);
    starteCountdown();
}

void SimplePlayer::starteAbspannErkennung()
{
    // Films and downloads have nothing to move on to, so they are never watched.
    if (!m_provider)
        return;
    stoppeWatcher();
    m_watcher = std::make_unique<CreditsWatcher>(&m_playback);
    if (m_creditsIntervallMs > 0)
        m_watcher->setIntervallMs(m_creditsIntervallMs);
    connect(m_watcher.get(), &CreditsWatcher::abspann, this, &SimplePlayer::abspannGefunden);
    m_watcher->starten();
}

void SimplePlayer::stoppeWatcher()
{
    if (m_watcher)
        m_watcher->stoppen();
}

void SimplePlayer::starteCountdown()
{
    m_countdownTimer.start();
}

void SimplePlayer::setShowControls(bool shown)
{
    if (m_showControls != shown) {
        m_showControls = shown;
        emit showControlsChanged();
    }
}

void SimplePlayer::setAbspannErkannt(bool detected)
{
    if (m_abspannErkannt != detected) {
        m_abspannErkannt = detected;
        emit abspannErkanntChanged();
    }
}

void SimplePlayer::setCountdown(int value)
{
    if (m_countdown != value) {
        m_countdown = value;
        emit countdownChanged();
    }
}
