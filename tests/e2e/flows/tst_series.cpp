#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// Serien: a series opens, an episode plays, its end credits are recognised
/// and the next episode follows in the same player.
class SeriesFlow : public QObject
{
    Q_OBJECT

private slots:
    void episodeCreditsLeadToTheNextEpisode()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.openFirstPoster(QStringLiteral("Serien")));
        QVERIFY(app.waitShown(QStringLiteral("seriesDetailView")));
        QVERIFY(app.waitFor([&] { return app.items(QStringLiteral("episode_")).size() >= 2; },
                            QStringLiteral("two episodes")));
        const QList<QQuickItem *> episodes = app.items(QStringLiteral("episode_"));
        const QString first = app.textOf(QStringLiteral("episodeTitle"), episodes.at(0));
        const QString second = app.textOf(QStringLiteral("episodeTitle"), episodes.at(1));
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);

        QVERIFY(app.click(episodes.at(0)));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("titel")).contains(first); },
                            QStringLiteral("the player naming “%1”").arg(first)));

        // Close to the end: the episode's last 25 s are a still, dark picture.
        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.clickAtFraction(QStringLiteral("seek"), 0.72, 0.5));
        QVERIFY(app.waitText(QStringLiteral("Abspann erkannt"), 90000));
        QVERIFY(app.clickText(QStringLiteral("Jetzt weiter")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("titel")).contains(second); },
                            QStringLiteral("the player naming “%1”").arg(second)));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));

        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitShown(QStringLiteral("seriesDetailView")));
    }
};

E2E_FLOW("series", SeriesFlow)
#include "tst_series.moc"
