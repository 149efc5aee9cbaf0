#include "guide/epgdata.h"
#include "guide/epgschedule.h"
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

namespace {
LiveStream channel(qint64 id, const QString &name, std::optional<QString> category, std::optional<qint64> num = {})
{
    LiveStream s;
    s.stream_id = id;
    s.name = name;
    s.category_id = std::move(category);
    s.num = num ? num : std::optional<qint64>(id);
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

QList<std::pair<QString, QList<qint64>>> shape(const QList<ChannelListModel::Group> &groups)
{
    QList<std::pair<QString, QList<qint64>>> out;
    for (const auto &g : groups)
        out.append({g.title, ids(g.channels)});
    return out;
}

// A small catalogue: two named categories, one category the provider never
// listed, and channels without any category.
const QList<LiveStream> kStreams{
    channel(1, "Das Erste HD", "10"), channel(2, "ZDF", "10"),     channel(3, "Sport1", "20"),
    channel(4, "Eurosport", "20"),    channel(5, "Radio Bremen", {}), channel(6, "Kika", "99"),
    channel(7, "arte", "10"),         channel(8, "Phoenix", {}),
};
const QList<Category> kCategories{category("10", "Vollprogramm"), category("20", "Sport")};
const QHash<QString, QString> kNames{{"10", "Vollprogramm"}, {"20", "Sport"}};

std::shared_ptr<const EpgData> guide(const QDateTime &now, bool withNext)
{
    EpgData::Builder b;
    const quint32 id = b.intern("ard.de");
    const qint64 t = now.toMSecsSinceEpoch();
    b.add(id, id, t - 3600'000, t - 600'000, "Früher", "");
    b.add(id, id, t - 600'000, t + 1200'000, "Tagesschau", "");
    if (withNext)
        b.add(id, id, t + 1200'000, t + 4800'000, "Tatort", "");
    return b.finish(true);
}
}

/// The live list's derived lists: what is hidden, searched, grouped and how
/// each row reads.
class TestChannelListModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ChannelPrefs> m_prefs;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<ChannelListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath("s.json"));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath("s.json"));
        m_prefs = std::make_unique<ChannelPrefs>(*m_settings);
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_model = std::make_unique<ChannelListModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setSources(m_prefs.get(), nullptr, m_parental.get());
        m_model->setCategories(kCategories, kNames);
        m_model->setStreams(kStreams);
    }

    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
    }

    void hiddenCategoryLeavesEverySection()
    {
        m_prefs->toggleFavorite(3);
        m_prefs->toggleCategory("20");
        QCOMPARE(ids(m_model->visibleStreams()), (QList<qint64>{1, 2, 5, 6, 7, 8}));
        QVERIFY(m_model->favoriteStreams().isEmpty());
        // Hiding by name is for films and series; the live list ignores it.
        m_prefs->setHiddenGroupNames({"Vollprogramm"});
        QCOMPARE(m_model->visibleCount(), 6);
        // The category bar no longer offers the hidden group.
        QCOMPARE(m_model->categoryBar().size(), 1);
        QCOMPARE(m_model->categoryBar().first().toMap().value("categoryName").toString(), QString("Vollprogramm"));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("everything") << QString() << QString() << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("category drops channels without one") << "10" << QString() << QList<qint64>{1, 2, 7};
        QTest::newRow("search ignores case, matches inside") << QString() << "SPORT" << QList<qint64>{3, 4};
        QTest::newRow("search inside a category") << "10" << "e" << QList<qint64>{1, 7};
        QTest::newRow("search text used as typed") << QString() << "zdf " << QList<qint64>{};
    }

    void filters()
    {
        QFETCH(QString, selected);
        QFETCH(QString, search);
        QFETCH(QList<qint64>, expected);
        m_model->setSelectedCategory(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        m_model->setSearch(search);
        QCOMPARE(ids(m_model->visibleStreams()), expected);
        QCOMPARE(m_model->rowCount(), expected.size());
    }

    void favouritesOnlyOnce()
    {
        m_prefs->toggleFavorite(7);
        m_prefs->toggleFavorite(5);
        QCOMPARE(ids(m_model->favoriteStreams()), (QList<qint64>{5, 7}));
        QCOMPARE(m_model->favoriteCount(), 2);
        QCOMPARE(m_model->rowCount(), 8);
        m_prefs->setGroupByCategory(false);
        QCOMPARE(m_model->rowCount(), 8);
        const QString counted = m_model->data(m_model->index(7), ChannelListModel::SectionRole).toString();
        QCOMPARE(ChannelListModel::sectionTitle(counted), QString("6 Sender"));
        QCOMPARE(ChannelListModel::sectionTitle(
                     m_model->data(m_model->index(0), ChannelListModel::SectionRole).toString()),
                 QString("Favoriten"));
        for (const auto &g : m_model->grouped())
            QVERIFY(!ids(g.channels).contains(7));
    }

    void grouping()
    {
        // Known groups in name order (no user order), then the unknown ones by title.
        using Shape = QList<std::pair<QString, QList<qint64>>>;
        QCOMPARE(shape(m_model->grouped()), (Shape{{"Sport", {3, 4}},
                                                   {"Vollprogramm", {1, 2, 7}},
                                                   {"Ohne Kategorie", {5, 8}},
                                                   {"Ohne Kategorie", {6}}}));
        m_prefs->saveOrder({"10", "20"}, ChannelPrefs::Scope::Live);
        QCOMPARE(m_model->grouped().first().title, QString("Vollprogramm"));

        // No channel lost or doubled in the rows.
        QSet<qint64> seen;
        for (int r = 0; r < m_model->rowCount(); ++r)
            seen.insert(m_model->data(m_model->index(r), ChannelListModel::StreamIdRole).toLongLong());
        QCOMPARE(seen.size(), kStreams.size());
    }

    void rowsWithoutGuide()
    {
        QCOMPARE(m_model->data(m_model->index(0), ChannelListModel::SubtitleRole).toString(), QString("Nr. 3"));
        m_parental->toggleLock(3);
        QVERIFY(m_model->data(m_model->index(0), ChannelListModel::IsMarkedLockedRole).toBool());
        // A lock is only a mark until protection is on.
        QVERIFY(!m_model->data(m_model->index(0), ChannelListModel::IsLockedRole).toBool());
        QVERIFY(m_parental->setPin("1234"));
        QVERIFY(m_model->data(m_model->index(0), ChannelListModel::IsLockedRole).toBool());
    }

    void nowNextLine_data()
    {
        QTest::addColumn<bool>("withNext");
        QTest::addColumn<int>("minutesFromNow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("current and next") << true << 0 << "20:50 Tagesschau  \u00b7  21:20 Tatort";
        QTest::newRow("current without next") << false << 0 << "20:50 Tagesschau";
        QTest::newRow("nothing running: only the next") << true << -65 << "20:00 Früher";
        QTest::newRow("after the guide ends") << true << 200 << QString();
    }

    void nowNextLine()
    {
        QFETCH(bool, withNext);
        QFETCH(int, minutesFromNow);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 10), QTime(21, 0));
        const auto data = guide(now, withNext);
        const EpgSchedule schedule(data, {data->group("ard.de")});
        const auto line = ChannelListModel::epgLine(schedule, now.addSecs(minutesFromNow * 60));
        QCOMPARE(line.value_or(QString()), expected);
        QCOMPARE(line.has_value(), !expected.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChannelListModel)
#include "tst_channellistmodel.moc"
