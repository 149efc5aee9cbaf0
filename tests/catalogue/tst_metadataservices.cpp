/*
 * Runs TmdbService and RatingsService against a ReferencePanel listening on this machine and
 * counts the requests that reach it, which is how the tests tell a cached or refused lookup from
 * one that was really sent. The panel, settings and address are set up once, while init() builds
 * new services and zeroes the counters before each test or data row. await() turns the coroutine
 * lookups into plain calls. The last two tables need no network: they feed bytes to
 * TmdbMovie::fromJson() and check the texts made from a hand-built record.
 */
#include "catalogue/ratingsservice.h"
#include "catalogue/tmdbservice.h"
#include "panel/panelconfig.h"
#include "panel/referencepanel.h"
#include "platform/settingsstore.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// QTest carries table values in QVariant, so these types need to be known to the meta-type system
// for addColumn() and QFETCH.
Q_DECLARE_METATYPE(TmdbMovie)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

/// Runs a lookup to its end on the test's event loop.
template<typename T>
std::optional<T> await(QCoro::Task<std::optional<T>> task)
{
    // waitFor() spins a nested event loop until the task is done; blocking the thread instead
    // would also stop the network replies the task waits for.
    return QCoro::waitFor(std::move(task));
}

// Sets only the three fields the derived texts are made from; the others keep their defaults.
TmdbMovie movieWith(std::optional<qint64> runtime, std::optional<QList<TmdbMovie::Genre>> genres,
                    std::optional<QString> imdb)
{
    TmdbMovie m;
    m.runtime = runtime;
    m.genres = std::move(genres);
    m.imdb_id = std::move(imdb);
    return m;
}

} // namespace

/// The metadata services against the reference panel: what they ask, what they
/// remember, and the texts derived from a film record.
class TestMetadataServices : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Members are destroyed from the bottom up, so the services go before the network manager,
    // config, settings and panel they depend on. Keep that order when adding one.
    std::unique_ptr<ReferencePanel> m_panel;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PanelConfig> m_config;
    QNetworkAccessManager m_network;
    std::unique_ptr<TmdbService> m_tmdb;
    std::unique_ptr<RatingsService> m_ratings;

    int tmdbRequests() const { return m_panel->requestCount(QStringLiteral("tmdb")); }
    int ratingsRequests() const { return m_panel->requestCount(QStringLiteral("ratings")); }

