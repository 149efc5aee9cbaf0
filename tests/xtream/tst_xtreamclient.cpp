/*
 * Runs XtreamClient's coroutine calls to completion and checks the typed results, the error texts
 * and the addresses built from the credentials. One DemoProvider is started in initTestCase() and
 * shared; init() resets its faults and request counts, so a slot can inject a fault without
 * disturbing the next. Slots that need exact queries, handwritten bodies or a port where nothing
 * answers set up servers of their own. Failures are told apart by xtreamError(), for bad
 * addresses, HTTP statuses and unreadable answers, and transportError(), for timeouts and refused
 * connections.
 */
#include "cannedserver.h"

#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/connectivity.h"
#include "xtream/namecompare.h"
#include "xtream/streamaddresses.h"
#include "xtream/xtreamclient.h"
#include "xtream/xtreamdecoder.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Items = QList<std::pair<QString, QString>>;
// Lets Items serve as a test data column. The alias is needed because the preprocessor would split
// the full type at its comma.
Q_DECLARE_METATYPE(Items)

namespace {

// waitFor runs an event loop until the task ends, so servers living on the same thread can still
// answer while the test blocks here. The task is moved because it cannot be copied.
template<typename T>
XtreamResult<T> await(QCoro::Task<XtreamResult<T>> task)
{
    return QCoro::waitFor(std::move(task));
}

// Returns the pairs in the order they stand in the query, so comparing the lists also checks
// parameter order. Values are decoded: p%26q compares as p&q.
QList<std::pair<QString, QString>> itemsOf(const QUrlQuery &q)
{
    QList<std::pair<QString, QString>> items;
    for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded))
        items.append({k, v});
    return items;
}

} // namespace

