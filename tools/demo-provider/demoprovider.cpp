#include "demo-provider/demoprovider.h"

#include "demo-provider/chunkedpump.h"
#include "demo-provider/livetspump.h"
#include "demo-provider/democatalogue.h"
#include "demo-provider/demohttpserver.h"
#include "demo-provider/demoquirks.h"
#include "demo-provider/demoschedule.h"
#include "demo-provider/liveloop.h"
#include "demo-provider/xmltvgenerator.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcDemo, "orvanta.demo", QtWarningMsg)

struct DemoProvider::Request
{
    bool head = false;
    QString path;
    QUrlQuery query;
    QByteArray range;
    QByteArray userAgent;
    QByteArray referrer;
};

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void writeHead(QTcpSocket *socket, int status, const QByteArray &type, const Headers &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Server: Orvanta-Demo\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
}

void writeResponse(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
                   Headers headers = {}, bool head = false)
{
    headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size())));
    writeHead(socket, status, type, headers);
    if (!head)
        socket->write(body);
}

QByteArray htmlPage(const QString &title, const QString &text)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>\n")
        .arg(title, text)
        .toUtf8();
}

const QByteArray kJson = "application/json; charset=utf-8";

QByteArray withBareNumber(QByteArray body)
{
    const qsizetype open = body.indexOf('[');
    if (open < 0)
        return body;
    const bool emptyList = open + 1 < body.size() && body.at(open + 1) == ']';
    body.insert(open + 1, emptyList ? "42" : "42,");
    return body;
}

/// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes.
/// Returns false when the range cannot be met; `whole` when it should be ignored.
bool parseRange(const QByteArray &header, qint64 size, qint64 &from, qint64 &to, bool &whole)
{
    whole = true;
    if (!header.startsWith("bytes=") || header.contains(','))
        return true;
    const QByteArray bytes = header.mid(6).trimmed();
    const qsizetype dash = bytes.indexOf('-');
    if (dash < 0)
        return true;
    bool okFrom = false, okTo = false;
    const QByteArray a = bytes.left(dash), b = bytes.mid(dash + 1);
    if (a.isEmpty()) {
        const qint64 n = b.toLongLong(&okTo);
        if (!okTo || n <= 0)
            return false;
        from = qMax<qint64>(0, size - n);
        to = size - 1;
    } else {
        from = a.toLongLong(&okFrom);
        to = b.isEmpty() ? size - 1 : b.toLongLong(&okTo);
        if (!okFrom || (!b.isEmpty() && !okTo) || from < 0)
            return true; // malformed: answer with the whole body as servers do
        if (from >= size)
            return false;
        if (to < from)
            return true;
        to = qMin(to, size - 1);
    }
    whole = false;
    return true;
}

} // namespace

DemoProvider::Fault DemoProvider::Fault::parse(const QString &text)
{
    QString rule = text.trimmed();
    int times = -1;
    if (const qsizetype star = rule.lastIndexOf(u'*'); star > 0) {
        bool ok = false;
        times = rule.mid(star + 1).toInt(&ok);
        if (!ok || times <= 0)
            return {};
        rule = rule.left(star);
    }
    const qsizetype colon = rule.indexOf(u':');
    const QString kind = colon < 0 ? rule : rule.left(colon);
    const QString arg = colon < 0 ? QString() : rule.mid(colon + 1);
    Fault f;
    bool ok = true;
    if (kind == u"status") {
        f = httpStatus(arg.toInt(&ok));
        ok = ok && f.status >= 100 && f.status <= 599;
    } else if (kind == u"redirect") {
        f = redirect(arg);
    } else if (kind == u"html") {
        f = html();
    } else if (kind == u"stall") {
        f = stall(arg.isEmpty() ? -1 : arg.toInt(&ok));
    } else if (kind == u"truncate") {
        f = truncatedJson();
    } else if (kind == u"bare-number") {
        f = bareNumber();
    } else if (kind == u"chunked") {
        f = chunked();
    } else if (kind == u"hangup") {
        f = hangUp();
    } else if (kind == u"slow") {
        f = slow(arg.toInt(&ok));
        ok = ok && f.rate > 0;
    } else {
        ok = false;
    }
    if (!ok)
        return {};
    f.times = times;
    return f;
}

DemoProvider::DemoProvider(const Options &o, QObject *parent)
    : QObject(parent)
    , m_options(o)
{
    if (m_options.mediaDir.isEmpty())
        m_options.mediaDir = QStringLiteral(ORVANTA_DEMO_MEDIA_DIR);
    DemoCatalogue::Options co;
    co.seed = o.seed;
    co.channels = o.channels;
    co.films = o.films;
    co.series = o.series;
    co.epgDays = o.epgDays;
    co.seriesPlotSentences = o.seriesPlotSentences;
    co.epgPastDays = o.epgPastDays;
    co.panelTimezone = o.panelTimezone;
    m_catalogue = std::make_unique<DemoCatalogue>(co);
    m_liveLoop = std::make_unique<LiveLoop>();
    m_server = std::make_unique<DemoHttpServer>(
        [this](const QHttpServerRequest &request, QTcpSocket *socket) { handle(request, socket); });
    m_outageTimer.setInterval(50);
    connect(&m_outageTimer, &QTimer::timeout, this, &DemoProvider::checkOutage);
}

