#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "quicktestfixture.h"
#include "session/appstate.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_LivePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_CataloguePlugin)

/// Hands the Filme tab a session logged in to the demo provider and group
/// preferences on a settings file of their own.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        DemoProvider::Options options;
        options.films = 120;
        m_demo = std::make_unique<DemoProvider>(options);
        QVERIFY(m_demo->listen(0));
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.catalogue.view"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        // Blocks until the login coroutine has finished, so the check below sees its result.
        QCoro::waitFor(m_app->login(m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")));
        QVERIFY2(m_app->hasCreds(), qPrintable(m_app->errorTextValue()));
        m_prefs = std::make_unique<ChannelPrefs>(*m_settings);
        expose(QStringLiteral("testAppState"), m_app.get());
        expose(QStringLiteral("testPrefs"), m_prefs.get());
    }

    void release() override
    {
        // Both objects were built on *m_settings and must go while it still exists.
        m_prefs.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ChannelPrefs> m_prefs;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_vodlistview, Setup)
#include "tst_vodlistview_main.moc"