/// The client against real loopback servers: addresses, answers, and every way a call can fail.
class TestXtreamClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;

    // Reads the base address at call time, so the shared provider must already be listening. A
    // different password gives credentials that the provider refuses.
    XtreamCreds demoCreds(const QString &password = QStringLiteral("demo")) const
    {
        return {m_demo->baseUrl().toString(), QStringLiteral("demo"), password};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_demo = std::make_unique<DemoProvider>();
        // Port 0 leaves the choice of a free port to the system, which is why the address is read
        // from baseUrl() and not written down here.
        QVERIFY(m_demo->listen(0));
    }

    void init()
    {
        // Qt Test calls init() before every slot and before every data row, so each row of
        // faults() also starts without the previous row's fault.
        m_demo->clearFaults();
        m_demo->resetRequestCounts();
    }

    void apiAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Items>("extra");
        QTest::addColumn<QString>("expected");
        // The outer blanks go, http is assumed, port 8080 stays, and /panel/index.php?x=1 gives
        // way to /player_api.php with the client's own query.
        QTest::newRow("bare host, port, typed path and query replaced")
            << " tv.example:8080/panel/index.php?x=1 " << "p" << "get_vod_streams" << Items{{"category_id", "7"}}
            << "http://tv.example:8080/player_api.php?username=u&password=p&action=get_vod_streams&category_id=7";
        QTest::newRow("login has no action") << "https://tv.example/" << "p" << QString() << Items{}
                                             << "https://tv.example/player_api.php?username=u&password=p";
        // Left raw, the ampersand would end the password after "a", and many servers would read
        // the plus as a blank.
        QTest::newRow("ampersand, plus and blank encoded") << "tv.example" << "a&b+c d=" << QString() << Items{}
            << "http://tv.example/player_api.php?username=u&password=a%26b%2Bc%20d%3D";
        QTest::newRow("umlaut encoded as UTF-8") << "tv.example" << "ä" << QString() << Items{}
            << "http://tv.example/player_api.php?username=u&password=%C3%A4";
    }
    void apiAddresses()
    {
        QFETCH(QString, host);
        QFETCH(QString, password);
        QFETCH(QString, action);
        QFETCH(Items, extra);
        QFETCH(QString, expected);
        // A null string in the action column stands for "no action" and leaves the parameter out
        // of the address. The test is isNull(), so an empty but non-null string would be passed on
        // as an action.
        const auto url = XtreamClient::apiURL({host, "u", password}, action.isNull() ? std::nullopt : std::optional(action), extra);
        QVERIFY(url);
        // The default toString() shows some escapes decoded, which would hide whether the address
        // was really encoded.
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }

    void badHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << "";
        QTest::newRow("blank inside") << "tv example.com";
        QTest::newRow("scheme only") << "http:///";
    }
    void badHost()
    {
        QFETCH(QString, host);
        const XtreamCreds creds{host, "u", "p"};
        QVERIFY(!XtreamClient::apiURL(creds, std::nullopt));
        XtreamClient client(creds);
        // The bad host must come back as an ordinary failed result with its own message, so a
        // caller needs no address check before the call.
        auto r = await(client.login());
        QVERIFY(r.xtreamError());
        QCOMPARE(r.errorDescription(), QStringLiteral("Die Panel-Adresse ist ungültig."));
        QVERIFY(!StreamAddresses::xmltv(creds));
    }

    void streamAddresses()
    {
        // The password holds "&" and "+" on purpose: both may stand unescaped in a path, but
        // inside a query value they must be encoded. The path addresses below therefore show p&w+
        // and the xmltv address shows p%26w%2B.
        const XtreamCreds c{QStringLiteral(" tv.example:8080/ "), QStringLiteral("u"), QStringLiteral("p&w+")};
        // Without a format argument the live address ends in m3u8.
        QCOMPARE(StreamAddresses::live(c, 42)->toString(), QStringLiteral("http://tv.example:8080/live/u/p&w+/42.m3u8"));
        QCOMPARE(StreamAddresses::live(c, 42, QStringLiteral("ts"))->toString(), QStringLiteral("http://tv.example:8080/live/u/p&w+/42.ts"));
        // An unsupported format yields no address and does not fall back to the default.
        QVERIFY(!StreamAddresses::live(c, 42, QStringLiteral("rtmp")));
        // A film without a known container falls back to mp4.
        QCOMPARE(StreamAddresses::movie(c, 7, std::nullopt)->toString(), QStringLiteral("http://tv.example:8080/movie/u/p&w+/7.mp4"));
        QCOMPARE(StreamAddresses::movie(c, 7, QStringLiteral("mkv"))->toString(), QStringLiteral("http://tv.example:8080/movie/u/p&w+/7.mkv"));
        QCOMPARE(StreamAddresses::episode(c, QStringLiteral("991"), QStringLiteral("avi"))->toString(),
                 QStringLiteral("http://tv.example:8080/series/u/p&w+/991.avi"));
        QCOMPARE(*StreamAddresses::xmltv(c), QStringLiteral("http://tv.example:8080/xmltv.php?username=u&password=p%26w%2B"));
        // A blank travels encoded; a server text that is no address gives no address.
        QCOMPARE(StreamAddresses::live({QStringLiteral("tv.example"), QStringLiteral("u"), QStringLiteral("a b")}, 1)
                     ->toString(QUrl::FullyEncoded),
                 QStringLiteral("http://tv.example/live/u/a%20b/1.m3u8"));
        QVERIFY(!StreamAddresses::live({QStringLiteral("tv exa mple"), QStringLiteral("u"), QStringLiteral("p")}, 1));
        QVERIFY(!StreamAddresses::movie({QString(), QStringLiteral("u"), QStringLiteral("p")}, 1, std::nullopt));
    }

    void sentQueries()
    {
        CannedServer server;
        QVERIFY(server.listening());
        XtreamClient client({server.host(), QStringLiteral("u"), QStringLiteral("p&q")});
        // Answers are registered by action, with the empty one standing for login. Login and short
        // EPG need an object here; the two list calls rely on what the server sends for an action
        // without a registered answer.
        server.answer(QString(), "{}");
        server.answer(QStringLiteral("get_short_epg"), "{}");
        QVERIFY(await(client.login()));
        QVERIFY(await(client.liveStreams()));
        QVERIFY(await(client.vodStreams(QStringLiteral("12"))));
        QVERIFY(await(client.shortEpg(5, 2)));
        const auto q = server.queries();
        // Exactly one request per call: an extra login or a repeated request would change the
        // count and shift the indexes below.
        QCOMPARE(q.size(), 4);
        QCOMPARE(itemsOf(q[0]), (Items{{"username", "u"}, {"password", "p&q"}}));
        QCOMPARE(itemsOf(q[1]), (Items{{"username", "u"}, {"password", "p&q"}, {"action", "get_live_streams"}}));
        QCOMPARE(itemsOf(q[2]), (Items{{"username", "u"}, {"password", "p&q"}, {"action", "get_vod_streams"}, {"category_id", "12"}}));
        QCOMPARE(itemsOf(q[3]), (Items{{"username", "u"}, {"password", "p&q"}, {"action", "get_short_epg"}, {"stream_id", "5"}, {"limit", "2"}}));
    }

    void cannedAnswers()
    {
        CannedServer server;
        XtreamClient client({server.host(), QStringLiteral("u"), QStringLiteral("p")});
        // An object without the listings field counts as an empty programme and not as a decoding
        // error.
        server.answer(QStringLiteral("get_short_epg"), "{\"other\":1}");
        auto epg = await(client.shortEpg(1, 2));
        QVERIFY(epg);
        QCOMPARE(epg.value().size(), 0);

        server.answer(QStringLiteral("get_series_categories"),
                      "[{\"category_id\":\"1\",\"category_name\":\"b\"},{\"category_id\":\"2\",\"category_name\":\"A\"},"
                      "{\"category_id\":\"3\",\"category_name\":\"a\"}]");
        auto cats = await(client.seriesCategories());
        QVERIFY(cats);
        QStringList names;
        for (const auto &c : cats.value())
            names << c.category_name;
        // Case does not separate the names: both spellings of "a" come before "b", although "b"
        // was sent first. A plain code point comparison would give A, b, a.
        QCOMPARE(names, (QStringList{"A", "a", "b"}));

        // 199 ASCII bytes and then "ä": the 200-byte cut falls inside the umlaut.
        server.answer(QStringLiteral("get_vod_info"), QByteArray(199, 'x') + "\xc3\xa4");
        auto info = await(client.vodInfo(1));
        QVERIFY(info.xtreamError());
        // The body is 201 bytes long, so the cut leaves only the first byte of the two-byte
        // umlaut. The whole preview is then replaced by the marker, not just the damaged end.
        QVERIFY2(info.errorDescription().endsWith(QStringLiteral(" · Antwort: <kein UTF-8>)")), qPrintable(info.errorDescription()));
    }

    void demoCatalogue()
    {
        XtreamClient client(demoCreds());
        auto login = await(client.login());
        QVERIFY2(login, qPrintable(login.errorDescription()));
        QCOMPARE(login.value().user_info->auth, 1);

        auto cats = await(client.liveCategories());
        QVERIFY2(cats, qPrintable(cats.errorDescription()));
        QVERIFY(!cats.value().isEmpty());
        // Compares neighbours only, which is enough to prove the list sorted. The negated "less"
        // lets two equal names stand side by side.
        for (qsizetype i = 1; i < cats.value().size(); ++i)
            QVERIFY(!NameCompare::categoryOrderLess(cats.value()[i].category_name, cats.value()[i - 1].category_name));

        auto live = await(client.liveStreams());
        QVERIFY2(live, qPrintable(live.errorDescription()));
        // The expected sizes come from the provider's options, so changing the size of the demo
        // catalogue needs no edit here.
        QCOMPARE(live.value().size(), m_demo->options().channels);

        auto films = await(client.vodStreams());
        QVERIFY2(films, qPrintable(films.errorDescription()));
        QCOMPARE(films.value().size(), m_demo->options().films);
        auto series = await(client.series());
        QVERIFY2(series, qPrintable(series.errorDescription()));
        QCOMPARE(series.value().size(), m_demo->options().series);

        auto film = await(client.vodInfo(m_demo->catalogue().filmId(3)));
        QVERIFY2(film, qPrintable(film.errorDescription()));
        QCOMPARE(film.value().movie_data->stream_id, m_demo->catalogue().filmId(3));

        auto epg = await(client.shortEpg(live.value().first().stream_id, 2));
        QVERIFY2(epg, qPrintable(epg.errorDescription()));
    }

    // Every answer as real panels write it reads as the tidy answer of the same catalogue;
    // only the two channels with broken names differ, by exactly what the app makes of them.
    void quirkyAnswersReadAsTidyOnes()
    {
        // A second provider with quirks switched on runs beside the shared tidy one. Both are
        // built with default options, which is what makes their answers comparable item by item.
        DemoProvider quirky;
        QVERIFY(quirky.listen(0));
        quirky.setQuirks(true);
        XtreamClient tidyClient(demoCreds());
        XtreamClient client({quirky.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});

        auto login = await(client.login());
        QVERIFY2(login, qPrintable(login.errorDescription()));
        auto tidyLogin = await(tidyClient.login());
        QCOMPARE(login.value().user_info->auth, 1);
        QCOMPARE(login.value().user_info->exp_date, tidyLogin.value().user_info->exp_date);
        QCOMPARE(login.value().user_info->max_connections, std::optional(QStringLiteral("2")));
        // The port must be the quirky server's own, so it is compared with that server's address
        // and not with the tidy login.
        QCOMPARE(login.value().server_info->port, std::optional(QString::number(quirky.baseUrl().port())));

        // Joins id and name into one string, so a single list comparison covers ids, names and
        // order.
        auto names = [](const QList<Category> &cats) {
            QStringList out;
            for (const Category &c : cats)
                out << c.category_id + u'=' + c.category_name;
            return out;
        };
        QCOMPARE(names(await(client.liveCategories()).value()), names(await(tidyClient.liveCategories()).value()));
        QCOMPARE(names(await(client.vodCategories()).value()), names(await(tidyClient.vodCategories()).value()));
        QCOMPARE(names(await(client.seriesCategories()).value()), names(await(tidyClient.seriesCategories()).value()));

        // Picture addresses name each server's own port; everything else must agree.
        auto live = await(client.liveStreams());
        QVERIFY2(live, qPrintable(live.errorDescription()));
        QList<LiveStream> expected = await(tidyClient.liveStreams()).value();
        QList<LiveStream> got = live.value();
        for (auto *list : {&expected, &got})
            for (LiveStream &s : *list)
                s.stream_icon.reset();
        // The tidy list is adjusted to what the client makes of the two broken names. U+FFFD is
        // the replacement character that stands in for bytes that are not valid UTF-8.
        expected[1].name = QStringLiteral("Café Grün");
        expected[2].name = QStringLiteral("Sport \uFFFD Live");
        // Compares whole LiveStream values, so a new field that differs between the two servers
        // has to be reset or adjusted above first.
        QCOMPARE(got, expected);

        auto films = await(client.vodStreams());
        QVERIFY2(films, qPrintable(films.errorDescription()));
        const auto tidyFilms = await(tidyClient.vodStreams()).value();
        // Films are compared by count and by the last id only, which shows that the list was read
        // to its end.
        QCOMPARE(films.value().size(), tidyFilms.size());
        QCOMPARE(films.value().last().stream_id, tidyFilms.last().stream_id);
        QList<SeriesStream> shows = await(client.series()).value(), tidyShows = await(tidyClient.series()).value();
        for (auto *list : {&shows, &tidyShows})
            for (SeriesStream &s : *list)
                s.cover.reset();
        QCOMPARE(shows, tidyShows);

        // A series with a specials season: episodes sent as a list, season 0 first, a null at the end.
        qint64 seriesId = 0;
        SeriesInfoResponse tidySeries;
        // Looks for the first series whose tidy answer has both episodes and seasons. The id
        // doubles as the stop flag, with 0 meaning not found yet, and tidySeries keeps the answer
        // of the series found because the loop ends before the next request.
        for (int i = 0; i < m_demo->options().series && !seriesId; ++i) {
            tidySeries = await(tidyClient.seriesInfo(m_demo->catalogue().seriesId(i))).value();
            if (tidySeries.episodes && !tidySeries.episodes->isEmpty() && tidySeries.seasons && !tidySeries.seasons->isEmpty())
                seriesId = m_demo->catalogue().seriesId(i);
        }
        QVERIFY(seriesId);
        auto series = await(client.seriesInfo(seriesId));
        QVERIFY2(series, qPrintable(series.errorDescription()));
        // Works on a copy, so season 0 can be taken out before the remaining keys are compared
        // with the tidy ones.
        auto episodes = *series.value().episodes;
        QCOMPARE(episodes.value(QStringLiteral("0")).size(), 1);
        QCOMPARE(episodes.value(QStringLiteral("0")).first().id, quirky.specialEpisodeId(seriesId));
        episodes.remove(QStringLiteral("0"));
        // Equal keys show that each list position became the right season number and that the null
        // at the end added no season.
        QCOMPARE(episodes.keys(), tidySeries.episodes->keys());
        for (auto it = episodes.cbegin(); it != episodes.cend(); ++it) {
            const auto &want = tidySeries.episodes->value(it.key());
            QCOMPARE(it.value().size(), want.size());
            for (qsizetype i = 0; i < want.size(); ++i) {
                QCOMPARE(it.value()[i].id, want[i].id);
                QCOMPARE(it.value()[i].episode_num, want[i].episode_num);
                QCOMPARE(it.value()[i].title, want[i].title);
            }
        }
        // The specials season is one more entry than the tidy answer has, and it comes first; the
        // last seasons must therefore still be equal.
        QCOMPARE(series.value().seasons->size(), tidySeries.seasons->size() + 1);
        QCOMPARE(series.value().seasons->first().season_number, std::optional<qint64>(0));
        QCOMPARE(series.value().seasons->last(), tidySeries.seasons->last());

        // A film detail with an empty backdrop, a numeric rating and a text stream id keeps it all.
        const qint64 filmId = m_demo->catalogue().filmId(3);
        auto film = await(client.vodInfo(filmId));
        QVERIFY2(film, qPrintable(film.errorDescription()));
        auto tidyFilm = await(tidyClient.vodInfo(filmId)).value();
        // An empty backdrop must cost only that one field: plot and genre from the same object
        // have to survive.
        QVERIFY(film.value().info->plot && film.value().info->genre);
        QVERIFY(!film.value().info->backdrop_path);
        // The backdrop and the picture address are the expected differences. With both cleared,
        // the whole responses can be compared, including the rating and the stream id that were
        // sent in other types.
        tidyFilm.info->backdrop_path.reset();
        tidyFilm.info->movie_image.reset();
        auto quirkyFilm = film.value();
        quirkyFilm.info->movie_image.reset();
        QCOMPARE(quirkyFilm, tidyFilm);

        auto epg = await(client.shortEpg(live.value().first().stream_id, 2));
        QVERIFY2(epg, qPrintable(epg.errorDescription()));
        QCOMPARE(epg.value().size(), 2);
        for (const EpgListing &l : epg.value()) {
            bool ok = false;
            // The comma operator runs the conversion for its effect on ok and then yields ok. The
            // check before it keeps an absent timestamp from being dereferenced.
            QVERIFY(l.start_timestamp && (l.start_timestamp->toLongLong(&ok), ok));
            QVERIFY(l.stop_timestamp && l.idRaw);
        }
    }

    // The provider's PHP empty arrays must not hide a film or series.
    void phpEmptyArrays()
    {
        XtreamClient client(demoCreds());
        auto unknownFilm = await(client.vodInfo(1));
        QVERIFY2(unknownFilm, qPrintable(unknownFilm.errorDescription()));
        // An unknown film is a successful call without info, so callers must test info before
        // reading it.
        QVERIFY(!unknownFilm.value().info);
        const qint64 empty = m_demo->catalogue().emptySeriesId();
        // A negative id means the catalogue has no series of this sort; the slot is then reported
        // as skipped, not as passed.
        if (empty < 0)
            QSKIP("the demo catalogue has no series without episodes");
        auto series = await(client.seriesInfo(empty));
        QVERIFY2(series, qPrintable(series.errorDescription()));
        // An absent map and an empty map both count as "no episodes", so callers have to handle
        // the two alike.
        QVERIFY(!series.value().episodes || series.value().episodes->isEmpty());
    }

    void refusedLogin()
    {
        XtreamClient client(demoCreds(QStringLiteral("falsch")));
        auto login = await(client.login());
        // A wrong password is not a failed call: the result holds a value, and only auth tells
        // whether the login was accepted. Testing the result alone would let a refused user
        // through.
        QVERIFY2(login, qPrintable(login.errorDescription()));
        QVERIFY(!login.value().user_info || login.value().user_info->auth != 1);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << "status:404" << "Das Panel antwortet mit HTTP 404.";
        QTest::newRow("503") << "status:503" << "Das Panel antwortet mit HTTP 503.";
        // The text stops at the opening bracket because the detail after it varies with the
        // answer; faults() compares only the start of the message.
        QTest::newRow("bare number in list") << "bare-number" << "Die Antwort des Panels konnte nicht gelesen werden. (";
        QTest::newRow("truncated") << "truncate" << "Die Antwort des Panels konnte nicht gelesen werden. (";
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // The fault is tied to one action, so it must name the action that the call below sends.
        m_demo->setFault(QStringLiteral("get_live_streams"), DemoProvider::Fault::parse(fault));
        XtreamClient client(demoCreds());
        auto r = await(client.liveStreams());
        QVERIFY(!r);
        QVERIFY(r.xtreamError());
        QVERIFY2(r.errorDescription().startsWith(message), qPrintable(r.errorDescription()));
    }

    void htmlPageShowsItsStart()
    {
        m_demo->setFault(QStringLiteral("get_vod_categories"), DemoProvider::Fault::html());
        XtreamClient client(demoCreds());
        auto r = await(client.vodCategories());
        QVERIFY(r.xtreamError());
        QCOMPARE(r.xtreamError()->kind(), XtreamError::Kind::Decoding);
        const QString text = r.errorDescription();
        QVERIFY2(text.startsWith(QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden. (")), qPrintable(text));
        const int cut = text.indexOf(QStringLiteral(" · Antwort: "));
        // The separator must be found before its position is used to cut the text.
        QVERIFY(cut > 0);
        // The separator is 12 characters long, so the preview starts right after it and runs to
        // the closing bracket.
        const QString shown = text.mid(cut + 12);
        QVERIFY(shown.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(shown.endsWith(QLatin1Char(')')));
        // The limit counts UTF-8 bytes and not characters. Exactly 200 also requires the page to
        // be longer than the limit.
        QCOMPARE(shown.chopped(1).toUtf8().size(), 200);
    }

    void offlineCallWaitsForTheNetwork()
    {
        // Nothing listens on the port while the machine is "offline".
        QTcpServer server;
        // Listening and closing again yields a port number that was free a moment ago, so a call
        // to it is refused until the server returns.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();

        Connectivity::instance()->setOfflineOverride(true);
        // Connectivity is a single shared instance and a failing check leaves the slot early.
        // Without the guard, the slots that follow would run with the override still set.
        auto online = qScopeGuard([] { Connectivity::instance()->setOfflineOverride(std::nullopt); });
        XtreamClient client({QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("u"), QStringLiteral("p")});
        client.setTimeouts(2000, 10000);
        std::optional<XtreamResult<QList<Category>>> result;
        // The lambda needs a name that outlives the task: the coroutine reaches its captured
        // references through the lambda object, so calling a temporary would leave them dangling
        // after the first suspension.
        auto call = [&]() -> QCoro::Task<> { result = co_await client.liveCategories(); };
        auto task = call();
        // Keeps events running for 300 ms, time enough for a refused call to report its failure if
        // it did not wait.
        QTest::qWait(300);
        QVERIFY2(!result, "a refused call made offline must wait for the network");

        // The network is back, and so is the server: the call is made again.
        connect(&server, &QTcpServer::newConnection, this, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // Content-Length 2 matches the body "[]", which decodes to an empty category list
                // and so to a successful result.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // The server must be back on the same port before the override is lifted, because lifting
        // it lets the client call again at once.
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        Connectivity::instance()->setOfflineOverride(false);
        // Polls while events keep running; a plain check would look before the repeated call had
        // any chance to finish.
        QTRY_VERIFY(result.has_value());
        QVERIFY2(*result, qPrintable(result->errorDescription()));
        // The result is already there; waiting once more lets the coroutine itself finish before
        // the locals it refers to go away.
        QCoro::waitFor(std::move(task));
    }

    void redirectIsFollowed()
    {
        m_demo->setFault(QStringLiteral("get_live_categories"), DemoProvider::Fault::redirect());
        XtreamClient client(demoCreds());
        auto r = await(client.liveCategories());
        QVERIFY2(r, qPrintable(r.errorDescription()));
        // The list has to hold entries, so an empty answer taken from the redirect itself would
        // not pass.
        QVERIFY(!r.value().isEmpty());
    }

    void silenceTimesOut()
    {
        m_demo->setFault(QStringLiteral("get_series"), DemoProvider::Fault::stall());
        XtreamClient client(demoCreds());
        // Short limits keep the slot quick: the stalled provider sends nothing, and the client
        // must give up by itself.
        client.setTimeouts(300, 5000);
        auto r = await(client.series());
        QVERIFY(r.transportError());
        QCOMPARE(r.transportError()->code, QNetworkReply::TimeoutError);
        QVERIFY(!r.errorDescription().isEmpty());
    }

    void connectionRefused()
    {
        quint16 port = 0;
        {
            // The inner scope destroys the provider but keeps its port number, leaving an address
            // where nothing listens.
            DemoProvider gone;
            QVERIFY(gone.listen(0));
            port = quint16(gone.baseUrl().port());
        }
        XtreamClient client({QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("u"), QStringLiteral("geheim")});
        auto r = await(client.login());
        QVERIFY(r.transportError());
        QVERIFY(!r.errorDescription().isEmpty());
        // The password travels in the query of the request address, so an error text that quoted
        // the address would reveal it.
        QVERIFY(!r.errorDescription().contains(QStringLiteral("geheim")));
    }

    // Calls on one client run one after another, and all of them finish.
    void callsAreSerialised()
    {
        // Holds back the first answer for 300 ms, so the second call is made while the first is
        // still unanswered.
        m_demo->setFault(QStringLiteral("get_live_categories"), DemoProvider::Fault::stall(300));
        XtreamClient client(demoCreds());
        // Both tasks are created before either is waited for; awaiting the first right here would
        // leave no overlap to test.
        auto first = client.liveCategories();
        auto second = client.vodCategories();
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_vod_categories")), 0);
        auto a = QCoro::waitFor(std::move(first));
        auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a && b);
    }
};

// The guiless main runs on QCoreApplication, which provides the event loop for networking and
// needs no display.
QTEST_GUILESS_MAIN(TestXtreamClient)
#include "tst_xtreamclient.moc"
