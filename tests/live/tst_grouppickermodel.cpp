/*
 * Exercises the group manager's model against real preferences on a temporary settings file.
 * makeModel() rebuilds store, preferences and model, and hands the model three catalogues and a
 * set of live channels; the tests then change the scope, search, marks or order. Results are read
 * from two sides: the rows and texts the model shows, and the hidden sets and order that end up in
 * the preferences. The last test leaves the hand-fed model aside and loads another from a local
 * demo provider, which first fails and then answers.
 */
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "live/grouppickermodel.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using Scope = ChannelPrefs::Scope;

namespace {

Category category(const QString &id, const QString &name)
{
    Category c;
    c.category_id = id;
    c.category_name = name;
    return c;
}

LiveStream channel(qint64 id, std::optional<QString> categoryId)
{
    LiveStream s;
    s.stream_id = id;
    s.name = QStringLiteral("Kanal %1").arg(id);
    s.category_id = categoryId;
    return s;
}

QStringList names(const QList<Category> &categories)
{
    QStringList out;
    for (const Category &c : categories)
        out.append(c.category_name);
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A QSet has no defined iteration order, so sets are sorted before they are compared with a list.
QStringList sortedSet(const QSet<QString> &set)
{
    return sorted(QStringList(set.cbegin(), set.cend()));
}

// Splitting an empty string yields one empty entry, not none, so empty is handled first; otherwise
// a blank table cell would hide a group with an empty id.
QStringList split(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

} // namespace

/// The group manager's rules: which groups count as hidden in which
/// catalogue, what the marks and bulk actions touch, and what order is stored.
class TestGroupPickerModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ChannelPrefs> m_prefs;
    std::unique_ptr<GroupPickerModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Live groups in the session's name order, with 3, 0, 1, 3 and 0 channels
    // (Sport and News tie); one channel has no group.
    void makeModel(const QStringList &hiddenIds = {}, const QStringList &hiddenNames = {})
    {
        // Torn down from the outermost user inwards, since each object was handed the next one.
        // The store goes before its file is removed, so that it cannot write the old values back,
        // and every call starts without stored settings.
        m_tester.reset();
        m_model.reset();
        m_prefs.reset();
        m_settings.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_prefs = std::make_unique<ChannelPrefs>(*m_settings);
        // The hidden sets are filled independently of each other, which lets a row start with a
        // group hidden by id alone or by name alone.
        m_prefs->setHiddenCategories(QSet<QString>(hiddenIds.cbegin(), hiddenIds.cend()));
        m_prefs->setHiddenGroupNames(QSet<QString>(hiddenNames.cbegin(), hiddenNames.cend()));
        m_model = std::make_unique<GroupPickerModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setChannelPrefs(m_prefs.get());
        // The ids do not follow the name order (5, 2, 3, 4, 1), so a mix-up of row position and
        // group id shows in the results.
        m_model->setCatalogue(Scope::Live, {category("5", "Action"), category("2", "Filme HD"),
                                            category("3", "Kinder"), category("4", "News"),
                                            category("1", "Sport")});
        m_model->setCatalogue(Scope::Vod, {category("10", "Action"), category("11", "Drama")});
        m_model->setCatalogue(Scope::Series, {category("20", "Action"), category("21", "Krimi")});
        m_model->setLiveStreams({channel(1, "1"), channel(2, "1"), channel(3, "1"), channel(4, "4"),
                                 channel(5, "4"), channel(6, "4"), channel(7, "3"), channel(8, std::nullopt)});
    }

    QStringList shownNames() const { return names(m_model->shownItems()); }

private Q_SLOTS:
    // One group's eye: what each catalogue changes in the two hidden sets.
    void toggleVisibility_data()
    {
        QTest::addColumn<Scope>("scope");
        QTest::addColumn<QString>("hiddenIds");
        QTest::addColumn<QString>("hiddenNames");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("expectedIds");
        QTest::addColumn<QString>("expectedNames");

        QTest::newRow("live: hiding adds id and name") << Scope::Live << "" << "" << "1" << "1" << "Sport";
        // Either set is enough to hide a live group, so showing it has to clear both; removing the
        // id alone would leave Sport hidden by name.
        QTest::newRow("live: showing a group hidden by name only removes both")
            << Scope::Live << "" << "Sport" << "1" << "" << "";
        QTest::newRow("live: showing a group hidden by id only removes both")
            << Scope::Live << "1" << "" << "1" << "" << "";
        QTest::newRow("films: hiding adds the name only") << Scope::Vod << "" << "" << "10" << "" << "Action";
        QTest::newRow("series: a name hidden from films shows the series group again")
            << Scope::Series << "" << "Action" << "20" << "" << "";
        // Id 21 in the live set says nothing about the series group with the same id: Krimi counts
        // as visible, so the toggle hides it by name and leaves the id set alone.
        QTest::newRow("series: a live id does not hide a series group")
            << Scope::Series << "21" << "" << "21" << "21" << "Krimi";
    }

    void toggleVisibility()
    {
        QFETCH(Scope, scope);
        QFETCH(QString, hiddenIds);
        QFETCH(QString, hiddenNames);
        QFETCH(QString, group);
        makeModel(split(hiddenIds), split(hiddenNames));
        m_model->setScope(scope);

        m_model->toggleVisibility(group);

        QFETCH(QString, expectedIds);
        QCOMPARE(sortedSet(m_prefs->hiddenCategories()), sorted(split(expectedIds)));
        QFETCH(QString, expectedNames);
        QCOMPARE(sortedSet(m_prefs->hiddenGroupNames()), sorted(split(expectedNames)));
        // What was stored is what a restart reads back.
        ChannelPrefs reread(*m_settings);
        QCOMPARE(reread.hiddenCategories(), m_prefs->hiddenCategories());
        QCOMPARE(reread.hiddenGroupNames(), m_prefs->hiddenGroupNames());
    }

    // A film group hidden by name shows struck through in the series and live
    // catalogues too; a live id hides only in the live catalogue.
    void hiddenStateAcrossCatalogues()
    {
        makeModel({QStringLiteral("2")}, {QStringLiteral("Action")});
        const auto hiddenNames = [this] {
            QStringList out;
            for (const Category &c : m_model->items()) {
                if (m_model->istAusgeblendet(c))
                    out.append(c.category_name);
            }
            return out;
        };
        // Action is hidden by its name and Filme HD by its id 2, leaving 3 of 5 live groups. Among
        // the series the name still hits Action, leaving 1 of 2.
        QCOMPARE(hiddenNames(), QStringList({"Action", "Filme HD"}));
        QCOMPARE(m_model->headerText(), QStringLiteral("3 von 5 Gruppen sichtbar"));
        m_model->setScope(Scope::Series);
        QCOMPARE(hiddenNames(), QStringList({"Action"}));
        QCOMPARE(m_model->headerText(), QStringLiteral("1 von 2 Gruppen sichtbar"));
        const QModelIndex first = m_model->index(0);
        QCOMPARE(first.data(GroupPickerModel::IsHiddenRole).toBool(), true);
        QCOMPARE(first.data(GroupPickerModel::ChannelCountRole).toInt(), 0);
    }

    // The search narrows the rows and what "Alle markieren" marks, never the
    // header's counts; bulk actions touch marked rows that are shown.
    void searchMarksAndBulkActions()
    {
        makeModel({}, {QStringLiteral("Kinder")});
        // Case is ignored: News and Sport contain an s, the other three do not. The header still
        // counts the whole catalogue, 5 groups less the hidden Kinder.
        m_model->setSearch(QStringLiteral("S"));
        QCOMPARE(shownNames(), QStringList({"News", "Sport"}));
        QCOMPARE(m_model->headerText(), QStringLiteral("4 von 5 Gruppen sichtbar"));

        m_model->markAll();
        QCOMPARE(sortedSet(m_model->selection()), QStringList({"1", "4"}));
        QCOMPARE(m_model->selectionText(), QStringLiteral("2 markiert"));
        QVERIFY(m_model->canHide());
        QVERIFY(!m_model->canShow());

        // "Nur belegte Gruppen" marks every group with channels, shown or not;
        // hiding them then leaves the already hidden Kinder as it was.
        m_model->setSearch(QString());
        // News and Sport have three channels each and Kinder one, so ids 1, 3 and 4 are marked;
        // the two lists below split the marks by current visibility.
        m_model->markOccupied();
        QCOMPARE(sortedSet(m_model->selection()), QStringList({"1", "3", "4"}));
        QCOMPARE(names(m_model->markierteSichtbare()), QStringList({"News", "Sport"}));
        QCOMPARE(names(m_model->markierteAusgeblendete()), QStringList({"Kinder"}));

        QSignalSpy rowsChanged(m_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy idsChanged(m_prefs.get(), &ChannelPrefs::hiddenCategoriesChanged);
        m_model->hideMarked();
        // Kinder was hidden by name alone, and its id 3 stays out of the id set because hiding
        // passes over groups already hidden.
        QCOMPARE(sortedSet(m_prefs->hiddenCategories()), QStringList({"1", "4"}));
        QCOMPARE(sortedSet(m_prefs->hiddenGroupNames()), QStringList({"Kinder", "News", "Sport"}));
        QVERIFY(m_model->selection().isEmpty());
        QCOMPARE(m_model->selectionText(), QStringLiteral("Gruppen mit dem Kreis links markieren"));
        // Many groups at once are one change of the set and one update of the rows (plus the marks).
        QCOMPARE(idsChanged.count(), 1);
        QCOMPARE(rowsChanged.count(), 2);

        m_model->setSearch(QStringLiteral("news"));
        // The search leaves News as the one shown row, so marking and showing again removes 4 and
        // News and leaves Sport and Kinder hidden.
        m_model->markAll();
        m_model->showMarked();
        QCOMPARE(sortedSet(m_prefs->hiddenCategories()), QStringList({"1"}));
        QCOMPARE(sortedSet(m_prefs->hiddenGroupNames()), QStringList({"Kinder", "Sport"}));
    }

    void switchingScopeClearsMarksAndSearch()
    {
        makeModel();
        m_prefs->saveOrder({QStringLiteral("11")}, Scope::Vod);
        m_model->toggleMark(QStringLiteral("1"));
        // Neither film group contains sp; had the search survived the switch, the list at the end
        // would be empty.
        m_model->setSearch(QStringLiteral("sp"));
        QSignalSpy searchSpy(m_model.get(), &GroupPickerModel::searchChanged);
        m_model->setScope(Scope::Vod);
        QVERIFY(m_model->selection().isEmpty());
        QVERIFY(m_model->search().isEmpty());
        QCOMPARE(searchSpy.count(), 1);
        QCOMPARE(shownNames(), QStringList({"Drama", "Action"}));
    }

    // Order writes: each operation starts from a fresh model with no stored order.
    void order_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QStringList>("expectedStored");

        const QStringList byName = {"Action", "Filme HD", "Kinder", "News", "Sport"};
        // The second number is the row's final position: Action leaves row 0, the others move up,
        // and it lands in row 2, which stores 2, 3, 5, 4, 1.
        QTest::newRow("drag first to third") << "move 0 2" << QStringList({"Filme HD", "Kinder", "Action", "News", "Sport"})
                                             << QStringList({"2", "3", "5", "4", "1"});
        QTest::newRow("drag last to first") << "move 4 0" << QStringList({"Sport", "Action", "Filme HD", "Kinder", "News"})
                                            << QStringList({"1", "5", "2", "3", "4"});
        QTest::newRow("refused while searching") << "search move 0 1" << byName << QStringList();
        // Counts are News 3, Sport 3, Kinder 1, Action 0 and Filme HD 0; both ties resolve by
        // name, giving ids 4, 1, 3, 5, 2.
        QTest::newRow("by channel count, ties by name")
            << "count" << QStringList({"News", "Sport", "Kinder", "Action", "Filme HD"})
            << QStringList({"4", "1", "3", "5", "2"});
        // Sorting by name looks like the default but writes all ids, whereas the reset in the next
        // row leaves the stored order empty.
        QTest::newRow("by name stores the ids") << "name" << byName << QStringList({"5", "2", "3", "4", "1"});
        QTest::newRow("reset stores no order") << "count reset" << byName << QStringList();
    }

    void order()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, expectedNames);
        QFETCH(QStringList, expectedStored);
        makeModel();
        const QStringList words = operation.split(QLatin1Char(' '));
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString &w = words.at(i);
            if (w == QLatin1String("search")) {
                m_model->setSearch(QStringLiteral("e"));
            } else if (w == QLatin1String("move")) {
                const bool searching = !m_model->search().isEmpty();
                // The move must return false while a search is active, because row numbers in a
                // narrowed list do not match positions in the full order.
                QCOMPARE(m_model->move(words.at(i + 1).toInt(), words.at(i + 2).toInt()), !searching);
                i += 2;
            } else if (w == QLatin1String("count")) {
                m_model->sortByCount();
            } else if (w == QLatin1String("name")) {
                m_model->sortByName();
            } else if (w == QLatin1String("reset")) {
                m_model->resetOrder();
            }
        }
        // items() is the whole catalogue, so five names are expected even when the search e is
        // still set.
        QCOMPARE(names(m_model->items()), expectedNames);
        QCOMPARE(m_prefs->order(Scope::Live), expectedStored);
        // The session's lists follow the stored order.
        QCOMPARE(names(m_prefs->orderedCategories(m_model->items(), Scope::Live)), expectedNames);
    }

    // An empty list (still loading, failed, emptied by a line change) has no
    // order to give: "OK", Esc and both sort buttons keep the stored one.
    void emptyListKeepsTheStoredOrder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("OK or Esc") << "save";
        QTest::newRow("by name") << "name";
        QTest::newRow("by channel count") << "count";
    }
    void emptyListKeepsTheStoredOrder()
    {
        QFETCH(QString, action);
        makeModel();
        m_prefs->saveOrder({QStringLiteral("4"), QStringLiteral("1")}, Scope::Live);
        // The order is saved while the catalogue still has groups and the list is emptied
        // afterwards, so an action that wrote the empty list would replace 4, 1.
        m_model->setCatalogue(Scope::Live, {});
        if (action == QLatin1String("save"))
            m_model->saveOrder();
        else if (action == QLatin1String("name"))
            m_model->sortByName();
        else
            m_model->sortByCount();
        QCOMPARE(m_prefs->order(Scope::Live), QStringList({"4", "1"}));
    }

    // A failed load says why instead of claiming there are no groups.
    void failedLoadShowsItsError()
    {
        DemoProvider demo;
        QVERIFY(demo.listen(0));
        demo.setFault(QStringLiteral("get_vod_categories"), DemoProvider::Fault::httpStatus(503));
        demo.setFault(QStringLiteral("get_series_categories"), DemoProvider::Fault::httpStatus(503));
        makeModel();
        KeychainStore keychain(QStringLiteral("test.grouppicker"));
        AppState app(keychain, *m_settings);
        app.switchLine(XtreamCreds{demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        // A fresh model is used because the one from makeModel() already has its catalogues.
        // Declared after the provider, keychain and session, it is destroyed before them.
        GroupPickerModel model;
        model.setChannelPrefs(m_prefs.get());
        model.setAppState(&app);
        model.setScope(Scope::Series);
        model.load();
        // The wait works if load() has set the loading state before it returns; a state set later
        // would let this pass at once.
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.itemCount(), 0);
        QVERIFY2(model.errorText().contains(QLatin1String("503")), qPrintable(model.errorText()));
        // No second load() call comes before this check: the one above has to have recorded the
        // error for films as well as series.
        model.setScope(Scope::Vod);
        QVERIFY2(model.errorText().contains(QLatin1String("503")), qPrintable(model.errorText()));

        // Once the provider answers, the groups come and the error goes.
        demo.clearFaults();
        model.load();
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(model.itemCount() > 0);
        QCOMPARE(model.errorText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestGroupPickerModel)
#include "tst_grouppickermodel.moc"
