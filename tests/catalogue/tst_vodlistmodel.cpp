/*
 * Tests the film grid model in two ways: its derived lists from fixed films and categories, and
 * its loads against local demo providers. The first part sets films, categories, preferences and
 * search text directly and compares menu, hidden ids and shown films, without network. The second
 * part connects the model to an AppState and follows loading, category choice, refresh and a
 * change of line by row and request counts. Settings start from a missing file for each run, so
 * stored preferences cannot pass from one test or data row to the next.
 */
#include "catalogue/vodlistmodel.h"
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The category has three forms in these tests: an id, no value at all, and a value that is a null
// string. Films 3 and 8 cover the last two, and both count as having no category.
VodStream film(qint64 id, const QString &name, std::optional<QString> category)
{
    VodStream f;
    f.stream_id = id;
    f.name = name;
    f.category_id = std::move(category);
    return f;
}

Category category(const QString &id, const QString &name)
{
    Category c;
    c.category_id = id;
    c.category_name = name;
    return c;
}

// Two films without a category; "Kinder" also names a hidden-able series group.
const QList<VodStream> kFilms{
    film(1, "Star Wars", "1"),   film(2, "Lone Star", "2"), film(3, "Amélie", {}),
    film(4, "Starship", "3"),    film(5, "STAR TREK", "1"), film(6, "Heidi", "3"),
    film(7, "Die Ärzte live", "2"), film(8, "Leerer Film", QString()),
};
// Neither in id nor in name order, so the expected menu 1, 2, 3 shows that the model sorts by
// name: Action, Drama, Kinder.
const QList<Category> kCategories{category("2", "Drama"), category("1", "Action"), category("3", "Kinder")};

// Reduces films to their names in the same order, so one comparison checks both content and order
// and prints readable text on failure.
QStringList names(const QList<VodStream> &films)
{
    QStringList out;
    for (const VodStream &f : films)
        out.append(f.name);
    return out;
}

QStringList ids(const QList<Category> &cats)
{
    QStringList out;
    for (const Category &c : cats)
        out.append(c.category_id);
    return out;
}

} // namespace

/// The Filme tab's derived lists (menu categories, hidden ids, shown films) and
/// its loads against the demo provider.
class TestVodListModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;