private Q_SLOTS:
    void initTestCase()
    {
        ReferencePanel::Options options;
        options.films = 500;
        options.slowMs = 50;
        m_panel = std::make_unique<ReferencePanel>(options);
        // The panel must be listening before baseUrl() is handed to the config below, because port
        // 0 leaves the choice of port to the system.
        QVERIFY(m_panel->listen(0));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_config = std::make_unique<PanelConfig>(*m_settings, m_panel->baseUrl());
    }

    void init()
    {
        // Each test starts like an app start: empty caches and failure sets.
        m_tmdb = std::make_unique<TmdbService>(&m_network, m_config.get());
        m_ratings = std::make_unique<RatingsService>(&m_network, m_config.get());
        m_panel->resetRequestCounts();
    }

    void answerIsAskedOnceThenCached()
    {
        // The blanks around the id are trimmed before it is used as a cache key: the plain "10000"
        // asked further down finds this answer, and the count stays at 1.
        const auto first = await(m_tmdb->movie(QStringLiteral(" \t10000 ")));
        QVERIFY(first);
        QCOMPARE(tmdbRequests(), 1);
        QCOMPARE(first->imdb_id, QStringLiteral("tt2000000"));
        QCOMPARE(first->runtime, 136);
        QCOMPARE(first->vote_average, 8.2);
        QCOMPARE(first->genreText(), QStringLiteral("Action, Science-Fiction"));

        QCOMPARE(await(m_tmdb->movie(QStringLiteral("10000"))), first);
        QCOMPARE(tmdbRequests(), 1);

        const auto ratings = await(m_ratings->ratings(first->imdb_id));
        QVERIFY(ratings);
        QCOMPARE(ratings->imdb, QStringLiteral("8.7"));
        QCOMPARE(ratings->metacritic, QStringLiteral("73/100"));
        // A trailing tab is trimmed here as well, so this is the same key as the id from the film
        // record and no second request goes out.
        QCOMPARE(await(m_ratings->ratings(QStringLiteral("tt2000000\t"))), ratings);
        QCOMPARE(ratingsRequests(), 1);

        // A record with every field absent is an answer like any other.
        const auto empty = await(m_tmdb->movie(QStringLiteral("10001")));
        QVERIFY(empty);
        // The outer optional says that an answer came, the record inside may be blank. Mixing the
        // two up would count this film as a failure and break the cached lookup below.
        QCOMPARE(*empty, TmdbMovie{});
        QVERIFY(await(m_tmdb->movie(QStringLiteral("10001"))));
        // Two requests in total: one for 10000 and one for 10001, whose repeat came from the
        // cache.
        QCOMPARE(tmdbRequests(), 2);
    }

    // Any failure is final for the run: the id is never asked again.
    void failuresAreRemembered_data()
    {
        QTest::addColumn<bool>("ratings");
        QTest::addColumn<QString>("id");

        QTest::newRow("error status") << false << "10005";
        QTest::newRow("unknown film (404)") << false << "99";
        QTest::newRow("wrong-typed member") << false << "10003";
        // Sent unescaped, this path would resolve to 10001, a film that does have an answer, and
        // the lookup would wrongly succeed.
        QTest::newRow("path characters stay in the id") << false << "10000/../10001";
        QTest::newRow("ratings error status") << true << "tt2000011";
        QTest::newRow("ratings wrong-typed member") << true << "tt2000009";
    }
    void failuresAreRemembered()
    {
        QFETCH(bool, ratings);
        QFETCH(QString, id);
        // One body serves both services; the ratings column picks which one is asked and, below,
        // which counter is read.
        auto lookUp = [&] {
            return ratings ? await(m_ratings->ratings(id)).has_value() : await(m_tmdb->movie(id)).has_value();
        };
        auto requests = [&] { return ratings ? ratingsRequests() : tmdbRequests(); };
        QVERIFY(!lookUp());
        QCOMPARE(requests(), 1);
        QVERIFY(ratings ? m_ratings->hasFailed(id) : m_tmdb->hasFailed(id));
        // The second lookup fails as well but leaves the counter at 1, so the failure came from
        // memory and not from the panel.
        QVERIFY(!lookUp());
        QCOMPARE(requests(), 1);
    }

    void slowAnswerStillArrives()
    {
        QVERIFY(await(m_tmdb->movie(QStringLiteral("10004"))));
        QVERIFY(await(m_ratings->ratings(QStringLiteral("tt2000010"))));
    }

    // A mistyped panel address fails every lookup; once corrected in the
    // account screen, the next lookups go to the new address, not to the
    // failures remembered from the old one.
    void changedAddressIsAskedAfresh()
    {
        // A settings file of its own keeps the wrong address out of the config that the other
        // tests share.
        SettingsStore settings(m_dir.filePath(QStringLiteral("address.json")));
        PanelConfig config(settings);
        // Nothing listens on port 1: refused at once.
        QVERIFY(config.setBaseURL(QStringLiteral("http://127.0.0.1:1")));
        TmdbService tmdb(&m_network, &config);
        RatingsService ratings(&m_network, &config);
        QVERIFY(!await(tmdb.movie(QStringLiteral("10000"))));
        QVERIFY(!await(ratings.ratings(QStringLiteral("tt2000000"))));
        QVERIFY(tmdb.hasFailed(QStringLiteral("10000")));

        QVERIFY(config.setBaseURL(m_panel->baseUrl().toString()));
        // Checked before any new lookup: the change of address alone must make the old failure
        // stop counting.
        QVERIFY(!tmdb.hasFailed(QStringLiteral("10000")));
        QVERIFY(await(tmdb.movie(QStringLiteral("10000"))));
        QVERIFY(await(ratings.ratings(QStringLiteral("tt2000000"))));
        // One request each, because the first attempts went to port 1 and never reached this
        // panel.
        QCOMPARE(tmdbRequests(), 1);
        QCOMPARE(ratingsRequests(), 1);
    }

    // Ids that cannot name a film are refused before any request.
    void refusedWithoutRequest_data()
    {
        QTest::addColumn<bool>("ratings");
        // The column is optional so that a missing id and a blank one are separate cases.
        QTest::addColumn<std::optional<QString>>("id");

        QTest::newRow("no TMDB id") << false << std::optional<QString>();
        QTest::newRow("blank TMDB id") << false << std::optional<QString>(QStringLiteral(" \t "));
        QTest::newRow("no IMDb id") << true << std::optional<QString>();
        QTest::newRow("tt alone") << true << std::optional<QString>(QStringLiteral(" tt "));
        QTest::newRow("person id") << true << std::optional<QString>(QStringLiteral("nm0000001"));
        // Only the line break is wrong here. It stays in front, so the id does not begin with
        // "tt"; were it trimmed, this would be a valid id and cause a request.
        QTest::newRow("line break is not trimmed") << true << std::optional<QString>(QStringLiteral("\ntt2000000"));
    }
    void refusedWithoutRequest()
    {
        QFETCH(bool, ratings);
        QFETCH(std::optional<QString>, id);
        QVERIFY(ratings ? !await(m_ratings->ratings(id)) : !await(m_tmdb->movie(id)));
        // The sum covers both counters, so a request sent to the wrong service would show up too.
        QCOMPARE(tmdbRequests() + ratingsRequests(), 0);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");

        QTest::newRow("nulls read as absent") << QByteArray(R"({"overview":null,"runtime":null,"genres":null})") << true;
        // A whole number may be written with a decimal point. 102.5 further down is refused rather
        // than rounded.
        QTest::newRow("whole number as 102.0") << QByteArray(R"({"runtime":102.0,"vote_count":3})") << true;
        QTest::newRow("unknown members ignored") << QByteArray(R"({"adult":false,"id":603})") << true;
        QTest::newRow("genre without name") << QByteArray(R"({"genres":[{},{"name":null}]})") << true;
        QTest::newRow("runtime as text") << QByteArray(R"({"runtime":"102"})") << false;
        QTest::newRow("runtime with a fraction") << QByteArray(R"({"runtime":102.5})") << false;
        QTest::newRow("vote as text") << QByteArray(R"({"vote_average":"7.3"})") << false;
        // One entry of the wrong type fails the whole record, whereas an object without a name, as
        // in the row above, is accepted.
        QTest::newRow("genre as text") << QByteArray(R"({"genres":["Drama"]})") << false;
        QTest::newRow("genres as object") << QByteArray(R"({"genres":{"name":"Drama"}})") << false;
        QTest::newRow("list instead of object") << QByteArray(R"([])") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void decoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QCOMPARE(TmdbMovie::fromJson(body).has_value(), decodes);
    }

    void derivedTexts_data()
    {
        using G = TmdbMovie::Genre;
        QTest::addColumn<TmdbMovie>("movie");
        QTest::addColumn<QString>("runtime"); // "-" for none
        QTest::addColumn<QString>("genres");
        QTest::addColumn<QString>("imdb");

        QTest::newRow("nothing") << movieWith({}, {}, {}) << "-" << "-" << "-";
        // Zero minutes, an empty list and an id without the "tt" prefix are present values, yet
        // each gives no text, just like an absent one.
        QTest::newRow("zero minutes, empty genres") << movieWith(0, QList<G>{}, QStringLiteral("0133093")) << "-" << "-" << "-";
        // The nameless genre in the middle is left out together with its separator: "Drama,
        // Krimi", not "Drama, , Krimi".
        QTest::newRow("59 minutes") << movieWith(59, QList<G>{{QStringLiteral("Drama")}, {}, {QStringLiteral("Krimi")}},
                                                 QStringLiteral("tt0133093"))
                                    << "59 min" << "Drama, Krimi" << "https://www.imdb.com/title/tt0133093/";
        // 60 minutes is the first value written in hours, and the zero minutes are still shown. A
        // bare "tt" is enough for a link, although a ratings lookup refuses it.
        QTest::newRow("an hour") << movieWith(60, QList<G>{{QString()}}, QStringLiteral("tt")) << "1 h 0 min" << "-"
                                 << "https://www.imdb.com/title/tt/";
        // 102 = 1 × 60 + 42. Slashes and the question mark in the id are escaped, so it stays one
        // path segment and cannot start a query.
        QTest::newRow("102 minutes") << movieWith(102, {}, QStringLiteral("tt1/../../x?y")) << "1 h 42 min" << "-"
                                     << "https://www.imdb.com/title/tt1%2F..%2F..%2Fx%3Fy/";
    }
    void derivedTexts()
    {
        QFETCH(TmdbMovie, movie);
        QFETCH(QString, runtime);
        QFETCH(QString, genres);
        QFETCH(QString, imdb);
        QCOMPARE(movie.runtimeText().value_or(QStringLiteral("-")), runtime);
        QCOMPARE(movie.genreText().value_or(QStringLiteral("-")), genres);
        const auto url = movie.imdbURL();
        // The fully encoded form is compared so that the escapes themselves are part of the check.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("-"), imdb);
    }
};

QTEST_GUILESS_MAIN(TestMetadataServices)
#include "tst_metadataservices.moc"
