#include "appstate.h"

#include "m3u/m3uloader.h"

#include "panel/panelclient.h"
#include "panel/panelconfig.h"
#include "panel/seccrypto.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/logging.h"
#include "platform/settingsstore.h"
#include "platform/streamheaders.h"
#include "xtream/accountstatus.h"
#include "xtream/streamaddresses.h"
#include "xtream/xtreamclient.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
// Freeing 100 000 films (a million strings) takes tens of milliseconds: let a pool thread do it.
// The strings are only referenced here or shared through atomic counts, so this is safe.
template<typename T>
void releaseElsewhere(QList<T> &&old)
{
    if (old.size() < 1000)
        return;
    (void)QtConcurrent::run([old = std::move(old)]() mutable { old.clear(); });
}

// Built outside the coroutine: g++ 12 mishandles lambdas inside a co_await expression.
QFuture<SecCrypto::KeyResult> deriveInPool(const QString &password, const QString &salt, qint64 iterations,
                                           std::shared_ptr<std::atomic_bool> cancel)
{
    return QtConcurrent::run([password, salt, iterations, cancel] {
        return SecCrypto::deriveKey(password, salt, iterations, cancel.get());
    });
}
} // namespace

// Coroutine bodies here avoid string literals and lambdas inside co_await expressions:
// g++ 12 miscompiles both. Texts come from the small helpers instead.

