#include "demo-provider/demoprovider.h"
#include "guide/xmltvepg.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "panel/panelconfig.h"
#include "parental/parentalcontrol.h"
#include "playback/resumestore.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "quicktestfixture.h"
#include "session/appstate.h"
#include "session/profilestore.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_AccountPlugin)

/// How often the demo provider was asked for its guide.
class DemoCounter : public QObject
{
    Q_OBJECT
public:
    explicit DemoCounter(DemoProvider *demo) : m_demo(demo) {}
    Q_INVOKABLE int guideRequests() const { return m_demo->requestCount(QStringLiteral("xmltv")); }

private:
    DemoProvider *m_demo;
};

/// Hands the account screen a session on a small demo provider, and the
/// stores it works on, each on files of its own.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        DemoProvider::Options options;
        options.channels = 20;
        options.epgDays = 1;
        m_demo = std::make_unique<DemoProvider>(options);
        QVERIFY(m_demo->listen(0));
        m_counter = std::make_unique<DemoCounter>(m_demo.get());
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.account.view"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_epg = std::make_unique<XmltvEpg>();
        m_profiles = std::make_unique<ProfileStore>(*m_keychain, *m_settings);
        m_recorder = std::make_unique<Recorder>();
        m_downloads = std::make_unique<DownloadsStore>(filePath(QStringLiteral("Downloads")));
        m_resume = std::make_unique<ResumeStore>(*m_settings);
        m_panel = std::make_unique<PanelConfig>(*m_settings);
        expose(QStringLiteral("testAppState"), m_app.get());
        expose(QStringLiteral("testParental"), m_parental.get());
        expose(QStringLiteral("testEpg"), m_epg.get());
        expose(QStringLiteral("testProfiles"), m_profiles.get());
        expose(QStringLiteral("testRecorder"), m_recorder.get());
        expose(QStringLiteral("testDownloads"), m_downloads.get());
        expose(QStringLiteral("testResume"), m_resume.get());
        expose(QStringLiteral("testPanel"), m_panel.get());
        expose(QStringLiteral("demo"), m_counter.get());
    }

    void release() override
    {
        m_panel.reset();
        m_resume.reset();
        m_downloads.reset();
        m_recorder.reset();
        m_profiles.reset();
        m_epg.reset();
        m_parental.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<DemoCounter> m_counter;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<XmltvEpg> m_epg;
    std::unique_ptr<ProfileStore> m_profiles;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<DownloadsStore> m_downloads;
    std::unique_ptr<ResumeStore> m_resume;
    std::unique_ptr<PanelConfig> m_panel;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_accountview, Setup)
#include "tst_accountview_main.moc"
