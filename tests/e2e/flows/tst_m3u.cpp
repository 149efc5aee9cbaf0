#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <ctime>

namespace {

/// Plays the channel and closes the player: the channel stays selected, its programme in the pane.
bool openProgrammePane(E2eApp &app, const QString &title)
{
    if (!app.clickOn([&] { return app.channelRow(title); }, title) || !app.waitShown(QStringLiteral("playerView")))
        return false;
    app.pressKey(Qt::Key_Escape);
    return app.waitGone(QStringLiteral("playerView"))
        && app.waitFor([&] { return app.textOf(QStringLiteral("guidePaneName")) == title; },
                       QStringLiteral("the programme of “%1”").arg(title));
}

} // namespace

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
        QVERIFY(app.logInWithThePlaylist());
        // The playlist's broken entry is left out, and the Live tab says so.
        QVERIFY(app.waitText(QStringLiteral("1 fehlerhafter Eintrag der Playlist wurde übersprungen.")));
        QVERIFY(!app.channelRow(QStringLiteral("Defekter Eintrag")));

        // The seventh entry's tvg-id is not the guide's (and the ninth has none): the
        // guide still reaches them by their names, and their rows show what runs.
        for (const int index : {6, 8}) {
            const QString shown = app.provider().catalogue().playlistTitle(index);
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
        const QString guardedTitle = app.provider().catalogue().playlistTitle(1);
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

/// Catch-up on a playlist line: the playlist names the replay address of the channels with
/// an archive; a past programme in the channel's programme plays, asked for from its start.
class M3uReplayFlow : public QObject
{
    Q_OBJECT

private slots:
    // The playlist's replay address carries the start in epoch seconds; a viewer outside
    // UTC shows whether a local wall clock leaks into it.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void pastProgrammeOfAPlaylistChannel()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.logInWithThePlaylist());
        const DemoCatalogue &catalogue = app.provider().catalogue();
        int index = 0;
        while (index < catalogue.options().channels
               && (DemoCatalogue::archiveDays(index) == 0 || catalogue.channel(index).epg != DemoCatalogue::EpgQuirk::Normal))
            ++index;
        QVERIFY(index < catalogue.options().channels);
        const QString title = catalogue.playlistTitle(index);
        QVERIFY(app.scrollToChannel(title));
        QVERIFY2(app.item(QStringLiteral("archiveMark"), app.channelRow(title)), qPrintable(title));
        QVERIFY(openProgrammePane(app, title));

        // The pane opens at now; the archive lies above.
        QVERIFY(app.scrollTo(QStringLiteral("archivEintrag")));
        QQuickItem *entry = nullptr;
        for (QQuickItem *candidate : app.items(QStringLiteral("archivEintrag"))) {
            if (app.visibleSceneRect(candidate).height() >= candidate->height() - 1) {
                entry = candidate;
                break;
            }
        }
        QVERIFY(entry);
        QVERIFY(app.item(QStringLiteral("archivMarke"), entry));
        const QDateTime start = entry->property("start").toDateTime().toUTC();
        const QString programme = entry->property("title").toString();
        QVERIFY(start.isValid() && !programme.isEmpty());
        QVERIFY(start < QDateTime::currentDateTimeUtc());

        QVERIFY(app.click(entry));
        QVERIFY(app.waitShown(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));
        const QList<DemoArchiveRequest> &asked = app.provider().archiveRequests();
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.constLast().form, QStringLiteral("timeshift-utc"));
        QCOMPARE(asked.constLast().streamId, catalogue.channel(index).streamId);
        QCOMPARE(asked.constLast().start, start);
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("titel")).contains(programme); },
                            QStringLiteral("the player naming “%1”").arg(programme)));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("simplePlayerView")));
    }
};

/// A channel the provider's guide leaves out gets its programmes from the playlist's second
/// guide (x-tvg-url): its row says what runs, from that guide, and so does its programme.
class M3uSecondGuideFlow : public QObject
{
    Q_OBJECT

private slots:
    void channelOnlyTheSecondGuideKnows()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.logInWithThePlaylist());
        const DemoCatalogue &catalogue = app.provider().catalogue();
        int index = 0;
        while (index < catalogue.options().channels && catalogue.channel(index).epg != DemoCatalogue::EpgQuirk::NoGuide)
            ++index;
        QVERIFY(index < catalogue.options().channels);
        const QString title = catalogue.playlistTitle(index);

        // What the second guide holds: the programmes of the channels the first one lacks.
        QSet<QString> secondTitles;
        static const QRegularExpression programme(QStringLiteral(R"(<title lang="de">([^<]*)</title>)"));
        for (auto it = programme.globalMatch(QString::fromUtf8(catalogue.secondXmltv())); it.hasNext();) {
            QString t = it.next().captured(1);
            t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            secondTitles.insert(t);
        }
        QVERIFY(!secondTitles.isEmpty());
        // The row reads "HH:mm <what runs now>", then what follows.
        const auto fromSecondGuide = [&secondTitles](const QString &shown) {
            static const QRegularExpression time(QStringLiteral(R"(^\d\d:\d\d )"));
            if (!time.match(shown).hasMatch())
                return false;
            const QStringView rest = QStringView(shown).mid(6);
            return std::any_of(secondTitles.cbegin(), secondTitles.cend(),
                               [rest](const QString &t) { return rest.startsWith(t); });
        };

        QVERIFY(app.scrollToChannel(title));
        QVERIFY(app.waitFor([&] {
            QQuickItem *row = app.channelRow(title);
            return row && fromSecondGuide(app.textOf(QStringLiteral("subtitleLabel"), row));
        }, QStringLiteral("the programme from the second guide in the row of “%1”").arg(title), 60000));

        QVERIFY(openProgrammePane(app, title));
        QVERIFY(app.waitFor([&] {
            for (QQuickItem *entry : app.items(QStringLiteral("eintrag"))) {
                if (secondTitles.contains(entry->property("title").toString()))
                    return true;
            }
            return false;
        }, QStringLiteral("a programme from the second guide in the pane of “%1”").arg(title)));
    }
};

E2E_FLOW("m3u_line", M3uLineFlow)
E2E_FLOW("m3u_replay", M3uReplayFlow)
E2E_FLOW("m3u_second_guide", M3uSecondGuideFlow)
#include "tst_m3u.moc"
