#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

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
        const auto rowNamed = [&app](const QString &name) -> QQuickItem * {
            const QList<QQuickItem *> rows = app.items(QStringLiteral("row_"));
            for (QQuickItem *row : rows) {
                if (app.textOf(QStringLiteral("nameLabel"), row) == name)
                    return row;
            }
            return nullptr;
        };
        QVERIFY(app.waitFor([&] { return rowNamed(first) && rowNamed(second); }, QStringLiteral("the first two channels")));

        QVERIFY(app.clickOn([&] { return rowNamed(first); }, first));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("infoSender")) == first; },
                            QStringLiteral("the player naming “%1”").arg(first)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        QVERIFY(app.clickItem(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("playerView")));

        // Back in the list, the keyboard moves on to the next channel and opens it.
        app.pressKey(Qt::Key_Down);
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("infoSender")) == second; },
                            QStringLiteral("the player naming “%1”").arg(second)));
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
        const auto rowNamed = [&app](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : app.items(QStringLiteral("row_"))) {
                if (app.textOf(QStringLiteral("nameLabel"), row) == name)
                    return row;
            }
            return nullptr;
        };
        QVERIFY(app.waitFor([&] { return rowNamed(shown.at(2)); }, QStringLiteral("the first three channels")));
        const auto bannerNames = [&app](const QString &name) {
            return app.waitFor([&] { return app.textOf(QStringLiteral("infoSender")) == name; },
                               QStringLiteral("the banner naming “%1”").arg(name));
        };

        QVERIFY(app.clickOn([&] { return rowNamed(shown.at(0)); }, shown.at(0)));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(bannerNames(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        app.pressKey(Qt::Key_Down);
        QVERIFY(bannerNames(shown.at(1)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_PageDown);
        QVERIFY(bannerNames(shown.at(2)));
        app.pressKey(Qt::Key_Up);
        QVERIFY(bannerNames(shown.at(1)));

        // Channel 5 by its number: the typed digit shows until the entry ends.
        const QString fifth = app.provider().catalogue().channel(4).name;
        app.pressKey(Qt::Key_5);
        QVERIFY(bannerNames(fifth));
        QVERIFY(app.waitGone(QStringLiteral("nummernEingabe")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Backspace toggles between the last two channels.
        app.pressKey(Qt::Key_Backspace);
        QVERIFY(bannerNames(shown.at(1)));
        app.pressKey(Qt::Key_Backspace);
        QVERIFY(bannerNames(fifth));

        // The mini-guide over the running picture: a click on a channel switches to it.
        app.pressKey(Qt::Key_G);
        QVERIFY(app.waitShown(QStringLiteral("miniGuide")));
        QVERIFY(app.clickOn([&] { return app.itemWithText(shown.at(0), app.item(QStringLiteral("miniGuide"))); },
                            shown.at(0)));
        QVERIFY(bannerNames(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Esc closes the mini-guide first, then the player.
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("miniGuide")));
        QVERIFY(app.item(QStringLiteral("playerView")));

        // The wheel over the channel's banner: down to the next channel, up back again.
        QVERIFY(app.hover(QStringLiteral("senderBanner")));
        QVERIFY(app.wheelOver(app.item(QStringLiteral("senderBanner")), -120));
        QVERIFY(bannerNames(shown.at(1)));
        QVERIFY(app.wheelOver(app.item(QStringLiteral("senderBanner")), 120));
        QVERIFY(bannerNames(shown.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
    }
};

E2E_FLOW("live", LiveFlow)
E2E_FLOW("live_zap", LiveZapFlow)
#include "tst_live.moc"
