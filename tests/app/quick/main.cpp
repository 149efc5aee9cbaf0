#include "app/compositionroot.h"
#include "demo-provider/demoprovider.h"
#include "guide/xmltvepg.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "panel/panelconfig.h"
#include "parental/parentalcontrol.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "qmlplugins.h"
#include "quicktestfixture.h"
#include "session/appstate.h"
#include "session/profilestore.h"

/// Lets a QML test make the demo provider misbehave on one action.
class DemoControl : public QObject
{
    Q_OBJECT
public:
    explicit DemoControl(DemoProvider *demo) : m_demo(demo) {}
    Q_INVOKABLE void setFault(const QString &action, const QString &rule)
    {
        m_demo->setFault(action, DemoProvider::Fault::parse(rule));
    }

private:
    DemoProvider *m_demo;
};

/// Gives the screens under test a real session state logged in against a
/// demo provider on loopback.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void applyProcessSettings() override { CompositionRoot::applyProcessSettings(); }

    void prepare() override
    {
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
        m_control = std::make_unique<DemoControl>(m_demo.get());
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.app.screens"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_epg = std::make_unique<XmltvEpg>();
        m_profiles = std::make_unique<ProfileStore>(*m_keychain, *m_settings);
        m_recorder = std::make_unique<Recorder>();
        m_downloads = std::make_unique<DownloadsStore>(filePath(QStringLiteral("Downloads")));
        m_panel = std::make_unique<PanelConfig>(*m_settings);
        expose(QStringLiteral("guideStore"), m_epg.get());
        expose(QStringLiteral("profileStore"), m_profiles.get());
        expose(QStringLiteral("recorderStore"), m_recorder.get());
        expose(QStringLiteral("parentalControl"), m_parental.get());
        expose(QStringLiteral("appState"), m_app.get());
        expose(QStringLiteral("downloadsStore"), m_downloads.get());
        expose(QStringLiteral("panelConfigStore"), m_panel.get());
        expose(QStringLiteral("demo"), m_control.get());
        expose(QStringLiteral("demoUrl"), m_demo->baseUrl().toString());
    }

    void release() override
    {
        if (m_app)
            m_app->logout();
    }

private:
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<DemoControl> m_control;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<XmltvEpg> m_epg;
    std::unique_ptr<ProfileStore> m_profiles;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<DownloadsStore> m_downloads;
    std::unique_ptr<PanelConfig> m_panel;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_appscreens, Setup)
#include "main.moc"
