#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// Quitting while a live channel plays: the app ends with the player still
/// open and its picture still coming in, and must tear down cleanly.
class QuitWhilePlayingFlow : public QObject
{
    Q_OBJECT

private slots:
    void quitWithALiveChannelOpen()
    {
        auto app = std::make_unique<E2eApp>();
        QVERIFY(app->startLoggedIn());
        const QString first = app->provider().catalogue().channel(0).name;
        QVERIFY(app->clickOn([&] { return app->channelRow(first); }, first));
        QVERIFY(app->waitForPicture(QStringLiteral("playerView")));
        app.reset(); // the app quits with the player open
    }
};

E2E_FLOW("quit_live", QuitWhilePlayingFlow)
#include "tst_quit.moc"
