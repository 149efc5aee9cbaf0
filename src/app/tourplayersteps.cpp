/*
 * Appends the tour steps for the on-demand player: a playing film, its menus, a film that fails
 * and the countdown at the end of an episode. The player is created straight from its QML file and
 * laid over the window, with no film or series screen involved. The steps share a pointer to it:
 * the film step opens the player, the menu steps need it open, and the last two each replace it
 * with a new one. The final `leave` closes it.
 */
#include "toursteps.h"

#include "launchoptions.h"
#include "playback/simpleplayer.h"
#include "playback/vlcvideoview.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace {

const QString kPlayer = QStringLiteral("simplePlayerView");

// The demo provider's film with two audio tracks and a subtitle track, and an
// episode whose last 25 s are dark and still.
constexpr qint64 kMultiTrackFilm = 200001;
// The countdown step needs this dark ending to be detected.
constexpr qint64 kDarkEndEpisode = 900021;
constexpr qint64 kNextEpisode = 900022;

struct PlayerTourMemory
{
    // Turns null by itself when the item is destroyed, so the menu steps no longer apply once the
    // player is gone.
    QPointer<QQuickItem> player;
};

// Null while no player is open or its property holds no SimplePlayer; the `ready` checks test for
// that.
SimplePlayer *controller(const TourContext &c)
{
    return qobject_cast<SimplePlayer *>(c.property(kPlayer, "controller").value<QObject *>());
}

/// Opens the on-demand player over the whole window as the film and series
/// screens do; a `nextUrl` gives it that episode as its next item.
void openPlayer(const TourContext &c, PlayerTourMemory &memory, const QString &url, const QString &title,
                double startAt, const QString &nextUrl = {})
{
    QQmlEngine *engine = qmlEngine(c.window());
    if (!engine)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Playback/SimplePlayerView.qml")));
    // Initial properties are set before the component completes, so the player has its address and
    // start position from the beginning.
    QVariantMap properties{{QStringLiteral("url"), QUrl(url)},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("startAt"), startAt}};
    if (!nextUrl.isEmpty()) {
        // Evaluating a small function gives a real JavaScript object with `url` and `title`, which
        // QML code can read like one of its own.
        properties.insert(QStringLiteral("naechsteFolge"),
                          QVariant::fromValue(engine->evaluate(
                              QStringLiteral("(function() { return { url: '%1', title: 'Folge 2: Der Morgen danach' } })")
                                  .arg(nextUrl))));
    }
    QObject *object = component.createWithInitialProperties(properties, qmlContext(c.window()));
    auto *item = qobject_cast<QQuickItem *>(object);
    // Covers a component that failed to load as well, where `object` is null and deleting it does
    // nothing.
    if (!item) {
        delete object;
        return;
    }
    // Without a visual parent the item would exist but never be drawn; the z value below lifts it
    // over siblings with a lower one.
    item->setParentItem(c.window()->contentItem());
    item->setZ(100);
    // Lets QML code destroy the item itself; an object owned by C++ refuses destroy().
    QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
    memory.player = item;
}

// Does nothing visible without an open player, so steps can call it before opening theirs. The
// pointer is cleared at once, ready for the next openPlayer().
void closePlayer(const TourContext &c, PlayerTourMemory &memory)
{
    if (memory.player)
        c.invoke(kPlayer, "schliessen");
    memory.player = nullptr;
}

// A default QSize is invalid, so a view that has no frame size yet counts as showing nothing.
bool showsPicture(const TourContext &c)
{
    auto *video = qobject_cast<VlcVideoView *>(c.find(QStringLiteral("video")));
    return video && video->frameSize().isValid();
}

} // namespace

