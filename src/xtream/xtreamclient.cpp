#include "xtreamclient.h"

#include "platform/connectivity.h"
#include "platform/logging.h"
#include "platform/redact.h"
#include "xtream/namecompare.h"
#include "xtream/streamaddresses.h"
#include "xtream/xtreamdecoder.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>


#include <algorithm>

namespace {

QString timeoutMessage()
{
    return QCoreApplication::translate("QAbstractSocket", "Socket operation timed out");
}

constexpr qint64 kReadBufferBytes = 256 * 1024;

} // namespace

XtreamClient::XtreamClient(const XtreamCreds &creds, QObject *parent)
    : QObject(parent)
    , m_creds(creds)
    , m_nam(new QNetworkAccessManager(this))
{
    // Never follow a redirect from https down to http.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

XtreamClient::~XtreamClient() = default;

void XtreamClient::setTimeouts(int silenceMs, int totalMs)
{
    m_silenceMs = silenceMs;
    m_totalMs = totalMs;
}

std::optional<QUrl> XtreamClient::apiURL(const XtreamCreds &creds, const std::optional<QString> &action,
                                         const QueryItems &extra)
{
    QUrl url(creds.normalizedHost(), QUrl::StrictMode);
    // "http://" alone parses, but there is no server to call.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    url.setPath(QStringLiteral("/player_api.php"));
    QueryItems items{{QStringLiteral("username"), creds.username}, {QStringLiteral("password"), creds.password}};
    if (action)
        items.append({QStringLiteral("action"), *action});
    items.append(extra);
    url.setQuery(StreamAddresses::encodedQuery(items), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void XtreamClient::sortCategories(QList<Category> &categories)
{
    std::stable_sort(categories.begin(), categories.end(), [](const Category &a, const Category &b) {
        return NameCompare::categoryOrderLess(a.category_name, b.category_name);
    });
}

QCoro::Task<XtreamResult<QByteArrayList>> XtreamClient::fetch(QUrl url)
{
    while (m_busy)
        co_await qCoro(this, &XtreamClient::callFinished);
    m_busy = true;
    auto release = qScopeGuard([this] {
        m_busy = false;
        Q_EMIT callFinished();
    });

    QNetworkRequest request(url);
    request.setTransferTimeout(m_silenceMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_nam->get(request);
    // Bounded so that each hand-over to this thread stays small (see the reading below).
    reply->setReadBufferSize(kReadBufferBytes);
    auto dropReply = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });

    bool overTime = false;
    QTimer total;
    total.setSingleShot(true);
    connect(&total, &QTimer::timeout, reply, [&overTime, &reply] {
        overTime = true;
        if (reply)
            reply->abort();
    });
    total.start(m_totalMs);
    // Taken piece by piece as it arrives: one copy of a 40 MB answer at the end would stall
    // the main thread for tens of milliseconds. The pieces are joined on the decoding thread.
    QByteArrayList chunks;
    const auto reading = connect(reply, &QIODevice::readyRead, this, [&chunks, &reply] {
        if (reply)
            chunks.append(reply->readAll());
    });
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    total.stop();
    disconnect(reading);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 399)
        co_return XtreamError::http(status.toInt());
    if (reply->error() != QNetworkReply::NoError) {
        // Our two limits are the only reasons a transfer is cancelled.
        if (overTime || reply->error() == QNetworkReply::OperationCanceledError)
            co_return TransportError{QNetworkReply::TimeoutError, timeoutMessage()};
        qCWarning(lcXtream) << "transfer failed:" << reply->error();
        // Qt's message can quote the address, which carries the password.
        co_return TransportError{reply->error(), redact(reply->errorString())};
    }
    if (reply->bytesAvailable() > 0)
        chunks.append(reply->readAll());
    co_return chunks;
}

QCoro::Task<XtreamClient::LiveCheck> XtreamClient::checkLiveStream(QUrl url)
{
    const bool playlist = url.path().endsWith(QLatin1String(".m3u8"));
    QNetworkRequest request(url);
    request.setTransferTimeout(m_silenceMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_nam->get(request);
    auto dropReply = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    QTimer total;
    total.setSingleShot(true);
    connect(&total, &QTimer::timeout, reply, [&reply] {
        if (reply)
            reply->abort();
    });
    total.start(m_totalMs);
    // The container shows itself in the first bytes; a stream is not read on.
    QByteArray head;
    bool seenEnough = false;
    const auto reading = connect(reply, &QIODevice::readyRead, this, [&] {
        if (!reply || seenEnough)
            return;
        head += reply->read(64 - head.size());
        if (head.size() >= 64 || head.trimmed().size() >= 10) {
            seenEnough = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    total.stop();
    disconnect(reading);
    if (!seenEnough && reply->bytesAvailable() > 0)
        head += reply->read(64 - head.size());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 399)
        co_return LiveCheck::Refused;
    QByteArray start = head;
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    // 0x47 is the sync byte every MPEG-TS packet begins with.
    if (playlist ? start.trimmed().startsWith("#EXTM3U") : start.startsWith('\x47'))
        co_return LiveCheck::Opens;
    if (!status.isValid())
        co_return LiveCheck::Unreachable;
    co_return LiveCheck::Refused;
}

namespace {
// The answer can be tens of megabytes: decode (and sort) on a pool thread. Built outside the
// coroutine because g++ 12 destroys lambda temporaries of a co_await expression twice.
template<typename Decode>
auto inPool(Decode decode, QByteArrayList chunks)
{
    return QtConcurrent::run([decode, chunks = std::move(chunks)]() mutable {
        qsizetype size = 0;
        for (const QByteArray &c : std::as_const(chunks))
            size += c.size();
        QByteArray joined;
        // Room for the parser's read-ahead, so the decoder need not copy again.
        joined.reserve(size + 64);
        for (const QByteArray &c : std::as_const(chunks))
            joined.append(c);
        chunks.clear();
        return decode(std::move(joined));
    });
}

// A call that failed because the machine has no network waits for it to come
// back (within the call's time limit) and is made once more.
bool failedForWantOfNetwork(const XtreamResult<QByteArrayList> &result, const QUrl &url)
{
    const TransportError *t = result.transportError();
    if (!t)
        return false;
    switch (t->code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Connectivity::instance()->isOffline(url);
    default:
        return false;
    }
}

QByteArray firstBytes(const QByteArrayList &chunks, qsizetype n)
{
    QByteArray head;
    for (const QByteArray &c : chunks) {
        if (head.size() >= n)
            break;
        head.append(c.left(n - head.size()));
    }
    return head;
}
} // namespace

template<typename T, typename Decode>
QCoro::Task<XtreamResult<T>> XtreamClient::get(Decode decode, std::optional<QString> action, QueryItems extra)
{
    const auto url = apiURL(m_creds, action, extra);
    if (!url)
        co_return XtreamError::badURL();
    auto body = co_await fetch(*url);
    if (!body && failedForWantOfNetwork(body, *url)) {
        const bool online = co_await Connectivity::instance()->waitUntilOnline(*url, m_totalMs);
        if (online)
            body = co_await fetch(*url);
    }
    if (!body)
        co_return body.template failure<T>();

    QByteArrayList chunks = std::move(body).value();
    const QByteArray head = firstBytes(chunks, 200);
    auto future = inPool(decode, std::move(chunks));
    (void)co_await future;
    // Taken out of the future's store: QCoro's watcher keeps that store alive until its deferred
    // deletion, and a copy left in it could become the last owner of the list (after a line
    // switch) and free a hundred thousand films on this thread.
    auto decoded = future.takeResult();
    if (!decoded.value)
        co_return XtreamError::decodingFailure(decoded.error, head);
    co_return std::move(*decoded.value);
}

QCoro::Task<XtreamResult<LoginInfo>> XtreamClient::login()
{
    return get<LoginInfo>(&XtreamDecoder::loginInfo, std::nullopt, QueryItems{});
}

namespace {
XtreamDecoder::Result<QList<Category>> sortedCategories(QByteArray json)
{
    auto r = XtreamDecoder::categories(std::move(json));
    if (r.value)
        XtreamClient::sortCategories(*r.value);
    return r;
}

XtreamClient::QueryItems categoryItem(const std::optional<QString> &categoryId)
{
    if (!categoryId)
        return {};
    return {{QStringLiteral("category_id"), *categoryId}};
}
} // namespace

QCoro::Task<XtreamResult<QList<Category>>> XtreamClient::liveCategories()
{
    return get<QList<Category>>(&sortedCategories, QStringLiteral("get_live_categories"), QueryItems{});
}

QCoro::Task<XtreamResult<QList<LiveStream>>> XtreamClient::liveStreams(std::optional<QString> categoryId)
{
    return get<QList<LiveStream>>(&XtreamDecoder::liveStreams, QStringLiteral("get_live_streams"), categoryItem(categoryId));
}

QCoro::Task<XtreamResult<QList<Category>>> XtreamClient::vodCategories()
{
    return get<QList<Category>>(&sortedCategories, QStringLiteral("get_vod_categories"), QueryItems{});
}

QCoro::Task<XtreamResult<QList<VodStream>>> XtreamClient::vodStreams(std::optional<QString> categoryId)
{
    return get<QList<VodStream>>(&XtreamDecoder::vodStreams, QStringLiteral("get_vod_streams"), categoryItem(categoryId));
}

QCoro::Task<XtreamResult<QList<Category>>> XtreamClient::seriesCategories()
{
    return get<QList<Category>>(&sortedCategories, QStringLiteral("get_series_categories"), QueryItems{});
}

QCoro::Task<XtreamResult<QList<SeriesStream>>> XtreamClient::series(std::optional<QString> categoryId)
{
    return get<QList<SeriesStream>>(&XtreamDecoder::seriesStreams, QStringLiteral("get_series"), categoryItem(categoryId));
}

QCoro::Task<XtreamResult<SeriesInfoResponse>> XtreamClient::seriesInfo(qint64 seriesId)
{
    return get<SeriesInfoResponse>(&XtreamDecoder::seriesInfo, QStringLiteral("get_series_info"),
                                   QueryItems{{QStringLiteral("series_id"), QString::number(seriesId)}});
}

QCoro::Task<XtreamResult<VodInfoResponse>> XtreamClient::vodInfo(qint64 streamId)
{
    return get<VodInfoResponse>(&XtreamDecoder::vodInfo, QStringLiteral("get_vod_info"),
                                QueryItems{{QStringLiteral("vod_id"), QString::number(streamId)}});
}

namespace {
// Kept out of the coroutine: g++ 12 miscompiles string literals built inside coroutine bodies.
XtreamClient::QueryItems shortEpgItems(qint64 streamId, int limit)
{
    return {{QStringLiteral("stream_id"), QString::number(streamId)}, {QStringLiteral("limit"), QString::number(limit)}};
}
QString shortEpgAction() { return QStringLiteral("get_short_epg"); }
// Built outside the coroutine: g++ 12 cannot brace-initialise temporaries in a co_await expression.
XtreamClient::QueryItems streamItem(qint64 streamId)
{
    return {{QStringLiteral("stream_id"), QString::number(streamId)}};
}
QString simpleDataTableAction() { return QStringLiteral("get_simple_data_table"); }
} // namespace

QCoro::Task<XtreamResult<QList<EpgListing>>> XtreamClient::shortEpg(qint64 streamId, int limit)
{
    auto r = co_await get<EpgResponse>(&XtreamDecoder::epg, shortEpgAction(), shortEpgItems(streamId, limit));
    if (!r)
        co_return r.template failure<QList<EpgListing>>();
    co_return std::move(r).value().epg_listings.value_or(QList<EpgListing>());
}

QCoro::Task<XtreamResult<QList<EpgListing>>> XtreamClient::simpleDataTable(qint64 streamId)
{
    auto r = co_await get<EpgResponse>(&XtreamDecoder::epg, simpleDataTableAction(), streamItem(streamId));
    if (!r)
        co_return r.template failure<QList<EpgListing>>();
    co_return std::move(r).value().epg_listings.value_or(QList<EpgListing>());
}
