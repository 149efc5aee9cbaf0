#pragma once

#include "xtream/category.h"
#include "xtream/epglisting.h"
#include "xtream/livestream.h"
#include "xtream/logininfo.h"
#include "xtream/seriesinforesponse.h"
#include "xtream/seriesstream.h"
#include "xtream/vodinforesponse.h"
#include "xtream/vodstream.h"
#include "xtream/xtreamcreds.h"
#include "xtream/xtreamresult.h"

#include <QCoroTask>
#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>
#include <utility>

class QNetworkAccessManager;

/// One line's client for the Xtream player API. Made for one operation and dropped after it;
/// its calls run one at a time. Transfers and decoding never block the calling (main) thread.
class XtreamClient : public QObject
{
    Q_OBJECT

public:
    using QueryItems = QList<std::pair<QString, QString>>;

    /// Longest silence while waiting for data, and longest whole transfer.
    static constexpr int defaultSilenceTimeoutMs = 20'000;
    static constexpr int defaultTotalTimeoutMs = 30'000;

    explicit XtreamClient(const XtreamCreds &creds, QObject *parent = nullptr);
    ~XtreamClient() override;

    const XtreamCreds &creds() const { return m_creds; }
    /// Shorter limits for callers that must fail fast (and for tests of the limits themselves).
    void setTimeouts(int silenceMs, int totalMs);

    /// The player-API address of one call: base, "/player_api.php", then username, password,
    /// action (when given) and the extra items, in that order and percent-encoded.
    static std::optional<QUrl> apiURL(const XtreamCreds &creds, const std::optional<QString> &action,
                                      const QueryItems &extra = {});

    QCoro::Task<XtreamResult<LoginInfo>> login();
    QCoro::Task<XtreamResult<QList<Category>>> liveCategories();
    QCoro::Task<XtreamResult<QList<LiveStream>>> liveStreams(std::optional<QString> categoryId = std::nullopt);
    QCoro::Task<XtreamResult<QList<Category>>> vodCategories();
    QCoro::Task<XtreamResult<QList<VodStream>>> vodStreams(std::optional<QString> categoryId = std::nullopt);
    QCoro::Task<XtreamResult<QList<Category>>> seriesCategories();
    QCoro::Task<XtreamResult<QList<SeriesStream>>> series(std::optional<QString> categoryId = std::nullopt);
    QCoro::Task<XtreamResult<SeriesInfoResponse>> seriesInfo(qint64 seriesId);
    QCoro::Task<XtreamResult<VodInfoResponse>> vodInfo(qint64 streamId);
    /// The entries of the short guide, or an empty list when the answer has none.
    QCoro::Task<XtreamResult<QList<EpgListing>>> shortEpg(qint64 streamId, int limit);
    /// A channel's whole schedule from the panel's own guide, each entry telling whether the
    /// archive holds it; for channels the XMLTV guide does not cover.
    QCoro::Task<XtreamResult<QList<EpgListing>>> simpleDataTable(qint64 streamId);

    /// How a live address answered: with what its container promises (a playlist for ".m3u8",
    /// MPEG-TS packets otherwise), with a refusal (an HTTP error, or other content), or not at
    /// all (no connection, silence).
    enum class LiveCheck { Opens, Refused, Unreachable };
    /// Opens a live address and reads only the start of its answer.
    QCoro::Task<LiveCheck> checkLiveStream(QUrl url);

    /// Sorts categories by name: stable, locale-aware, case-insensitive.
    static void sortCategories(QList<Category> &categories);

Q_SIGNALS:
    /// A call has released the client; the next waiting call may start.
    void callFinished();

private:
    template<typename T, typename Decode>
    QCoro::Task<XtreamResult<T>> get(Decode decode, std::optional<QString> action, QueryItems extra);
    QCoro::Task<XtreamResult<QByteArrayList>> fetch(QUrl url);

    XtreamCreds m_creds;
    QNetworkAccessManager *m_nam;
    int m_silenceMs = defaultSilenceTimeoutMs;
    int m_totalMs = defaultTotalTimeoutMs;
    bool m_busy = false;
};
