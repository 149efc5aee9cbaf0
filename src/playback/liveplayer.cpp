#include "liveplayer.h"

#include "platform/heaptrim.h"
#include "platform/logging.h"
#include "platform/streamheaders.h"
#include "qtsystemplayer.h"
#include "vlcframesink.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Unicode's Default_Ignorable_Code_Point: a decoded "title" made of such
// characters is binary noise that happened to be valid UTF-8.
bool isDefaultIgnorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160)
        || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8)
        || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

} // namespace

LivePlayer::LivePlayer(QObject *parent)
    : QObject(parent)
    , m_vlc(std::make_unique<VlcPlayback>())
{
    m_lebenszeichen.setInterval(kLebenszeichenMs);
    connect(&m_lebenszeichen, &QTimer::timeout, this, &LivePlayer::pruefeLebenszeichen);
    m_versuchTimer.setSingleShot(true);
    m_versuchTimer.setInterval(kVersuchMs);
    connect(&m_versuchTimer, &QTimer::timeout, this, &LivePlayer::versuchGescheitert);
    connect(&m_retry, &RetryTimer::tryAgain, this, &LivePlayer::versuchen);
    connect(&m_retry, &RetryTimer::gaveUp, this, &LivePlayer::aufgeben);
    m_watchdog.setInterval(kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, &LivePlayer::pruefeWiedergabe);
    m_fortschrittTimer.setInterval(15000);
    connect(&m_fortschrittTimer, &QTimer::timeout, this, &LivePlayer::fortschrittAktualisieren);
    m_playerFactory = [](const QUrl &url) { return std::make_unique<QtSystemPlayer>(url); };
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
}

LivePlayer::~LivePlayer() = default;

void LivePlayer::setChannelName(const QString &name)
{
    if (m_channelName == name)
        return;
    m_channelName = name;
    emit channelNameChanged();
    emit erinnerungGeplantChanged();
}

void LivePlayer::setStreamUrl(const QUrl &url)
{
    if (m_streamUrl == url)
        return;
    m_streamUrl = url;
    emit streamUrlChanged();
}

void LivePlayer::setErinnerungen(ErinnerungenStore *store)
{
    if (m_erinnerungen == store)
        return;
    disconnect(m_erinnerungenConnection);
    m_erinnerungen = store;
    if (store)
        m_erinnerungenConnection = connect(store, &ErinnerungenStore::geplantChanged, this,
                                           &LivePlayer::erinnerungGeplantChanged);
    emit erinnerungenChanged();
    emit erinnerungGeplantChanged();
}

void LivePlayer::setSession(AppState *session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
}

void LivePlayer::setChannelId(qint64 id)
{
    if (m_channelId == id)
        return;
    m_channelId = id;
    emit channelIdChanged();
}

void LivePlayer::setVideoOutput(QObject *output)
{
    if (m_videoOutput == output)
        return;
    m_videoOutput = output;
    if (m_player)
        m_player->setVideoOutput(output);
    emit videoOutputChanged();
}

void LivePlayer::setErrorText(const QString &text)
{
    if (m_errorText != text) {
        m_errorText = text;
        emit errorTextChanged();
    }
}

namespace {

// A free coroutine, so that everything it needs lives in its own frame and
// not in a lambda that may be gone when the answer arrives.
QCoro::Task<QList<EpgListing>> kurzprogramm(QPointer<AppState> session, qint64 channelId)
{
    if (!session)
        co_return QList<EpgListing>();
    LiveStream channel;
    channel.stream_id = channelId;
    co_return co_await session->shortEpg(channel);
}

} // namespace

