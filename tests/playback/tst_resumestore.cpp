/*
 * Checks which playback positions ResumeStore keeps, drops or refuses to load, with real settings
 * files in a temporary folder. Each test row prepares the settings, builds a store on them, makes
 * one change and compares the store, the signals and the stored map. A store reads its map from
 * the settings it is given, so older entries are written before it is built. A second pair of
 * settings and store on the same file shows what a later run would find.
 */
#include "playback/resumestore.h"
#include "platform/settingsstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

/// ResumeStore's rules for what is remembered, forgotten and read back.
class TestResumeStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every row. The counter gives each one a new file name, so no entry
    // carries over from the row before.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("settings-%1.json").arg(++m_run));
    }

    // A position must exceed 5 s to be kept. From 95 % of a known length on the item counts as
    // seen and its entry is removed: of 6000 s that is 5700 s, inclusive.
    void save_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("expected"); // -1: no entry
        QTest::addColumn<bool>("writes");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("5 s is not worth keeping") << false << 5.0 << 6000.0 << -1.0 << false;
        QTest::newRow("5 s keeps an older entry") << true << 5.0 << 6000.0 << 100.0 << false;
        QTest::newRow("not a number keeps an older entry") << true << nan << 6000.0 << 100.0 << false;
        QTest::newRow("5.5 s is stored") << false << 5.5 << 6000.0 << 5.5 << true;
        QTest::newRow("5699 of 6000 is stored") << true << 5699.0 << 6000.0 << 5699.0 << true;
        QTest::newRow("5701 of 6000 forgets the entry") << true << 5701.0 << 6000.0 << -1.0 << true;
        QTest::newRow("exactly 95 % forgets the entry") << true << 5700.0 << 6000.0 << -1.0 << true;
        // There is no entry to remove, so the settings stay untouched and no signal is sent.
        QTest::newRow("the end of a never stored item writes nothing") << false << 6000.0 << 6000.0 << -1.0 << false;
        // With a length of zero or less there is no 95 % mark, so only the lower limit applies.
        QTest::newRow("unknown length stores any position") << false << 1234.0 << 0.0 << 1234.0 << true;
        QTest::newRow("negative length stores too") << true << 9000.0 << -1.0 << 9000.0 << true;
    }

    void save()
    {
        QFETCH(bool, storedBefore);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(double, expected);
        QFETCH(bool, writes);
        const QString key = ResumeStore::movieKey(4711);
        QCOMPARE(key, QStringLiteral("movie:4711"));

        SettingsStore settings(m_file);
        // Done ahead of the store and both spies, so the entry is loaded as an older one and its
        // own write is not counted.
        if (storedBefore)
            settings.setDictionary(QString::fromLatin1(ResumeStore::kSettingsKey), {{key, 100.0}});
        ResumeStore store(settings);
        QSignalSpy written(&settings, &SettingsStore::valueChanged);
        QSignalSpy published(&store, &ResumeStore::positionsChanged);

        store.save(key, position, duration);

        // Both signals have to agree with the expectation: a refused position may neither write
        // nor announce anything.
        QCOMPARE(written.count() > 0, writes);
        QCOMPARE(published.count() > 0, writes);
        QCOMPARE(store.contains(key), expected >= 0);
        if (expected >= 0)
            QCOMPARE(store.position(key), expected);
        // What another run reads back is what this one holds (the store
        // writes at the end of the event-loop turn, or now when asked).
        settings.flush();
        SettingsStore reread(m_file);
        ResumeStore again(reread);
        QCOMPARE(again.positions(), store.positions());
    }

    void readsOnlyAWellFormedMap_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("numbers, whole and fractional")
            << QVariantMap{{QStringLiteral("movie:1"), 12.5}, {QStringLiteral("series:901"), qint64(300)}} << 2;
        // The map is taken whole or not at all. The valid 12.5 is dropped along with the text,
        // even though that text looks like a number.
        QTest::newRow("one text value spoils the map")
            << QVariantMap{{QStringLiteral("movie:1"), 12.5}, {QStringLiteral("movie:2"), QStringLiteral("99")}} << 0;
        QTest::newRow("a flag is not a position")
            << QVariantMap{{QStringLiteral("movie:1"), true}} << 0;
    }

    void readsOnlyAWellFormedMap()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, count);
        SettingsStore settings(m_file);
        settings.setDictionary(QString::fromLatin1(ResumeStore::kSettingsKey), stored);
        ResumeStore store(settings);
        QCOMPARE(store.count(), count);
        // The entry is stored as series:901 and read through episodeKey("901"), so this also fixes
        // the form of episode keys.
        if (count > 0)
            QCOMPARE(store.position(ResumeStore::episodeKey(QStringLiteral("901"))), 300.0);
        // A map that was not read stays stored until the next write replaces it.
        QCOMPARE(settings.dictionaryValue(QString::fromLatin1(ResumeStore::kSettingsKey))->size(), stored.size());
        // The new map holds what was loaded plus this entry: three after the good map, but one
        // after a rejected one, whose old values are then gone.
        store.save(QStringLiteral("movie:3"), 60, 0);
        QCOMPARE(settings.dictionaryValue(QString::fromLatin1(ResumeStore::kSettingsKey))->size(), count + 1);
    }

    void removeWritesOnlyWhenSomethingWentAway()
    {
        SettingsStore settings(m_file);
        ResumeStore store(settings);
        store.save(QStringLiteral("movie:1"), 60, 600);
        // Attached after the save, so only writes caused by remove() are counted.
        QSignalSpy written(&settings, &SettingsStore::valueChanged);
        QVERIFY(!store.remove(QStringLiteral("movie:2")));
        QCOMPARE(written.count(), 0);
        QVERIFY(store.remove(QStringLiteral("movie:1")));
        QCOMPARE(written.count(), 1);
        QCOMPARE(store.count(), 0);
        // An unknown key reads as 0, the same as the beginning; contains() is what tells the two
        // apart.
        QCOMPARE(store.position(QStringLiteral("movie:1")), 0.0);
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    int m_run = 0;
};

// Settings and signals need an event loop but no display.
QTEST_GUILESS_MAIN(TestResumeStore)
#include "tst_resumestore.moc"
