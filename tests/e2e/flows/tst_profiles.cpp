#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// Konto: two profiles with lines of two providers; choosing one switches
/// the Live and Filme tabs to that line's lists.
class ProfilesFlow : public QObject
{
    Q_OBJECT

    // A provider small enough that its whole lists fit the window: 3 channels, 4 films.
    static DemoProvider::Options smallProvider()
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

    static bool createProfile(E2eApp &app, const QString &name)
    {
        if (!app.clickItem(QStringLiteral("railButtonKonto")) || !app.scrollTo(QStringLiteral("newProfileField"))
            || !app.clickItem(QStringLiteral("newProfileField")))
            return false;
        app.typeText(name);
        return app.clickItem(QStringLiteral("createProfileButton"))
            && app.waitShown(QStringLiteral("profile_") + name);
    }

    static bool choose(E2eApp &app, const QString &profile)
    {
        return app.clickItem(QStringLiteral("railButtonKonto")) && app.scrollTo(QStringLiteral("profile_") + profile)
            && app.clickAtFraction(QStringLiteral("profile_") + profile, 0.3, 0.5)
            && app.waitFor([&] {
                   QQuickItem *row = app.item(QStringLiteral("profile_") + profile);
                   return row && app.item(QStringLiteral("activeMark"), row);
               }, QStringLiteral("“%1” marked active").arg(profile));
    }

    // The Live and Filme tabs show `channels` rows and `films` posters (or more, when `atLeast`).
    static bool listsShow(E2eApp &app, int channels, int films, bool atLeast)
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
        QVERIFY(app.scrollTo(QStringLiteral("logoutButton")));
        QVERIFY(app.clickItem(QStringLiteral("logoutButton")));
        QVERIFY(app.waitShown(QStringLiteral("loginView")));
        const std::pair<const char *, QString> fields[] = {
            {"hostField", small.baseUrl().toString()},
            {"userField", QStringLiteral("kinder")},
            {"passwordField", QStringLiteral("kinder")}};
        for (const auto &[field, text] : fields) {
            QVERIFY(app.clickItem(QString::fromLatin1(field)));
            app.pressKey(Qt::Key_A, Qt::ControlModifier);
            app.typeText(text);
        }
        QVERIFY(app.clickText(QStringLiteral("Verbinden")));
        QVERIFY(app.waitShown(QStringLiteral("channelListView")));
        QVERIFY(listsShow(app, 3, 4, false));
        QVERIFY(createProfile(app, QStringLiteral("Kinder")));

        QVERIFY(choose(app, QStringLiteral("Familie")));
        QVERIFY(listsShow(app, 4, 4, true));
        QVERIFY(choose(app, QStringLiteral("Kinder")));
        QVERIFY(listsShow(app, 3, 4, false));
    }
};

E2E_FLOW("profiles", ProfilesFlow)
#include "tst_profiles.moc"