DemoProvider::~DemoProvider() = default;

bool DemoProvider::listen(quint16 port)
{
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        return false;
    m_catalogue->setAssetBase(baseUrl().toString());
    m_jsonCache.clear();
    return true;
}

QUrl DemoProvider::baseUrl() const
{
    return m_port ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)) : QUrl();
}

void DemoProvider::setFault(const QString &action, const Fault &fault)
{
    if (fault.kind == Fault::Kind::None)
        m_faults.remove(action);
    else
        m_faults.insert(action, fault);
}

void DemoProvider::setQuirks(bool on)
{
    m_options.quirks = on;
    m_jsonCache.clear();
}

void DemoProvider::setAccount(const QString &state)
{
    m_options.account = state;
}

void DemoProvider::setLiveFormats(const QStringList &formats, bool announce)
{
    m_options.liveFormats = formats;
    m_options.announceFormats = announce;
}

QString DemoProvider::specialEpisodeId(qint64 seriesId) const
{
    return m_catalogue->episodeId(int(seriesId - m_catalogue->seriesId(0)), 0, 1);
}

bool DemoProvider::accountUsable() const
{
    return m_options.account == u"active" || m_options.account == u"unlimited" || m_options.account == u"full";
}

void DemoProvider::clearFaults()
{
    m_faults.clear();
}

int DemoProvider::requestCount(const QString &action) const
{
    return m_counts.value(action);
}

void DemoProvider::resetRequestCounts()
{
    m_counts.clear();
}

void DemoProvider::setTimeshiftForms(bool path, bool query)
{
    m_options.timeshiftPath = path;
    m_options.timeshiftQuery = query;
}

bool DemoProvider::archiveRequest(const QString &form, const QString &streamText, const QString &startText,
                                  const QString &minutesText, DemoArchiveRequest &out) const
{
    bool okId = false, okMinutes = false;
    out.form = form;
    out.streamId = streamText.toLongLong(&okId);
    out.minutes = minutesText.toInt(&okMinutes);
    const int index = okId ? m_catalogue->channelIndex(out.streamId) : -1;
    if (index < 0 || !okMinutes || out.minutes <= 0 || DemoCatalogue::archiveDays(index) == 0)
        return false;
    const QDateTime wall = QDateTime::fromString(startText, QStringLiteral("yyyy-MM-dd:HH-mm"));
    if (!wall.isValid())
        return false;
    // The panel reads the start on its own wall clock.
    const QDateTime asUtc(wall.date(), wall.time(), QTimeZone::utc());
    qint64 secs = asUtc.toSecsSinceEpoch();
    secs -= m_catalogue->panelOffsetSecs(secs - m_catalogue->panelOffsetSecs(secs));
    out.start = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return secs <= now && secs >= now - qint64(DemoCatalogue::archiveDays(index)) * 86400;
}

bool DemoProvider::utcArchiveRequest(const QString &streamText, const QString &utcText, DemoArchiveRequest &out) const
{
    bool okId = false, okStart = false;
    out.form = QStringLiteral("timeshift-utc");
    out.streamId = streamText.toLongLong(&okId);
    // The address names no length: the replay runs until the client stops.
    out.minutes = 0;
    const qint64 secs = utcText.toLongLong(&okStart);
    const int index = okId ? m_catalogue->channelIndex(out.streamId) : -1;
    if (index < 0 || !okStart || DemoCatalogue::archiveDays(index) == 0)
        return false;
    out.start = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return secs <= now && secs >= now - qint64(DemoCatalogue::archiveDays(index)) * 86400;
}

DemoProvider::Fault DemoProvider::takeFault(const QString &action)
{
    auto it = m_faults.find(action);
    if (it == m_faults.end())
        it = m_faults.find(QStringLiteral("*"));
    if (it == m_faults.end())
        return {};
    const Fault fault = *it;
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return fault;
}

void DemoProvider::setOutages(const OutageSchedule &schedule)
{
    m_outages = schedule;
    m_outageClock.start();
    m_outageIndex = -1;
    m_outageTimer.start();
    checkOutage();
}

void DemoProvider::clearOutages()
{
    m_outages.reset();
    m_outageTimer.stop();
    if (m_outageIndex >= 0) {
        const int index = m_outageIndex;
        m_outageIndex = -1;
        emit outageEnded(index);
    }
}

qint64 DemoProvider::outageClockMs() const
{
    return m_outages ? m_outageClock.elapsed() : -1;
}

bool DemoProvider::inOutage() const
{
    return m_outages && m_outages->inOutage(m_outageClock.elapsed());
}

void DemoProvider::checkOutage()
{
    if (!m_outages)
        return;
    const qint64 now = m_outageClock.elapsed();
    const int index = m_outages->inOutage(now) ? m_outages->outageIndexFrom(now) : -1;
    if (index == m_outageIndex)
        return;
    if (m_outageIndex >= 0)
        emit outageEnded(m_outageIndex);
    m_outageIndex = index;
    if (index < 0) {
        if (m_outages->outageIndexFrom(now) < 0)
            m_outageTimer.stop();
        return;
    }
    // A cut network takes the running transfers with it; a stalled one only holds them.
    if (m_outages->manner != OutageSchedule::Manner::Stall) {
        const auto sockets = std::exchange(m_sockets, {});
        for (const QPointer<QTcpSocket> &socket : sockets) {
            if (socket)
                socket->abort();
        }
    }
    emit outageStarted(index);
}

