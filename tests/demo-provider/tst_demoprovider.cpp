// The demo provider's player API and guide as a client sees them over loopback:
// shapes and provider quirks, credentials, fault injection and request counts.
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "httpfetch.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

class TstDemoProvider : public QObject
{
    Q_OBJECT

private:
    DemoProvider *m_provider = nullptr;
    QNetworkAccessManager m_nam;

    QUrl api(const QString &query, const QString &user = QStringLiteral("demo"),
             const QString &password = QStringLiteral("demo")) const
    {
        QUrl url = m_provider->baseUrl();
        url.setPath(QStringLiteral("/player_api.php"));
        url.setQuery(QStringLiteral("username=%1&password=%2").arg(user, password) + (query.isEmpty() ? QString() : u'&' + query));
        return url;
    }
    QUrl at(const QString &pathAndQuery) const { return QUrl(m_provider->baseUrl().toString() + pathAndQuery); }
    QJsonDocument json(const QString &query)
    {
        const HttpResult r = httpFetch(m_nam, api(query));
        if (r.status != 200)
            qWarning() << "status" << r.status << "for" << query;
        return QJsonDocument::fromJson(r.body);
    }

private slots:
    void init()
    {
        DemoProvider::Options o;
        o.channels = 120;
        o.films = 200;
        o.series = 60;
        o.epgDays = 1;
        m_provider = new DemoProvider(o, this);
        QVERIFY(m_provider->listen(0));
        QCOMPARE(m_provider->baseUrl().host(), QStringLiteral("127.0.0.1"));
    }
    void cleanup()
    {
        delete m_provider;
        m_provider = nullptr;
        m_nam.clearConnectionCache();
    }

