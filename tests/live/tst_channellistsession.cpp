#include "demo-provider/demoprovider.h"
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

/// The channel list bound to a real session against the demo provider: the
/// channels, categories and the selected category flow both ways.
class TestChannelListSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;

private Q_SLOTS:
    void initTestCase()
    {
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.live.session"));
        QVERIFY(m_keychain->available());
    }

    void followsSessionAndWritesSelectionBack()
    {
        AppState app(*m_keychain, *m_settings);
        ChannelPrefs prefs(*m_settings);
        prefs.setGroupByCategory(false);
        ChannelListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChannelPrefs(&prefs);
        model.setAppState(&app);
        QCOMPARE(model.rowCount(), 0);

        // Logging in loads the lists; the list follows without being told.
        QCoro::waitFor(app.login(m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")));
        QVERIFY2(!app.streams().isEmpty(), qPrintable(app.errorTextValue()));
        QCOMPARE(model.rowCount(), app.streams().size());
        QCOMPARE(model.categoryBar().size(), app.categories().size());

        // A tap in the category row selects in the session, and the list filters.
        const QString cat = app.categories().first().category_id;
        model.selectCategory(cat);
        QCOMPARE(app.selectedCategory(), std::optional(cat));
        QCOMPARE(model.selectedCategoryText(), cat);
        QVERIFY(model.rowCount() > 0);
        QVERIFY(model.rowCount() < app.streams().size());
        for (int r = 0; r < model.rowCount(); ++r)
            QCOMPARE(model.index(r).data(ChannelListModel::CategoryIdRole).toString(), cat);

        // A selection made elsewhere in the app shows here too; "Alle" clears it.
        app.setSelectedCategory(std::nullopt);
        QCOMPARE(model.selectedCategoryText(), QString());
        QCOMPARE(model.rowCount(), app.streams().size());
        model.selectCategory(cat);
        model.selectCategory(QString());
        QCOMPARE(app.selectedCategory(), std::nullopt);

        // A list bound late starts from the session's current state.
        app.setSelectedCategory(cat);
        ChannelListModel late;
        late.setAppState(&app);
        QCOMPARE(late.selectedCategoryText(), cat);
        QCOMPARE(late.rowCount(), model.rowCount());

        app.logout();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.categoryBar().isEmpty());
    }

    void startUpLoadsChannelsOnlyWhenThereAreNone()
    {
        // The line stored by the login above; a fresh session loads nothing by itself.
        AppState seed(*m_keychain, *m_settings);
        QCoro::waitFor(seed.login(m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")));
        AppState app(*m_keychain, *m_settings);
        QVERIFY(app.hasCreds());
        QVERIFY(app.streams().isEmpty());
        ChannelListModel model;
        model.setAppState(&app);
        m_demo->resetRequestCounts();
        QCoro::waitFor(model.startUp());
        QCOMPARE(model.rowCount(), app.streams().size());
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_live_streams")), 1);

        QCoro::waitFor(model.startUp());
        QCOMPARE(m_demo->requestCount(QStringLiteral("get_live_streams")), 1);
    }
};

QTEST_MAIN(TestChannelListSession)
#include "tst_channellistsession.moc"
