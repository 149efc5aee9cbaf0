#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

/// An M3U line from the login screen: the playlist mode chosen by mouse, the
/// provider's playlist address typed and Enter; the Live tab lists the
/// playlist's channels under their own titles, one plays, one that asks for its
/// own player identity plays and records, and the Filme tab says that a
/// playlist has no films.
class M3uLineFlow : public QObject
{
    Q_OBJECT

private slots:
    void logsInWithAPlaylistAndPlays()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.waitShown(QStringLiteral("loginView")));
        QVERIFY(app.clickItem(QStringLiteral("modeM3u")));
        QVERIFY(app.clickItem(QStringLiteral("playlistField")));
        app.typeText(app.provider().baseUrl().toString()
                     + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus"));
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitShown(QStringLiteral("tabScreen")));

        // The seventh entry's tvg-id is not the guide's (and the ninth has none): the
        // guide still reaches them by their names, and their rows show what runs.
        for (const int index : {6, 8}) {
            const DemoCatalogue::Channel other = app.provider().catalogue().channel(index);
            const QString name = other.name.isEmpty() ? other.displayName : other.name;
            static const QStringList prefixes = {QStringLiteral("DE: "), QStringLiteral("|DE| "), QString(),
                                                 QStringLiteral("[DE] "), QString()};
            const QString shown = name.startsWith(QStringLiteral("DE: ")) ? name : prefixes.at(index % 5) + name;
            static const QRegularExpression programme(QStringLiteral(R"(^\d\d:\d\d \S)"));
            QVERIFY(app.waitFor([&] {
                QQuickItem *row = app.channelRow(shown);
                return row && programme.match(app.textOf(QStringLiteral("subtitleLabel"), row)).hasMatch();
            }, QStringLiteral("the programme in the row of “%1”").arg(shown), 60000));
        }

        // The third entry carries no country prefix: its title is the channel's name.
        const DemoCatalogue::Channel c = app.provider().catalogue().channel(2);
        const QString title = c.name.isEmpty() ? c.displayName : c.name;
        QVERIFY(app.clickOn([&] { return app.channelRow(title); }, title));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitBanner(title));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));

        // The second entry opens only with the user agent and referrer its
        // #EXTVLCOPT lines name: it plays, and it records.
        const DemoCatalogue::Channel guarded = app.provider().catalogue().channel(1);
        const QString guardedName = guarded.name.isEmpty() ? guarded.displayName : guarded.name;
        const QString guardedTitle = guardedName.startsWith(QStringLiteral("DE: ")) ? guardedName
                                                                                     : QStringLiteral("|DE| ") + guardedName;
        QVERIFY(app.clickOn([&] { return app.channelRow(guardedTitle); }, guardedTitle));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.clickItem(QStringLiteral("aufnahme")));
        QObject *recorder = app.item(QStringLiteral("playerView"))->property("recorder").value<QObject *>();
        QVERIFY(recorder);
        QVERIFY(app.waitFor([&] { return recorder->property("recordedSeconds").toDouble() > 3; },
                            QStringLiteral("a few seconds recorded"), 60000));
        QVERIFY(app.stopRecordingAndOpenRecordings());
        QVERIFY(app.waitTextStarting(QStringLiteral("Aufnahme gespeichert: ")));

        QVERIFY(app.clickItem(QStringLiteral("railButtonFilme")));
        QVERIFY(app.waitText(QStringLiteral("Diese Playlist enthält keine Filme.")));
        QVERIFY(app.clickItem(QStringLiteral("railButtonSerien")));
        QVERIFY(app.waitText(QStringLiteral("Diese Playlist enthält keine Serien.")));
    }
};

E2E_FLOW("m3u_line", M3uLineFlow)
#include "tst_m3u.moc"