AppState::AppState(KeychainStore &keychain, SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_credsStore(keychain, settings)
    , m_identity(keychain, settings)
{
    m_creds = m_credsStore.load();
    // The login screen says why the stored line is missing instead of looking like a first start.
    if (m_credsStore.readFailed())
        m_errorText = KeychainStore::readFailedText();
    readLiveOutputFormat();
}

AppState::~AppState()
{
    // Quitting does not wait for a derivation nobody will read.
    cancelUnlock();
}

void AppState::cancelUnlock()
{
    if (m_unlockCancel)
        m_unlockCancel->store(true);
}

bool AppState::keychainAvailable() const
{
    return m_credsStore.keychainAvailable();
}

QString AppState::keychainUnavailableText() const
{
    return KeychainStore::unavailableText();
}

// --- Setters -------------------------------------------------------------------------------

void AppState::setCreds(const std::optional<XtreamCreds> &creds)
{
    if (m_creds == creds)
        return;
    m_creds = creds;
    if (!m_creds || m_creds->playlist != m_lineupPlaylist) {
        m_lineup.reset();
        m_lineupPlaylist.clear();
        m_playlistGuides.clear();
        setPlaylistSkipped(0);
        StreamHeaders::clear();
    }
    lineChanged();
    readLiveOutputFormat();
    Q_EMIT credsChanged();
}

void AppState::lineChanged()
{
    // Operations still waiting on the previous line drop their results when
    // they come back, and no longer own the loading flag.
    ++m_line;
    setLoading(false);
}

// A fresh list from the provider is a change even when equal; comparing 100 000 films on the
// main thread would cost more than the redraw it saves.
void AppState::setCategories(QList<Category> categories, bool inLineOrder)
{
    m_categories = std::move(categories);
    m_categoriesInLineOrder = inLineOrder;
    m_catNameByID.clear();
    m_catNameByID.reserve(m_categories.size());
    for (const Category &c : std::as_const(m_categories)) {
        if (!m_catNameByID.contains(c.category_id))
            m_catNameByID.insert(c.category_id, c.category_name);
    }
    Q_EMIT categoriesChanged();
}

void AppState::setStreams(QList<LiveStream> streams)
{
    std::swap(m_streams, streams);
    releaseElsewhere(std::move(streams));
    Q_EMIT streamsChanged();
}

void AppState::setVodCategories(QList<Category> categories)
{
    m_vodCategories = std::move(categories);
    Q_EMIT vodCategoriesChanged();
}

void AppState::setVodStreams(QList<VodStream> streams)
{
    std::swap(m_vodStreams, streams);
    releaseElsewhere(std::move(streams));
    Q_EMIT vodStreamsChanged();
}

void AppState::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AppState::setErrorText(const std::optional<QString> &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void AppState::setSelectedCategory(const std::optional<QString> &categoryId)
{
    if (m_selectedCategory == categoryId)
        return;
    m_selectedCategory = categoryId;
    Q_EMIT selectedCategoryChanged();
}

void AppState::setSelectedCategoryText(const QString &categoryId)
{
    setSelectedCategory(categoryId.isEmpty() ? std::nullopt : std::optional(categoryId));
}

void AppState::clearCatalogue()
{
    if (!m_categories.isEmpty() || !m_catNameByID.isEmpty())
        setCategories({});
    if (!m_streams.isEmpty())
        setStreams({});
    if (!m_vodCategories.isEmpty())
        setVodCategories({});
    if (!m_vodStreams.isEmpty())
        setVodStreams({});
    setSelectedCategory(std::nullopt);
}

// --- Provider operations ----------------------------------------------------------------------

QCoro::Task<> AppState::login(QString host, QString user, QString pass)
{
    QPointer<AppState> self(this);
    setErrorText(std::nullopt);
    // Host and name are trimmed; the password counts exactly as typed.
    const XtreamCreds line{host.trimmed(), user.trimmed(), pass};
    XtreamClient client(line);
    auto answer = co_await client.login();
    if (!self)
        co_return;
    if (!answer) {
        setErrorText(answer.errorDescription());
        co_return;
    }
    const auto &info = answer.value().user_info;
    if (!info || info->auth != 1) {
        setErrorText(refusedLoginText());
        co_return;
    }
    // An expired or locked account is accepted by the panel but lists nothing: say why.
    if (const auto refusal = AccountStatus(*info).refusalText()) {
        setErrorText(*refusal);
        co_return;
    }
    const auto format = StreamAddresses::preferredLiveFormat(info->allowed_output_formats);
    m_credsStore.save(line);
    setCreds(line);
    if (format)
        rememberLiveOutputFormat(*format);
    setSelectedCategory(std::nullopt);
    co_await load();
}

QCoro::Task<> AppState::loginPlaylist(QString address, QStringList guides)
{
    QPointer<AppState> self(this);
    setErrorText(std::nullopt);
    XtreamCreds line;
    line.playlist = address.trimmed();
    for (const QString &g : std::as_const(guides)) {
        if (!g.trimmed().isEmpty())
            line.guides.append(g.trimmed());
    }
    if (line.playlist.isEmpty()) {
        setErrorText(QStringLiteral("Bitte eine Playlist-Adresse oder Datei angeben."));
        co_return;
    }
    // Checked as Konto checks an added source: a guide the app can never load is refused here,
    // where the user still sees what was typed.
    for (const QString &g : std::as_const(line.guides)) {
        if (!isGuideAddress(g)) {
            setErrorText(QStringLiteral("Die EPG-Adressen müssen mit http:// oder https:// beginnen."));
            co_return;
        }
    }
    setLoading(true);
    const bool ok = co_await loadPlaylist(line);
    if (!self)
        co_return;
    setLoading(false);
    if (!ok)
        co_return;
    // The lists loadPlaylist() published stay: they are this line's.
    m_credsStore.save(line);
    setCreds(line);
    setSelectedCategory(std::nullopt);
}

QCoro::Task<bool> AppState::loadPlaylist(XtreamCreds line)
{
    // GCC 12 destroys locals of a nested scope that holds a co_await: all at function scope.
    QPointer<AppState> self(this);
    const quint64 generation = m_line;
    M3uLoader loader(nullptr, playlistCacheDirectory(line.playlist));
    std::shared_ptr<const M3uLineup> lineup;
    QFuture<std::shared_ptr<const M3uLineup>> building;
    const M3uLoader::Loaded loaded = co_await loader.load(line.playlist);
    if (!self || m_line != generation)
        co_return false;
    if (!loaded.playlist) {
        setErrorText(loaded.message);
        co_return false;
    }
    // The channel list of a large playlist takes a noticeable moment to build: not on this thread.
    building = QtConcurrent::run([playlist = loaded.playlist] {
        return std::make_shared<const M3uLineup>(M3uLineup::from(*playlist));
    });
    lineup = co_await building;
    if (!self || m_line != generation)
        co_return false;
    m_playlistGuides = loaded.playlist->guideUrls();
    setPlaylistSkipped(loaded.skipped);
    m_lineup = lineup;
    m_lineupPlaylist = line.playlist;
    StreamHeaders::replace(lineup->headerBook());
    setCategories(lineup->categories(), true);
    setStreams(lineup->streams());
    Q_EMIT playlistLineupChanged();
    if (!loaded.message.isEmpty())
        setErrorText(loaded.message);
    co_return true;
}

void AppState::setPlaylistSkipped(qsizetype skipped)
{
    if (m_playlistSkipped == skipped)
        return;
    m_playlistSkipped = skipped;
    Q_EMIT playlistSkippedChanged();
}

bool AppState::isGuideAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString AppState::playlistSkippedText() const
{
    if (m_playlistSkipped <= 0)
        return {};
    if (m_playlistSkipped == 1)
        return QStringLiteral("1 fehlerhafter Eintrag der Playlist wurde übersprungen.");
    return QStringLiteral("%1 fehlerhafte Einträge der Playlist wurden übersprungen.").arg(m_playlistSkipped);
}

QString AppState::playlistCacheDirectory(const QString &address)
{
    const QByteArray hash = QCryptographicHash::hash(address.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return AppPaths::cacheDirectory() + QStringLiteral("/m3u/") + QString::fromLatin1(hash.left(32));
}

QCoro::Task<> AppState::load()
{
    if (!m_creds)
        co_return;
    QPointer<AppState> self(this);
    const quint64 line = m_line;
    setLoading(true);
    setErrorText(std::nullopt);
    if (m_creds->isPlaylist()) {
        co_await loadPlaylist(*m_creds);
        if (self && m_line == line)
            setLoading(false);
        co_return;
    }
    XtreamClient client(*m_creds);
    if (m_categories.isEmpty()) {
        auto cats = co_await client.liveCategories();
        if (!self || m_line != line)
            co_return;
        if (!cats) {
            setErrorText(cats.errorDescription());
            setLoading(false);
            co_return;
        }
        setCategories(std::move(cats).value());
    }
    auto streams = co_await client.liveStreams();
    if (!self || m_line != line)
        co_return;
    if (streams)
        setStreams(std::move(streams).value());
    else
        setErrorText(streams.errorDescription());
    setLoading(false);
    // A line whose login named no live container: its first channel tells, once per line.
    if (!m_liveFormat && !m_streams.isEmpty())
        co_await settleLiveOutputFormat(m_streams.first().stream_id);
}

QCoro::Task<> AppState::loadVod(std::optional<QString> categoryId)
{
    if (!m_creds || m_creds->isPlaylist())
        co_return;
    QPointer<AppState> self(this);
    const quint64 line = m_line;
    setLoading(true);
    setErrorText(std::nullopt);
    XtreamClient client(*m_creds);
    if (m_vodCategories.isEmpty()) {
        auto cats = co_await client.vodCategories();
        if (!self || m_line != line)
            co_return;
        if (!cats) {
            setErrorText(cats.errorDescription());
            setLoading(false);
            co_return;
        }
        setVodCategories(std::move(cats).value());
    }
    auto films = co_await client.vodStreams(categoryId);
    if (!self || m_line != line)
        co_return;
    if (films)
        setVodStreams(std::move(films).value());
    else
        setErrorText(films.errorDescription());
    setLoading(false);
}

QCoro::Task<QString> AppState::loadVodCategories()
{
    if (!m_vodCategories.isEmpty() || !m_creds || m_creds->isPlaylist())
        co_return QString();
    QPointer<AppState> self(this);
    const quint64 line = m_line;
    XtreamClient client(*m_creds);
    auto cats = co_await client.vodCategories();
    if (!self || m_line != line)
        co_return QString();
    if (!cats)
        co_return cats.errorDescription();
    setVodCategories(std::move(cats).value());
    co_return QString();
}

QCoro::Task<QList<SeriesStream>> AppState::loadSeries(std::optional<QString> categoryId)
{
    if (!m_creds || m_creds->isPlaylist())
        co_return QList<SeriesStream>();
    XtreamClient client(*m_creds);
    auto r = co_await client.series(categoryId);
    co_return std::move(r).valueOr(QList<SeriesStream>());
}

QCoro::Task<QList<Category>> AppState::seriesCategories()
{
    auto r = co_await seriesCategoriesResult();
    co_return std::move(r).valueOr(QList<Category>());
}

QCoro::Task<XtreamResult<QList<Category>>> AppState::seriesCategoriesResult()
{
    if (!m_creds || m_creds->isPlaylist())
        co_return QList<Category>();
    XtreamClient client(*m_creds);
    auto r = co_await client.seriesCategories();
    co_return r;
}

QCoro::Task<std::optional<VodInfoResponse>> AppState::vodInfo(VodStream film)
{
    if (!m_creds)
        co_return std::nullopt;
    XtreamClient client(*m_creds);
    auto r = co_await client.vodInfo(film.stream_id);
    if (!r)
        co_return std::nullopt;
    co_return std::move(r).value();
}

QCoro::Task<std::optional<SeriesInfoResponse>> AppState::seriesInfo(qint64 seriesId)
{
    auto r = co_await seriesInfoResult(seriesId);
    if (!r)
        co_return std::nullopt;
    co_return std::move(r).value();
}

QCoro::Task<XtreamResult<SeriesInfoResponse>> AppState::seriesInfoResult(qint64 seriesId)
{
    if (!m_creds)
        co_return XtreamError::api(QStringLiteral("Keine Zugangsdaten aktiv."));
    XtreamClient client(*m_creds);
    co_return co_await client.seriesInfo(seriesId);
}

QCoro::Task<QList<EpgListing>> AppState::shortEpg(LiveStream channel)
{
    if (!m_creds || m_creds->isPlaylist())
        co_return QList<EpgListing>();
    XtreamClient client(*m_creds);
    auto r = co_await client.shortEpg(channel.stream_id, 2);
    co_return std::move(r).valueOr(QList<EpgListing>());
}

// --- Addresses and line changes -----------------------------------------------------------------

std::optional<QUrl> AppState::hlsURL(const LiveStream &channel) const
{
    if (!m_creds)
        return std::nullopt;
    if (m_creds->isPlaylist()) {
        if (!m_lineup)
            return std::nullopt;
        const auto address = m_lineup->address(channel.stream_id);
        return address ? std::optional(address->url) : std::nullopt;
    }
    return StreamAddresses::live(*m_creds, channel.stream_id, liveOutputFormat());
}

void AppState::setGuideMatches(const std::shared_ptr<const M3uLineup> &lineup, const QHash<qint64, QString> &guideIds)
{
    // Matches made for a playlist read before this one are dropped.
    if (!lineup || lineup != m_lineup)
        return;
    QList<LiveStream> next = lineup->streams();
    for (LiveStream &s : next) {
        const auto it = guideIds.constFind(s.stream_id);
        if (it != guideIds.constEnd())
            s.epg_channel_id = *it;
    }
    if (next == m_streams)
        return;
    setStreams(std::move(next));
}

std::optional<QUrl> AppState::playlistArchiveURL(const LiveStream &channel, const QDateTime &start,
                                                 qint64 durationSecs) const
{
    if (!m_creds || !m_creds->isPlaylist() || !m_lineup)
        return std::nullopt;
    const auto url = m_lineup->archiveAddress(channel.stream_id, start, durationSecs, QDateTime::currentDateTimeUtc());
    // The replay goes out with the channel's own headers, like the channel.
    if (url) {
        if (const auto headers = m_lineup->address(channel.stream_id); headers)
            StreamHeaders::insert(*url, {headers->userAgent, headers->referrer});
    }
    return url;
}

// --- Live output format ----------------------------------------------------------------------

namespace {
constexpr auto kLiveFormatKey = "live.outputFormat.v1";

// The line's name in the settings: a digest, so the settings file names no server or account.
QString lineKey(const XtreamCreds &creds)
{
    const QByteArray id = (creds.normalizedHost() + QLatin1Char('\n') + creds.username).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
}
} // namespace

QString AppState::liveOutputFormat() const
{
    return m_liveFormat.value_or(QStringLiteral("m3u8"));
}

void AppState::readLiveOutputFormat()
{
    std::optional<QString> format;
    if (m_creds) {
        const QString stored = m_settings.dictionaryValue(QString::fromLatin1(kLiveFormatKey))
                                   .value_or(QVariantMap())
                                   .value(lineKey(*m_creds))
                                   .toString();
        if (StreamAddresses::isLiveFormat(stored))
            format = stored;
    }
    if (m_liveFormat == format)
        return;
    m_liveFormat = format;
    Q_EMIT liveOutputFormatChanged();
}

void AppState::rememberLiveOutputFormat(const QString &format)
{
    if (!m_creds)
        return;
    QVariantMap all = m_settings.dictionaryValue(QString::fromLatin1(kLiveFormatKey)).value_or(QVariantMap());
    all.insert(lineKey(*m_creds), format);
    m_settings.setDictionary(QString::fromLatin1(kLiveFormatKey), all);
    if (m_liveFormat == format)
        return;
    m_liveFormat = format;
    Q_EMIT liveOutputFormatChanged();
}

QCoro::Task<> AppState::settleLiveOutputFormat(qint64 streamId)
{
    if (!m_creds || m_creds->isPlaylist() || m_liveFormat)
        co_return;
    QPointer<AppState> self(this);
    const quint64 line = m_line;
    const auto address = StreamAddresses::live(*m_creds, streamId, StreamAddresses::hlsFormat());
    if (!address)
        co_return;
    const auto tsAddress = StreamAddresses::live(*m_creds, streamId, StreamAddresses::tsFormat());
    XtreamClient client(*m_creds);
    const auto hls = co_await client.checkLiveStream(*address);
    if (!self || m_line != line)
        co_return;
    if (hls == XtreamClient::LiveCheck::Opens) {
        rememberLiveOutputFormat(StreamAddresses::hlsFormat());
        co_return;
    }
    if (hls == XtreamClient::LiveCheck::Unreachable || !tsAddress)
        co_return;
    // A refusal may have other causes (an expired account, every connection taken): ts is
    // settled on only when it does open, and otherwise nothing is remembered.
    const auto ts = co_await client.checkLiveStream(*tsAddress);
    if (self && m_line == line && ts == XtreamClient::LiveCheck::Opens)
        rememberLiveOutputFormat(StreamAddresses::tsFormat());
}

QCoro::Task<std::optional<QString>> AppState::playbackRefusal()
{
    if (!m_creds || m_creds->isPlaylist())
        co_return std::nullopt;
    XtreamClient client(*m_creds);
    auto answer = co_await client.login();
    if (!answer || !answer.value().user_info)
        co_return std::nullopt;
    const AccountStatus status(*answer.value().user_info);
    if (auto refusal = status.refusalText())
        co_return refusal;
    if (status.connectionLimitReached())
        co_return status.connectionLimitText();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppState::playbackRefusalFor(QUrl address)
{
    if (!m_creds || m_creds->isPlaylist())
        co_return std::nullopt;
    const QUrl server(m_creds->normalizedHost());
    if (address.scheme().toLower() != server.scheme().toLower()
        || address.host().compare(server.host(), Qt::CaseInsensitive) != 0
        || address.port(address.scheme() == u"https" ? 443 : 80) != server.port(server.scheme() == u"https" ? 443 : 80))
        co_return std::nullopt;
    co_return co_await playbackRefusal();
}

std::optional<QUrl> AppState::vodURL(const VodStream &film) const
{
    if (!m_creds)
        return std::nullopt;
    return StreamAddresses::movie(*m_creds, film.stream_id, film.container_extension);
}

std::optional<QUrl> AppState::episodeURL(const QString &episodeId, const QString &ext) const
{
    if (!m_creds)
        return std::nullopt;
    return StreamAddresses::episode(*m_creds, episodeId, ext);
}

std::optional<QString> AppState::xmltvURLString() const
{
    if (!m_creds)
        return std::nullopt;
    if (m_creds->isPlaylist()) {
        if (!m_playlistGuides.isEmpty())
            return m_playlistGuides.first();
        return m_creds->guides.isEmpty() ? std::nullopt : std::optional(m_creds->guides.first());
    }
    return StreamAddresses::xmltv(*m_creds);
}

QStringList AppState::extraGuideAddresses() const
{
    if (!m_creds)
        return {};
    const std::optional<QString> own = xmltvURLString();
    QStringList out;
    for (const QString &g : m_playlistGuides + m_creds->guides) {
        if (!g.trimmed().isEmpty() && g != own && !out.contains(g))
            out.append(g);
    }
    return out;
}

void AppState::setLineGuides(const QStringList &guides)
{
    if (!m_creds || m_creds->guides == guides)
        return;
    m_creds->guides = guides;
    m_credsStore.save(*m_creds);
    Q_EMIT guideSourcesChanged();
}

QString AppState::lineId() const
{
    return m_creds ? lineIdOf(*m_creds) : QString();
}

QString AppState::lineIdOf(const XtreamCreds &line)
{
    if (!line.isPlaylist())
        return lineKey(line);
    const QByteArray id = QByteArrayLiteral("playlist\n") + line.playlist.trimmed().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32));
}

QString AppState::playlistLineupLineId() const
{
    if (!m_lineup)
        return {};
    XtreamCreds line;
    line.playlist = m_lineupPlaylist;
    return lineIdOf(line);
}

void AppState::switchLine(const std::optional<XtreamCreds> &line)
{
    if (line)
        m_credsStore.save(*line);
    else
        m_credsStore.remove();
    setCreds(line);
    // Also for the same line again: what is still loading was asked before the switch.
    lineChanged();
    clearCatalogue();
    ++m_epgResetHint;
    Q_EMIT epgResetHintChanged();
}

void AppState::logout()
{
    m_credsStore.remove();
    setCreds(std::nullopt);
    lineChanged();
    clearCatalogue();
    setErrorText(std::nullopt);
}

// --- Panel pairing ------------------------------------------------------------------------------

QString AppState::noLineAssignedText(const QString &panelHost)
{
    return QStringLiteral("Das Panel hat dieser Player-ID noch keine Line zugewiesen. Kopple sie auf %1.").arg(panelHost);
}

QString AppState::unencryptedLinesText()
{
    return QStringLiteral("Das Panel liefert unverschlüsselte Lines — dieser Fall ist in diesem Player noch nicht "
                          "implementiert.");
}

QString AppState::missingLineDataText()
{
    return QStringLiteral("Das Panel hat keine verschlüsselten Line-Daten geliefert. Im Panel prüfen, ob für dieses "
                          "Gerät eine Line mit Sicherheits-Passwort hinterlegt ist.");
}

QString AppState::decryptionFailedText(const QString &playerId)
{
    return QStringLiteral("Entschlüsselung fehlgeschlagen. Entweder ist das Sicherheits-Passwort falsch, oder die "
                          "Line wurde für eine andere Player-ID (%1) verschlüsselt.")
        .arg(playerId);
}

void AppState::setPanel(const PanelConfig *config, QNetworkAccessManager *network)
{
    if (m_panelConfig)
        disconnect(m_panelConfig, nullptr, this, nullptr);
    m_panelConfig = config;
    m_panelNetwork = network;
    if (m_panelConfig)
        connect(m_panelConfig, &PanelConfig::baseURLChanged, this, &AppState::panelAddressChanged);
    Q_EMIT panelAddressChanged();
}

QUrl AppState::panelBaseURL() const
{
    return m_panelConfig ? m_panelConfig->baseURL() : QUrl();
}

QNetworkAccessManager *AppState::panelNetwork()
{
    if (m_panelNetwork)
        return m_panelNetwork;
    if (!m_ownPanelNetwork) {
        m_ownPanelNetwork = std::make_unique<QNetworkAccessManager>();
        m_ownPanelNetwork->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_ownPanelNetwork.get();
}

QString AppState::panelPlayerId()
{
    return m_identity.playerId().value_or(QString());
}

QString AppState::panelPairingPassword()
{
    return m_identity.pairingPassword().value_or(QString());
}

QString AppState::panelIdentityError()
{
    if (m_identity.playerId() && m_identity.pairingPassword())
        return {};
    return m_identity.failureText();
}

QUrl AppState::panelPairURL()
{
    const auto id = m_identity.playerId();
    const auto password = m_identity.pairingPassword();
    if (!m_panelConfig || !id || !password)
        return {};
    return m_panelConfig->pairingPageURL(*id, *password);
}

QString AppState::panelHost() const
{
    return panelBaseURL().host();
}

void AppState::setPendingUnlock(const std::optional<PanelProvidersResponse> &answer)
{
    if (m_pendingUnlock == answer)
        return;
    m_pendingUnlock = answer;
    Q_EMIT pendingUnlockChanged();
}

void AppState::setUnlocking(bool unlocking)
{
    if (m_isUnlocking == unlocking)
        return;
    m_isUnlocking = unlocking;
    Q_EMIT isUnlockingChanged();
}

QCoro::Task<> AppState::pairWithPanel()
{
    QPointer<AppState> self(this);
    setErrorText(std::nullopt);
    setLoading(true);
    const auto playerId = m_identity.playerId();
    const auto pairingPassword = m_identity.pairingPassword();
    if (!playerId || !pairingPassword) {
        setErrorText(m_identity.failureText());
        setLoading(false);
        co_return;
    }
    if (!m_panelConfig) {
        setErrorText(XtreamError::badURL().errorDescription());
        setLoading(false);
        co_return;
    }
    // The host named in the messages is the one this pairing talks to.
    const QUrl base = panelBaseURL();
    PanelClient client(panelNetwork(), *m_panelConfig);
    auto token = co_await client.pair(*playerId, *pairingPassword);
    if (!self)
        co_return;
    if (!token) {
        setErrorText(token.errorDescription());
        setLoading(false);
        co_return;
    }
    auto lines = co_await client.providers(token.value());
    if (!self)
        co_return;
    if (!lines) {
        setErrorText(lines.errorDescription());
        setLoading(false);
        co_return;
    }
    const PanelProvidersResponse &answer = lines.value();
    if (!answer.providers || answer.providers->isEmpty())
        setErrorText(noLineAssignedText(base.host()));
    else if (answer.encrypted.value_or(false))
        setPendingUnlock(answer);
    else
        setErrorText(unencryptedLinesText());
    setLoading(false);
}

QCoro::Task<bool> AppState::unlock(QString securityPassword, AfterUnlock after)
{
    if (m_isUnlocking || !m_pendingUnlock || !m_pendingUnlock->salt)
        co_return false;
    QPointer<AppState> self(this);
    setErrorText(std::nullopt);
    // The answer as it was when the user pressed the button; a new fetch meanwhile does not
    // change which line this derivation opens.
    const PanelProvidersResponse answer = *m_pendingUnlock;
    setUnlocking(true);
    // Hundreds of thousands of rounds: on a pool thread, so the window keeps drawing.
    m_unlockCancel = std::make_shared<std::atomic_bool>(false);
    auto future = deriveInPool(securityPassword, *answer.salt,
                               answer.iterations.value_or(SecCrypto::kDefaultIterations), m_unlockCancel);
    (void)co_await future;
    if (!self)
        co_return false;
    setUnlocking(false);
    m_unlockCancel.reset();
    const SecCrypto::KeyResult derived = future.takeResult();
    // Cancelled by the user: nothing went wrong, so nothing is reported.
    if (std::get_if<SecCrypto::CryptoError>(&derived)
        && std::get<SecCrypto::CryptoError>(derived) == SecCrypto::CryptoError::Cancelled)
        co_return false;
    if (const auto *failure = std::get_if<SecCrypto::CryptoError>(&derived)) {
        setErrorText(SecCrypto::message(*failure));
        co_return false;
    }
    const SecCrypto::Key &key = std::get<SecCrypto::Key>(derived);
    const auto playerId = m_identity.playerId();
    if (!playerId) {
        setErrorText(m_identity.failureText());
        co_return false;
    }

    const PanelProvider *first = answer.providers && !answer.providers->isEmpty() ? &answer.providers->first() : nullptr;
    if (!first || !first->cipherServerUrl || !first->cipherUsername || !first->cipherPassword
        || first->cipherServerUrl->isEmpty()) {
        setErrorText(missingLineDataText());
        co_return false;
    }
    std::optional<QString> server = SecCrypto::decrypt(*first->cipherServerUrl, key, *playerId);
    std::optional<QString> user = server ? SecCrypto::decrypt(*first->cipherUsername, key, *playerId) : std::nullopt;
    std::optional<QString> password = user ? SecCrypto::decrypt(*first->cipherPassword, key, *playerId) : std::nullopt;
    // An empty password is a valid account; an empty server or user name is not.
    if (!server || !user || !password || server->isEmpty() || user->isEmpty()) {
        setErrorText(decryptionFailedText(*playerId));
        co_return false;
    }

    // The server address as the panel sealed it: normalising is the address builders' work.
    const XtreamCreds line{*server, *user, *password};
    m_credsStore.save(line);
    setCreds(line);
    setPendingUnlock(std::nullopt);
    setSelectedCategory(std::nullopt);
    if (after == AfterUnlock::LoadChannels)
        load();
    co_return true;
}

// --- QML entry points -----------------------------------------------------------------------

void AppState::startLogin(const QString &host, const QString &user, const QString &pass)
{
    login(host, user, pass);
}

void AppState::startLoginPlaylist(const QString &address, const QString &guides)
{
    loginPlaylist(address, guides.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts));
}

void AppState::startPairWithPanel()
{
    pairWithPanel();
}

void AppState::startUnlock(const QString &securityPassword)
{
    unlock(securityPassword);
}

void AppState::clearError()
{
    setErrorText(std::nullopt);
}

void AppState::startLoad()
{
    load();
}

void AppState::startLoadVod(const QString &categoryId)
{
    loadVod(categoryId.isEmpty() ? std::nullopt : std::optional(categoryId));
}

void AppState::startLoadVodCategories()
{
    loadVodCategories();
}

QUrl AppState::liveAddress(const LiveStream &channel) const
{
    return hlsURL(channel).value_or(QUrl());
}

QUrl AppState::filmAddress(const VodStream &film) const
{
    return vodURL(film).value_or(QUrl());
}

QUrl AppState::episodeAddress(const QString &episodeId, const QString &ext) const
{
    return episodeURL(episodeId, ext).value_or(QUrl());
}

QVariantList AppState::categoriesVariant() const
{
    QVariantList list;
    list.reserve(m_categories.size());
    for (const Category &c : m_categories)
        list.append(QVariant::fromValue(c));
    return list;
}

QVariantList AppState::vodCategoriesVariant() const
{
    QVariantList list;
    list.reserve(m_vodCategories.size());
    for (const Category &c : m_vodCategories)
        list.append(QVariant::fromValue(c));
    return list;
}
