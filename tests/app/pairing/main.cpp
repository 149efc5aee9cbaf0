#include "../../panel/pairpage.h"

#include "app/compositionroot.h"
#include "demo-provider/demoprovider.h"
#include "panel/panelconfig.h"
#include "panel/referencepanel.h"
#include "parental/parentalcontrol.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "qmlplugins.h"
#include "quicktestfixture.h"
#include "session/appstate.h"

/// What the browser does on the panel's pairing page, for the screen test.
class PanelPage : public QObject
{
    Q_OBJECT
public:
    explicit PanelPage(QUrl panel) : m_panel(std::move(panel)) {}
    Q_INVOKABLE int assignLine(const QString &playerId, const QString &pairingPassword, const QString &security)
    {
        return assignLineOnPairPage(m_nam, m_panel, playerId, pairingPassword, security);
    }

private:
    QNetworkAccessManager m_nam;
    QUrl m_panel;
};

/// The pairing screen against the reference panel, which hands out the demo provider's line.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void applyProcessSettings() override { CompositionRoot::applyProcessSettings(); }

    void prepare() override
    {
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
        ReferencePanel::Options options;
        options.providerURL = m_demo->baseUrl();
        // Few rounds: the panel seals on this thread, and the sanitizer makes each one slow.
        options.pairingIterations = 1000;
        m_panel = std::make_unique<ReferencePanel>(options);
        QVERIFY(m_panel->listen(0));
        m_page = std::make_unique<PanelPage>(m_panel->baseUrl());
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.app.pairing"));
        m_config = std::make_unique<PanelConfig>(*m_settings, m_panel->baseUrl());
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->setPanel(m_config.get());
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        expose(QStringLiteral("parentalControl"), m_parental.get());
        expose(QStringLiteral("appState"), m_app.get());
        expose(QStringLiteral("panelPage"), m_page.get());
        expose(QStringLiteral("panelUrl"), m_panel->baseUrl().toString());
    }

    void release() override
    {
        if (m_app)
            m_app->logout();
    }

private:
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<ReferencePanel> m_panel;
    std::unique_ptr<PanelPage> m_page;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<PanelConfig> m_config;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ParentalControl> m_parental;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_pairingscreen, Setup)
#include "main.moc"