void LivePlayer::start()
{
    ++m_generation;
    setPausiert(false);
    m_nachPauseNeu = false;
    // Tries for the channel shown before end here; this one starts afresh.
    wiederverbindungBeenden();
    m_hatGespielt = false;
    m_letztePosition = -1;
    // The system player sends no headers of our choosing: a channel that asks
    // for its own user agent or referrer goes straight to libVLC.
    if (!m_nutzeVlc && m_streamUrl.isValid() && StreamHeaders::forUrl(m_streamUrl)) {
        m_nutzeVlc = true;
        emit nutzeVlcChanged();
    }
    if (!m_streamUrl.isValid() || m_streamUrl.isEmpty()) {
        setErrorText(QStringLiteral("Ungültige Stream-Adresse."));
    } else if (m_nutzeVlc) {
        // libVLC took over for good: the next channel goes straight to it.
        setErrorText({});
        m_vlc->frameSink()->setFrozen(false);
        m_vlc->load(m_streamUrl, 0);
        m_lebenszeichen.start();
    } else {
        setErrorText({});
        m_startZeit = m_clock();
        starteSystemPlayer();
        starteWatchdog();
        m_lebenszeichen.start();
    }
    fortschrittAktualisieren();
    m_fortschrittTimer.start();
    if (!m_eigeneGuideQuelle) {
        m_guideSource = {};
        if (m_session && m_channelId > 0)
            m_guideSource = [session = m_session, id = m_channelId] { return kurzprogramm(session, id); };
    }
    if (m_guideSource)
        ladeGuide(m_generation, m_epgNow.has_value());
}

void LivePlayer::wechsleZu(const QString &name, const QUrl &url, qint64 channelId, const QVariantList &vorschau)
{
    // The old stream stops before anything else, so its sound and picture
    // never run on under the new channel's name.
    // (libVLC swaps the media in load(); a stop() here would finish on a
    // worker and could hit the new channel.)
    // Switches go to libVLC: it swaps the media on its own worker and shows the
    // new picture in about a third of the time the system player needs, whose
    // teardown also waits on the main thread for the pipeline to wind down.
    // The old system player is only paused here and released once the new
    // channel is on its way, so that wait no longer delays the switch.
    stoppeWatchdog();
    std::unique_ptr<SystemPlayer> alt = std::move(m_player);
    if (alt)
        alt->pause();
    setChannelName(name);
    setStreamUrl(url);
    setChannelId(channelId);
    QList<EpgListing> listings;
    for (const QVariant &v : vorschau) {
        const QVariantMap m = v.toMap();
        EpgListing l;
        // The short guide sends titles in Base64; the preview takes the same form.
        l.title = QString::fromLatin1(m.value(QStringLiteral("title")).toString().toUtf8().toBase64());
        l.start_timestamp = QString::number(m.value(QStringLiteral("start")).toLongLong());
        l.stop_timestamp = QString::number(m.value(QStringLiteral("stop")).toLongLong());
        listings.append(l);
    }
    setGuide(listings);
    if (!m_nutzeVlc) {
        m_nutzeVlc = true;
        emit nutzeVlcChanged();
    } else {
        // The new channel opens in a fresh controller while the old one stops
        // on its own worker: stopping a live MPEG-TS input waits about half a
        // second for its read, which the switch would otherwise wait for too.
        std::unique_ptr<VlcPlayback> vorher = std::exchange(m_vlc, std::make_unique<VlcPlayback>());
        m_vlc->setzeLautstaerke(m_lautstaerke);
        emit vlcChanged();
        vorher->detachVideo();
    }
    emit kanalGewechselt();
    start();
    if (alt) {
        alt.reset();
        emit hatSystemPlayerChanged();
    }
}

void LivePlayer::setLautstaerke(double lautstaerke)
{
    lautstaerke = std::isfinite(lautstaerke) ? std::clamp(lautstaerke, 0.0, 1.0) : 1.0;
    if (m_player)
        m_player->setVolume(lautstaerke);
    m_vlc->setzeLautstaerke(lautstaerke);
    if (m_lautstaerke != lautstaerke) {
        m_lautstaerke = lautstaerke;
        emit lautstaerkeChanged();
    }
}

void LivePlayer::setPausiert(bool pausiert)
{
    if (m_pausiert == pausiert)
        return;
    m_pausiert = pausiert;
    emit pausiertChanged();
}

void LivePlayer::pausieren()
{
    if (m_pausiert)
        return;
    if (m_unterbrochen || m_aufgegeben) {
        // A paused channel does not reconnect behind the user's back; going on starts it afresh.
        wiederverbindungBeenden();
        m_lebenszeichen.stop();
        m_nachPauseNeu = true;
        setPausiert(true);
        return;
    }
    if (m_nutzeVlc) {
        if (m_vlc->isPlaying())
            m_vlc->togglePlay();
        // The picture stops with the key, even when libVLC still had some queued.
        m_vlc->frameSink()->setFrozen(true);
    } else if (m_player) {
        m_player->pause();
    } else {
        return;
    }
    // A picture that stands still because the user wants it is no dropped line.
    m_lebenszeichen.stop();
    setPausiert(true);
}