bool DemoProvider::meetOutage(const Request &request, QTcpSocket *socket, const QString &action)
{
    if (!inOutage())
        return false;
    switch (m_outages->manner) {
    case OutageSchedule::Manner::Drop:
        socket->abort();
        return true;
    case OutageSchedule::Manner::Http503:
        writeResponse(socket, 503, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("503 Service Unavailable"),
                               QStringLiteral("Der Dienst ist vorübergehend nicht erreichbar.")),
                      {}, request.head);
        return true;
    case OutageSchedule::Manner::Stall: {
        // Held silent and answered once the outage is over, as a network that comes back does.
        const qint64 now = m_outageClock.elapsed();
        const qint64 wait = m_outages->outageEndMs(m_outages->outageIndexFrom(now)) - now;
        QTimer::singleShot(int(std::max<qint64>(0, wait)), socket, [this, request, socket, action] {
            if (!meetOutage(request, socket, action))
                dispatch(request, socket, action, {});
        });
        return true;
    }
    case OutageSchedule::Manner::Truncate:
        dispatch(request, socket, action,
                 action.startsWith(u"live") || action.startsWith(u"timeshift") || action == u"movie" || action == u"series"
                     ? Fault::hangUp()
                                                                                      : Fault::truncatedJson());
        return true;
    }
    return false;
}

bool DemoProvider::credentialsMatch(const QString &user, const QString &password) const
{
    return user == m_options.user && password == m_options.password;
}

void DemoProvider::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request r;
    r.head = request.method() == QHttpServerRequest::Method::Head;
    r.path = request.url().path();
    r.query = request.query();
    for (const auto &h : request.headers()) {
        if (h.first.compare("range", Qt::CaseInsensitive) == 0)
            r.range = h.second;
        else if (h.first.compare("user-agent", Qt::CaseInsensitive) == 0)
            r.userAgent = h.second;
        else if (h.first.compare("referer", Qt::CaseInsensitive) == 0)
            r.referrer = h.second;
    }
    if (m_outages && !m_sockets.contains(socket)) {
        m_sockets.removeAll(QPointer<QTcpSocket>());
        m_sockets.append(socket);
    }
    if (m_options.latencyMs > 0) {
        QTimer::singleShot(m_options.latencyMs, socket, [this, r, socket] { serve(r, socket); });
        return;
    }
    serve(r, socket);
}

void DemoProvider::serve(const Request &request, QTcpSocket *socket)
{
    if (request.path.startsWith(u"/_demo/")) {
        serveControl(request, socket);
        return;
    }
    QString path = request.path;
    // A redirect fault sends clients here; what arrives is served without faults.
    const bool redirected = path.startsWith(u"/redirected/");
    if (redirected)
        path = path.mid(11);
    // A channel the playlist opens with its own user agent and referrer
    // (#EXTVLCOPT): served only to a client that sends both.
    if (path.startsWith(u"/guarded/")) {
        if (request.userAgent != DemoCatalogue::guardedUserAgent() || request.referrer != DemoCatalogue::guardedReferrer()) {
            writeResponse(socket, 403, "text/html; charset=utf-8",
                          htmlPage(QStringLiteral("403 Forbidden"), QStringLiteral("Zugriff verweigert.")), {},
                          request.head);
            return;
        }
        path = path.mid(8);
    }

    QString action;
    const QStringList parts = path.split(u'/');
    if (path == u"/player_api.php") {
        action = request.query.queryItemValue(QStringLiteral("action"));
        if (action.isEmpty())
            action = QStringLiteral("login");
    } else if (path == u"/xmltv.php") {
        action = QStringLiteral("xmltv");
    } else if (path == u"/get.php") {
        action = QStringLiteral("m3u");
    } else if (path == u"/epg2.xml") {
        action = QStringLiteral("xmltv2");
    } else if (parts.size() == 5 && parts[1] == u"live") {
        // A live address with a start in epoch seconds is the playlist's replay (catch-up "append").
        action = request.query.hasQueryItem(QStringLiteral("utc")) ? QStringLiteral("timeshift-utc")
               : !parts[4].endsWith(u".ts")  ? QStringLiteral("live")
               : parts[4].contains(u'_')     ? QStringLiteral("live-segment")
                                             : QStringLiteral("live-ts");
    } else if (parts.size() == 5 && (parts[1] == u"movie" || parts[1] == u"series")) {
        action = parts[1];
    } else if (parts.size() == 4 && parts[1] == u"images") {
        action = QStringLiteral("image");
    } else if (parts.size() == 7 && parts[1] == u"timeshift" && m_options.timeshiftPath) {
        action = QStringLiteral("timeshift");
    } else if (path == u"/streaming/timeshift.php" && m_options.timeshiftQuery) {
        action = QStringLiteral("timeshift-php");
    } else {
        writeResponse(socket, 404, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("404 Not Found"), QStringLiteral("Seite nicht gefunden.")), {},
                      request.head);
        return;
    }
    ++m_counts[action];

    Request effective = request;
    effective.path = path;
    if (meetOutage(effective, socket, action))
        return;
    const Fault fault = redirected ? Fault{} : takeFault(action);
    switch (fault.kind) {
    case Fault::Kind::Status:
        writeResponse(socket, fault.status, "text/html; charset=utf-8",
                      htmlPage(QString::number(fault.status) + u' ' + QString::fromLatin1(reason(fault.status)),
                               QStringLiteral("Der Server hat die Anfrage abgelehnt.")),
                      {}, request.head);
        return;
    case Fault::Kind::Redirect: {
        QByteArray location = fault.location.toUtf8();
        if (location.isEmpty()) {
            QUrl target;
            target.setPath(QStringLiteral("/redirected") + path);
            target.setQuery(request.query);
            location = target.toEncoded();
        }
        writeResponse(socket, 302, "text/html; charset=utf-8", QByteArray(), {{"Location", location}}, request.head);
        return;
    }
    case Fault::Kind::Html:
        writeResponse(socket, 200, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("Wartungsarbeiten"),
                               QStringLiteral("Unser Dienst ist in Kürze wieder für Sie da. Vielen Dank für Ihre Geduld!")),
                      {}, request.head);
        return;
    case Fault::Kind::Stall:
        // A stalled answer keeps the connection open and silent.
        if (fault.delayMs >= 0) {
            QTimer::singleShot(fault.delayMs, socket,
                               [this, effective, socket, action] { dispatch(effective, socket, action, {}); });
        }
        return;
    default:
        break;
    }
    dispatch(effective, socket, action, fault);
}

