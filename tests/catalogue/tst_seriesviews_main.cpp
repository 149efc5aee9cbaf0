/*
 * Hosts the QML tests of the series screens in a process with a demo provider and a logged-in
 * session. The setup object builds the provider first, then the stores and the AppState that
 * depend on it, and exposes them to QML under fixed names. QML tests provoke faults and read
 * request counts through a small control object that forwards to the provider. On release the
 * objects that use the settings go first, while the settings, keychain and provider live until the
 * setup object itself is destroyed.
 */
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "offline/downloadsstore.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "playback/resumestore.h"
#include "quicktestfixture.h"
#include "session/appstate.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Statically linked QML plugins must be imported by name, or the linker may drop them and the QML
// imports fail at run time.
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_LivePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_CataloguePlugin)

/// What the screens' tests steer on the demo provider: faults and request counts.
class DemoControl : public QObject
{
    Q_OBJECT
public:
    // The provider is borrowed, not owned, and must outlive this object.
    explicit DemoControl(DemoProvider *demo) : m_demo(demo) {}
    // QML passes the fault as text, and Fault::parse turns it into the provider's own type.
    Q_INVOKABLE void fault(const QString &action, const QString &fault) { m_demo->setFault(action, DemoProvider::Fault::parse(fault)); }
    Q_INVOKABLE void clearFaults() { m_demo->clearFaults(); }
    Q_INVOKABLE int requests(const QString &action) const { return m_demo->requestCount(action); }
    Q_INVOKABLE void resetCounts() { m_demo->resetRequestCounts(); }
    /// The first series with at least two seasons, as the list shows it.
    Q_INVOKABLE qint64 longSeriesId() const
    {
        for (int i = 0; i < m_demo->options().series; ++i) {
            const qint64 id = m_demo->catalogue().seriesId(i);
            // Looks for episode 1 of season 2: ids step by 100 per series and 20 per season, so
            // series index 3 gives 900000 + 300 + 40 + 1 = 900341. If that id exists, the series
            // has a second season.
            if (m_demo->catalogue().hasEpisode(QString::number(900000 + i * 100 + 2 * 20 + 1)))
                return id;
        }
        // No series qualifies; a QML test can tell this from a real id.
        return -1;
    }

private:
    DemoProvider *m_demo;
};

/// A session logged in to the demo provider, with preferences, positions and
/// downloads on files of their own.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void applyProcessSettings() override
    {
        QuickTestFixture::applyProcessSettings();
        AppPaths::setBaseDirectory(filePath(QStringLiteral("data")));
    }

    void prepare() override
    {
        m_demo = std::make_unique<DemoProvider>();
        // A failed check returns from prepare() at once, so nothing below is built or exposed.
        QVERIFY(m_demo->listen(0));
        m_control = std::make_unique<DemoControl>(m_demo.get());
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.series.views"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        m_downloads = std::make_unique<DownloadsStore>(filePath(QStringLiteral("Downloads")));
        m_prefs = std::make_unique<ChannelPrefs>(*m_settings);
        m_resume = std::make_unique<ResumeStore>(*m_settings);
        // These names are what the QML tests refer to, so renaming one here means changing the QML
        // as well. The objects stay owned by this class.
        expose(QStringLiteral("testAppState"), m_app.get());
        expose(QStringLiteral("testPrefs"), m_prefs.get());
        expose(QStringLiteral("testResume"), m_resume.get());
        expose(QStringLiteral("testDownloads"), m_downloads.get());
        expose(QStringLiteral("demo"), m_control.get());
    }

    void release() override
    {
        // Reverse order of creation: the resume store and preferences were built on m_settings,
        // which is still alive here.
        m_resume.reset();
        m_prefs.reset();
        m_downloads.reset();
        m_app.reset();
    }

private:
    // Declared before m_control, which keeps a raw pointer to the provider and is therefore
    // destroyed first.
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<DemoControl> m_control;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<DownloadsStore> m_downloads;
    std::unique_ptr<ChannelPrefs> m_prefs;
    std::unique_ptr<ResumeStore> m_resume;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_seriesviews, Setup)
#include "tst_seriesviews_main.moc"
