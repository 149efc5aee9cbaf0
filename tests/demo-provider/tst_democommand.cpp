// The demo provider as a command, the way `make demo` and benchmark scripts use it.
#include "httpfetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstDemoCommand : public QObject
{
    Q_OBJECT

private slots:
    void printsItsAddressAndServes()
    {
        QProcess provider;
        provider.start(QStringLiteral(DEMO_PROVIDER_EXE),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--channels"), QStringLiteral("5"),
                        QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("geheim"),
                        QStringLiteral("--fault"), QStringLiteral("get_live_streams=status:503*1")});
        QVERIFY(provider.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(provider.canReadLine(), 10000);
        const QUrl base(QString::fromLatin1(provider.readLine().trimmed()));
        QCOMPARE(base.scheme(), QStringLiteral("http"));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(base.port() > 0);

        QNetworkAccessManager nam;
        const QString api = base.toString() + QStringLiteral("/player_api.php?username=anna&password=geheim");
        const HttpResult login = httpFetch(nam, QUrl(api));
        QCOMPARE(QJsonDocument::fromJson(login.body)[QStringLiteral("user_info")][QStringLiteral("auth")].toInt(), 1);
        QCOMPARE(httpFetch(nam, QUrl(api + QStringLiteral("&action=get_live_streams"))).status, 503);
        QCOMPARE(httpFetch(nam, QUrl(api + QStringLiteral("&action=get_live_streams"))).status, 200);

        provider.kill();
        QVERIFY(provider.waitForFinished());
    }

    void rejectsBadFlags_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("fault without action") << QStringList{QStringLiteral("--fault"), QStringLiteral("status:404")};
        QTest::newRow("unknown fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("login=explode")};
        QTest::newRow("unreadable outage schedule") << QStringList{QStringLiteral("--faults"), QStringLiteral("outage=soon")};
        QTest::newRow("size not a number") << QStringList{QStringLiteral("--films"), QStringLiteral("many")};
    }
    void rejectsBadFlags()
    {
        QFETCH(QStringList, args);
        QProcess provider;
        provider.start(QStringLiteral(DEMO_PROVIDER_EXE), args);
        QVERIFY(provider.waitForFinished(10000));
        QCOMPARE(provider.exitCode(), 2);
        QVERIFY(provider.readAllStandardOutput().isEmpty());
    }

    void writesDocumentsWithoutServer()
    {
        QTemporaryDir dir;
        QProcess provider;
        provider.start(QStringLiteral(DEMO_PROVIDER_EXE),
                       {QStringLiteral("--channels"), QStringLiteral("4"), QStringLiteral("--epg-days"), QStringLiteral("1"),
                        QStringLiteral("--write-xmltv"), dir.filePath(QStringLiteral("guide.xml")),
                        QStringLiteral("--write-json"), QStringLiteral("get_live_streams=") + dir.filePath(QStringLiteral("live.json"))});
        QVERIFY(provider.waitForFinished(30000));
        QCOMPARE(provider.exitCode(), 0);
        QFile guide(dir.filePath(QStringLiteral("guide.xml")));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        const QByteArray xml = guide.readAll();
        QVERIFY(xml.startsWith("<?xml"));
        QVERIFY(xml.endsWith("</tv>\n"));
        QFile live(dir.filePath(QStringLiteral("live.json")));
        QVERIFY(live.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(live.readAll()).array().size(), 4);
    }
};

QTEST_GUILESS_MAIN(TstDemoCommand)
#include "tst_democommand.moc"
