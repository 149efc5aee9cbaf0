/*
 * Runs the series grid model against a local demo provider and checks its loads, category menu,
 * search and reaction to a line change. One provider, one settings store and one logged-in
 * AppState are built once and shared by the tests, while each test makes its own model and
 * connects it to that state. Loads go over the network to the demo provider, so the tests wait on
 * the model's coroutines or poll its state, then compare rows and request counts. Because the
 * settings are shared, hidden groups set by one test would reach the next unless they are cleared
 * again.
 */
#include "catalogue/serieslistmodel.h"
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

/// The Serien tab's grid against the demo provider: its own loads, hidden groups, search.
class TestSeriesListModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // AppState is built from the keychain and settings objects, so it is declared after them:
    // members are destroyed in reverse order and it goes first.
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<AppState> m_app;

    static QStringList names(const QList<SeriesStream> &list)
    {
        QStringList out;
        for (const SeriesStream &s : list)
            out.append(s.name);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.series.list"));
        m_demo = std::make_unique<DemoProvider>();
        // Port 0 lets the system pick a free port, so baseUrl() is read only after listening has
        // succeeded.
        QVERIFY(m_demo->listen(0));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
    }

    // Runs before each test, so the exact request counts below start from zero and no fault
    // carries over.
    void init() { m_demo->resetRequestCounts(); m_demo->clearFaults(); }

    void firstShowLoadsOnceThenShowsOrSaysNone()
    {
        ChannelPrefs prefs(*m_settings);
        SeriesListModel m;
        // Attached while the model is still empty, so the row changes of the first load are
        // checked too.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setChannelPrefs(&prefs);
        m.setAppState(m_app.get());
        QSignalSpy loading(&m, &SeriesListModel::loadingChanged);
        QCoro::waitFor(m.startUp());
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_series_categories")), 1);
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_series")), 1);
        // One change to loading and one back, although two requests were sent: categories and
        // series share a single loading phase.
        QCOMPARE(loading.count(), 2);
        QCOMPARE(m.itemCount(), m_demo->options().series);
        QCOMPARE(m.count(), m.itemCount());
        QCOMPARE(m.sichtbareKategorien().size(), 9);
        // Shown again with both filled: nothing is fetched.
        QCoro::waitFor(m.startUp());
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_series")), 1);

        // A failed load reads as empty: the grid says "Keine Serien" (count 0), no error.
        m_demo->setFault(QStringLiteral("get_series"), DemoProvider::Fault::httpStatus(500));
        // startUp() skips a filled grid, so load() is called directly to force a request that
        // meets the fault.
        QCoro::waitFor(m.load());
        QCOMPARE(m.count(), 0);
        QVERIFY(!m.loading());
    }

    void hiddenGroupsAndSearch()
    {
        ChannelPrefs prefs(*m_settings);
        // The settings outlive a test, so the full count taken below needs an empty hidden list
        // first.
        prefs.setHiddenGroupNames({});
        SeriesListModel m;
        m.setChannelPrefs(&prefs);
        m.setAppState(m_app.get());
        QCoro::waitFor(m.startUp());
        const int all = m.count();

        // "Drama" hidden as a film group hides the series group of that name, in menu and grid.
        prefs.setHiddenGroupNames({QStringLiteral("Drama")});
        QCOMPARE(m.sichtbareKategorien().size(), 8);
        QVERIFY(m.count() < all);
        int withoutCategory = 0;
        for (const SeriesStream &s : m.filtered()) {
            // 202 is the id of the "Drama" group here. A series without a category passes too,
            // since an empty optional never equals a string.
            QVERIFY(s.category_id != QStringLiteral("202"));
            withoutCategory += s.category_id ? 0 : 1;
        }
        QVERIFY2(withoutCategory > 0, "series without a group are never hidden");

        // Search: case-insensitive, as typed; nothing found shows none.
        const QString name = m.filtered().first().name;
        // Four letters from the second one on, in upper case, so a match needs both a search
        // inside the name and one that ignores case.
        const QString part = name.mid(1, 4).toUpper();
        m.setSearch(part);
        QVERIFY(m.count() >= 1);
        for (const QString &n : names(m.filtered()))
            QVERIFY2(n.contains(part, Qt::CaseInsensitive), qPrintable(n));
        m.setSearch(QStringLiteral("zzzz-keine-serie"));
        QCOMPARE(m.count(), 0);
        m.setSearch(QString());
        prefs.setHiddenGroupNames({});
        // Clearing both filters brings back the full count and leaves the shared settings without
        // hidden groups.
        QCOMPARE(m.count(), all);
    }

    void categoryChoiceReloadsAndLatestChoiceWins()
    {
        SeriesListModel m;
        m.setAppState(m_app.get());
        QCoro::waitFor(m.startUp());
        // The first choice answers late; the second, made meanwhile, is what stays.
        DemoProvider::Fault late = DemoProvider::Fault::stall(300);
        // Limits the stall to one request, so the second choice is answered first and the late
        // answer for 201 arrives after it.
        late.times = 1;
        m_demo->setFault(QStringLiteral("get_series"), late);
        m.chooseCategory(QStringLiteral("201"));
        QVERIFY(m.loading());
        m.chooseCategory(QStringLiteral("203"));
        // Loading ends only when both answers are in.
        QTRY_VERIFY(!m.loading());
        // One request from startUp() plus one for each choice: the overtaken request is still
        // sent, but its answer must not replace 203.
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_series")), 3);
        QVERIFY(m.count() > 0);
        for (const SeriesStream &s : m.filtered())
            QCOMPARE(s.categoryIdText(), QStringLiteral("203"));
        // Refreshing reloads the chosen category, not all series.
        QCoro::waitFor(m.load());
        QCOMPARE(m.filtered().first().categoryIdText(), QStringLiteral("203"));
        m.chooseCategory(QString());
        QTRY_COMPARE(m.count(), m_demo->options().series);
    }

    void lineChangeEmptiesTheGrid()
    {
        // A separate AppState, so logging out here leaves the shared one on its line.
        AppState app(*m_keychain, *m_settings);
        app.switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        SeriesListModel m;
        m.setAppState(&app);
        QCoro::waitFor(m.startUp());
        QVERIFY(m.count() > 0);
        app.switchLine(std::nullopt);
        // Checked without waiting: the grid and menu must be empty by the time switchLine()
        // returns.
        QCOMPARE(m.count(), 0);
        QVERIFY(m.sichtbareKategorien().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSeriesListModel)
#include "tst_serieslistmodel.moc"