    void listsAreArraysOfObjects_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("live categories") << "get_live_categories" << 13; // one listed twice
        QTest::newRow("live streams") << "get_live_streams" << 120;
        QTest::newRow("film categories") << "get_vod_categories" << 14; // one listed twice
        QTest::newRow("films") << "get_vod_streams" << 200;
        QTest::newRow("series categories") << "get_series_categories" << 9;
        QTest::newRow("series") << "get_series" << 60;
    }
    void listsAreArraysOfObjects()
    {
        QFETCH(QString, action);
        QFETCH(int, expected);
        const QJsonDocument doc = json(QStringLiteral("action=") + action);
        QVERIFY(doc.isArray());
        QCOMPARE(doc.array().size(), expected);
        for (const QJsonValue &v : doc.array())
            QVERIFY(v.isObject());
    }

    // Each row: some element of the answer shows this provider habit.
    void quirksArePresent_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("pattern");    // must match the raw body
        QTest::addColumn<QString>("missingKey"); // some list element lacks it
        QTest::newRow("channel id as text") << "action=get_live_streams" << R"("stream_id":"\d+")" << "";
        QTest::newRow("channel id as float") << "action=get_live_streams" << R"("stream_id":\d+\.0,)" << "";
        QTest::newRow("num as text") << "action=get_live_streams" << R"("num":"\d+")" << "";
        QTest::newRow("epg id NULL") << "action=get_live_streams" << R"("epg_channel_id":"NULL")" << "";
        QTest::newRow("epg id null") << "action=get_live_streams" << R"("epg_channel_id":null)" << "";
        QTest::newRow("epg id empty") << "action=get_live_streams" << R"("epg_channel_id":"")" << "";
        QTest::newRow("epg id missing") << "action=get_live_streams" << "" << "epg_channel_id";
        QTest::newRow("channel name missing") << "action=get_live_streams" << "" << "name";
        QTest::newRow("channel name null") << "action=get_live_streams" << R"("name":null)" << "";
        QTest::newRow("channel without category") << "action=get_live_streams" << R"("category_id":null)" << "category_id";
        QTest::newRow("icon null") << "action=get_live_streams" << R"("stream_icon":null)" << "";
        QTest::newRow("icon empty") << "action=get_live_streams" << R"("stream_icon":"")" << "";
        QTest::newRow("escaped slashes") << "action=get_live_streams" << R"(http:\\/\\/127\.0\.0\.1)" << "";
        QTest::newRow("category id as number") << "action=get_live_categories" << R"("category_id":4,)" << "";
        QTest::newRow("German category, PHP escaped") << "action=get_live_categories" << R"("\\u00d6sterreich")" << "";
        QTest::newRow("film id as text") << "action=get_vod_streams" << R"("stream_id":"\d+")" << "";
        QTest::newRow("film id as float") << "action=get_vod_streams" << R"("stream_id":\d+\.0,)" << "";
        QTest::newRow("film name missing") << "action=get_vod_streams" << "" << "name";
        QTest::newRow("film rating number") << "action=get_vod_streams" << R"("rating":\d\.\d,)" << "";
        QTest::newRow("film rating empty") << "action=get_vod_streams" << R"("rating":"")" << "";
        QTest::newRow("film extension null") << "action=get_vod_streams" << R"("container_extension":null)" << "";
        QTest::newRow("film year number") << "action=get_vod_streams" << R"("year":\d{4}[,}])" << "";
        QTest::newRow("film year missing") << "action=get_vod_streams" << "" << "year";
        QTest::newRow("film tmdb number") << "action=get_vod_streams" << R"("tmdb":\d+,)" << "";
        QTest::newRow("film category null") << "action=get_vod_streams" << R"("category_id":null)" << "";
        QTest::newRow("series id as text") << "action=get_series" << R"("series_id":"\d+")" << "";
        QTest::newRow("series plot null") << "action=get_series" << R"("plot":null)" << "";
        QTest::newRow("series name missing") << "action=get_series" << "" << "name";
        QTest::newRow("film without info") << "action=get_vod_info&vod_id=200007" << R"("info":\[\])" << "";
        QTest::newRow("empty series") << "action=get_series_info&series_id=3018" << R"("episodes":\[\])" << "";
    }
    void quirksArePresent()
    {
        QFETCH(QString, query);
        QFETCH(QString, pattern);
        QFETCH(QString, missingKey);
        const HttpResult r = httpFetch(m_nam, api(query));
        QCOMPARE(r.status, 200);
        if (!pattern.isEmpty())
            QVERIFY2(QRegularExpression(pattern).match(QString::fromUtf8(r.body)).hasMatch(), qPrintable(pattern));
        if (!missingKey.isEmpty()) {
            const QJsonArray list = QJsonDocument::fromJson(r.body).array();
            QVERIFY(!list.isEmpty());
            const bool someLack = std::any_of(list.begin(), list.end(),
                                              [&](const QJsonValue &v) { return !v.toObject().contains(missingKey); });
            QVERIFY2(someLack, qPrintable(missingKey));
        }
    }

    void categoriesLookLikeAPanel()
    {
        const QJsonArray live = json(QStringLiteral("action=get_live_categories")).array();
        QSet<QString> ids;
        bool duplicate = false;
        for (const QJsonValue &v : live) {
            const QString id = v[QStringLiteral("category_id")].toVariant().toString();
            duplicate = duplicate || ids.contains(id);
            ids.insert(id);
        }
        QVERIFY2(duplicate, "a live category id should be listed twice");
        QVERIFY(ids.contains(QStringLiteral("3")));

        auto names = [](const QJsonArray &list) {
            QSet<QString> out;
            for (const QJsonValue &v : list)
                out.insert(v[QStringLiteral("category_name")].toString());
            return out;
        };
        const QSet<QString> shared = names(json(QStringLiteral("action=get_vod_categories")).array())
                                         .intersect(names(json(QStringLiteral("action=get_series_categories")).array()));
        QVERIFY(shared.contains(QStringLiteral("Kinder")));
        QVERIFY(shared.contains(QStringLiteral("Komödie")));
    }

    void categoryFilterKeepsOnlyThatCategory_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("category");
        QTest::newRow("live") << "get_live_streams" << "3";
        QTest::newRow("films") << "get_vod_streams" << "104";
        QTest::newRow("series") << "get_series" << "202";
    }
    void categoryFilterKeepsOnlyThatCategory()
    {
        QFETCH(QString, action);
        QFETCH(QString, category);
        const QJsonArray all = json(QStringLiteral("action=") + action).array();
        const QJsonArray some = json(QStringLiteral("action=%1&category_id=%2").arg(action, category)).array();
        QVERIFY(!some.isEmpty());
        QVERIFY(some.size() < all.size());
        for (const QJsonValue &v : some)
            QCOMPARE(v[QStringLiteral("category_id")].toVariant().toString(), category);
    }

    // Detail answers keep the types a strict reader expects (except the PHP-array quirks).
    void detailAnswersHaveStrictTypes()
    {
        const QJsonObject series = json(QStringLiteral("action=get_series_info&series_id=3002")).object();
        const QJsonObject episodes = series[QStringLiteral("episodes")].toObject();
        QVERIFY(!episodes.isEmpty());
        for (const QJsonValue &season : episodes) {
            for (const QJsonValue &e : season.toArray()) {
                QVERIFY(e[QStringLiteral("id")].isString());
                QVERIFY(e[QStringLiteral("episode_num")].isDouble());
                QVERIFY(e[QStringLiteral("info")][QStringLiteral("duration")].isString());
            }
        }
        for (const QJsonValue &s : series[QStringLiteral("seasons")].toArray())
            QVERIFY(s[QStringLiteral("season_number")].isDouble());

        const QJsonObject film = json(QStringLiteral("action=get_vod_info&vod_id=200002")).object();
        QCOMPARE(film[QStringLiteral("movie_data")][QStringLiteral("stream_id")].toInteger(), 200002);
        QVERIFY(film[QStringLiteral("info")][QStringLiteral("rating")].isString());
        QVERIFY(film[QStringLiteral("info")][QStringLiteral("backdrop_path")].isArray()
                || !film[QStringLiteral("info")].toObject().contains(QStringLiteral("backdrop_path")));

        const QJsonObject login = json(QString()).object();
        QCOMPARE(login[QStringLiteral("user_info")][QStringLiteral("auth")].toInt(), 1);
        QVERIFY(login[QStringLiteral("user_info")][QStringLiteral("exp_date")].isString());
        QCOMPARE(login[QStringLiteral("server_info")][QStringLiteral("port")].toString(),
                 QString::number(m_provider->baseUrl().port()));
    }

    void shortEpgIsBase64AroundNow_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("default") << "" << 2;
        QTest::newRow("limit 1") << "&limit=1" << 1;
        QTest::newRow("limit 5") << "&limit=5" << 5;
    }
    void shortEpgIsBase64AroundNow()
    {
        QFETCH(QString, limit);
        QFETCH(int, expected);
        const QJsonArray listings =
            json(QStringLiteral("action=get_short_epg&stream_id=10002") + limit)[QStringLiteral("epg_listings")].toArray();
        QCOMPARE(listings.size(), expected);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(listings[0][QStringLiteral("start_timestamp")].toString().toLongLong() <= now);
        QVERIFY(listings[0][QStringLiteral("stop_timestamp")].toString().toLongLong() > now);
        for (const QJsonValue &l : listings) {
            const QByteArray title = QByteArray::fromBase64(l[QStringLiteral("title")].toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY(!title.isEmpty());
            QVERIFY(QString::fromUtf8(title).toUtf8() == title);
        }
        // A channel without any guide has an empty short guide.
        QCOMPARE(json(QStringLiteral("action=get_short_epg&stream_id=10030"))[QStringLiteral("epg_listings")].toArray().size(), 0);
    }

    void credentialsAreEnforced_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expected");
        QTest::newRow("login, wrong password") << "/player_api.php?username=demo&password=nope" << 200;
        QTest::newRow("list, wrong password") << "/player_api.php?username=demo&password=nope&action=get_live_streams" << 401;
        QTest::newRow("list, wrong user") << "/player_api.php?username=x&password=demo&action=get_vod_streams" << 401;
        QTest::newRow("guide, wrong password") << "/xmltv.php?username=demo&password=nope" << 401;
        QTest::newRow("live, wrong password") << "/live/demo/nope/10001.m3u8" << 403;
        QTest::newRow("segment, wrong password") << "/live/demo/nope/10001_5.ts" << 403;
        QTest::newRow("film, wrong password") << "/movie/demo/nope/200002.mp4" << 403;
        QTest::newRow("episode, wrong user") << "/series/other/demo/900121.mp4" << 403;
        QTest::newRow("live, right") << "/live/demo/demo/10001.m3u8" << 200;
        QTest::newRow("film, unknown id") << "/movie/demo/demo/999.mp4" << 404;
    }
    void credentialsAreEnforced()
    {
        QFETCH(QString, path);
        QFETCH(int, expected);
        const HttpResult r = httpFetch(m_nam, at(path));
        QCOMPARE(r.status, expected);
        if (path.startsWith(u"/player_api.php") && !path.contains(u"action"))
            QCOMPARE(QJsonDocument::fromJson(r.body)[QStringLiteral("user_info")][QStringLiteral("auth")].toInt(-1), 0);
    }

    // The playlist offers a replay exactly where the panel keeps an archive, and the live
    // address with the start in epoch seconds serves it within the archive's days only.
    void playlistReplaysFromTheArchive_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("offsetSecs");
        QTest::addColumn<int>("expected");
        QTest::newRow("an hour back") << 0 << qint64(-3600) << 200;
        QTest::newRow("two and a half days back, three kept") << 18 << qint64(-60 * 3600) << 200;
        QTest::newRow("two and a half days back, two kept") << 9 << qint64(-60 * 3600) << 404;
        QTest::newRow("ahead of now") << 0 << qint64(3600) << 404;
        QTest::newRow("channel without archive") << 2 << qint64(-3600) << 404;
    }
    void playlistReplaysFromTheArchive()
    {
        QFETCH(int, index);
        QFETCH(qint64, offsetSecs);
        QFETCH(int, expected);
        const HttpResult list = httpFetch(m_nam, at(QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus")));
        QCOMPARE(list.status, 200);
        const QList<QByteArray> lines = list.body.split('\n');
        const QByteArray number = "tvg-chno=\"" + QByteArray::number(index + 1) + '"';
        qsizetype line = 0;
        while (line < lines.size() && !(lines[line].startsWith("#EXTINF") && lines[line].contains(number)))
            ++line;
        QVERIFY(line < lines.size());
        const QByteArray entry = lines[line];
        while (line < lines.size() && lines[line].startsWith('#'))
            ++line;
        QVERIFY(line < lines.size());
        const QString live = QString::fromUtf8(lines[line]);

        const int days = DemoCatalogue::archiveDays(index);
        QCOMPARE(entry.contains("catchup=\"append\""), days > 0);
        if (days > 0) {
            QVERIFY(entry.contains("catchup-source=\"?utc={utc}&lutc={lutc}\""));
            QVERIFY(entry.contains("catchup-days=\"" + QByteArray::number(days) + '"'));
        }

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QDateTime start = QDateTime::fromSecsSinceEpoch(now + offsetSecs, QTimeZone::utc());
        const HttpResult replay
            = httpFetch(m_nam, QUrl(live + QStringLiteral("?utc=%1&lutc=%2").arg(now + offsetSecs).arg(now)));
        QCOMPARE(replay.status, expected);
        if (expected != 200) {
            QVERIFY(m_provider->archiveRequests().isEmpty());
            return;
        }
        QVERIFY(replay.body.startsWith("#EXTM3U"));
        QCOMPARE(replay.header("X-Demo-Archive-Start"), start.toString(Qt::ISODate).toLatin1());
        QCOMPARE(m_provider->archiveRequests().size(), 1);
        QCOMPARE(m_provider->archiveRequests().constFirst().form, QStringLiteral("timeshift-utc"));
        QCOMPARE(m_provider->archiveRequests().constFirst().start, start);
        QCOMPARE(m_provider->archiveRequests().constFirst().streamId, m_provider->catalogue().channel(index).streamId);
    }

    // Query values arrive percent-encoded, stream paths carry the password as typed.
    void passwordsWithUnusualCharacters()
    {
        DemoProvider::Options o;
        o.channels = 3;
        o.password = QStringLiteral("s3cr&t+ü");
        DemoProvider provider(o);
        QVERIFY(provider.listen(0));
        QUrl url = provider.baseUrl();
        url.setPath(QStringLiteral("/player_api.php"));
        url.setQuery(QStringLiteral("username=demo&password=s3cr%26t%2B%C3%BC"));
        const HttpResult login = httpFetch(m_nam, url);
        QCOMPARE(QJsonDocument::fromJson(login.body)[QStringLiteral("user_info")][QStringLiteral("auth")].toInt(), 1);
        const HttpResult live = httpFetch(m_nam, QUrl(provider.baseUrl().toString() + QStringLiteral("/live/demo/s3cr&t+ü/10001.m3u8")));
        QCOMPARE(live.status, 200);
    }

    void faultsChangeTheAnswer_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expect"); // "json", "html", "broken", "bare", "none"
        QTest::newRow("status 404") << "status:404" << 404 << "html";
        QTest::newRow("status 503") << "status:503" << 503 << "html";
        QTest::newRow("redirect, same request elsewhere") << "redirect" << 200 << "json";
        QTest::newRow("html with 200") << "html" << 200 << "html";
        QTest::newRow("truncated json") << "truncate" << 200 << "broken";
        QTest::newRow("bare number in list") << "bare-number" << 200 << "bare";
        QTest::newRow("late answer") << "stall:400" << 200 << "json";
        QTest::newRow("no answer") << "stall" << 0 << "none";
    }
    void faultsChangeTheAnswer()
    {
        QFETCH(QString, rule);
        QFETCH(int, status);
        QFETCH(QString, expect);
        const DemoProvider::Fault fault = DemoProvider::Fault::parse(rule);
        QVERIFY(fault.kind != DemoProvider::Fault::Kind::None);
        m_provider->setFault(QStringLiteral("get_live_categories"), fault);
        const HttpResult r = httpFetch(m_nam, api(QStringLiteral("action=get_live_categories")), {}, "GET",
                                       expect == u"none" ? 1500 : 15000);
        QCOMPARE(r.status, status);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
        if (expect == u"json") {
            QVERIFY(doc.isArray());
            QCOMPARE(doc.array().size(), 13);
        } else if (expect == u"html") {
            QVERIFY(r.body.startsWith("<!DOCTYPE html>"));
        } else if (expect == u"broken") {
            QVERIFY(error.error != QJsonParseError::NoError);
            QVERIFY(!r.body.isEmpty());
        } else if (expect == u"bare") {
            QCOMPARE(doc.array().first().toInt(), 42);
            QCOMPARE(doc.array().size(), 14);
        }
        if (rule == u"redirect")
            QVERIFY(r.finalUrl.path().startsWith(u"/redirected/"));
        if (rule.startsWith(u"stall:"))
            QVERIFY(r.elapsedMs >= 350);
        // Faults stay on their action only.
        QCOMPARE(httpFetch(m_nam, api(QStringLiteral("action=get_vod_categories"))).status, 200);
    }

    void faultsCanBeLimitedAndCleared()
    {
        m_provider->setFault(QStringLiteral("login"), DemoProvider::Fault::parse(QStringLiteral("status:500*2")));
        QCOMPARE(httpFetch(m_nam, api(QString())).status, 500);
        QCOMPARE(httpFetch(m_nam, api(QString())).status, 500);
        QCOMPARE(httpFetch(m_nam, api(QString())).status, 200);

        m_provider->setFault(QStringLiteral("*"), DemoProvider::Fault::httpStatus(502));
        QCOMPARE(httpFetch(m_nam, api(QStringLiteral("action=get_series"))).status, 502);
        m_provider->clearFaults();
        QCOMPARE(httpFetch(m_nam, api(QStringLiteral("action=get_series"))).status, 200);

        QCOMPARE(DemoProvider::Fault::parse(QStringLiteral("status:abc")).kind, DemoProvider::Fault::Kind::None);
        QCOMPARE(DemoProvider::Fault::parse(QStringLiteral("explode")).kind, DemoProvider::Fault::Kind::None);
    }

    void outageSchedulesAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<qint64>>("inside");  // ms on the schedule's clock
        QTest::addColumn<QList<qint64>>("outside");
        QTest::newRow("every 35 s from 30 s") << "outage=30+15/35" << true
                                              << QList<qint64>{30000, 44999, 65000, 30000 + 35000 * 100}
                                              << QList<qint64>{0, 29999, 45000, 64999, 80000};
        QTest::newRow("two, in tenths, answered 503") << "outage=0.5+1.5/4*2,http503" << true
                                                      << QList<qint64>{500, 1999, 4500}
                                                      << QList<qint64>{0, 2000, 4499, 6000, 8500, 12500};
        QTest::newRow("a single one") << "outage=2+3,stall" << true << QList<qint64>{2000, 4999}
                                      << QList<qint64>{5000, 7000, 37000};
        QTest::newRow("longer than its period") << "outage=1+5/4" << false << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("unknown manner") << "outage=1+1/4,explode" << false << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("no schedule") << "http503" << false << QList<qint64>{} << QList<qint64>{};
    }
    void outageSchedulesAreRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QList<qint64>, inside);
        QFETCH(QList<qint64>, outside);
        const auto schedule = OutageSchedule::parse(text);
        QCOMPARE(schedule.has_value(), valid);
        for (qint64 ms : inside)
            QVERIFY2(schedule->inOutage(ms), qPrintable(QString::number(ms)));
        for (qint64 ms : outside)
            QVERIFY2(!schedule->inOutage(ms), qPrintable(QString::number(ms)));
    }

    void outagesCutRequestsAndRunningTransfers_data()
    {
        QTest::addColumn<QString>("manner");
        QTest::addColumn<int>("status");
        QTest::newRow("dropped") << "drop" << 0;
        QTest::newRow("answered 503") << "http503" << 503;
    }
    void outagesCutRequestsAndRunningTransfers()
    {
        QFETCH(QString, manner);
        QFETCH(int, status);
        // A film sent slowly runs into the outage and is cut off there.
        m_provider->setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(200));
        QSignalSpy started(m_provider, &DemoProvider::outageStarted);
        QSignalSpy ended(m_provider, &DemoProvider::outageEnded);
        m_provider->setOutages(*OutageSchedule::parse(QStringLiteral("outage=0.6+0.8,") + manner));
        const QString film = QStringLiteral("/movie/demo/demo/%1.mp4").arg(m_provider->catalogue().filmId(1));
        const HttpResult cut = httpFetch(m_nam, at(film));
        QVERIFY(cut.error != QNetworkReply::NoError);
        QCOMPARE(started.size(), 1);
        QVERIFY(m_provider->inOutage());

        const HttpResult during = httpFetch(m_nam, api(QString()));
        QCOMPARE(during.status, status);
        QVERIFY(during.error != QNetworkReply::NoError);
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/counts"))).status, 200); // control stays reachable

        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(httpFetch(m_nam, api(QString())).status, 200);
    }

    void controlAddressSetsFaults()
    {
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/fault?action=get_vod_streams&fault=status:418"))).status, 200);
        QCOMPARE(httpFetch(m_nam, api(QStringLiteral("action=get_vod_streams"))).status, 418);
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/fault?action=get_vod_streams&fault=bogus"))).status, 400);
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/fault?action=login&fault=status:500"))).status, 200);
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/fault?action=login&fault=none"))).status, 200);
        QCOMPARE(httpFetch(m_nam, api(QString())).status, 200);
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/_demo/clear"))).status, 200);
        QCOMPARE(httpFetch(m_nam, api(QStringLiteral("action=get_vod_streams"))).status, 200);
        const QJsonObject counts = QJsonDocument::fromJson(httpFetch(m_nam, at(QStringLiteral("/_demo/counts"))).body).object();
        QCOMPARE(counts[QStringLiteral("get_vod_streams")].toInt(), 2);
    }

    void requestsAreCountedPerAction()
    {
        httpFetch(m_nam, api(QString()));
        httpFetch(m_nam, api(QStringLiteral("action=get_live_streams")));
        httpFetch(m_nam, api(QStringLiteral("action=get_live_streams&category_id=2")));
        httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/10001.m3u8")));
        QCOMPARE(m_provider->requestCount(QStringLiteral("login")), 1);
        QCOMPARE(m_provider->requestCount(QStringLiteral("get_live_streams")), 2);
        QCOMPARE(m_provider->requestCount(QStringLiteral("live")), 1);
        QCOMPARE(m_provider->requestCount(QStringLiteral("get_vod_streams")), 0);
        m_provider->resetRequestCounts();
        QCOMPARE(m_provider->requestCount(QStringLiteral("login")), 0);
    }

    // The guide arrives chunked and byte for byte as the generator writes it.
    void guideIsStreamedWhole()
    {
        const HttpResult r = httpFetch(m_nam, at(QStringLiteral("/xmltv.php?username=demo&password=demo")));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("transfer-encoding"), QByteArray("chunked"));
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        m_provider->catalogue().writeXmltv(&expected);
        QVERIFY(r.body.size() > 100000);
        QCOMPARE(r.body.size(), expected.data().size());
        QVERIFY(r.body == expected.data());

        m_provider->setFault(QStringLiteral("xmltv"), DemoProvider::Fault::truncatedJson());
        const HttpResult cut = httpFetch(m_nam, at(QStringLiteral("/xmltv.php?username=demo&password=demo")));
        QCOMPARE(cut.status, 200);
        QVERIFY(cut.body.size() < r.body.size());
        QVERIFY(!cut.body.trimmed().endsWith("</tv>"));
    }

    // A client that walks away mid-guide must not take the server with it.
    void abandonedGuideDownloadIsHarmless()
    {
        QNetworkReply *reply = m_nam.get(QNetworkRequest(at(QStringLiteral("/xmltv.php?username=demo&password=demo"))));
        QSignalSpy started(reply, &QNetworkReply::readyRead);
        QVERIFY(started.wait(10000));
        reply->abort();
        reply->deleteLater();
        QTest::qWait(200);
        const HttpResult login = httpFetch(m_nam, api(QString()));
        QCOMPARE(QJsonDocument::fromJson(login.body)[QStringLiteral("user_info")][QStringLiteral("auth")].toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TstDemoProvider)
#include "tst_demoprovider.moc"