void DemoProvider::dispatch(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault)
{
    if (action == u"xmltv")
        serveXmltv(request, socket, fault);
    else if (action == u"m3u" || action == u"xmltv2")
        servePlaylist(request, socket, action, fault);
    else if (request.path == u"/player_api.php")
        serveApi(request, socket, action, fault);
    else if (action == u"image")
        serveImage(request, socket);
    else
        serveStream(request, socket, action, fault);
}

QByteArray DemoProvider::loginJson(bool authorised) const
{
    if (!authorised)
        return QByteArrayLiteral("{\"user_info\":{\"auth\":0}}");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 secs = now.toSecsSinceEpoch();
    const QString &account = m_options.account;
    QString status = QStringLiteral("Active");
    // Ends at noon UTC, so the date reads the same in every time zone of the world.
    QJsonValue expDate = QString::number(secs - secs % 86400 + 365 * 86400 + 43200);
    QString activeCons = QStringLiteral("0");
    if (account == u"expired") {
        status = QStringLiteral("Expired");
        expDate = QString::number(secs - secs % 86400 - 40 * 86400 + 43200);
    } else if (account == u"banned") {
        status = QStringLiteral("Banned");
    } else if (account == u"disabled") {
        status = QStringLiteral("Disabled");
    } else if (account == u"full") {
        activeCons = QStringLiteral("2");
    } else if (account == u"unlimited") {
        expDate = QJsonValue::Null;
    } else if (account != u"active") {
        status = account;
    }
    QJsonObject user{
        {QStringLiteral("username"), m_options.user},
        {QStringLiteral("password"), m_options.password},
        {QStringLiteral("message"), QStringLiteral("Willkommen beim Orvanta-Demoanbieter")},
        {QStringLiteral("auth"), 1},
        {QStringLiteral("status"), status},
        {QStringLiteral("exp_date"), expDate},
        {QStringLiteral("is_trial"), QStringLiteral("0")},
        {QStringLiteral("active_cons"), activeCons},
        {QStringLiteral("created_at"), QStringLiteral("1700000000")},
        {QStringLiteral("max_connections"), QStringLiteral("2")},
    };
    if (m_options.announceFormats)
        user.insert(QStringLiteral("allowed_output_formats"), QJsonArray::fromStringList(m_options.liveFormats));
    QJsonObject server{
        {QStringLiteral("url"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QString::number(m_port)},
        {QStringLiteral("https_port"), QStringLiteral("443")},
        {QStringLiteral("server_protocol"), QStringLiteral("http")},
        {QStringLiteral("rtmp_port"), QStringLiteral("1935")},
        {QStringLiteral("timestamp_now"), secs},
        {QStringLiteral("time_now"), QString::fromLatin1(DemoSchedule::isoTime(secs + m_catalogue->panelOffsetSecs(secs)))},
        {QStringLiteral("process"), true},
    };
    if (m_options.announceTimezone)
        server.insert(QStringLiteral("timezone"), m_options.panelTimezone);
    return QJsonDocument(QJsonObject{{QStringLiteral("user_info"), user}, {QStringLiteral("server_info"), server}})
        .toJson(QJsonDocument::Compact);
}

void DemoProvider::serveApi(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault)
{
    const QUrlQuery &q = request.query;
    const bool authorised = credentialsMatch(q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                                             q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded));
    int status = 200;
    QByteArray body;
    const QString category = q.queryItemValue(QStringLiteral("category_id"), QUrl::FullyDecoded);
    auto cached = [this, &action](const QString &key, auto make) {
        auto it = m_jsonCache.find(key);
        if (it == m_jsonCache.end())
            it = m_jsonCache.insert(key, m_options.quirks ? DemoQuirks::apply(action, make()) : make());
        return *it;
    };
    const DemoCatalogue &c = *m_catalogue;
    if (action == u"login") {
        body = loginJson(authorised);
    } else if (!authorised) {
        status = 401;
        body = loginJson(false);
    } else if (!accountUsable()) {
        // Panels accept the login of an expired or locked account and then list nothing.
        body = "[]";
    } else if (action == u"get_live_categories") {
        body = cached(action, [&] { return c.liveCategoriesJson(); });
    } else if (action == u"get_live_streams") {
        body = category.isEmpty() ? cached(action, [&] { return c.liveStreamsJson(); }) : c.liveStreamsJson(category);
    } else if (action == u"get_vod_categories") {
        body = cached(action, [&] { return c.vodCategoriesJson(); });
    } else if (action == u"get_vod_streams") {
        body = category.isEmpty() ? cached(action, [&] { return c.vodStreamsJson(); }) : c.vodStreamsJson(category);
    } else if (action == u"get_series_categories") {
        body = cached(action, [&] { return c.seriesCategoriesJson(); });
    } else if (action == u"get_series") {
        body = category.isEmpty() ? cached(action, [&] { return c.seriesJson(); }) : c.seriesJson(category);
    } else if (action == u"get_series_info") {
        body = c.seriesInfoJson(q.queryItemValue(QStringLiteral("series_id")).toLongLong());
    } else if (action == u"get_vod_info") {
        body = c.vodInfoJson(q.queryItemValue(QStringLiteral("vod_id")).toLongLong());
    } else if (action == u"get_short_epg") {
        bool ok = false;
        int limit = q.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok)
            limit = 2;
        body = c.shortEpgJson(q.queryItemValue(QStringLiteral("stream_id")).toLongLong(), qBound(0, limit, 50),
                              QDateTime::currentDateTimeUtc());
    } else if (action == u"get_simple_data_table") {
        body = c.simpleDataTableJson(q.queryItemValue(QStringLiteral("stream_id")).toLongLong(),
                                     QDateTime::currentDateTimeUtc());
    } else {
        // Panels answer actions they do not know with an empty list.
        body = "[]";
    }
    // Bodies made per request get their quirks here; the cached ones have them already.
    const bool perRequest = action == u"login" || action == u"get_series_info" || action == u"get_vod_info"
        || action == u"get_short_epg" || !category.isEmpty();
    if (m_options.quirks && status == 200 && perRequest)
        body = DemoQuirks::apply(action, body,
                                 specialEpisodeId(q.queryItemValue(QStringLiteral("series_id")).toLongLong()));
    if (fault.kind == Fault::Kind::Truncated)
        body.truncate(body.size() / 2);
    else if (fault.kind == Fault::Kind::BareNumber)
        body = withBareNumber(body);
    writeResponse(socket, status, kJson, body, {}, request.head);
}

