#include "e2eapp.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

namespace {

/// Seconds of a "m:ss" or "h:mm:ss" time as the player shows it; -1 when unreadable.
int seconds(const QString &time)
{
    static const QRegularExpression form(QStringLiteral("^(?:(\\d+):)?(\\d+):(\\d\\d)$"));
    const auto match = form.match(time.trimmed());
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

} // namespace

/// Filme: a poster opens the film's detail; the film plays, pauses and seeks
/// by the mouse and closes by the ×, back to the detail, which then offers
/// to continue where it stopped.
class FilmFlow : public QObject
{
    Q_OBJECT

private slots:
    void playPauseSeekCloseAndContinue()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QString film;
        QVERIFY(app.openFirstPoster(QStringLiteral("Filme"), &film));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("detailTitle")) == film; },
                            QStringLiteral("the detail of “%1”").arg(film)));

        QVERIFY(app.clickItem(QStringLiteral("playButton")));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));

        // The controls show when the mouse moves over the picture.
        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.clickItem(QStringLiteral("playPause")));
        QObject *playback = app.item(QStringLiteral("simplePlayerView"))->property("playback").value<QObject *>();
        QVERIFY(playback);
        QVERIFY(app.waitFor([&] { return !playback->property("isPlaying").toBool(); }, QStringLiteral("the film paused")));
        const QString pausedAt = app.textOf(QStringLiteral("positionZeit"));
        QVERIFY(app.pictureStandsStill(QStringLiteral("video")));
        QCOMPARE(app.textOf(QStringLiteral("positionZeit")), pausedAt);

        // A click in the middle of the bar jumps to the middle of the film.
        const int length = seconds(app.textOf(QStringLiteral("dauerZeit")));
        QVERIFY2(length >= 20, qPrintable(app.textOf(QStringLiteral("dauerZeit"))));
        const auto nearTheMiddle = [length](int at) { return at >= length * 0.4 && at <= length * 0.65; };
        QVERIFY(app.clickAtFraction(QStringLiteral("seek"), 0.5, 0.5));
        QVERIFY(app.waitFor([&] { return nearTheMiddle(seconds(app.textOf(QStringLiteral("positionZeit")))); },
                            QStringLiteral("the position near the middle")));

        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.clickItem(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitShown(QStringLiteral("vodDetailView")));
        QVERIFY(app.waitShown(QStringLiteral("playButton")));

        // Closed and opened again, the detail offers to continue.
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("vodDetailView")));
        QVERIFY(app.clickText(film));
        QString label;
        QVERIFY(app.waitTextStarting(QStringLiteral("Fortsetzen ab "), &label));
        const int resumeAt = seconds(label.mid(QStringLiteral("Fortsetzen ab ").size()));
        QVERIFY2(nearTheMiddle(resumeAt), qPrintable(label));
    }
};

E2E_FLOW("film", FilmFlow)
#include "tst_film.moc"
