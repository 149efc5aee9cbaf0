#pragma once

#include "launchoptions.h"

#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <memory>

class AppState;
class ArchiveResolver;
class CatchupService;
class ChannelPrefs;
class DownloadsStore;
class ErinnerungenStore;
class ExternalPlayer;
class ImageNetworkFactory;
class KeychainStore;
class MediaSession;
class MprisService;
class NotificationCenter;
class PanelConfig;
class ParentalControl;
class PlaylistIdCarryOver;
class ProfileStore;
class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQmlPropertyMap;
class QQuickWindow;
class RatingsService;
class ScreenSaverInhibitor;
class Recorder;
class ResumeStore;
class SettingsStore;
class TmdbService;
class WindowStateKeeper;
class XmltvEpg;
class GuideLinker;

/// Creates the app's long-lived state objects once, in a fixed order, hands
/// them to every screen and opens the window.
///
/// Screens reach the state objects through the QML singleton `Shared`
/// (`import Orvanta.Shared`), a property map keyed by the objects' names:
/// `Shared.app` (AppState), `Shared.downloads`, `Shared.channelPrefs`,
/// `Shared.resume`, `Shared.parental`, `Shared.tmdb`, `Shared.epg`,
/// `Shared.profiles`, `Shared.recorder`, `Shared.erinnerungen`, `Shared.ratings`, `Shared.catchup`,
/// and the panel's address as `Shared.panelConfig`.
/// A QML test registers its own map with the objects it needs (see registerShared()).
class CompositionRoot : public QObject
{
    Q_OBJECT

public:
    /// Name of the desktop entry (de.orvanta.player.desktop) and of the app icon.
    static constexpr const char *kDesktopFileName = "de.orvanta.player";

    /// Applies the process-wide choices (German locale and Qt translations,
    /// Material style) and creates the state objects. Call after the
    /// QGuiApplication exists and AppPaths is set up.
    explicit CompositionRoot(LaunchOptions *launch, QObject *parent = nullptr);
    ~CompositionRoot() override;

    /// Loads Main.qml and shows its window where it was last time (the
    /// tour's at its first size, without remembering it); false when the
    /// window could not be created.
    bool load();
    QQuickWindow *window() const;
    /// Brings the window to the front (a second start, the desktop's media controls).
    void raiseWindow();
    /// The player the desktop's media controls reach (`Shared.mediaSession`).
    MediaSession *mediaSession() const { return m_mediaSession.get(); }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QQmlPropertyMap *shared() const { return m_shared; }
    /// The stores the screenshot tour changes for a shot and puts back.
    SettingsStore *settings() const { return m_settings.get(); }
    ChannelPrefs *channelPrefs() const { return m_channelPrefs.get(); }
    ParentalControl *parental() const { return m_parental.get(); }
    DownloadsStore *downloads() const { return m_downloads.get(); }

    /// Makes `map` the `Shared` singleton of every engine created afterwards.
    static void registerShared(QQmlPropertyMap *map);
    /// Locale, translations and controls style of the app; idempotent.
    static void applyProcessSettings();
    /// The keychain service of a data folder: a run with its own folder keeps its secrets apart.
    static QString keychainService(const QString &dataDirectory);

private:
    void createStateObjects();
    void share(const char *name, QObject *object);

    QPointer<LaunchOptions> m_launch;
    QQmlPropertyMap *m_shared;

    // Platform services the state objects are built on.
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<NotificationCenter> m_notifications;
    /// The shared session for the guide, the panel and metadata.
    std::unique_ptr<QNetworkAccessManager> m_network;
    /// The panel's base URL and addresses (`Shared.panelConfig`).
    std::unique_ptr<PanelConfig> m_panelConfig;
    /// The open player as the desktop sees it: MPRIS and screen blanking follow it.
    std::unique_ptr<MediaSession> m_mediaSession;
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    /// mpv or VLC for "In externem Player öffnen" (QML singleton `ExternalPlayer`).
    std::unique_ptr<ExternalPlayer> m_externalPlayer;

    // Long-lived state objects, declared (and so created) in this order; each
    // later one may take an earlier one in its constructor. Slots still empty
    // are filled when their areas land.
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<DownloadsStore> m_downloads;
    std::unique_ptr<ChannelPrefs> m_channelPrefs;
    std::unique_ptr<ResumeStore> m_resume;
    std::unique_ptr<ParentalControl> m_parental;
    std::unique_ptr<TmdbService> m_tmdb;
    std::unique_ptr<XmltvEpg> m_epg;
    std::unique_ptr<GuideLinker> m_guideLinker;
    std::unique_ptr<ProfileStore> m_profiles;
    /// Moves settings kept under a playlist channel's former place id to its own id.
    std::unique_ptr<PlaylistIdCarryOver> m_placeIds;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<ErinnerungenStore> m_erinnerungen;
    std::unique_ptr<RatingsService> m_ratings;
    // Catch-up: finds archive addresses for the screens (`Shared.catchup`).
    std::unique_ptr<ArchiveResolver> m_archive;
    std::unique_ptr<CatchupService> m_catchup;

    std::unique_ptr<ImageNetworkFactory> m_imageFactory;
    std::unique_ptr<WindowStateKeeper> m_windowState;
    // Last member: the engine and its window go before the state objects they show.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