void DemoProvider::serveXmltv(const Request &request, QTcpSocket *socket, const Fault &fault)
{
    const QUrlQuery &q = request.query;
    if (!credentialsMatch(q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                          q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded))) {
        writeResponse(socket, 401, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("401 Unauthorized"), QStringLiteral("Zugangsdaten ungültig.")), {},
                      request.head);
        return;
    }
    writeHead(socket, 200, "application/xml; charset=utf-8", {{"Transfer-Encoding", "chunked"}});
    if (request.head)
        return;
    auto generator = std::make_shared<XmltvGenerator>(m_catalogue->xmltv());
    ChunkedPump::start(socket, [generator] { return generator->next(); },
                       fault.kind == Fault::Kind::Truncated ? 64 * 1024 : -1);
}

void DemoProvider::servePlaylist(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault)
{
    QByteArray body;
    const char *type = "application/xml; charset=utf-8";
    if (action == u"m3u") {
        const QUrlQuery &q = request.query;
        const QString user = q.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        const QString password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
        if (!credentialsMatch(user, password)) {
            writeResponse(socket, 401, "text/html; charset=utf-8",
                          htmlPage(QStringLiteral("401 Unauthorized"), QStringLiteral("Zugangsdaten ungültig.")), {},
                          request.head);
            return;
        }
        type = "audio/x-mpegurl; charset=utf-8";
        body = m_catalogue->m3uPlaylist(QStringLiteral("http://127.0.0.1:%1").arg(m_port), user, password);
    } else {
        body = m_catalogue->secondXmltv();
    }
    if (fault.kind == Fault::Kind::Truncated)
        body.truncate(body.size() / 2);
    writeResponse(socket, 200, type, body, {}, request.head);
}

QByteArray DemoProvider::mediaFile(const QString &name)
{
    auto it = m_media.find(name);
    if (it != m_media.end())
        return *it;
    QFile file(m_options.mediaDir + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDemo) << "Demo media missing:" << file.fileName();
        return {};
    }
    return *m_media.insert(name, file.readAll());
}

QByteArray DemoProvider::livePlaylist(qint64 streamId) const
{
    // The window slides with the wall clock; segment numbers count from 1970.
    const qint64 newest = QDateTime::currentMSecsSinceEpoch() / (LiveLoop::kSegmentSeconds * 1000) - 1;
    const qint64 first = newest - 4;
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + '\n';
    for (qint64 s = first; s <= newest; ++s)
        out += "#EXTINF:2.000,\n" + QByteArray::number(streamId) + '_' + QByteArray::number(s) + ".ts\n";
    return out;
}