private Q_SLOTS:
    // Runs before each test and each data row. The old store is released before its file is
    // removed, so it can no longer write to it, and the new one finds no file.
    void init()
    {
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
    }

    void derivedLists_data()
    {
        // The first three columns are input, the last three the lists the model must derive from
        // them.
        QTest::addColumn<QStringList>("hiddenNames");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("menu");     // category ids, in menu order
        QTest::addColumn<QStringList>("hiddenIds");
        QTest::addColumn<QStringList>("shown");

        const QStringList all = names(kFilms);
        QTest::newRow("nothing hidden, no search")
            << QStringList{} << QStringList{} << "" << QStringList{"1", "2", "3"} << QStringList{} << all;
        QTest::newRow("search matches inside words, any case")
            << QStringList{} << QStringList{} << "star" << QStringList{"1", "2", "3"} << QStringList{}
            << QStringList{"Star Wars", "Lone Star", "Starship", "STAR TREK"};
        // "Star Wars" has no blank before "Star", so only "Lone Star" matches; a trimmed search
        // would find four films.
        QTest::newRow("search is used as typed, blank included")
            << QStringList{} << QStringList{} << " star" << QStringList{"1", "2", "3"} << QStringList{}
            << QStringList{"Lone Star"};
        QTest::newRow("umlauts compare without case")
            << QStringList{} << QStringList{} << "ärzte" << QStringList{"1", "2", "3"} << QStringList{}
            << QStringList{"Die Ärzte live"};
        QTest::newRow("accented letters")
            << QStringList{} << QStringList{} << "AMÉLIE" << QStringList{"1", "2", "3"} << QStringList{}
            << QStringList{"Amélie"};
        QTest::newRow("hidden group hides its films, not those without category")
            << QStringList{"Action"} << QStringList{} << "" << QStringList{"2", "3"} << QStringList{"1"}
            << QStringList{"Lone Star", "Amélie", "Starship", "Heidi", "Die Ärzte live", "Leerer Film"};
        // "STAR" matches films 1, 2, 4 and 5. Groups 2 and 3 are hidden, which removes "Lone Star"
        // and "Starship" and leaves films 1 and 5.
        QTest::newRow("hidden and search together")
            << QStringList{"Kinder", "Drama"} << QStringList{} << "STAR" << QStringList{"1"} << QStringList{"2", "3"}
            << QStringList{"Star Wars", "STAR TREK"};
        // A hidden name without a matching film category gives no hidden id, so nothing
        // disappears.
        QTest::newRow("a hidden name no film category has")
            << QStringList{"Sport"} << QStringList{} << "" << QStringList{"1", "2", "3"} << QStringList{} << all;
        // Only "3" has a place of its own, and "1" follows as the rest once "2" is hidden. The
        // order concerns the menu alone: the films keep the order in which they were loaded.
        QTest::newRow("user order, then the rest by name")
            << QStringList{"Drama"} << QStringList{"3"} << "" << QStringList{"3", "1"} << QStringList{"2"}
            << QStringList{"Star Wars", "Amélie", "Starship", "STAR TREK", "Heidi", "Leerer Film"};
        QTest::newRow("no match")
            << QStringList{} << QStringList{} << "xyz" << QStringList{"1", "2", "3"} << QStringList{} << QStringList{};
    }
    void derivedLists()
    {
        QFETCH(QStringList, hiddenNames);
        QFETCH(QStringList, order);
        QFETCH(QString, search);
        QFETCH(QStringList, menu);
        QFETCH(QStringList, hiddenIds);
        QFETCH(QStringList, shown);

        ChannelPrefs prefs(*m_settings);
        VodListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setChannelPrefs(&prefs);
        m.setCategories(kCategories);
        m.setFilms(kFilms);
        // Changes after the films are there take effect at once, as when the group manager publishes them.
        prefs.setVodCategoryOrder(order);
        prefs.setHiddenGroupNames(QSet<QString>(hiddenNames.begin(), hiddenNames.end()));
        m.setSearch(search);

        QCOMPARE(ids(m.sichtbareKategorien()), menu);
        // Sorted so that the comparison does not depend on the order in which the ids come; the
        // expected lists are written in sorted order.
        QStringList hidden(m.hiddenCategoryIDs().begin(), m.hiddenCategoryIDs().end());
        hidden.sort();
        QCOMPARE(hidden, hiddenIds);
        QCOMPARE(names(m.filtered()), shown);
        QCOMPARE(m.rowCount(), shown.size());
        // An empty result has no row 0 to read.
        if (!shown.isEmpty())
            QCOMPARE(m.data(m.index(0), VodListModel::NameRole).toString(), shown.first());
    }

    // Typing narrows the last result, deleting widens it again: both must equal a fresh filter.
    void typingAndDeletingMatchAFreshFilter()
    {
        ChannelPrefs prefs(*m_settings);
        // With this group hidden, each step must keep the category filter as well as the search.
        prefs.setHiddenGroupNames({QStringLiteral("Drama")});
        VodListModel m;
        m.setChannelPrefs(&prefs);
        m.setCategories(kCategories);
        m.setFilms(kFilms);
        // "star " drops "Starship", and going back to "star" must bring it back. "ta" is shorter
        // but part of "star", while "e" is unrelated: it finds "Heidi", which the previous result
        // lacks, so narrowing that result would lose it. The empty text ends with all films
        // outside the hidden group.
        for (const QString &text : {u"s"_qs, u"st"_qs, u"sta"_qs, u"star"_qs, u"star "_qs, u"star"_qs, u"ta"_qs, u"e"_qs, u""_qs}) {
            m.setSearch(text);
            // A new model has no earlier result to narrow, so its list is the reference.
            VodListModel fresh;
            fresh.setChannelPrefs(&prefs);
            fresh.setCategories(kCategories);
            fresh.setFilms(kFilms);
            fresh.setSearch(text);
            QCOMPARE(names(m.filtered()), names(fresh.filtered()));
        }
    }

    void loadsAgainstTheDemoProvider()
    {
        DemoProvider::Options options;
        options.films = 120;
        DemoProvider demo(options);
        QVERIFY(demo.listen(0));
        KeychainStore keychain(QStringLiteral("test.vod.list"));
        AppState app(keychain, *m_settings);
        app.switchLine(XtreamCreds{demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        ChannelPrefs prefs(*m_settings);

        VodListModel m;
        m.setChannelPrefs(&prefs);
        m.setAppState(&app);
        // Attached before appear(), so the switch to loading is counted too.
        QSignalSpy progress(&m, &VodListModel::showsProgressChanged);
        m.appear();
        QVERIFY(m.showsProgress()); // loading, nothing shown yet: "Lade Filme …"
        QTRY_VERIFY(!app.isLoading());
        QVERIFY(!m.showsProgress());
        // On once and off once: the film and category requests must not make the progress display
        // flicker.
        QCOMPARE(progress.count(), 2);
        QCOMPARE(m.rowCount(), options.films);
        QCOMPARE(demo.requestCount(QStringLiteral("get_vod_streams")), 1);
        QCOMPARE(demo.requestCount(QStringLiteral("get_vod_categories")), 1);

        // Shown again with films loaded: nothing is fetched.
        m.appear();
        QCOMPARE(demo.requestCount(QStringLiteral("get_vod_streams")), 1);

        // A category from the menu replaces the grid; a refresh reloads that category.
        const Category chosen = m.sichtbareKategorien().at(1);
        m.chooseCategory(chosen.category_id);
        QVERIFY(!m.showsProgress()); // films stay visible while the load runs
        QTRY_VERIFY(!app.isLoading());
        // More than none and fewer than all 120 shows that the grid was really replaced by one
        // category.
        QVERIFY(m.rowCount() > 0 && m.rowCount() < options.films);
        for (const VodStream &f : m.filtered())
            QCOMPARE(f.category_id, chosen.category_id);
        const int inCategory = m.rowCount();
        m.refresh();
        QTRY_VERIFY(!app.isLoading());
        // The first appear(), the category choice and the refresh; the second appear() added none.
        QCOMPARE(demo.requestCount(QStringLiteral("get_vod_streams")), 3);
        QCOMPARE(m.rowCount(), inCategory);

        m.chooseCategory(QString());
        QTRY_VERIFY(!app.isLoading());
        QCOMPARE(m.rowCount(), options.films);
        // The empty string from the menu means all films and is kept as no value, not as an empty
        // id.
        QCOMPARE(m.category(), std::nullopt);
    }

    // A profile switch brings another provider: the tab shows its films at
    // once (or when shown next), and a refresh asks for all of them, not for
    // the old line's category.
    void followsALineChange_data()
    {
        QTest::addColumn<bool>("shownDuringSwitch");
        QTest::newRow("tab on screen") << true;
        QTest::newRow("tab shown later") << false;
    }
    void followsALineChange()
    {
        QFETCH(bool, shownDuringSwitch);
        DemoProvider::Options first;
        first.films = 120;
        DemoProvider a(first);
        DemoProvider::Options second;
        second.seed = 7;
        // 30 films against 120, so the row count alone tells which provider the grid is showing.
        second.films = 30;
        DemoProvider b(second);
        QVERIFY(a.listen(0) && b.listen(0));
        KeychainStore keychain(QStringLiteral("test.vod.switch"));
        AppState app(keychain, *m_settings);
        app.switchLine(XtreamCreds{a.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        ChannelPrefs prefs(*m_settings);
        VodListModel m;
        m.setChannelPrefs(&prefs);
        m.setAppState(&app);
        // Showing the tab is enough to start the first load; appear() is not called here.
        m.setShown(true);
        QTRY_COMPARE(m.rowCount(), first.films);
        // Leaves a category chosen, so the switch below has an old choice that it must drop.
        m.chooseCategory(m.sichtbareKategorien().at(1).category_id);
        QTRY_VERIFY(!app.isLoading() && m.rowCount() < first.films);

        m.setShown(shownDuringSwitch);
        app.switchLine(XtreamCreds{b.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        // Checked without waiting: the category must be gone when switchLine() returns, before a
        // load could use it on the new line.
        QCOMPARE(m.category(), std::nullopt);
        if (!shownDuringSwitch) {
            // Keeps the event loop running for 50 ms, so a request sent by the hidden tab would
            // have time to arrive and be counted.
            QTest::qWait(50);
            QCOMPARE(b.requestCount(QStringLiteral("get_vod_streams")), 0);
            m.setShown(true);
        }
        QTRY_COMPARE(m.rowCount(), second.films);
        // Waits for the load of the new line to end, so the refresh is a request of its own and
        // the count of 2 below is one for each.
        QTRY_VERIFY(!app.isLoading());
        m.refresh();
        QTRY_VERIFY(!app.isLoading());
        QCOMPARE(b.requestCount(QStringLiteral("get_vod_streams")), 2);
        // All 30 films again: had the refresh carried over the old category, the list would
        // differ.
        QCOMPARE(m.rowCount(), second.films);
    }
};

QTEST_GUILESS_MAIN(TestVodListModel)
#include "tst_vodlistmodel.moc"