void appendOnDemandPlayerSteps(QList<TourStep> &steps, const LaunchOptions &launch)
{
    // The addresses contain the user name and password, so without a login there is nothing to
    // play and no step is added.
    if (!launch.hasLogin())
        return;
    // The first placeholder takes the kind and the second the id, so the film becomes
    // server/movie/user/password/200001.mp4.
    const QString base = launch.server() + QStringLiteral("/%1/") + launch.user() + u'/' + launch.password()
        + QStringLiteral("/%2.mp4");
    const QString film = base.arg(QStringLiteral("movie")).arg(kMultiTrackFilm);
    const QString dead = base.arg(QStringLiteral("movie")).arg(999999999);
    const QString episode = base.arg(QStringLiteral("series")).arg(kDarkEndEpisode);
    const QString next = base.arg(QStringLiteral("series")).arg(kNextEpisode);
    auto memory = std::make_shared<PlayerTourMemory>();
    const auto onTabs = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); };
    // Keeps the menu steps from running if the film step could not open a player.
    const auto playerOpen = [memory](const TourContext &) { return !memory->player.isNull(); };

    steps.append({.name = QStringLiteral("film-player"),
                  .applies = onTabs,
                  .enter = [=](const TourContext &c) { openPlayer(c, *memory, film, QStringLiteral("Demo-Film mit zwei Tonspuren"), 8); },
                  .ready = [](const TourContext &c) {
                      SimplePlayer *player = controller(c);
                      // The controls may have hidden again since the last poll, so they are called
                      // back each time.
                      if (player && !player->showControls())
                          player->zeigen();
                      // Playback starts at 8 s, so a position above 8.5 shows that the film is
                      // really running and not just placed at its start.
                      return player && player->playback()->position() > 8.5 && player->tonMenuSichtbar()
                          && showsPicture(c) && player->showControls();
                  },
                  .timeoutMs = 30000});

    const QStringList menus = {QStringLiteral("Bild"), QStringLiteral("Ton"), QStringLiteral("Untertitel")};
    for (const QString &menu : menus) {
        // zeigeMenu takes the visible label, while the menu itself is found by its object name, so
        // both are needed.
        const QString menuName = menu == u"Bild" ? QStringLiteral("bildMenu")
            : menu == u"Ton" ? QStringLiteral("tonMenu") : QStringLiteral("untertitelMenu");
        // The lambdas copy the label and the name, because these loop variables are gone by the
        // time the tour runs.
        steps.append({.name = QStringLiteral("film-menu-") + menu.toLower(),
                      .applies = playerOpen,
                      .enter = [menu](const TourContext &c) { c.invoke(kPlayer, "zeigeMenu", {menu}); },
                      .ready = [menuName](const TourContext &c) {
                          // The height is tested too, so a menu that is open but not yet laid out
                          // is not photographed.
                          return c.property(menuName, "opened").toBool() && c.property(menuName, "height").toDouble() > 60;
                      },
                      .leave = [menuName](const TourContext &c) { c.invoke(menuName, "close"); }});
    }

    steps.append({.name = QStringLiteral("player-fehler"),
                  .applies = onTabs,
                  .enter = [=](const TourContext &c) {
                      // The old player goes first: items are looked up by object name, and two
                      // players would share one.
                      closePlayer(c, *memory);
                      openPlayer(c, *memory, dead, QStringLiteral("Nicht erreichbarer Film"), 0);
                  },
                  .ready = [](const TourContext &c) {
                      SimplePlayer *player = controller(c);
                      return player && !player->playback()->errorText().isEmpty();
                  },
                  .timeoutMs = 30000});

    steps.append({.name = QStringLiteral("abspann-countdown"),
                  .applies = onTabs,
                  .enter = [=](const TourContext &c) {
                      closePlayer(c, *memory);
                      // Starts at 74 s to reach the dark ending soon, and passes the next episode
                      // so there is something to count down to.
                      openPlayer(c, *memory, episode, QStringLiteral("Folge 1: Die Ankunft"), 74, next);
                  },
                  .ready = [](const TourContext &c) {
                      SimplePlayer *player = controller(c);
                      // Accepts 4 and anything below, so a poll that misses the exact second still
                      // succeeds; the countdown only counts once the ending has been detected.
                      return player && player->abspannErkannt() && player->countdown() <= 4;
                  },
                  .timeoutMs = 40000,
                  .settleMs = 300,
                  .leave = [memory](const TourContext &c) { closePlayer(c, *memory); }});
}
