#pragma once

#include "demo-provider/outageschedule.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class DemoCatalogue;
class DemoHttpServer;
class LiveLoop;
class QHttpServerRequest;
class QTcpSocket;

/// Sizes, seed and account of a DemoProvider.
struct DemoProviderOptions
{
    quint32 seed = 1;
    int channels = 300;
    int films = 500;
    int series = 100;
    int epgDays = 3;
    int seriesPlotSentences = 1; ///< see DemoCatalogueOptions
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    QString mediaDir; ///< empty: the media rendered into the build tree
    int epgPastDays = 1;  ///< days of guide before today (see DemoCatalogueOptions)
    /// The panel's zone (IANA id): how it reads timeshift starts and writes its clock.
    QString panelTimezone = QStringLiteral("Europe/Berlin");
    /// Whether the login names the zone; without it clients must go by `time_now`.
    bool announceTimezone = true;
    /// The two archive address forms; a panel may offer either or both.
    bool timeshiftPath = true;  ///< /timeshift/USER/PASS/MINUTES/START/ID.ts
    bool timeshiftQuery = true; ///< /streaming/timeshift.php?...
    int latencyMs = 0; ///< every answer starts this much later (a distant server)
    /// Every answer written as real panels write it (see DemoQuirks).
    bool quirks = false;
    /// The account's state: "active", "unlimited" (no end date), "expired", "banned",
    /// "disabled", "full" (every connection in use), or any other text as the panel's status.
    /// Expired, banned, disabled and unknown states answer lists with [] and streams with 403,
    /// as panels do; "full" lists but refuses streams.
    QString account = QStringLiteral("active");
    /// Live containers the line may use; a live address in another one answers 403.
    QStringList liveFormats{QStringLiteral("m3u8"), QStringLiteral("ts"), QStringLiteral("rtmp")};
    /// Whether the login names them in `allowed_output_formats`.
    bool announceFormats = true;
};

/// One archive request the demo provider answered with media.
struct DemoArchiveRequest
{
    QString form;      ///< "timeshift", "timeshift-php" or "timeshift-utc"
    qint64 streamId = 0;
    QDateTime start;   ///< the requested start as the panel reads it, in UTC
    int minutes = 0;   ///< 0 when the address names no length ("timeshift-utc")
};

/// A local server that speaks the Xtream Codes player API, the XMLTV guide address
/// and the stream addresses, with generated data that carries real providers' quirks.
///
/// Action names used for faults and request counts: the `action` query value of
/// /player_api.php ("get_live_streams", ...), "login" for the call without action,
/// "xmltv", "live" (playlists), "live-segment", "live-ts" (a channel as one endless
/// MPEG-TS body), "movie", "series", "image", "timeshift"
/// (archive by path), "timeshift-php" (archive by query), "timeshift-utc" (a live
/// address with `utc=`, the playlist's replay), and
/// "*" for a fault that applies to every request.
class DemoProvider : public QObject
{
    Q_OBJECT
public:
    using Options = DemoProviderOptions;

    /// One way for the server to misbehave on an action.
    struct Fault
    {
        enum class Kind {
            None,
            Status,     ///< answer with HTTP `status` and a short HTML body
            Redirect,   ///< 302 to `location`, or (empty) to the same request under /redirected/
            Html,       ///< an HTML maintenance page with status 200
            Stall,      ///< never answer (`delayMs` < 0) or answer normally after `delayMs`
            Truncated,  ///< the normal body cut in half (a guide: cut after its first 64 KiB)
            BareNumber, ///< the normal JSON body with a bare number as first element of its first list
            Chunked,    ///< the normal body with chunked transfer encoding, its length not announced
            HangUp,     ///< the whole length announced, half the body sent, then the connection closed
            Slow,       ///< a stream's body sent at `rate` kilobytes per second
        };
        Kind kind = Kind::None;
        int status = 500;
        QString location;
        int delayMs = -1;
        int rate = 0; ///< Slow: kilobytes per second
        int times = -1; ///< how many requests it hits before it clears itself; -1: until cleared

        static Fault httpStatus(int code) { Fault f; f.kind = Kind::Status; f.status = code; return f; }
        static Fault redirect(const QString &to = {}) { Fault f; f.kind = Kind::Redirect; f.location = to; return f; }
        static Fault html() { Fault f; f.kind = Kind::Html; return f; }
        static Fault stall(int delayMs = -1) { Fault f; f.kind = Kind::Stall; f.delayMs = delayMs; return f; }
        static Fault truncatedJson() { Fault f; f.kind = Kind::Truncated; return f; }
        static Fault bareNumber() { Fault f; f.kind = Kind::BareNumber; return f; }
        static Fault chunked() { Fault f; f.kind = Kind::Chunked; return f; }
        static Fault hangUp() { Fault f; f.kind = Kind::HangUp; return f; }
        static Fault slow(int kilobytesPerSecond) { Fault f; f.kind = Kind::Slow; f.rate = kilobytesPerSecond; return f; }

