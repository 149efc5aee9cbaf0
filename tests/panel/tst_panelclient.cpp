#include "cannedpanel.h"
#include "panel/panelclient.h"
#include "panel/panelconfig.h"
#include "platform/settingsstore.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kPair = CannedPanel::pairPath();
const QString kProviders = CannedPanel::providersPath();

} // namespace

/// The two panel calls: what goes out, and how every kind of answer comes back.
class TestPanelClient : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;
    CannedPanel m_panel;
    QTemporaryDir m_dir;
    SettingsStore m_settings{m_dir.filePath(QStringLiteral("settings.json"))};

    // The panel as the app finds it: through the configured base URL, here `--panel-url`'s form.
    XtreamResult<QString> pair(const QUrl &base)
    {
        const PanelConfig config(m_settings, base);
        return pair(config);
    }
    XtreamResult<QString> pair(const PanelConfig &config)
    {
        PanelClient client(&m_network, config);
        return QCoro::waitFor(client.pair(QStringLiteral("02:1A:2B:3C:4D:5E"), QStringLiteral("ABCD+EFG&H2=")));
    }
    XtreamResult<PanelProvidersResponse> providers()
    {
        const PanelConfig config(m_settings, m_panel.base());
        PanelClient client(&m_network, config);
        return QCoro::waitFor(client.providers(QStringLiteral("t0k3n")));
    }

