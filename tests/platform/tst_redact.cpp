#include "platform/redact.h"

#include <QTest>

/// Every address that reaches a log loses user name and password, whatever
/// form the provider address takes.
class TestRedact : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("live") << "http://tv.example:8080/live/anna/s3cret/1234.m3u8"
                              << "http://tv.example:8080/live/***/***/1234.m3u8";
        QTest::newRow("movie") << "https://tv.example/movie/anna/s3cret/77.mkv"
                               << "https://tv.example/movie/***/***/77.mkv";
        QTest::newRow("series") << "http://tv.example/series/anna/s3cret/9001.mp4"
                                << "http://tv.example/series/***/***/9001.mp4";
        QTest::newRow("timeshift") << "http://tv.example/timeshift/anna/s3cret/120/2026-12-13:20-00/55.ts"
                                   << "http://tv.example/timeshift/***/***/120/2026-12-13:20-00/55.ts";
        QTest::newRow("host with base path") << "http://tv.example/portal/live/anna/s3cret/1.ts"
                                             << "http://tv.example/portal/live/***/***/1.ts";
        QTest::newRow("host named live") << "http://live/live/anna/s3cret/1.ts"
                                         << "http://live/live/***/***/1.ts";
        QTest::newRow("password with slash") << "http://h/live/anna/pa/ss/1.m3u8"
                                             << "http://h/live/***/***/1.m3u8";
        QTest::newRow("password with hash and question mark") << "http://h/movie/anna/p#a?ss/7.mp4"
                                                               << "http://h/movie/***/***/7.mp4";
        QTest::newRow("empty password") << "http://h/live/anna//1.m3u8" << "http://h/live/***/***/1.m3u8";
        QTest::newRow("no file part") << "http://h/live/anna/s3cret" << "http://h/live/***/***";
        QTest::newRow("api") << "http://tv.example/player_api.php?username=anna&password=s3cret&action=get_live_streams&category_id=3"
                             << "http://tv.example/player_api.php?username=***&password=***&action=get_live_streams&category_id=3";
        QTest::newRow("api items in other order")
            << "http://h/player_api.php?action=get_vod_info&vod_id=5&password=a%26b&username=anna"
            << "http://h/player_api.php?action=get_vod_info&vod_id=5&password=***&username=***";
        QTest::newRow("guide") << "http://tv.example/xmltv.php?username=anna&password=s3cret"
                               << "http://tv.example/xmltv.php?username=***&password=***";
        QTest::newRow("short names, any case") << "http://h/get.php?User=anna&PASS=s3cret&type=m3u"
                                               << "http://h/get.php?User=***&PASS=***&type=m3u";
        QTest::newRow("similar names kept") << "http://h/x.php?username2=a&my_password=b"
                                            << "http://h/x.php?username2=a&my_password=b";
        QTest::newRow("user info") << "http://anna:s3cret@tv.example/xmltv.php"
                                   << "http://***@tv.example/xmltv.php";
        QTest::newRow("in a message") << "Fehler bei http://h/live/anna/s3cret/1.ts und http://h/xmltv.php?username=anna&password=s3cret."
                                      << "Fehler bei http://h/live/***/***/1.ts und http://h/xmltv.php?username=***&password=***"; // the dot may be part of the password
        QTest::newRow("panel address untouched") << "https://panel.example/api/v1/providers?player_id=abc"
                                                 << "https://panel.example/api/v1/providers?player_id=abc";
    }

    void text()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(redact(in), out);
    }

    void url()
    {
        // Built the way stream addresses are: credentials inserted verbatim.
        const QUrl live(QStringLiteral("http://tv.example/live/anna müller/p#w/42.m3u8"));
        const QString redacted = redact(live);
        QVERIFY2(!redacted.contains(QStringLiteral("anna")) && !redacted.contains(QStringLiteral("p#w"))
                     && !redacted.contains(QStringLiteral("%23w")),
                 qPrintable(redacted));
        QVERIFY(redacted.endsWith(QStringLiteral("/42.m3u8")));

        QUrl api(QStringLiteral("http://tv.example/player_api.php"));
        api.setQuery(QStringLiteral("username=anna&password=%C3%A4%20%26x&action=get_series"));
        QCOMPARE(redact(api), QStringLiteral("http://tv.example/player_api.php?username=***&password=***&action=get_series"));

        QUrl withUser(QStringLiteral("http://tv.example/xmltv.php"));
        withUser.setUserName(QStringLiteral("anna"));
        withUser.setPassword(QStringLiteral("s3cret"));
        QCOMPARE(redact(withUser), QStringLiteral("http://***@tv.example/xmltv.php"));
    }
};

QTEST_GUILESS_MAIN(TestRedact)
#include "tst_redact.moc"
