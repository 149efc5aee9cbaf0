#pragma once

#include "panel/panelidentity.h"
#include "panel/panelprovidersresponse.h"
#include "m3u/m3ulineup.h"
#include "session/credsstore.h"
#include "xtream/category.h"
#include "xtream/epglisting.h"
#include "xtream/livestream.h"
#include "xtream/seriesinforesponse.h"
#include "xtream/seriesstream.h"
#include "xtream/vodinforesponse.h"
#include "xtream/vodstream.h"
#include "xtream/xtreamcreds.h"
#include "xtream/xtreamresult.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

class KeychainStore;
class PanelConfig;
class QNetworkAccessManager;
class SettingsStore;

/// The session: the active line, the live and film lists loaded from it, the loading flag and
/// the last error, and the stream addresses of the line. Lives on the main thread.
class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app.")

    Q_PROPERTY(XtreamCreds creds READ credsValue NOTIFY credsChanged)
    Q_PROPERTY(bool hasCreds READ hasCreds NOTIFY credsChanged)
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(int streamCount READ streamCount NOTIFY streamsChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategoryText WRITE setSelectedCategoryText NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorText READ errorTextValue NOTIFY errorTextChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorTextChanged)
    Q_PROPERTY(QVariantList vodCategories READ vodCategoriesVariant NOTIFY vodCategoriesChanged)
    Q_PROPERTY(int vodStreamCount READ vodStreamCount NOTIFY vodStreamsChanged)
    Q_PROPERTY(QString xmltvURLString READ xmltvURLStringValue NOTIFY credsChanged)
    Q_PROPERTY(int epgResetHint READ epgResetHint NOTIFY epgResetHintChanged)
    Q_PROPERTY(bool keychainAvailable READ keychainAvailable CONSTANT)
    Q_PROPERTY(QString keychainUnavailableText READ keychainUnavailableText CONSTANT)
    // Panel pairing.
    Q_PROPERTY(bool hasPendingUnlock READ hasPendingUnlock NOTIFY pendingUnlockChanged)
    /// The key derivation of an unlock is running (it takes a noticeable moment).
    Q_PROPERTY(bool isUnlocking READ isUnlocking NOTIFY isUnlockingChanged)
    Q_PROPERTY(QString panelPlayerId READ panelPlayerId NOTIFY panelIdentityChanged)
    Q_PROPERTY(QString panelPairingPassword READ panelPairingPassword NOTIFY panelIdentityChanged)
    /// Why the device values are missing; empty while they exist.
    Q_PROPERTY(QString panelIdentityError READ panelIdentityError NOTIFY panelIdentityChanged)
    /// The panel's pairing web page with both device values filled in; empty when it cannot be built.
    Q_PROPERTY(QUrl panelPairURL READ panelPairURL NOTIFY panelAddressChanged)
    Q_PROPERTY(QString panelHost READ panelHost NOTIFY panelAddressChanged)
    /// "m3u8" or "ts": the container every live address of the line ends in.
    Q_PROPERTY(QString liveOutputFormat READ liveOutputFormat NOTIFY liveOutputFormatChanged)
    /// A playlist line's broken entries left out when it was last read ("" when none).
    Q_PROPERTY(QString playlistSkippedText READ playlistSkippedText NOTIFY playlistSkippedChanged)
    Q_PROPERTY(int playlistSkipped READ playlistSkippedCount NOTIFY playlistSkippedChanged)