private Q_SLOTS:
    void pairSendsFormAndReturnsToken()
    {
        m_panel.answer(kPair, 200, R"({"token":"t0k3n","extra":1})");
        const auto token = pair(m_panel.base());
        QVERIFY2(token.ok(), qPrintable(token.errorDescription()));
        QCOMPARE(token.value(), QStringLiteral("t0k3n"));
        QCOMPARE(m_panel.seen().method, QHttpServerRequest::Method::Post);
        QCOMPARE(m_panel.seen().contentType, QByteArray("application/x-www-form-urlencoded"));
        // Two fields in this order; colons stay, the form's own delimiters are escaped.
        QCOMPARE(m_panel.seen().body, QByteArray("mac=02:1A:2B:3C:4D:5E&password=ABCD%2BEFG%26H2%3D"));
        QVERIFY(m_panel.seen().authorization.isEmpty());
    }

    void pairFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString noToken = QStringLiteral("Das Panel hat kein Token geliefert. Pairing-Passwort prüfen.");
        QTest::newRow("token is a number") << 200 << QByteArray(R"({"token":5})") << noToken;
        QTest::newRow("no token") << 200 << QByteArray("{}") << noToken;
        QTest::newRow("not json") << 200 << QByteArray("<html>ok</html>") << noToken;
        QTest::newRow("refused") << 401 << QByteArray(R"({"token":"x"})") << QStringLiteral("Das Panel antwortet mit HTTP 401.");
        QTest::newRow("only 200 counts") << 204 << QByteArray() << QStringLiteral("Das Panel antwortet mit HTTP 204.");
    }
    void pairFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_panel.answer(kPair, status, body);
        const auto token = pair(m_panel.base());
        QVERIFY(!token.ok());
        QVERIFY(token.xtreamError());
        QCOMPARE(token.errorDescription(), message);
    }

    void addressesFollowTheSetting()
    {
        // The stored setting alone decides where the calls go (no override for this run).
        QVERIFY(PanelConfig(m_settings).setBaseURL(m_panel.base().toString() + QStringLiteral("/")));
        const PanelConfig stored(m_settings);
        PanelClient client(&m_network, stored);
        QCOMPARE(client.pairURL(), QUrl(m_panel.base().toString() + kPair));
        QCOMPARE(client.providersURL(), QUrl(m_panel.base().toString() + kProviders));
        m_panel.answer(kPair, 200, R"({"token":"from-setting"})");
        const auto token = pair(stored);
        QVERIFY2(token.ok(), qPrintable(token.errorDescription()));
        QCOMPARE(token.value(), QStringLiteral("from-setting"));
        m_settings.remove(PanelConfig::settingsKey());
    }

    void unreachablePanel()
    {
        // Nobody listens: the network layer's own failure, unchanged.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QUrl gone(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        const auto refused = pair(gone);
        QVERIFY(refused.transportError());
        QVERIFY(!refused.errorDescription().isEmpty());
    }

    // The status line said 200, then the connection broke: that is a network
    // fault, not a panel refusing the pairing password.
    void brokenAnswerAfterStatus_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("body cut off") << false;
        QTest::newRow("connection reset") << true;
    }
    void brokenAnswerAfterStatus()
    {
        QFETCH(bool, reset);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, &server, [&server, reset] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, reset] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
                              "{\"token\":\"t0");
                socket->flush();
                if (reset)
                    socket->abort();
                else
                    socket->disconnectFromHost();
            });
        });
        const auto token = pair(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())));
        QVERIFY(!token.ok());
        QVERIFY2(token.transportError(), qPrintable(token.errorDescription()));
        QVERIFY(!token.errorDescription().contains(QLatin1String("Pairing-Passwort")));
    }

    void providersSendsBearer()
    {
        m_panel.answer(kProviders, 200, "{}");
        const auto answer = providers();
        QVERIFY2(answer.ok(), qPrintable(answer.errorDescription()));
        QCOMPARE(answer.value(), PanelProvidersResponse{});
        QCOMPARE(m_panel.seen().method, QHttpServerRequest::Method::Get);
        QCOMPARE(m_panel.seen().authorization, QByteArray("Bearer t0k3n"));
    }

    void providersDecoding()
    {
        m_panel.answer(kProviders, 200, R"({"encrypted":true,"name":"Demo","salt":"c2FsdA==","iterations":1000,
            "providers":[{"label":"Wohnzimmer","cipher_server_url":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                          "cipher_username":"u","cipher_password":"p"},
                         {"cipher_server_url":"QkJCQkJCQkJCQkJCQkJCQkJCQkJC","label":null}]})");
        const auto answer = providers();
        QVERIFY2(answer.ok(), qPrintable(answer.errorDescription()));
        const PanelProvidersResponse &r = answer.value();
        QCOMPARE(r.encrypted, std::optional(true));
        QCOMPARE(r.salt, std::optional(QStringLiteral("c2FsdA==")));
        QCOMPARE(r.iterations, std::optional(qint64(1000)));
        QCOMPARE(r.providers->size(), 2);
        QCOMPARE(r.providers->at(0).id(), QStringLiteral("Wohnzimmer-AAAAAAAAAAAAAAAAAAAAAAAA"));
        QCOMPARE(r.providers->at(1).id(), QStringLiteral("line-QkJCQkJCQkJCQkJCQkJCQkJC"));
        QVERIFY(!r.providers->at(1).cipherUsername);
    }

    void providersFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("panelError");
        QTest::newRow("iterations as text") << 200 << QByteArray(R"({"iterations":"310000"})") << false;
        QTest::newRow("fractional iterations") << 200 << QByteArray(R"({"iterations":1.5})") << false;
        QTest::newRow("label as number") << 200 << QByteArray(R"({"providers":[{"label":1}]})") << false;
        QTest::newRow("provider is null") << 200 << QByteArray(R"({"providers":[null]})") << false;
        QTest::newRow("list, not object") << 200 << QByteArray("[]") << false;
        QTest::newRow("server error") << 500 << QByteArray("{}") << true;
    }
    void providersFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, panelError);
        m_panel.answer(kProviders, status, body);
        const auto answer = providers();
        QVERIFY(!answer.ok());
        QCOMPARE(answer.xtreamError() != nullptr, panelError);
        QCOMPARE(answer.errorDescription(),
                 panelError ? QStringLiteral("Das Panel antwortet mit HTTP %1.").arg(status)
                            : QStringLiteral("Die Daten konnten nicht gelesen werden, da sie nicht das korrekte "
                                             "Format haben."));
    }
};

QTEST_GUILESS_MAIN(TestPanelClient)
#include "tst_panelclient.moc"