void DemoProvider::serveStream(const Request &request, QTcpSocket *socket, const QString &kind, const Fault &fault)
{
    const QStringList parts = request.path.split(u'/');
    auto notFound = [&] {
        writeResponse(socket, 404, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("404 Not Found"), QStringLiteral("Stream nicht gefunden.")), {},
                      request.head);
    };
    auto forbidden = [&] {
        writeResponse(socket, 403, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("403 Forbidden"), QStringLiteral("Zugriff verweigert.")), {},
                      request.head);
    };
    const bool byQuery = kind == u"timeshift-php";
    const QString user = byQuery ? request.query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) : parts[2];
    const QString password = byQuery ? request.query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) : parts[3];
    // An expired, locked or fully used account opens no stream.
    if (!credentialsMatch(user, password) || !accountUsable() || m_options.account == u"full")
        return forbidden();
    const QString file = parts.last();
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString stem = dot < 0 ? file : file.left(dot);
    const QString extension = dot < 0 ? QString() : file.mid(dot + 1);
    // A line may use only the containers its panel allows.
    if ((kind == u"live" || kind == u"live-ts") && !m_options.liveFormats.contains(extension))
        return forbidden();

    QByteArray body;
    QByteArray type;
    bool ranges = false;
    Headers headers;
    if (kind == u"timeshift" || byQuery || kind == u"timeshift-utc") {
        // The archive replays the demo film whatever ran; the requested start goes out in a
        // header and in archiveRequests(), so a test can tell which programme was asked for.
        DemoArchiveRequest archive;
        const bool ok = kind == u"timeshift-utc"
            ? utcArchiveRequest(stem, request.query.queryItemValue(QStringLiteral("utc")), archive)
            : byQuery
            ? archiveRequest(kind, request.query.queryItemValue(QStringLiteral("stream")),
                             request.query.queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded),
                             request.query.queryItemValue(QStringLiteral("duration")), archive)
            : archiveRequest(kind, stem, parts[5], parts[4], archive);
        if (!ok)
            return notFound();
        if (!byQuery && file.endsWith(u".m3u8")) {
            // HLS asked for: the demo film's middle quality, its segments served under /movie/.
            QByteArray playlistType;
            const qint64 film = m_catalogue->filmId(0);
            const QByteArray playlist = m_catalogue->hasFilm(film)
                ? filmHls(film, QStringLiteral("%1_mid.m3u8").arg(film), playlistType)
                : QByteArray();
            if (playlist.isEmpty())
                return notFound();
            const QByteArray prefix = "/movie/" + user.toUtf8() + '/' + password.toUtf8() + '/';
            for (const QByteArray &line : playlist.split('\n')) {
                if (!line.isEmpty() && !line.startsWith('#'))
                    body += prefix;
                body += line + '\n';
            }
            type = "application/vnd.apple.mpegurl";
        } else {
            body = mediaFile(QStringLiteral("film.mp4"));
            type = "video/mp4";
            ranges = true;
        }
        headers.append(qMakePair(QByteArray("X-Demo-Archive-Start"),
                                 archive.start.toString(Qt::ISODate).toLatin1()));
        // Players ask again with ranges while seeking; only a request from the top counts.
        if (!request.head && (request.range.isEmpty() || request.range.startsWith("bytes=0-"))) {
            m_archiveRequests.append(archive);
            Q_EMIT archiveRequested(archive);
        }
    } else if (kind == u"live") {
        bool ok = false;
        const qint64 id = stem.toLongLong(&ok);
        if (!ok || !file.endsWith(u".m3u8") || m_catalogue->channelIndex(id) < 0)
            return notFound();
        if (!m_liveLoop->isLoaded() && !m_liveLoop->load(m_options.mediaDir + QStringLiteral("/live")))
            return notFound();
        body = livePlaylist(id);
        type = "application/vnd.apple.mpegurl";
    } else if (kind == u"live-ts") {
        bool ok = false;
        const qint64 id = stem.toLongLong(&ok);
        if (!ok || m_catalogue->channelIndex(id) < 0)
            return notFound();
        if (!m_liveLoop->isLoaded() && !m_liveLoop->load(m_options.mediaDir + QStringLiteral("/live")))
            return notFound();
        writeHead(socket, 200, "video/mp2t", {{"Transfer-Encoding", "chunked"}});
        if (!request.head)
            LiveTsPump::start(socket, m_liveLoop.get());
        return;
    } else if (kind == u"live-segment") {
        const qsizetype underscore = stem.indexOf(u'_');
        bool okId = false, okSeq = false;
        const qint64 id = stem.left(underscore).toLongLong(&okId);
        const qint64 seq = stem.mid(underscore + 1).toLongLong(&okSeq);
        if (underscore < 0 || !okId || !okSeq || seq < 0 || m_catalogue->channelIndex(id) < 0)
            return notFound();
        if (!m_liveLoop->isLoaded())
            m_liveLoop->load(m_options.mediaDir + QStringLiteral("/live"));
        body = m_liveLoop->segment(seq);
        type = "video/mp2t";
        ranges = true;
    } else if (kind == u"movie" && (file.endsWith(u".m3u8") || stem.contains(u'_'))) {
        bool ok = false;
        const qint64 id = stem.section(u'_', 0, 0).toLongLong(&ok);
        if (!ok || !m_catalogue->hasFilm(id))
            return notFound();
        body = filmHls(id, file, type);
        ranges = type == "video/mp2t";
    } else if (kind == u"movie") {
        bool ok = false;
        const qint64 id = stem.toLongLong(&ok);
        if (!ok || !m_catalogue->hasFilm(id))
            return notFound();
        body = mediaFile(id == m_catalogue->multiTrackFilmId() ? QStringLiteral("multitrack.mp4")
                                                               : QStringLiteral("film.mp4"));
        type = "video/mp4";
        ranges = true;
    } else {
        if (!m_catalogue->hasEpisode(stem))
            return notFound();
        switch (DemoCatalogue::episodeEnd(stem)) {
        case DemoCatalogue::EpisodeEnd::DarkStill: body = mediaFile(QStringLiteral("episode.mp4")); break;
        case DemoCatalogue::EpisodeEnd::Scroll: body = mediaFile(QStringLiteral("episode-scroll.mp4")); break;
        case DemoCatalogue::EpisodeEnd::MidFade: body = mediaFile(QStringLiteral("episode-fade.mp4")); break;
        }
        type = "video/mp4";
        ranges = true;
    }
    if (body.isEmpty())
        return notFound();
    if (fault.kind == Fault::Kind::Truncated)
        body.truncate(body.size() / 2);
    if (fault.kind == Fault::Kind::Chunked && !request.head) {
        writeHead(socket, 200, type, {{"Transfer-Encoding", "chunked"}});
        auto rest = std::make_shared<QByteArray>(body);
        ChunkedPump::start(socket, [rest] {
            const QByteArray piece = rest->left(64 * 1024);
            rest->remove(0, piece.size());
            return piece;
        });
        return;
    }
    if (fault.kind == Fault::Kind::HangUp && !request.head) {
        writeHead(socket, 200, type, {{"Content-Length", QByteArray::number(body.size())}});
        socket->write(body.left(body.size() / 2));
        // Close once the half is out, as a connection that drops mid-file does.
        QPointer<QTcpSocket> guard(socket);
        connect(socket, &QTcpSocket::bytesWritten, socket, [guard] {
            if (guard && guard->bytesToWrite() == 0)
                guard->disconnectFromHost();
        });
        return;
    }

    int status = 200;
    if (ranges) {
        headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        qint64 from = 0, to = 0;
        bool whole = true;
        if (!request.range.isEmpty()) {
            if (!parseRange(request.range, body.size(), from, to, whole)) {
                headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(body.size())));
                writeResponse(socket, 416, "text/plain", QByteArray(), headers, request.head);
                return;
            }
            if (!whole) {
                headers.append(qMakePair(QByteArray("Content-Range"),
                                          "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                                              + QByteArray::number(body.size())));
                body = body.mid(from, to - from + 1);
                status = 206;
            }
        }
    }

    if (fault.kind == Fault::Kind::Slow && !request.head) {
        headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size())));
        writeHead(socket, status, type, headers);
        // A tenth of the rate every 100 ms, so progress moves smoothly.
        auto rest = std::make_shared<QByteArray>(body);
        auto *timer = new QTimer(socket);
        const qsizetype piece = qMax<qsizetype>(1, qsizetype(fault.rate) * 100);
        QPointer<DemoProvider> self(this);
        connect(timer, &QTimer::timeout, socket, [self, socket, timer, rest, piece] {
            if (self && self->inOutage())
                return; // a stalled network moves nothing
            socket->write(rest->left(piece));
            rest->remove(0, qMin(piece, rest->size()));
            if (rest->isEmpty())
                timer->stop();
        });
        timer->start(100);
        return;
    }

    writeResponse(socket, status, type, body, headers, request.head);
}

