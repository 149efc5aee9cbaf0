#include "compositionroot.h"

#include "catalogue/ratingsservice.h"
#include "catalogue/tmdbservice.h"
#include "guide/erinnerungenstore.h"
#include "guide/xmltvepg.h"
#include "live/guidelinker.h"
#include "imagenetworkfactory.h"
#include "live/channelprefs.h"
#include "live/playlistidcarryover.h"
#include "offline/downloadsstore.h"
#include "offline/recorder.h"
#include "panel/panelconfig.h"
#include "parental/parentalcontrol.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/logging.h"
#include "platform/mediasession.h"
#include "platform/mprisservice.h"
#include "platform/notificationcenter.h"
#include "platform/screensaverinhibitor.h"
#include "platform/settingsstore.h"
#include "playback/externalplayer.h"
#include "playback/resumestore.h"
#include "playback/vlcplayback.h"
#include "playback/vlcinstance.h"
#include "session/appstate.h"
#include "session/archiveresolver.h"
#include "session/catchupservice.h"
#include "session/profilestore.h"
#include "screenshottour.h"
#include "windowstatekeeper.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlPropertyMap>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

/// The shared map refuses writes from QML: a screen must not swap out a state object.
class SharedMap : public QQmlPropertyMap
{
public:
    explicit SharedMap(QObject *parent)
        : QQmlPropertyMap(this, parent)
    {
    }

protected:
    QVariant updateValue(const QString &key, const QVariant &) override { return value(key); }
};

} // namespace

void CompositionRoot::applyProcessSettings()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own messages (network errors above all) reach the user, so they are German too.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        qCWarning(lcApp) << "German Qt translations (qtbase_de.qm) not found";
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

QString CompositionRoot::keychainService(const QString &dataDirectory)
{
    // A run with its own data folder (the demo, tests by hand) keeps its lines
    // apart from the user's own, as it does with every file.
    QString service = QString::fromLatin1(KeychainStore::kDefaultService);
    if (!dataDirectory.isEmpty())
        service += QStringLiteral(":") + dataDirectory;
    return service;
}

void CompositionRoot::registerShared(QQmlPropertyMap *map)
{
    qmlRegisterSingletonInstance("Orvanta.Shared", 1, 0, "Shared", map);
}

namespace {
QCoro::Task<std::optional<QString>> explainRefusal(QPointer<AppState> app, QUrl address)
{
    if (!app)
        co_return std::nullopt;
    co_return co_await app->playbackRefusalFor(std::move(address));
}
} // namespace

CompositionRoot::CompositionRoot(LaunchOptions *launch, QObject *parent)
    : QObject(parent)
    , m_launch(launch)
    , m_shared(new SharedMap(this))
{
    applyProcessSettings();
    createStateObjects();
    m_shared->freeze();
}

CompositionRoot::~CompositionRoot()
{
    VlcPlayback::setFailureExplainer({});
}

void CompositionRoot::share(const char *name, QObject *object)
{
    m_shared->insert(QString::fromLatin1(name), QVariant::fromValue(object));
}

