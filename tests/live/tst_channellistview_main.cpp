#include "demo-provider/demoprovider.h"
#include "guide/xmltvepg.h"
#include "live/channelprefs.h"
#include "parental/parentalcontrol.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "quicktestfixture.h"
#include "session/appstate.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_LivePlugin)

/// Reads the settings file back, so a test can see what was stored.
class StoreProbe : public QObject
{
    Q_OBJECT
public:
    explicit StoreProbe(SettingsStore *live) : m_live(live) {}
    /// A stored array of numbers, as written to the file (once the changes
    /// still waiting for the end of this event-loop turn are written).
    Q_INVOKABLE QVariantList numbers(const QString &key) const
    {
        m_live->flush();
        return SettingsStore(m_live->filePath()).arrayValue(key).value_or(QVariantList());
    }

private:
    SettingsStore *m_live;
};

/// Hands the screen a session logged in to the demo provider, preferences and
/// parental control (PIN "1234") on a settings file of their own, and a guide.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
        const QString path = filePath(QStringLiteral("settings.json"));
        m_settings = std::make_unique<SettingsStore>(path);
        m_probe = std::make_unique<StoreProbe>(m_settings.get());
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.live.view"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        QCoro::waitFor(m_app->login(m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")));
        QVERIFY2(!m_app->streams().isEmpty(), qPrintable(m_app->errorTextValue()));
        m_prefs = std::make_unique<ChannelPrefs>(*m_settings);
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_parental->setPin(QStringLiteral("1234"));
        m_epg = std::make_unique<XmltvEpg>();
        expose(QStringLiteral("testAppState"), m_app.get());
        expose(QStringLiteral("testPrefs"), m_prefs.get());
        expose(QStringLiteral("testParental"), m_parental.get());
        expose(QStringLiteral("testEpg"), m_epg.get());
        expose(QStringLiteral("testStore"), m_probe.get());
        expose(QStringLiteral("grabPath"), qEnvironmentVariable("ORVANTA_GRAB"));
    }

    void release() override
    {
        m_epg.reset();
        m_parental.reset();
        m_prefs.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<StoreProbe> m_probe;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<ChannelPrefs> m_prefs;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<XmltvEpg> m_epg;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_channellistview, Setup)
#include "tst_channellistview_main.moc"
