#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

namespace {

// A provider small enough that its whole lists fit the window: 3 channels, 4 films.
DemoProvider::Options smallProvider()
{
    DemoProvider::Options o;
    o.seed = 7;
    o.channels = 3;
    o.films = 4;
    o.series = 2;
    o.user = QStringLiteral("kinder");
    o.password = QStringLiteral("kinder");
    return o;
}

bool createProfile(E2eApp &app, const QString &name)
{
    if (!app.clickItem(QStringLiteral("railButtonKonto")) || !app.scrollTo(QStringLiteral("newProfileField"))
        || !app.clickItem(QStringLiteral("newProfileField")))
        return false;
    app.typeText(name);
    return app.clickItem(QStringLiteral("createProfileButton"))
        && app.waitShown(QStringLiteral("profile_") + name);
}

bool choose(E2eApp &app, const QString &profile)
{
    return app.clickItem(QStringLiteral("railButtonKonto")) && app.scrollTo(QStringLiteral("profile_") + profile)
        && app.clickAtFraction(QStringLiteral("profile_") + profile, 0.3, 0.5)
        && app.waitFor([&] {
               QQuickItem *row = app.item(QStringLiteral("profile_") + profile);
               return row && app.item(QStringLiteral("activeMark"), row);
           }, QStringLiteral("“%1” marked active").arg(profile));
}

// The Live and Filme tabs show `channels` rows and `films` posters (or more, when `atLeast`).
bool listsShow(E2eApp &app, int channels, int films, bool atLeast)
{
    const auto fits = [atLeast](qsizetype shown, int expected) {
        return atLeast ? shown > expected : shown == expected;
    };
    return app.clickItem(QStringLiteral("railButtonLive"))
        && app.waitFor([&] { return fits(app.items(QStringLiteral("row_")).size(), channels); },
                       QStringLiteral("%1 %2 channel rows").arg(atLeast ? "more than" : "exactly").arg(channels))
        && app.clickItem(QStringLiteral("railButtonFilme"))
        && app.waitFor([&] { return fits(app.items(QStringLiteral("posterTitle")).size(), films); },
                       QStringLiteral("%1 %2 film posters").arg(atLeast ? "more than" : "exactly").arg(films));
}

/// From the login screen: the account fields filled with the small provider's line, "Verbinden".
bool logInWithAccount(E2eApp &app, const DemoProvider &small)
{
    const std::pair<const char *, QString> fields[] = {
        {"hostField", small.baseUrl().toString()},
        {"userField", QStringLiteral("kinder")},
        {"passwordField", QStringLiteral("kinder")}};
    for (const auto &[field, text] : fields) {
        if (!app.clickItem(QString::fromLatin1(field)))
            return false;
        app.pressKey(Qt::Key_A, Qt::ControlModifier);
        app.typeText(text);
    }
    return app.clickText(QStringLiteral("Verbinden")) && app.waitShown(QStringLiteral("channelListView"));
}

bool logOut(E2eApp &app)
{
    return app.clickItem(QStringLiteral("railButtonKonto")) && app.scrollTo(QStringLiteral("logoutButton"))
        && app.clickItem(QStringLiteral("logoutButton")) && app.waitShown(QStringLiteral("loginView"));
}

} // namespace

/// Konto: two profiles with lines of two providers; choosing one switches
/// the Live and Filme tabs to that line's lists.
class ProfilesFlow : public QObject
{
    Q_OBJECT

private slots:
    void switchingProfilesShowsTheirLines()
    {
        DemoProvider small(smallProvider());
        QVERIFY(small.listen(0));
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        // Both tabs once on the big line, so the switch has lists to replace.
        QVERIFY(listsShow(app, 4, 4, true));
        QVERIFY(createProfile(app, QStringLiteral("Familie")));

        // The second line comes in by the login form, then gets a profile of its own.
        QVERIFY(logOut(app));
        QVERIFY(logInWithAccount(app, small));
        QVERIFY(listsShow(app, 3, 4, false));
        QVERIFY(createProfile(app, QStringLiteral("Kinder")));

        QVERIFY(choose(app, QStringLiteral("Familie")));
        QVERIFY(listsShow(app, 4, 4, true));
        QVERIFY(choose(app, QStringLiteral("Kinder")));
        QVERIFY(listsShow(app, 3, 4, false));
    }
};

