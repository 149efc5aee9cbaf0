#pragma once

#include "launchoptions.h"

#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <memory>

class QQmlApplicationEngine;
class QQmlPropertyMap;
class QQuickWindow;
class ImageNetworkFactory;

/// Creates the app's long-lived state objects once, in a fixed order, hands
/// them to every screen and opens the window.
///
/// Screens reach the state objects through the QML singleton `Shared`
/// (`import Orvanta.Shared`), a property map keyed by the objects' names:
/// `Shared.app` (AppState), `Shared.downloads`, `Shared.channelPrefs`,
/// `Shared.resume`, `Shared.parental`, `Shared.tmdb`, `Shared.epg`,
/// `Shared.profiles`, `Shared.recorder`, `Shared.erinnerungen`, `Shared.ratings`.
/// A QML test registers its own map with the objects it needs (see registerShared()).
class CompositionRoot : public QObject
{
    Q_OBJECT

public:
    /// Applies the process-wide choices (German locale and Qt translations,
    /// Material style) and creates the state objects. Call after the
    /// QGuiApplication exists and AppPaths is set up.
    explicit CompositionRoot(LaunchOptions *launch, QObject *parent = nullptr);
    ~CompositionRoot() override;

    /// Loads Main.qml; false when the window could not be created.
    bool load();
    QQuickWindow *window() const;
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QQmlPropertyMap *shared() const { return m_shared; }

    /// Makes `map` the `Shared` singleton of every engine created afterwards.
    static void registerShared(QQmlPropertyMap *map);
    /// Locale, translations and controls style of the app; idempotent.
    static void applyProcessSettings();

private:
    void createStateObjects();
    void share(const char *name, QObject *object);

    QPointer<LaunchOptions> m_launch;
    QQmlPropertyMap *m_shared;

    // Long-lived state objects, declared (and so created) in the order the app
    // needs them; each later one may take an earlier one in its constructor.
    //   app (AppState)            — session area
    //   downloads (DownloadsStore) — offline area
    //   channelPrefs (ChannelPrefs) — live area
    //   resume (ResumeStore)       — playback area
    //   parental (ParentalControl) — parental area
    //   tmdb (TmdbService)         — catalogue area
    //   epg (XmltvEpg)             — guide area
    //   profiles (ProfileStore)    — session area
    //   recorder (Recorder)        — offline area
    //   erinnerungen (ErinnerungenStore) — guide area
    //   ratings (RatingsService)   — catalogue area

    std::unique_ptr<ImageNetworkFactory> m_imageFactory;
    // Last member: the engine and its window go before the state objects they show.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
