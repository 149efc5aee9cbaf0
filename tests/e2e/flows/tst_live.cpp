#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

/// Live: a channel opens by a click and by Enter, shows its picture and
/// name, and closes by the × and by Esc; the next channel plays after it.
class LiveFlow : public QObject
{
    Q_OBJECT

private slots:
    void openCloseAndSwitchChannels()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        // The first two channels by number, as the list shows them first.
        const QString first = app.provider().catalogue().channel(0).name;
        const QString second = app.provider().catalogue().channel(1).name;
        QVERIFY(app.waitFor([&] { return app.channelRow(first) && app.channelRow(second); },
                            QStringLiteral("the first two channels")));

        QVERIFY(app.clickOn([&] { return app.channelRow(first); }, first));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitBanner(first));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        // "Mehr" → "Link kopieren": the channel's address lands on the clipboard, and the player says so.
        QVERIFY(app.clickItem(QStringLiteral("mehr")));
        QVERIFY(app.clickItem(QStringLiteral("linkKopieren")));
        QVERIFY(app.waitText(QStringLiteral("Link kopiert")));
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("/live/")));
        QVERIFY(app.clickItem(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("playerView")));

        // Back in the list, the keyboard moves on to the next channel and opens it.
        app.pressKey(Qt::Key_Down);
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitBanner(second));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("channelList")));
    }
};

/// Zapping in the open player: ↓/↑ step through the list's channels, digits
/// pick a channel by number, Backspace goes back to the channel before, and a
/// click in the mini-guide or the wheel over the banner switches; each time the
/// banner names the new channel and its picture follows.
class LiveZapFlow : public QObject
{
    Q_OBJECT

private slots:
    void zapByKeysNumbersAndMiniGuide()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        // The list shows the channels by number; zapping walks that order.
        QStringList shown;
        for (int i = 0; i < 3; ++i)
            shown << app.provider().catalogue().channel(i).name;
        QVERIFY(app.waitFor([&] { return app.channelRow(shown.at(2)); }, QStringLiteral("the first three channels")));

        QVERIFY(app.clickOn([&] { return app.channelRow(shown.at(0)); }, shown.at(0)));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitBanner(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        app.pressKey(Qt::Key_Down);
        QVERIFY(app.waitBanner(shown.at(1)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_PageDown);
        QVERIFY(app.waitBanner(shown.at(2)));
        app.pressKey(Qt::Key_Up);
        QVERIFY(app.waitBanner(shown.at(1)));

        // Channel 5 by its number: the typed digit shows until the entry ends.
        const QString fifth = app.provider().catalogue().channel(4).name;
        app.pressKey(Qt::Key_5);
        QVERIFY(app.waitBanner(fifth));
        QVERIFY(app.waitGone(QStringLiteral("nummernEingabe")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Backspace toggles between the last two channels.
        app.pressKey(Qt::Key_Backspace);
        QVERIFY(app.waitBanner(shown.at(1)));
        app.pressKey(Qt::Key_Backspace);
        QVERIFY(app.waitBanner(fifth));

        // The mini-guide over the running picture: a click on a channel switches to it.
        app.pressKey(Qt::Key_G);
        QVERIFY(app.waitShown(QStringLiteral("miniGuide")));
        QVERIFY(app.clickOn([&] { return app.itemWithText(shown.at(0), app.item(QStringLiteral("miniGuide"))); },
                            shown.at(0)));
        QVERIFY(app.waitBanner(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Esc closes the mini-guide first, then the player.
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("miniGuide")));
        QVERIFY(app.item(QStringLiteral("playerView")));

        // The wheel over the channel's banner: down to the next channel, up back again.
        QVERIFY(app.hover(QStringLiteral("senderBanner")));
        QVERIFY(app.wheelOver(app.item(QStringLiteral("senderBanner")), -120));
        QVERIFY(app.waitBanner(shown.at(1)));
        QVERIFY(app.wheelOver(app.item(QStringLiteral("senderBanner")), 120));
        QVERIFY(app.waitBanner(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
    }
};

E2E_FLOW("live", LiveFlow)
E2E_FLOW("live_zap", LiveZapFlow)
#include "tst_live.moc"