void LivePlayer::fortsetzen()
{
    if (!m_pausiert)
        return;
    if (std::exchange(m_nachPauseNeu, false)) {
        start();
        return;
    }
    if (m_nutzeVlc) {
        m_vlc->frameSink()->setFrozen(false);
        if (!m_vlc->isPlaying())
            m_vlc->togglePlay();
    } else if (m_player) {
        m_player->play();
    }
    setPausiert(false);
    m_letzteBewegung = m_clock();
    m_lebenszeichen.start();
}

QCoro::Task<> LivePlayer::ladeGuide(quint64 generation, bool vorschauBehalten)
{
    QPointer<LivePlayer> self(this);
    const QList<EpgListing> listings = co_await m_guideSource();
    if (!self || self->m_generation != generation)
        co_return;
    // A provider without a short guide: what the full guide said stays.
    if (listings.isEmpty() && vorschauBehalten)
        co_return;
    self->setGuide(listings);
}

void LivePlayer::setGuide(const QList<EpgListing> &listings)
{
    m_epgNow = listings.size() > 0 ? std::optional(listings.at(0)) : std::nullopt;
    m_epgNext = listings.size() > 1 ? std::optional(listings.at(1)) : std::nullopt;
    emit epgChanged();
    emit erinnerungGeplantChanged();
    fortschrittAktualisieren();
}

void LivePlayer::starteWatchdog()
{
    m_watchdog.start();
    emit watchdogAktivChanged();
}

void LivePlayer::stoppeWatchdog()
{
    if (m_watchdog.isActive()) {
        m_watchdog.stop();
        emit watchdogAktivChanged();
    }
}

void LivePlayer::starteSystemPlayer()
{
    m_player = m_playerFactory(m_streamUrl);
    if (m_videoOutput)
        m_player->setVideoOutput(m_videoOutput);
    m_player->setVolume(m_lautstaerke);
    m_player->play();
    emit hatSystemPlayerChanged();
}

void LivePlayer::dropSystemPlayer()
{
    if (!m_player)
        return;
    m_player->pause();
    m_player.reset();
    emit hatSystemPlayerChanged();
}

LivePlayer::Pruefung LivePlayer::pruefe(bool itemFailed, bool playing, qint64 positionMs, double secondsSinceStart)
{
    if (itemFailed)
        return Pruefung::AufVlc;
    if (playing && positionMs > kStartedAfterMs)
        return Pruefung::Gestartet;
    if (secondsSinceStart > kStartLimitSeconds)
        return Pruefung::AufVlc;
    return Pruefung::Weiter;
}

void LivePlayer::pruefeWiedergabe()
{
    if (m_nutzeVlc || !m_player)
        return;
    const double elapsed = double(m_startZeit.msecsTo(m_clock())) / 1000.0;
    switch (pruefe(m_player->itemFailed(), m_player->isPlaying(), m_player->positionMs(), elapsed)) {
    case Pruefung::AufVlc:
        aufVlcUmstellen();
        break;
    case Pruefung::Gestartet:
        // Once the system player runs, it is trusted for the rest of the screen's life.
        stoppeWatchdog();
        break;
    case Pruefung::Weiter:
        break;
    }
}

void LivePlayer::aufVlcUmstellen()
{
    if (m_nutzeVlc)
        return;
    stoppeWatchdog();
    if (!m_streamUrl.isValid() || m_streamUrl.isEmpty()) {
        setErrorText(QStringLiteral("Ungültige Stream-Adresse."));
        return;
    }
    dropSystemPlayer();
    m_nutzeVlc = true;
    emit nutzeVlcChanged();
    m_hatGespielt = false;
    m_vlc->load(m_streamUrl, 0);
    m_lebenszeichen.start();
}

void LivePlayer::beenden()
{
    ++m_generation;
    wiederverbindungBeenden();
    m_lebenszeichen.stop();
    stoppeWatchdog();
    m_fortschrittTimer.stop();
    dropSystemPlayer();
    m_vlc->stop();
    m_vlc->detachVideo();
}

