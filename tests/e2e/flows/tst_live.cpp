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

E2E_FLOW("live", LiveFlow)
#include "tst_live.moc"
