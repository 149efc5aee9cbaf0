#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QDirIterator>
#include <QQuickItem>
#include <QTest>

/// Downloads: "Offline speichern" in a film's detail, the Downloads tab shows
/// the transfer and then the finished film, a tap plays it from the disk and
/// the × closes the player.
class DownloadsFlow : public QObject
{
    Q_OBJECT

private slots:
    void savedFilmPlaysFromTheDownloadsTab()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QString film;
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme"), &film));
        QVERIFY(app.waitShown(QStringLiteral("vodDetailView")));

        // A slow line, so that the transfer is still running when the tab shows it.
        app.provider().setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(150));
        QVERIFY(app.clickText(QStringLiteral("Offline speichern")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("vodDetailView")));
        QVERIFY(app.clickItem(QStringLiteral("railButtonDownloads")));
        QVERIFY(app.waitShown(QStringLiteral("downloadsView")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("titleLabel"), app.item(QStringLiteral("row_0"))) == film; },
                            QStringLiteral("“%1” in the list").arg(film)));
        QVERIFY(app.waitShown(QStringLiteral("progressBar")));
        QVERIFY(app.waitShown(QStringLiteral("fertigIcon"), 120000));
        app.provider().clearFaults();

        const auto savedFile = [&app] {
            QDirIterator files(app.dataDirectory(), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
            return files.hasNext();
        };
        QVERIFY(app.waitFor(savedFile, QStringLiteral("the film saved in the data folder")));

        QVERIFY(app.clickItem(QStringLiteral("row_0")));
        QVERIFY(app.waitShown(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));
        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.clickItem(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitShown(QStringLiteral("row_0")));
    }
};

E2E_FLOW("downloads", DownloadsFlow)
#include "tst_downloads.moc"