        /// Reads "status:404", "redirect", "redirect:URL", "html", "stall", "stall:MS",
        /// "truncate", "bare-number", "chunked", "hangup", "slow:KBPS", each optionally followed by "*N" (hit N requests only).
        /// Returns Kind::None for text it does not understand.
        static Fault parse(const QString &text);
    };

    explicit DemoProvider(const Options &o = {}, QObject *parent = nullptr);
    ~DemoProvider() override;

    /// Listens on 127.0.0.1 only; port 0 picks a free port.
    bool listen(quint16 port = 0);
    /// "http://127.0.0.1:PORT" once listening.
    QUrl baseUrl() const;
    const Options &options() const { return m_options; }
    /// Delays every answer by `ms` from now on.
    void setLatencyMs(int ms) { m_options.latencyMs = ms < 0 ? 0 : ms; }
    /// The generator behind the answers, for tests that compare against it.
    const DemoCatalogue &catalogue() const { return *m_catalogue; }

    void setFault(const QString &action, const Fault &fault);
    void setQuirks(bool on);
    void setAccount(const QString &state);
    void setLiveFormats(const QStringList &formats, bool announce = true);
    /// The episode the quirks answer of a series puts into season 0.
    QString specialEpisodeId(qint64 seriesId) const;
    void clearFaults();
    int requestCount(const QString &action) const;
    void resetRequestCounts();
    /// The archive requests served so far, oldest first.
    const QList<DemoArchiveRequest> &archiveRequests() const { return m_archiveRequests; }
    /// Switches one archive form on or off while running.
    void setTimeshiftForms(bool path, bool query);

    /// Cuts the "network" on a schedule that begins now (see OutageSchedule);
    /// the control addresses under /_demo/ stay reachable throughout.
    void setOutages(const OutageSchedule &schedule);
    void clearOutages();
    bool inOutage() const;
    /// Milliseconds since setOutages(); -1 without a schedule.
    qint64 outageClockMs() const;
    const std::optional<OutageSchedule> &outages() const { return m_outages; }

Q_SIGNALS:
    void archiveRequested(const DemoArchiveRequest &request);
    /// Outage number `index` (from 0) begins or ends; checked every 50 ms.
    void outageStarted(int index);
    void outageEnded(int index);

private:
    struct Request;
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    void serve(const Request &request, QTcpSocket *socket);
    void dispatch(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault);
    void serveApi(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault);
    void serveXmltv(const Request &request, QTcpSocket *socket, const Fault &fault);
    void servePlaylist(const Request &request, QTcpSocket *socket, const QString &action, const Fault &fault);
    void serveStream(const Request &request, QTcpSocket *socket, const QString &kind, const Fault &fault);
    void serveImage(const Request &request, QTcpSocket *socket);
    void serveControl(const Request &request, QTcpSocket *socket);
    /// Checks an archive request; on success the start in UTC and the minutes, else false.
    bool archiveRequest(const QString &form, const QString &streamText, const QString &startText,
                        const QString &minutesText, DemoArchiveRequest &out) const;
    /// The same for a live address with `utc=` (epoch seconds), the playlist's replay form.
    bool utcArchiveRequest(const QString &streamText, const QString &utcText, DemoArchiveRequest &out) const;
    Fault takeFault(const QString &action);
    void checkOutage();
    /// Answers a request that arrives during an outage; false when it is to be served normally.
    bool meetOutage(const Request &request, QTcpSocket *socket, const QString &action);
    bool credentialsMatch(const QString &user, const QString &password) const;
    /// The account may list (its state is "active", "unlimited" or "full").
    bool accountUsable() const;
    QByteArray loginJson(bool authorised) const;
    QByteArray mediaFile(const QString &name);
    QByteArray livePlaylist(qint64 streamId) const;
    /// Film HLS: "ID.m3u8" (master), "ID_VARIANT.m3u8", "ID_VARIANT_segNNN.ts"; empty when unknown.
    QByteArray filmHls(qint64 filmId, const QString &file, QByteArray &type);

    Options m_options;
    std::unique_ptr<DemoCatalogue> m_catalogue;
    std::unique_ptr<LiveLoop> m_liveLoop;
    std::unique_ptr<DemoHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_counts;
    QHash<QString, QByteArray> m_jsonCache;
    QHash<QString, QByteArray> m_media;
    QList<DemoArchiveRequest> m_archiveRequests;
    std::optional<OutageSchedule> m_outages;
    QElapsedTimer m_outageClock;
    QTimer m_outageTimer;
    int m_outageIndex = -1; ///< the outage now running, -1 outside of one
    /// Connections seen, so that an outage can cut the running transfers.
    QList<QPointer<QTcpSocket>> m_sockets;
};