QByteArray DemoProvider::filmHls(qint64 filmId, const QString &file, QByteArray &type)
{
    // Three qualities of one short film, announced at rates that straddle the
    // 1.5 Mbit/s a download asks for at least.
    struct Variant { const char *name; int bandwidth; const char *resolution; };
    static const Variant variants[] = {
        {"low", 800000, "256x144"}, {"mid", 1800000, "320x180"}, {"high", 3200000, "480x270"}};
    const QString id = QString::number(filmId);
    const QString stem = file.section(u'.', 0, 0);
    if (file == id + QStringLiteral(".m3u8")) {
        type = "application/vnd.apple.mpegurl";
        QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n";
        for (const Variant &v : variants) {
            out += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(v.bandwidth) + ",RESOLUTION=" + v.resolution
                + ",CODECS=\"avc1.42c01e,mp4a.40.2\"\n" + id.toUtf8() + '_' + v.name + ".m3u8\n";
        }
        return out;
    }
    const QString variant = stem.section(u'_', 1, 1);
    bool known = false;
    for (const Variant &v : variants)
        known = known || variant == QLatin1String(v.name);
    if (!known)
        return {};
    if (file.endsWith(u".m3u8") && stem.count(u'_') == 1) {
        const QByteArray playlist = mediaFile(QStringLiteral("vod/%1/index.m3u8").arg(variant));
        QByteArray out;
        for (const QByteArray &line : playlist.split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                out += id.toUtf8() + '_' + variant.toUtf8() + '_';
            out += line + '\n';
        }
        type = "application/vnd.apple.mpegurl";
        return playlist.isEmpty() ? QByteArray() : out.trimmed() + '\n';
    }
    const QString segment = stem.section(u'_', 2);
    if (!file.endsWith(u".ts") || !segment.startsWith(u"seg") || segment.contains(u'/') || segment.contains(u'.'))
        return {};
    type = "video/mp2t";
    return mediaFile(QStringLiteral("vod/%1/%2.ts").arg(variant, segment));
}

