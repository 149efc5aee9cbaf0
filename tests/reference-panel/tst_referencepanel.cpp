#include "httpfetch.h"
#include "panel/referencepanel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

/// The reference panel's routing and its metadata answers.
class TestReferencePanel : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReferencePanel> m_panel;
    QNetworkAccessManager m_nam;

    HttpResult fetch(const QString &path, const QByteArray &verb = "GET")
    {
        return httpFetch(m_nam, QUrl(m_panel->baseUrl().toString() + path, QUrl::StrictMode), {}, verb, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReferencePanel::Options options;
        options.films = 500;
        options.slowMs = 300;
        m_panel = std::make_unique<ReferencePanel>(options);
        QVERIFY(m_panel->listen(0));
        QCOMPARE(m_panel->baseUrl().host(), QStringLiteral("127.0.0.1"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("member");  // a member the JSON answer must carry
        QTest::addColumn<QString>("value");   // its text, or empty to only check presence

        QTest::newRow("generated film") << "/api/v1/tmdb/movie/10100" << QByteArray("GET") << 200 << "imdb_id" << "tt2000100";
        QTest::newRow("last film") << "/api/v1/tmdb/movie/10499" << QByteArray("GET") << 200 << "imdb_id" << "tt2000499";
        QTest::newRow("beyond the catalogue") << "/api/v1/tmdb/movie/10500" << QByteArray("GET") << 404 << "error" << "";
        QTest::newRow("fixture record") << "/api/v1/tmdb/movie/10000" << QByteArray("GET") << 200 << "imdb_id" << "tt2000000";
        QTest::newRow("fixture error") << "/api/v1/tmdb/movie/10005" << QByteArray("GET") << 502 << "error" << "";
        QTest::newRow("not a number") << "/api/v1/tmdb/movie/abc" << QByteArray("GET") << 404 << "error" << "";
        QTest::newRow("encoded slash stays one segment") << "/api/v1/tmdb/movie/10100%2F..%2F10000" << QByteArray("GET") << 404 << "error" << "";
        QTest::newRow("wrong method") << "/api/v1/tmdb/movie/10100" << QByteArray("POST") << 405 << "error" << "";
        QTest::newRow("unknown path") << "/api/v2/anything" << QByteArray("GET") << 404 << "error" << "";
        QTest::newRow("generated ratings") << "/api/v1/ratings/tt2000100" << QByteArray("GET") << 200 << "imdb" << "";
        QTest::newRow("fixture ratings") << "/api/v1/ratings/tt2000002" << QByteArray("GET") << 200 << "metascore" << "61";
        QTest::newRow("ratings error") << "/api/v1/ratings/tt2000011" << QByteArray("GET") << 500 << "error" << "";
        QTest::newRow("person id") << "/api/v1/ratings/nm2000100" << QByteArray("GET") << 404 << "error" << "";
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, verb);
        QFETCH(int, status);
        QFETCH(QString, member);
        QFETCH(QString, value);
        const HttpResult r = fetch(path, verb);
        QCOMPARE(r.status, status);
        QVERIFY2(r.header("content-type").startsWith("application/json"), r.header("content-type"));
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        QVERIFY2(o.contains(member), r.body);
        if (!value.isEmpty())
            QCOMPARE(o.value(member).toString(), value);
    }

    void wrongTypeFixturesAreSentAsTheyAre()
    {
        // The app must reject these as a whole; the panel sends them unchanged.
        QVERIFY(QJsonDocument::fromJson(fetch(QStringLiteral("/api/v1/tmdb/movie/10003")).body)
                    .object().value(u"runtime").isString());
        QVERIFY(QJsonDocument::fromJson(fetch(QStringLiteral("/api/v1/ratings/tt2000009")).body)
                    .object().value(u"imdb").isDouble());
    }

    void slowFixtureAnswersLate()
    {
        const HttpResult r = fetch(QStringLiteral("/api/v1/tmdb/movie/10004"));
        QCOMPARE(r.status, 200);
        QVERIFY2(r.elapsedMs >= 250, QByteArray::number(r.elapsedMs));
    }

    void countsRequestsPerRoute()
    {
        m_panel->resetRequestCounts();
        fetch(QStringLiteral("/api/v1/tmdb/movie/10001"));
        fetch(QStringLiteral("/api/v1/tmdb/movie/10001"));
        fetch(QStringLiteral("/api/v1/ratings/tt2000001"));
        QCOMPARE(m_panel->requestCount(QStringLiteral("tmdb")), 2);
        QCOMPARE(m_panel->requestCount(QStringLiteral("ratings")), 1);
    }
};

QTEST_GUILESS_MAIN(TestReferencePanel)
#include "tst_referencepanel.moc"