// Runs every half second. Before the stream first moved, start-up belongs to the
// watchdog and the player's own error; afterwards an end, an error or a picture
// that stands still means the line dropped, and the player reconnects.
void LivePlayer::pruefeLebenszeichen()
{
    if (m_aufgegeben)
        return;
    if (m_unterbrochen) {
        if (!m_versuchTimer.isActive())
            return; // waiting for the next try
        if (m_nutzeVlc && m_versuchVlc) {
            if (!m_versuchVlc->errorText().isEmpty())
                versuchGescheitert();
            else if (m_versuchVlc->frameSink()->latest() || m_versuchVlc->position() > 0)
                wiederDa();
        } else if (!m_nutzeVlc && m_player) {
            if (m_player->itemFailed())
                versuchGescheitert();
            else if (m_player->isPlaying() && m_player->positionMs() > kStartedAfterMs)
                wiederDa();
        }
        return;
    }

    // The player's clock, not its pictures: libVLC shows the last picture again
    // now and then while it waits for data.
    double position = 0;
    bool tot = false;
    if (m_nutzeVlc) {
        position = m_vlc->position();
        tot = !m_vlc->errorText().isEmpty() || !m_vlc->isPlaying();
    } else if (m_player) {
        position = double(m_player->positionMs()) / 1000.0;
        tot = m_player->itemFailed() || !m_player->isPlaying();
    } else {
        return;
    }
    const QDateTime now = m_clock();
    if (position != m_letztePosition) {
        m_letztePosition = position;
        if (position > 0) {
            m_hatGespielt = true;
            m_letzteBewegung = now;
        }
    }
    if (!m_hatGespielt || (!m_nutzeVlc && m_watchdog.isActive()))
        return;
    if (tot || m_letzteBewegung.msecsTo(now) > m_stillstandMs)
        unterbrochen();
}

void LivePlayer::unterbrochen()
{
    qCInfo(lcPlayback) << "live stream dropped; reconnecting";
    m_unterbrochen = true;
    m_aufgegeben = false;
    // The dead player lets go of its connection; its last picture stays on screen.
    if (m_nutzeVlc)
        m_vlc->stop();
    else if (m_player)
        m_player->pause();
    m_retry.broke();
    emit wiederverbindungChanged();
}

void LivePlayer::versuchen()
{
    // Each try starts from fresh player objects; those of the try before are released.
    releaseFreedHeap();
    if (m_nutzeVlc) {
        dropVersuch();
        m_versuchVlc = std::make_unique<VlcPlayback>();
        m_versuchVlc->load(m_streamUrl, 0);
    } else {
        dropSystemPlayer();
        starteSystemPlayer();
    }
    m_versuchTimer.start();
    emit wiederverbindungChanged();
}

void LivePlayer::versuchGescheitert()
{
    m_versuchTimer.stop();
    if (m_nutzeVlc)
        dropVersuch();
    else
        dropSystemPlayer();
    m_retry.broke();
    emit wiederverbindungChanged();
}

void LivePlayer::wiederDa()
{
    m_versuchTimer.stop();
    if (m_nutzeVlc && m_versuchVlc) {
        // The new controller goes on screen; the dead one is released off the main thread.
        std::unique_ptr<VlcPlayback> alt = std::exchange(m_vlc, std::move(m_versuchVlc));
        m_vlc->setzeLautstaerke(m_lautstaerke);
        emit vlcChanged();
        alt->detachVideo();
        alt.reset();
    }
    releaseFreedHeap();
    m_retry.recovered();
    m_unterbrochen = false;
    m_hatGespielt = true;
    m_letztePosition = -1;
    m_letzteBewegung = m_clock();
    qCInfo(lcPlayback) << "live stream back";
    emit wiederverbindungChanged();
}

void LivePlayer::aufgeben()
{
    m_versuchTimer.stop();
    dropVersuch();
    m_unterbrochen = false;
    m_aufgegeben = true;
    setErrorText(QString::fromUtf8(VlcPlayback::kFehlerText));
    emit wiederverbindungChanged();
}

void LivePlayer::erneutVersuchen()
{
    if (!m_aufgegeben)
        return;
    setErrorText({});
    m_retry.cancel();
    unterbrochen();
}

void LivePlayer::wiederverbindungBeenden()
{
    m_retry.cancel();
    m_versuchTimer.stop();
    dropVersuch();
    if (m_unterbrochen || m_aufgegeben) {
        m_unterbrochen = false;
        m_aufgegeben = false;
        emit wiederverbindungChanged();
    }
}