namespace {

// SVG Tiny renderers (Qt's among them) know no hsl(): the colour goes out as #rrggbb.
QString svgColour(int hue)
{
    constexpr double s = 0.55, l = 0.35;
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double hp = hue / 60.0;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (int(hp) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    const double m = l - c / 2;
    const auto channel = [m](double v) { return QStringLiteral("%1").arg(qRound((v + m) * 255), 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + channel(r) + channel(g) + channel(b);
}

} // namespace

void DemoProvider::serveImage(const Request &request, QTcpSocket *socket)
{
    const QStringList parts = request.path.split(u'/');
    const QString kind = parts[2];
    bool ok = false;
    const qint64 id = QString(parts[3]).remove(QStringLiteral(".svg")).toLongLong(&ok);
    // Every 23rd picture is a dead link, as on real panels.
    if (!ok || id % 23 == 0 || !(kind == u"logo" || kind == u"cover" || kind == u"backdrop")) {
        writeResponse(socket, 404, "text/html; charset=utf-8",
                      htmlPage(QStringLiteral("404 Not Found"), QStringLiteral("Bild nicht gefunden.")), {},
                      request.head);
        return;
    }
    const int w = kind == u"backdrop" ? 640 : kind == u"cover" ? 200 : 160;
    const int h = kind == u"backdrop" ? 360 : kind == u"cover" ? 300 : 160;
    const int hue = int(quint64(id) * 47 % 360);
    // Lengths in user units only: Qt's SVG renderer resolves percentages against
    // the output size as well as the viewBox, which breaks pictures drawn at another size.
    const QByteArray svg = QStringLiteral(
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                               "<rect width=\"%1\" height=\"%2\" fill=\"%3\"/>"
                               "<text x=\"%6\" y=\"%7\" font-family=\"DejaVu Sans\" font-size=\"%4\" fill=\"#fff\" "
                               "text-anchor=\"middle\">%5</text></svg>")
                               .arg(w)
                               .arg(h)
                               .arg(svgColour(hue))
                               .arg(h / 6)
                               .arg(id)
                               .arg(w / 2)
                               .arg(h * 55 / 100)
                               .toUtf8();
    writeResponse(socket, 200, "image/svg+xml", svg, {{"Cache-Control", "max-age=86400"}}, request.head);
}

void DemoProvider::serveControl(const Request &request, QTcpSocket *socket)
{
    const QUrlQuery &q = request.query;
    if (request.path == u"/_demo/fault") {
        const QString action = q.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
        const QString rule = q.queryItemValue(QStringLiteral("fault"), QUrl::FullyDecoded);
        const Fault fault = Fault::parse(rule);
        if (action.isEmpty() || (fault.kind == Fault::Kind::None && rule != u"none")) {
            writeResponse(socket, 400, "text/plain; charset=utf-8", "unknown fault\n");
            return;
        }
        setFault(action, fault);
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/outages") {
        const QString text = q.queryItemValue(QStringLiteral("schedule"), QUrl::FullyDecoded);
        if (text == u"none") {
            clearOutages();
        } else if (const auto schedule = OutageSchedule::parse(text)) {
            setOutages(*schedule);
        } else {
            writeResponse(socket, 400, "text/plain; charset=utf-8", "unknown schedule\n");
            return;
        }
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/account") {
        setAccount(q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/formats") {
        setLiveFormats(q.queryItemValue(QStringLiteral("allowed"), QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts),
                       q.queryItemValue(QStringLiteral("announce")) != u"0");
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/quirks") {
        setQuirks(q.queryItemValue(QStringLiteral("on")) != u"0");
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/clear") {
        clearFaults();
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else if (request.path == u"/_demo/counts") {
        QJsonObject counts;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            counts.insert(it.key(), it.value());
        writeResponse(socket, 200, kJson, QJsonDocument(counts).toJson(QJsonDocument::Compact));
    } else if (request.path == u"/_demo/archive") {
        QJsonArray list;
        for (const DemoArchiveRequest &a : std::as_const(m_archiveRequests)) {
            list.append(QJsonObject{{QStringLiteral("form"), a.form},
                                    {QStringLiteral("stream_id"), a.streamId},
                                    {QStringLiteral("start"), a.start.toString(Qt::ISODate)},
                                    {QStringLiteral("minutes"), a.minutes}});
        }
        writeResponse(socket, 200, kJson, QJsonDocument(list).toJson(QJsonDocument::Compact));
    } else if (request.path == u"/_demo/reset-counts") {
        resetRequestCounts();
        writeResponse(socket, 200, "text/plain; charset=utf-8", "ok\n");
    } else {
        writeResponse(socket, 404, "text/plain; charset=utf-8", "unknown control\n");
    }
}