public:
    static QString refusedLoginText() { return QStringLiteral("Login abgelehnt — Zugangsdaten prüfen."); }
    // Messages of the pairing flow (the panel's host name, or the player ID, completes some).
    static QString noLineAssignedText(const QString &panelHost);
    static QString unencryptedLinesText();
    static QString missingLineDataText();
    static QString decryptionFailedText(const QString &playerId);

    /// Reads the stored line once; loads nothing.
    AppState(KeychainStore &keychain, SettingsStore &settings, QObject *parent = nullptr);
    ~AppState() override;

    // Published state, typed.
    const std::optional<XtreamCreds> &creds() const { return m_creds; }
    const QList<Category> &categories() const { return m_categories; }
    const QList<LiveStream> &streams() const { return m_streams; }
    const std::optional<QString> &selectedCategory() const { return m_selectedCategory; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const QList<Category> &vodCategories() const { return m_vodCategories; }
    const QList<VodStream> &vodStreams() const { return m_vodStreams; }
    /// Live `category_id` → `category_name`; the first name wins when an id repeats.
    const QHash<QString, QString> &catNameByID() const { return m_catNameByID; }
    /// Whether the live groups' own order stands where the user set none: a playlist lists
    /// them as its file does, which the provider chose; a panel's list is shown by name.
    bool categoriesInLineOrder() const { return m_categoriesInLineOrder; }
    /// Raised by one on every line switch, so a guide can tell that the line changed.
    int epgResetHint() const { return m_epgResetHint; }
    bool keychainAvailable() const;
    /// The encrypted lines fetched by pairWithPanel(), kept until an unlock succeeds.
    const std::optional<PanelProvidersResponse> &pendingUnlock() const { return m_pendingUnlock; }
    bool isUnlocking() const { return m_isUnlocking; }

    /// Where the pairing flow finds the panel, and the app's shared network session for it.
    /// Without a session the state makes its own.
    void setPanel(const PanelConfig *config, QNetworkAccessManager *network = nullptr);
    /// The device's player ID and pairing password, made on first use; absent only when the
    /// system's secure random generator failed.
    PanelIdentity &panelIdentity() { return m_identity; }

    void setSelectedCategory(const std::optional<QString> &categoryId);

    // Operations that talk to the provider. Each uses a fresh client for the line of the moment.
    QCoro::Task<> login(QString host, QString user, QString pass);
    /// Opens an M3U line: the playlist must read and hold at least one channel before
    /// the line is kept. `guides` are addresses the user adds to the playlist's own.
    QCoro::Task<> loginPlaylist(QString address, QStringList guides);
    QCoro::Task<> load();
    QCoro::Task<> loadVod(std::optional<QString> categoryId);
    /// Loads the film categories when none are loaded; the failure's German text, or empty.
    QCoro::Task<QString> loadVodCategories();
    // These hand their result to the caller and swallow failures (empty or absent).
    QCoro::Task<QList<SeriesStream>> loadSeries(std::optional<QString> categoryId);
    QCoro::Task<QList<Category>> seriesCategories();
    QCoro::Task<XtreamResult<QList<Category>>> seriesCategoriesResult();
    QCoro::Task<std::optional<VodInfoResponse>> vodInfo(VodStream film);
    QCoro::Task<std::optional<SeriesInfoResponse>> seriesInfo(qint64 seriesId);
    /// The same with the failure kept, for a screen that shows it and offers a retry.
    QCoro::Task<XtreamResult<SeriesInfoResponse>> seriesInfoResult(qint64 seriesId);
    /// Current and next programme of a channel.
    QCoro::Task<QList<EpgListing>> shortEpg(LiveStream channel);

    // Addresses of the active line; absent while logged out or when the text is no address.
    std::optional<QUrl> hlsURL(const LiveStream &channel) const;
    /// The playlist line's channels as read; nullptr on an Xtream line or before they are.
    std::shared_ptr<const M3uLineup> playlistLineup() const { return m_lineup; }
    /// The lineId() of the playlist playlistLineup() was read from. A login reads the
    /// playlist before the line becomes active, so this may not be lineId() yet.
    QString playlistLineupLineId() const;
    /// Points the playlist's channels at the guide channels found for them (by stream id);
    /// a channel without an entry keeps the guide id its playlist gave.
    void setGuideMatches(const std::shared_ptr<const M3uLineup> &lineup, const QHash<qint64, QString> &guideIds);
    /// A playlist channel's replay address in the playlist's catch-up mode; none on an
    /// Xtream line (its archive is found by asking the panel) or without a usable mode.
    std::optional<QUrl> playlistArchiveURL(const LiveStream &channel, const QDateTime &start, qint64 durationSecs) const;
    std::optional<QUrl> vodURL(const VodStream &film) const;
    std::optional<QUrl> episodeURL(const QString &episodeId, const QString &ext) const;
    std::optional<QString> xmltvURLString() const;
    /// The line's further guide addresses after the one xmltvURLString() names, in
    /// priority order: the playlist's other guides, then those given at login.
    QStringList extraGuideAddresses() const;
    /// Guide addresses the playlist itself names, in its order.
    QStringList playlistGuideAddresses() const { return m_playlistGuides; }
    /// An address a guide can be loaded from: http(s) with a host.
    static bool isGuideAddress(const QString &address);
    /// How many of the playlist's entries were broken and left out when it was read.
    qsizetype playlistSkipped() const { return m_playlistSkipped; }
    int playlistSkippedCount() const { return int(std::min<qsizetype>(m_playlistSkipped, INT_MAX)); }
    QString playlistSkippedText() const;
    /// Replaces the guide addresses the user added to the line (stored with the
    /// line) without reloading the line itself.
    void setLineGuides(const QStringList &guides);
    /// A digest naming the active line in settings: the playlist's address or the
    /// account; empty without a line.
    QString lineId() const;
    /// The same for any line.
    static QString lineIdOf(const XtreamCreds &line);

    /// The container of the line's live addresses: the one chosen from the login's allowed
    /// formats (m3u8 when allowed, else ts) or found by settleLiveOutputFormat(); "m3u8" while
    /// neither has happened. Remembered per line across runs. Addresses of the live stream
    /// (and of its archive) are built with it.
    QString liveOutputFormat() const;
    /// Whether the line's format is settled rather than the first guess.
    bool liveOutputFormatKnown() const { return m_liveFormat.has_value(); }
    /// While the format is not settled: opens the channel's m3u8 address once; when the
    /// provider refuses it and the ts address opens, the line uses ts from then on. When both
    /// are refused, or the server does not answer, nothing is settled.
    QCoro::Task<> settleLiveOutputFormat(qint64 streamId);
    /// Why a provider stream of this line will not play, when the account says so (expired,
    /// locked, every connection taken): asks the provider afresh. Absent otherwise.
    QCoro::Task<std::optional<QString>> playbackRefusal();
    /// playbackRefusal() for an address on this line's server; nothing for any other address
    /// (a downloaded file, another server), which the account cannot explain.
    QCoro::Task<std::optional<QString>> playbackRefusalFor(QUrl address);

    /// Pairs the device with the panel and fetches its lines; encrypted lines wait in
    /// `pendingUnlock` for the security password. Reports through `errorText` and `isLoading`.
    QCoro::Task<> pairWithPanel();
    /// What follows a successful unlock: the channel load (the screens), or nothing (a
    /// command that only stores the line).
    enum class AfterUnlock { LoadChannels, StoreOnly };
    /// Opens the first pending line with the security password and makes it the active line,
    /// then loads the channels. The key is derived on a pool thread; a second call while one
    /// runs, or without pending lines or salt, does nothing. True when a line became active.
    QCoro::Task<bool> unlock(QString securityPassword, AfterUnlock after = AfterUnlock::LoadChannels);

    /// Makes another line (or none) active and empties the catalogue lists; loads nothing.
    void switchLine(const std::optional<XtreamCreds> &line);

    // For QML: start an operation; its outcome shows in the published state.
    Q_INVOKABLE void startLogin(const QString &host, const QString &user, const QString &pass);
    /// `guides`: guide addresses, one per line or separated by spaces or commas.
    Q_INVOKABLE void startLoginPlaylist(const QString &address, const QString &guides);
    Q_INVOKABLE void startLoad();
    /// An empty id loads all films.
    Q_INVOKABLE void startLoadVod(const QString &categoryId = QString());
    Q_INVOKABLE void startLoadVodCategories();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void startPairWithPanel();
    Q_INVOKABLE void startUnlock(const QString &securityPassword);
    /// Stops a running key derivation; unlock() then ends with false and no error text.
    Q_INVOKABLE void cancelUnlock();
    /// Drops a message that belongs to an earlier attempt (a refused login when the pairing
    /// sheet opens); an operation that is still running reports as usual.
    Q_INVOKABLE void clearError();
    /// Addresses for QML; an empty URL when there is none.
    Q_INVOKABLE QUrl liveAddress(const LiveStream &channel) const;
    Q_INVOKABLE QUrl filmAddress(const VodStream &film) const;
    Q_INVOKABLE QUrl episodeAddress(const QString &episodeId, const QString &ext) const;

    // QML forms of the published fields.
    XtreamCreds credsValue() const { return m_creds.value_or(XtreamCreds{}); }
    bool hasCreds() const { return m_creds.has_value(); }
    QVariantList categoriesVariant() const;
    QVariantList vodCategoriesVariant() const;
    int streamCount() const { return int(m_streams.size()); }
    int vodStreamCount() const { return int(m_vodStreams.size()); }
    QString selectedCategoryText() const { return m_selectedCategory.value_or(QString()); }
    void setSelectedCategoryText(const QString &categoryId);
    QString errorTextValue() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    QString xmltvURLStringValue() const { return xmltvURLString().value_or(QString()); }
    QString keychainUnavailableText() const;
    bool hasPendingUnlock() const { return m_pendingUnlock.has_value(); }
    QString panelPlayerId();
    QString panelPairingPassword();
    QString panelIdentityError();
    QUrl panelPairURL();
    QString panelHost() const;

Q_SIGNALS:
    /// The line's added guide addresses changed (the line itself did not).
    void guideSourcesChanged();
    void credsChanged();
    void categoriesChanged();
    void streamsChanged();
    /// A playlist line's channels were read (anew).
    void playlistLineupChanged();
    void playlistSkippedChanged();
    void selectedCategoryChanged();
    void isLoadingChanged();
    void errorTextChanged();
    void vodCategoriesChanged();
    void vodStreamsChanged();
    void epgResetHintChanged();
    void pendingUnlockChanged();
    void isUnlockingChanged();
    void panelIdentityChanged();
    void panelAddressChanged();
    void liveOutputFormatChanged();

private:
    void setCreds(const std::optional<XtreamCreds> &creds);
    void setCategories(QList<Category> categories, bool inLineOrder = false);
    void setStreams(QList<LiveStream> streams);
    void setVodCategories(QList<Category> categories);
    void setVodStreams(QList<VodStream> streams);
    void setLoading(bool loading);
    void setErrorText(const std::optional<QString> &text);
    void clearCatalogue();
    void lineChanged();
    void setPendingUnlock(const std::optional<PanelProvidersResponse> &answer);
    void setUnlocking(bool unlocking);
    QUrl panelBaseURL() const;
    QNetworkAccessManager *panelNetwork();
    void readLiveOutputFormat();
    /// Reads the M3U line's playlist and publishes its groups and channels.
    QCoro::Task<bool> loadPlaylist(XtreamCreds line);
    /// Where the line's playlist copy is kept: named by a hash, never by the address.
    static QString playlistCacheDirectory(const QString &address);
    void setPlaylistSkipped(qsizetype skipped);
    void rememberLiveOutputFormat(const QString &format);

    SettingsStore &m_settings;
    CredsStore m_credsStore;
    std::optional<QString> m_liveFormat;
    std::optional<XtreamCreds> m_creds;
    /// An M3U line's channels as read from its playlist; null for an Xtream line.
    std::shared_ptr<const M3uLineup> m_lineup;
    QString m_lineupPlaylist;
    /// The guide addresses the playlist's header names.
    QStringList m_playlistGuides;
    qsizetype m_playlistSkipped = 0;
    QList<Category> m_categories;
    bool m_categoriesInLineOrder = false;
    QList<LiveStream> m_streams;
    std::optional<QString> m_selectedCategory;
    bool m_isLoading = false;
    std::optional<QString> m_errorText;
    QList<Category> m_vodCategories;
    QList<VodStream> m_vodStreams;
    QHash<QString, QString> m_catNameByID;
    int m_epgResetHint = 0;
    /// Counts line changes; an operation compares it before it publishes.
    quint64 m_line = 0;

    PanelIdentity m_identity;
    std::optional<PanelProvidersResponse> m_pendingUnlock;
    bool m_isUnlocking = false;
    /// Set to stop the running key derivation (shared with its worker).
    std::shared_ptr<std::atomic_bool> m_unlockCancel;
    const PanelConfig *m_panelConfig = nullptr;
    QNetworkAccessManager *m_panelNetwork = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownPanelNetwork;
};