void LivePlayer::dropVersuch()
{
    m_versuchVlc.reset();
}

std::optional<double> LivePlayer::zahl(const std::optional<QString> &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!text || !decimal.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text->toDouble(&ok);
    // "1e300" is a valid number but no time: anything past the year 9999 (or
    // before year 1) reads as absent, so no conversion to milliseconds overflows.
    constexpr double kLatestSeconds = 253402300799.0;
    if (!ok || !std::isfinite(v) || std::fabs(v) > kLatestSeconds)
        return std::nullopt;
    return v;
}

std::optional<LivePlayer::Fortschritt> LivePlayer::sendungsFortschritt(const std::optional<EpgListing> &now,
                                                                        double nowSecs)
{
    if (!now)
        return std::nullopt;
    const std::optional<double> start = zahl(now->start_timestamp);
    const std::optional<double> stop = zahl(now->stop_timestamp);
    if (!start || !stop || !(*start < *stop) || nowSecs < *start)
        return std::nullopt;
    Fortschritt f;
    f.restMinuten = std::max<qint64>(0, qint64(std::trunc((*stop - nowSecs) / 60.0)));
    f.anteil = std::clamp((nowSecs - *start) / (*stop - *start), 0.0, 1.0);
    return f;
}

void LivePlayer::fortschrittAktualisieren()
{
    const auto f = sendungsFortschritt(m_epgNow, double(m_clock().toMSecsSinceEpoch()) / 1000.0);
    if (f != m_fortschritt) {
        m_fortschritt = f;
        emit fortschrittChanged();
    }
}

QString LivePlayer::titelAnzeige(const std::optional<QString> &title)
{
    if (!title)
        return {};
    const QByteArray raw = title->toLatin1();
    // Strict Base64: padded to whole quads, nothing but the alphabet.
    if (!title->isEmpty() && title->size() % 4 == 0 && QString::fromLatin1(raw) == *title) {
        const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(*decoded);
            bool clean = !utf8.hasError() && !text.isEmpty();
            for (char32_t c : text.toUcs4()) {
                if (!clean)
                    break;
                clean = !isDefaultIgnorable(c);
            }
            if (clean)
                return text;
        }
    }
    return *title;
}

QString LivePlayer::jetztTitel() const
{
    return m_epgNow ? titelAnzeige(m_epgNow->title) : QString();
}

QString LivePlayer::danachTitel() const
{
    return m_epgNext ? titelAnzeige(m_epgNext->title) : QString();
}

QDateTime LivePlayer::jetztBeginn() const
{
    const std::optional<double> secs = m_epgNow ? zahl(m_epgNow->start_timestamp) : std::nullopt;
    return secs && *secs > 0 ? QDateTime::fromMSecsSinceEpoch(qint64(*secs * 1000.0), Qt::UTC) : QDateTime();
}

QDateTime LivePlayer::jetztEnde() const
{
    const std::optional<double> secs = m_epgNow ? zahl(m_epgNow->stop_timestamp) : std::nullopt;
    return secs && *secs > 0 ? QDateTime::fromMSecsSinceEpoch(qint64(*secs * 1000.0), Qt::UTC) : QDateTime();
}

std::optional<QDateTime> LivePlayer::danachStart() const
{
    if (!m_epgNext)
        return std::nullopt;
    const std::optional<double> secs = zahl(m_epgNext->start_timestamp);
    if (!secs || *secs <= 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*secs * 1000.0), Qt::UTC);
}

bool LivePlayer::glockeSichtbar() const
{
    return danachStart().has_value();
}

QString LivePlayer::erinnerungsId(const QString &sender, const QDateTime &start)
{
    return sender + u'|' + QString::number(start.toSecsSinceEpoch());
}

bool LivePlayer::erinnerungGeplant() const
{
    const auto start = danachStart();
    return start && m_erinnerungen && m_erinnerungen->istGeplant(m_channelName, *start);
}

void LivePlayer::glockeAntippen()
{
    const auto start = danachStart();
    if (!start || !m_erinnerungen)
        return;
    if (m_erinnerungen->istGeplant(m_channelName, *start))
        m_erinnerungen->abbrechen(erinnerungsId(m_channelName, *start));
    else
        m_erinnerungen->planeAnfragen(danachTitel(), m_channelName, *start, 15);
}