void CompositionRoot::createStateObjects()
{
    // libVLC loads its plugins for a second or more: done now, in the
    // background, the first channel opened does not wait for it.
    VlcInstance::prepareInBackground();
    m_settings = std::make_unique<SettingsStore>();
    // A damaged settings file was moved aside and the app starts afresh: the
    // user is told once, with the place of the old file, rather than finding
    // the line, PIN and favourites gone without a word.
    const QString damaged = m_settings->damagedFileBackup();
    m_shared->insert(QStringLiteral("einstellungenHinweis"),
                     damaged.isEmpty() ? QString()
                                       : QStringLiteral("Die Einstellungen waren beschädigt und wurden zurückgesetzt. "
                                                           "Die alte Datei liegt unter %1.")
                                             .arg(QDir::toNativeSeparators(damaged)));
    m_keychain = std::make_unique<KeychainStore>(keychainService(m_launch ? m_launch->dataDirectory() : QString()));
    m_notifications = std::make_unique<NotificationCenter>(m_settings.get());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_panelConfig = std::make_unique<PanelConfig>(*m_settings, m_launch ? m_launch->panelURL() : QUrl());
    share("panelConfig", m_panelConfig.get());
    m_mediaSession = std::make_unique<MediaSession>(nullptr);
    MediaSession::setInstance(m_mediaSession.get());
    m_mpris = std::make_unique<MprisService>(m_mediaSession.get());
    m_inhibitor = std::make_unique<ScreenSaverInhibitor>();
    m_inhibitor->follow(m_mediaSession.get());
    m_externalPlayer = std::make_unique<ExternalPlayer>(m_settings.get());
    ExternalPlayer::setInstance(m_externalPlayer.get());
    connect(m_mediaSession.get(), &MediaSession::raiseRequested, this, &CompositionRoot::raiseWindow);
    connect(m_mediaSession.get(), &MediaSession::quitRequested, this, [this] {
        if (QQuickWindow *shown = window())
            shown->close();
        else
            QCoreApplication::quit();
    });

    // In the order of the header; a slot not yet filled is shared once its area lands.
    m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
    m_app->setPanel(m_panelConfig.get(), m_network.get());
    share("app", m_app.get());
    // A server's refusal reaches libVLC as a bare failure; the account says why (expired,
    // every connection in use), and the player shows that instead.
    VlcPlayback::setFailureExplainer([app = QPointer<AppState>(m_app.get())](const QUrl &address) {
        return explainRefusal(app, address);
    });
    m_downloads = std::make_unique<DownloadsStore>();
    share("downloads", m_downloads.get());
    m_channelPrefs = std::make_unique<ChannelPrefs>(*m_settings);
    share("channelPrefs", m_channelPrefs.get());
    m_resume = std::make_unique<ResumeStore>(*m_settings);
    share("resume", m_resume.get());
    m_parental = std::make_unique<ParentalControl>(*m_settings);
    share("parental", m_parental.get());
    m_tmdb = std::make_unique<TmdbService>(m_network.get(), m_panelConfig.get());
    share("tmdb", m_tmdb.get());
    m_epg = std::make_unique<XmltvEpg>(m_network.get());
    share("epg", m_epg.get());
    // The guide belongs to the line: another line (or none) replaces it.
    connect(m_app.get(), &AppState::credsChanged, m_epg.get(),
            [app = m_app.get(), epg = m_epg.get()] {
                epg->followLine(app->xmltvURLStringValue());
                epg->setExtraSources(app->extraGuideAddresses());
            });
    // A playlist names its guides only once it is read (after a switch of profile, that is
    // after the line changed, when the guide had nothing to follow yet); sources added,
    // removed or reordered in Konto keep the line and merge its guide anew.
    const auto followSources = [app = m_app.get(), epg = m_epg.get()] {
        const QString own = app->xmltvURLStringValue();
        // Nothing followed yet (a start): the cached guide may still serve.
        if (!epg->ownSource().isEmpty() && own != epg->ownSource())
            epg->followLine(own);
        else if (!own.isEmpty() && !epg->isReady() && !epg->isLoading())
            epg->load(own);
        epg->setExtraSources(app->extraGuideAddresses());
    };
    connect(m_app.get(), &AppState::playlistLineupChanged, m_epg.get(), followSources);
    connect(m_app.get(), &AppState::guideSourcesChanged, m_epg.get(), followSources);
    m_guideLinker = std::make_unique<GuideLinker>(*m_app, *m_epg, *m_settings);
    share("guideLinker", m_guideLinker.get());
    m_profiles = std::make_unique<ProfileStore>(*m_keychain, *m_settings);
    share("profiles", m_profiles.get());
    m_placeIds = std::make_unique<PlaylistIdCarryOver>(*m_app, *m_profiles, *m_settings, *m_channelPrefs,
                                                       *m_parental, *m_resume);
    m_recorder = std::make_unique<Recorder>();
    share("recorder", m_recorder.get());
    m_erinnerungen = std::make_unique<ErinnerungenStore>(m_settings.get(), m_notifications.get());
    share("erinnerungen", m_erinnerungen.get());
    // "Jetzt ansehen" on a reminder: the window comes to the front, the Live tab plays the channel.
    connect(m_erinnerungen.get(), &ErinnerungenStore::jetztAnsehen, this, &CompositionRoot::raiseWindow);
    m_ratings = std::make_unique<RatingsService>(m_network.get(), m_panelConfig.get());
    share("ratings", m_ratings.get());
    m_archive = std::make_unique<ArchiveResolver>(*m_settings, m_network.get());
    m_catchup = std::make_unique<CatchupService>(*m_app, *m_archive);
    share("catchup", m_catchup.get());
}

bool CompositionRoot::load()
{
    LaunchOptions::setInstance(m_launch);
    registerShared(m_shared);

    // The desktop entry's name: task bars and Wayland compositors find the
    // entry's icon and name by it; the icon also goes on the window itself.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Orvanta/App/icons/de.orvanta.player.svg")));

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_imageFactory = std::make_unique<ImageNetworkFactory>(AppPaths::cacheDirectory() + QStringLiteral("/images"));
    m_engine->setNetworkAccessManagerFactory(m_imageFactory.get());
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/App/Main.qml")));
    QQuickWindow *shown = window();
    if (!shown)
        return false;
    if (m_launch && m_launch->tour()) {
        // The tour sets its own sizes; they are not the user's to keep.
        shown->resize(ScreenshotTour::sizes().constFirst());
        shown->show();
        return true;
    }
    m_windowState = std::make_unique<WindowStateKeeper>(*m_settings, shown);
    m_windowState->restore();
    return true;
}

void CompositionRoot::raiseWindow()
{
    QQuickWindow *shown = window();
    if (!shown)
        return;
    // Bring a minimised window back; keep a maximised one as it is.
    if (shown->windowStates() & Qt::WindowMinimized)
        shown->setWindowStates(shown->windowStates() & ~Qt::WindowMinimized);
    shown->show();
    shown->raise();
    shown->requestActivate();
}

QQuickWindow *CompositionRoot::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}
