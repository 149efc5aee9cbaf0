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
#include "session/appstate.h"
#include "session/profilestore.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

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
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable() { CompositionRoot::applyProcessSettings(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_demo) {
            m_demo = std::make_unique<DemoProvider>();
            QVERIFY(m_demo->listen(0));
            m_control = std::make_unique<DemoControl>(m_demo.get());
            m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
            m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.app.screens"));
            m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
            m_parental = std::make_unique<ParentalControl>(*m_settings);
            m_epg = std::make_unique<XmltvEpg>();
            m_profiles = std::make_unique<ProfileStore>(*m_keychain, *m_settings);
            m_recorder = std::make_unique<Recorder>();
            m_downloads = std::make_unique<DownloadsStore>(m_dir.filePath(QStringLiteral("Downloads")));
            m_panel = std::make_unique<PanelConfig>(*m_settings);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("guideStore"), m_epg.get());
        engine->rootContext()->setContextProperty(QStringLiteral("profileStore"), m_profiles.get());
        engine->rootContext()->setContextProperty(QStringLiteral("recorderStore"), m_recorder.get());
        engine->rootContext()->setContextProperty(QStringLiteral("parentalControl"), m_parental.get());
        engine->rootContext()->setContextProperty(QStringLiteral("appState"), m_app.get());
        engine->rootContext()->setContextProperty(QStringLiteral("downloadsStore"), m_downloads.get());
        engine->rootContext()->setContextProperty(QStringLiteral("panelConfigStore"), m_panel.get());
        engine->rootContext()->setContextProperty(QStringLiteral("demo"), m_control.get());
        engine->rootContext()->setContextProperty(QStringLiteral("demoUrl"), m_demo->baseUrl().toString());
    }

    void cleanupTestCase()
    {
        if (m_app)
            m_app->logout();
    }

private:
    QTemporaryDir m_dir;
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
