#include "live/channelprefs.h"
#include "platform/settingsstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
LiveStream channel(qint64 id, const QString &name, std::optional<qint64> num = std::nullopt)
{
    LiveStream s;
    s.stream_id = id;
    s.name = name;
    s.num = num;
    return s;
}

Category category(const QString &id, const QString &name)
{
    Category c;
    c.category_id = id;
    c.category_name = name;
    return c;
}

QList<qint64> ids(const QList<LiveStream> &streams)
{
    QList<qint64> out;
    for (const auto &s : streams)
        out.append(s.stream_id);
    return out;
}

QStringList ids(const QList<Category> &categories)
{
    QStringList out;
    for (const auto &c : categories)
        out.append(c.category_id);
    return out;
}
}

/// Browsing preferences: what is read back from storage, how channels and
/// groups are ordered, and what each toggle writes.
class TestChannelPrefs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    // Qt Test runs this before every test function and again before each data row, so a row never
    // sees values stored by the previous one. On the first run there is no file yet; the failed
    // removal is ignored.
    void init() { QFile::remove(path()); }

    void defaultsWithNothingStored()
    {
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        QCOMPARE(prefs.sortMode(), ChannelPrefs::SortMode::Number);
        QVERIFY(prefs.ascending());
        QVERIFY(prefs.groupByCategory());
        QVERIFY(prefs.favorites().isEmpty());
        QVERIFY(prefs.hiddenCategories().isEmpty());
        QVERIFY(prefs.hiddenGroupNames().isEmpty());
        QVERIFY(prefs.order(ChannelPrefs::Scope::Live).isEmpty());
    }

    void wronglyTypedValuesReadAsDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("unknown sort mode") << "live.sortMode" << QVariant(QStringLiteral("channel"));
        QTest::newRow("sort mode as number") << "live.sortMode" << QVariant(qint64(1));
        // The text says false while the default is true, so a lenient conversion to bool would
        // show up as a failure; the integer 0 in the next row works the same way.
        QTest::newRow("ascending as string") << "live.ascending" << QVariant(QStringLiteral("false"));
        QTest::newRow("grouping as integer") << "live.groupByCategory" << QVariant(qint64(0));
        // One element of the wrong type costs the whole list: [1, "2"] must read as empty, not as
        // {1}.
        QTest::newRow("favourites with a string") << "live.favorites"
                                                  << QVariant(QVariantList{qint64(1), QStringLiteral("2")});
        QTest::newRow("favourites with a float") << "live.favorites" << QVariant(QVariantList{qint64(1), 2.5});
        QTest::newRow("hidden ids with a number") << "live.hiddenCategories"
                                                  << QVariant(QVariantList{QStringLiteral("3"), qint64(4)});
        QTest::newRow("order not an array") << "live.categoryOrder" << QVariant(QStringLiteral("5,2"));
    }

    void wronglyTypedValuesReadAsDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        {
            // This store's scope ends before the next one opens the file, so the preferences below
            // start from storage and not from values held in memory.
            SettingsStore settings(path());
            switch (stored.typeId()) {
            case QMetaType::QString: settings.setString(key, stored.toString()); break;
            case QMetaType::LongLong: settings.setInt(key, stored.toLongLong()); break;
            default: settings.setArray(key, stored.toList()); break;
            }
        }
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        QCOMPARE(prefs.sortMode(), ChannelPrefs::SortMode::Number);
        QVERIFY(prefs.ascending());
        QVERIFY(prefs.groupByCategory());
        QVERIFY(prefs.favorites().isEmpty());
        QVERIFY(prefs.hiddenCategories().isEmpty());
        QVERIFY(prefs.categoryOrder().isEmpty());
    }

    void assignmentsPersist()
    {
        {
            SettingsStore settings(path());
            ChannelPrefs prefs(settings);
            QSignalSpy spy(&prefs, &ChannelPrefs::sortModeChanged);
            prefs.setSortMode(ChannelPrefs::SortMode::Name);
            prefs.setSortMode(ChannelPrefs::SortMode::Name);
            QCOMPARE(spy.count(), 1);
            prefs.setAscending(false);
            prefs.setGroupByCategory(false);
            prefs.toggleFavorite(42);
            // The order goes to the series scope alone, and the film scope is read after reopening
            // to show that the two do not share an order.
            prefs.saveOrder({QStringLiteral("7"), QStringLiteral("3")}, ChannelPrefs::Scope::Series);
            QCOMPARE(settings.stringValue(QStringLiteral("live.sortMode")), QStringLiteral("name"));
        }
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        QCOMPARE(prefs.sortMode(), ChannelPrefs::SortMode::Name);
        QVERIFY(!prefs.ascending());
        QVERIFY(!prefs.groupByCategory());
        QCOMPARE(prefs.favorites(), QSet<qint64>{42});
        QCOMPARE(prefs.order(ChannelPrefs::Scope::Series), (QStringList{"7", "3"}));
        QVERIFY(prefs.order(ChannelPrefs::Scope::Vod).isEmpty());
    }

    void sorting_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QList<LiveStream>>("input");
        QTest::addColumn<QList<qint64>>("expected");

        // Sort keys are 12, 7 (the stream id, since B has no number) and 5, which gives C, B, A
        // and so 3, 7, 1.
        const QList<LiveStream> numbered{channel(1, "A", 12), channel(7, "B"), channel(3, "C", 5)};
        QTest::newRow("missing number falls back to stream id") << false << true << numbered << QList<qint64>{3, 7, 1};

        // X and Y share number 4. Ascending keeps them as given, 3, 1, 2; descending must be the
        // exact reverse, 2, 1, 3, where a stable sort with a flipped comparison would leave 1
        // before 2.
        const QList<LiveStream> equal{channel(1, "X", 4), channel(2, "Y", 4), channel(3, "Z", 1)};
        QTest::newRow("equal numbers keep server order") << false << true << equal << QList<qint64>{3, 1, 2};
        QTest::newRow("descending mirrors equal numbers") << false << false << equal << QList<qint64>{2, 1, 3};

        // Compared character by character, kanal 10 would come before Kanal 2 because 1 sorts
        // before 2; by value 2 is less than 10, so the ids come out as 3, 2, 1.
        const QList<LiveStream> names{channel(1, "kanal 10"), channel(2, "Kanal 2"), channel(3, "ARD")};
        QTest::newRow("digits by value, case ignored") << true << true << names << QList<qint64>{3, 2, 1};
        QTest::newRow("names descending") << true << false << names << QList<qint64>{1, 2, 3};
    }

    void sorting()
    {
        QFETCH(bool, byName);
        QFETCH(bool, ascending);
        QFETCH(QList<LiveStream>, input);
        QFETCH(QList<qint64>, expected);
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        prefs.setSortMode(byName ? ChannelPrefs::SortMode::Name : ChannelPrefs::SortMode::Number);
        prefs.setAscending(ascending);
        QCOMPARE(ids(prefs.sorted(input)), expected);
    }

    void categoryOrder_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("asListed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no order: by name") << QStringList() << false << QStringList{"9", "3", "2", "5"};
        QTest::newRow("stored first, new ones by name")
            << QStringList{"5", "2"} << false << QStringList{"5", "2", "9", "3"};
        QTest::newRow("unknown ids ignored, duplicates harmless")
            << QStringList{"77", "2", "5", "2"} << false << QStringList{"2", "5", "9", "3"};
        // A playlist's groups, as its file lists them.
        QTest::newRow("no order: as listed") << QStringList() << true << QStringList{"2", "3", "5", "9"};
        QTest::newRow("stored first, new ones as listed")
            << QStringList{"9", "3"} << true << QStringList{"9", "3", "2", "5"};
    }

    void categoryOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, asListed);
        QFETCH(QStringList, expected);
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        prefs.saveOrder(stored, ChannelPrefs::Scope::Live);
        const QList<Category> cats{category("2", "Sport"), category("3", "Nachrichten"), category("5", "Sport 10"),
                                   category("9", "Kinder")};
        QCOMPARE(ids(prefs.orderedCategories(cats, ChannelPrefs::Scope::Live,
                                             asListed ? ChannelPrefs::Unranked::AsListed : ChannelPrefs::Unranked::ByName)),
                 expected);
        // Other catalogues are unaffected by the live order.
        QCOMPARE(ids(prefs.orderedCategories(cats, ChannelPrefs::Scope::Vod)), (QStringList{"9", "3", "2", "5"}));
    }

    void togglingTwiceRestores()
    {
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        prefs.toggleFavorite(5);
        prefs.toggleFavorite(9);
        // The second toggle of 5 takes it out again, leaving 9 alone. With one element left, the
        // stored array can be compared without caring about the set's iteration order.
        prefs.toggleFavorite(5);
        QCOMPARE(prefs.favorites(), QSet<qint64>{9});
        QCOMPARE(settings.arrayValue(QStringLiteral("live.favorites")), QVariantList{qint64(9)});
        prefs.toggleCategory(QStringLiteral("3"));
        prefs.toggleCategory(QStringLiteral("3"));
        QVERIFY(prefs.hiddenCategories().isEmpty());
        QVERIFY(prefs.hiddenGroupNames().isEmpty());
    }

    void hidingByScope()
    {
        SettingsStore settings(path());
        ChannelPrefs prefs(settings);
        // Hiding a film group records its name only; the live group below records name and id.
        prefs.setHidden({category("10", "Filme HD")}, true, ChannelPrefs::Scope::Vod);
        QCOMPARE(prefs.hiddenGroupNames(), QSet<QString>{"Filme HD"});
        QVERIFY(prefs.hiddenCategories().isEmpty());

        prefs.setHidden({category("3", "Sport")}, true, ChannelPrefs::Scope::Live);
        QCOMPARE(prefs.hiddenGroupNames(), (QSet<QString>{"Filme HD", "Sport"}));
        QCOMPARE(prefs.hiddenCategories(), QSet<QString>{"3"});

        // Showing through the live scope clears both names, even though 10 was hidden as a film
        // group and never entered the id set.
        prefs.setHidden({category("3", "Sport"), category("10", "Filme HD")}, false, ChannelPrefs::Scope::Live);
        QVERIFY(prefs.hiddenGroupNames().isEmpty());
        QVERIFY(prefs.hiddenCategories().isEmpty());
        // The key must still hold an empty array after the last name goes; an unset value would
        // not compare equal.
        QCOMPARE(settings.arrayValue(QStringLiteral("hidden.groupNames")), QVariantList());

        // Many groups at once are one change per set, not one per group.
        QList<Category> many;
        for (int i = 0; i < 50; ++i)
            many.append(category(QString::number(i), QStringLiteral("Gruppe %1").arg(i)));
        // The spies are created after the earlier changes, so they count the bulk call alone. From
        // here on this local ids hides the helper function of the same name.
        QSignalSpy ids(&prefs, &ChannelPrefs::hiddenCategoriesChanged);
        QSignalSpy names(&prefs, &ChannelPrefs::hiddenGroupNamesChanged);
        QSignalSpy written(&settings, &SettingsStore::valueChanged);
        prefs.setHidden(many, true, ChannelPrefs::Scope::Live);
        QCOMPARE(ids.size(), 1);
        QCOMPARE(names.size(), 1);
        QCOMPARE(written.size(), 2);
        QCOMPARE(prefs.hiddenCategories().size(), 50);
    }
};

QTEST_GUILESS_MAIN(TestChannelPrefs)
#include "tst_channelprefs.moc"