/// Konto: one profile holds a playlist line, another an account line; each switch shows
/// the chosen profile's own channels, and the playlist's come back.
class ProfilesPlaylistFlow : public QObject
{
    Q_OBJECT

    // Only the demo playlist decorates titles so ("|DE| …"): a row that proves the playlist line is shown.
    static QString playlistOnlyTitle(E2eApp &app) { return app.provider().catalogue().playlistTitle(1); }

    // The playlist's channels, each guide of the playlist telling what runs, and no films.
    static bool showsThePlaylist(E2eApp &app)
    {
        const QString title = playlistOnlyTitle(app);
        const DemoCatalogue &catalogue = app.provider().catalogue();
        int second = 0;
        while (catalogue.channel(second).epg != DemoCatalogue::EpgQuirk::NoGuide)
            ++second;
        const QString secondTitle = catalogue.playlistTitle(second);
        static const QRegularExpression programme(QStringLiteral(R"(^\d\d:\d\d \S)"));
        const auto saysWhatRuns = [&](const QString &channel) {
            return app.waitFor([&] {
                QQuickItem *row = app.channelRow(channel);
                return row && programme.match(app.textOf(QStringLiteral("subtitleLabel"), row)).hasMatch();
            }, QStringLiteral("the programme in the row of “%1”").arg(channel), 60000);
        };
        return app.clickItem(QStringLiteral("railButtonLive"))
            && app.scrollToChannel(title) && app.items(QStringLiteral("row_")).size() > 3 && saysWhatRuns(title)
            && app.scrollToChannel(secondTitle) && saysWhatRuns(secondTitle)
            && app.clickItem(QStringLiteral("railButtonFilme"))
            && app.waitText(QStringLiteral("Diese Playlist enthält keine Filme."));
    }

    static bool showsTheAccount(E2eApp &app, const DemoProvider &small)
    {
        const DemoCatalogue::Channel first = small.catalogue().channel(0);
        const QString playlist = playlistOnlyTitle(app);
        return listsShow(app, 3, 4, false) && app.clickItem(QStringLiteral("railButtonLive"))
            && app.waitFor([&] { return app.channelRow(first.name) && !app.channelRow(playlist); },
                           QStringLiteral("the account's channels, “%1” among them").arg(first.name));
    }

private slots:
    void playlistAndAccountProfiles()
    {
        DemoProvider small(smallProvider());
        QVERIFY(small.listen(0));
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.waitShown(QStringLiteral("loginView")));
        QVERIFY(app.clickItem(QStringLiteral("modeM3u")));
        QVERIFY(app.clickItem(QStringLiteral("playlistField")));
        app.typeText(app.provider().baseUrl().toString()
                     + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus"));
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitShown(QStringLiteral("tabScreen")));
        QVERIFY(showsThePlaylist(app));
        QVERIFY(createProfile(app, QStringLiteral("Playlist")));

        QVERIFY(logOut(app));
        QVERIFY(app.clickItem(QStringLiteral("modeXtream")));
        QVERIFY(logInWithAccount(app, small));
        QVERIFY(showsTheAccount(app, small));
        QVERIFY(createProfile(app, QStringLiteral("Kinder")));

        QVERIFY(choose(app, QStringLiteral("Playlist")));
        QVERIFY(showsThePlaylist(app));
        QVERIFY(choose(app, QStringLiteral("Kinder")));
        QVERIFY(showsTheAccount(app, small));
        QVERIFY(choose(app, QStringLiteral("Playlist")));
        QVERIFY(showsThePlaylist(app));
    }
};

E2E_FLOW("profiles", ProfilesFlow)
E2E_FLOW("profiles_playlist", ProfilesPlaylistFlow)
#include "tst_profiles.moc"
