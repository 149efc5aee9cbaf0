#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// What real panels do to a line, met in the window: answers written their way, a line that
/// may use only "ts", and an account whose every connection is in use.
class QuirksFlow : public QObject
{
    Q_OBJECT

private slots:
    void listsAndDetailsReadAsTheyAreWritten()
    {
        E2eApp app;
        app.provider().setQuirks(true);
        QVERIFY(app.startLoggedIn());
        // A name stored in Latin-1 bytes reads as the provider meant it.
        QVERIFY(app.waitText(QStringLiteral("Café Grün")));

        QString film;
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme"), &film));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("detailTitle")) == film; },
                            QStringLiteral("the detail of “%1”").arg(film)));
        QVERIFY(app.waitShown(QStringLiteral("playButton")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playButton")));

        // Episodes sent as a list: its first place holds the specials, the seasons follow.
        QVERIFY(app.openFirstPoster(QStringLiteral("Serien")));
        QVERIFY(app.waitShown(QStringLiteral("seriesDetailView")));
        QVERIFY(app.waitText(QStringLiteral("Specials")));
        QVERIFY(app.waitText(QStringLiteral("1. Hinter den Kulissen")));
        QVERIFY(app.waitText(QStringLiteral("Staffel 1")));
        QVERIFY(app.waitFor([&] { return app.items(QStringLiteral("episode_")).size() >= 3; },
                            QStringLiteral("the specials and the first season's episodes")));
    }
};

class TsOnlyFlow : public QObject
{
    Q_OBJECT

private slots:
    void liveChannelPlaysOverTs()
    {
        E2eApp app;
        app.provider().setLiveFormats({QStringLiteral("ts")}, true);
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.waitFor([&] { return !app.items(QStringLiteral("row_")).isEmpty(); }, QStringLiteral("a channel")));
        QVERIFY(app.clickOn([&] { return app.items(QStringLiteral("row_")).value(0); }, QStringLiteral("the first channel")));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
    }
};

class ConnectionLimitFlow : public QObject
{
    Q_OBJECT

private slots:
    void filmSaysTheLimitIsReached()
    {
        E2eApp app;
        app.provider().setAccount(QStringLiteral("full"));
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme")));
        QVERIFY(app.clickItem(QStringLiteral("playButton")));
        QVERIFY(app.waitTextStarting(QStringLiteral("Die Verbindungsgrenze des Zugangs ist erreicht (2 von 2")));
    }
};

E2E_FLOW("provider_quirks", QuirksFlow)
E2E_FLOW("provider_ts_only", TsOnlyFlow)
E2E_FLOW("provider_connection_limit", ConnectionLimitFlow)
#include "tst_provider.moc"
