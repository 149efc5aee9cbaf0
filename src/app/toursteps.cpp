#include "toursteps.h"
#include "xtream/xtreamcreds.h"

#include "accounttoursteps.h"
#include "catalogue/vodlistmodel.h"
#include "downloadstour.h"
#include "guide/epggridmodel.h"
#include "guide/xmltvepg.h"
#include "launchoptions.h"
#include "pairingtoursteps.h"
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "live/zapmodel.h"
#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"
#include "playback/liveplayer.h"
#include "playback/systemplayer.h"
#include "playback/vlcvideoview.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kListView = QStringLiteral("channelListView");
// The PIN the tour sets to show the gates; the user's own PIN hash is put back afterwards.
const QString kTourPin = QStringLiteral("2468");
// Part of several demo channel names ("ZDF HD", "ZDFneo", "ZDFinfo").
const QString kSearchText = QStringLiteral("ZDF");

/// What the Live steps changed, so the last one can put it back.
struct LiveTourMemory
{
    bool touched = false;
    bool groupByCategory = true;
    /// The channel the swipe, player and lock steps work on.
    qint64 channel = -1;
    qint64 favorite = -1;
    bool addedFavorite = false;
    bool addedLock = false;
    bool pinSet = false;
    std::optional<QString> pinHash;
    bool playRequested = false;
};

template<typename T>
T *objectProperty(const TourContext &c, const QString &name, const char *property)
{
    return qobject_cast<T *>(c.property(name, property).value<QObject *>());
}

ChannelListModel *listModel(const TourContext &c)
{
    return objectProperty<ChannelListModel>(c, kListView, "model");
}

LivePlayer *livePlayer(const TourContext &c)
{
    return objectProperty<LivePlayer>(c, QStringLiteral("playerView"), "controller");
}

QString sectionTitleOf(const ChannelListModel &model, int row)
{
    return ChannelListModel::sectionTitle(
        model.data(model.index(row), ChannelListModel::SectionRole).toString());
}

/// Rows are shown and the guide has given them their now/next lines.
bool listReady(const TourContext &c)
{
    const ChannelListModel *model = listModel(c);
    const auto *epg = objectProperty<XmltvEpg>(c, kListView, "epg");
    if (!model || !epg || model->rowCount() == 0 || !epg->isReady())
        return false;
    const qint64 first = model->data(model->index(0), ChannelListModel::StreamIdRole).toLongLong();
    return c.isShown(QStringLiteral("row_%1").arg(first));
}

/// The first row that is not a favourite: a plain channel of the first group.
qint64 firstPlainChannel(const ChannelListModel &model, int skip = 0)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (model.data(index, ChannelListModel::IsFavoriteRole).toBool())
            continue;
        if (skip-- > 0)
            continue;
        return model.data(index, ChannelListModel::StreamIdRole).toLongLong();
    }
    return -1;
}

bool hasVideoFrame(const LivePlayer &player)
{
    QObject *output = player.videoOutput();
    const auto *sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    return sink && sink->videoFrame().isValid();
}

void restoreLive(const TourState &state, LiveTourMemory &memory)
{
    if (!memory.touched)
        return;
    ChannelPrefs *prefs = state.channelPrefs;
    ParentalControl *parental = state.parental;
    if (memory.addedFavorite && prefs->isFavorite(memory.favorite))
        prefs->toggleFavorite(memory.favorite);
    if (memory.addedLock && parental->isLocked(memory.channel))
        parental->toggleLock(memory.channel);
    if (memory.pinSet) {
        parental->disable(kTourPin);
        // The hash outlives a disabled protection; the user's own (or none) comes back.
        if (memory.pinHash)
            state.settings->setString(ParentalControl::kPinHashKey, *memory.pinHash);
        else
            state.settings->remove(ParentalControl::kPinHashKey);
        parental->setUnlockedThisSession(false);
    }
    prefs->setGroupByCategory(memory.groupByCategory);
    memory = LiveTourMemory();
}

/// The Live tab in each of its states: grouped and flat, with a favourite, a
/// search, a row's swipe actions, the guide grid, the player with the system
/// player and after the libVLC takeover, a locked channel's PIN question and
/// the start-up PIN gate. The last step puts back every setting it changed.
void appendLiveSteps(QList<TourStep> &steps, const TourState &state, bool ownDataFolder)
{
    auto memory = std::make_shared<LiveTourMemory>();
    ChannelPrefs *prefs = state.channelPrefs;
    ParentalControl *parental = state.parental;
    const auto onLive = [](const TourContext &c) { return c.isShown(kListView); };
    const auto liveTouched = [memory](const TourContext &c) { return memory->touched && c.isShown(kListView); };

    steps.append({.name = QStringLiteral("live-gruppiert"),
                  .applies = onLive,
                  .enter = [=](const TourContext &c) {
                      memory->touched = true;
                      memory->groupByCategory = prefs->groupByCategory();
                      prefs->setGroupByCategory(true);
                      c.setProperty(kListView, "search", QString());
                  },
                  .ready = [](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      return listReady(c) && !sectionTitleOf(*model, model->rowCount() - 1).endsWith(QStringLiteral(" Sender"));
                  },
                  // The guide is fetched and indexed when the Live tab first shows.
                  .timeoutMs = 90000,
                  .settleMs = 800});

    steps.append({.name = QStringLiteral("live-flach"),
                  .applies = liveTouched,
                  .enter = [=](const TourContext &) { prefs->setGroupByCategory(false); },
                  .ready = [](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      return listReady(c) && sectionTitleOf(*model, model->rowCount() - 1).endsWith(QStringLiteral(" Sender"));
                  },
                  .leave = [=](const TourContext &) { prefs->setGroupByCategory(true); }});

    steps.append({.name = QStringLiteral("live-favorit"),
                  .applies = liveTouched,
                  .enter = [=](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      memory->favorite = model ? firstPlainChannel(*model, 2) : -1;
                      if (memory->favorite >= 0 && !prefs->isFavorite(memory->favorite)) {
                          prefs->toggleFavorite(memory->favorite);
                          memory->addedFavorite = true;
                      }
                  },
                  .ready = [](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      return listReady(c) && model->favoriteCount() > 0
                          && sectionTitleOf(*model, 0) == QStringLiteral("Favoriten");
                  },
                  .leave = [=](const TourContext &) {
                      if (memory->addedFavorite && prefs->isFavorite(memory->favorite))
                          prefs->toggleFavorite(memory->favorite);
                      memory->addedFavorite = false;
                  }});

    steps.append({.name = QStringLiteral("live-suche"),
                  .applies = liveTouched,
                  .enter = [](const TourContext &c) { c.setProperty(kListView, "search", kSearchText); },
                  .ready = [](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      return model && model->search() == kSearchText && model->rowCount() > 0
                          && c.property(QStringLiteral("searchField"), "text").toString() == kSearchText
                          && listReady(c);
                  },
                  .leave = [](const TourContext &c) { c.setProperty(kListView, "search", QString()); }});

    steps.append({.name = QStringLiteral("live-wischen"),
                  .applies = liveTouched,
                  .enter = [memory](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      memory->channel = model ? firstPlainChannel(*model) : -1;
                      c.invoke(kListView, "showSwipeActions", {memory->channel, true});
                  },
                  .ready = [memory](const TourContext &c) {
                      const QString row = QStringLiteral("row_%1").arg(memory->channel);
                      auto *swipe = c.property(row, "swipe").value<QObject *>();
                      return swipe && swipe->property("position").toDouble() <= -1.0
                          && c.isShown(QStringLiteral("swipeFavorite")) && c.isShown(QStringLiteral("swipeLock"));
                  },
                  .leave = [memory](const TourContext &c) {
                      c.invoke(kListView, "showSwipeActions", {memory->channel, false});
                  }});

    steps.append({.name = QStringLiteral("live-programm"),
                  .applies = liveTouched,
                  .enter = [](const TourContext &c) { c.setProperty(kListView, "showEpg", true); },
                  // Programme blocks on the first rows, not the "Kein Programm" state.
                  .ready = [](const TourContext &c) {
                      const auto *epg = objectProperty<XmltvEpg>(c, kListView, "epg");
                      const auto *grid = objectProperty<EpgGridModel>(c, QStringLiteral("gridView"), "model");
                      if (!epg || !epg->isReady() || !grid || grid->rowCount() == 0
                          || c.isShown(QStringLiteral("emptyState")) || !c.isShown(QStringLiteral("gridView")))
                          return false;
                      return !grid->data(grid->index(0), EpgGridModel::BlocksRole).toList().isEmpty();
                  },
                  .timeoutMs = 60000,
                  .settleMs = 800,
                  .leave = [](const TourContext &c) { c.setProperty(kListView, "showEpg", false); }});

    // The row tap: the system player shows a picture, the panel the channel
    // and its programme from the short guide.
    steps.append({.name = QStringLiteral("live-player-system"),
                  .applies = liveTouched,
                  .enter = [memory](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      if (model)
                          c.invoke(kListView, "play", {model->rowOf(memory->channel)});
                  },
                  .ready = [](const TourContext &c) {
                      const LivePlayer *player = livePlayer(c);
                      const SystemPlayer *system = player ? player->systemPlayer() : nullptr;
                      return system && !player->nutzeVlc() && system->isPlaying()
                          && system->positionMs() > LivePlayer::kStartedAfterMs && hasVideoFrame(*player)
                          && c.isShown(QStringLiteral("infoSender")) && c.isShown(QStringLiteral("infoJetzt"));
                  },
                  .timeoutMs = 30000,
                  .settleMs = 1000});

    // Zapping over the running picture: the mini-guide with the group's
    // channels and their programmes, a channel number being typed.
    const auto playerShown = [](const TourContext &c) { return livePlayer(c) != nullptr; };
    steps.append({.name = QStringLiteral("live-miniguide"),
                  .applies = playerShown,
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("playerView"), "miniGuideOeffnen"); },
                  .ready = [](const TourContext &c) {
                      return c.isShown(QStringLiteral("miniGuide"))
                          && c.property(QStringLiteral("miniGuideListe"), "count").toInt() > 1;
                  },
                  .leave = [](const TourContext &c) { c.invoke(QStringLiteral("playerView"), "miniGuideSchliessen"); }});
    steps.append({.name = QStringLiteral("live-nummer"),
                  .applies = playerShown,
                  .enter = [](const TourContext &c) {
                      // Held for both window sizes; a user's entry ends after 1.5 s.
                      if (auto *zap = qobject_cast<ZapModel *>(c.find(QStringLiteral("zapper")))) {
                          zap->setEingabeMs(60000);
                          zap->ziffer(1);
                      }
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("nummernEingabe")); },
                  .leave = [](const TourContext &c) {
                      if (auto *zap = qobject_cast<ZapModel *>(c.find(QStringLiteral("zapper")))) {
                          zap->eingabeVerwerfen();
                          zap->setEingabeMs(ZapModel::kEingabeMs);
                      }
                  }});

    // The same channel after the takeover the watchdog makes when the system player fails.
    steps.append({.name = QStringLiteral("live-player-vlc"),
                  .applies = [](const TourContext &c) { return livePlayer(c) != nullptr; },
                  .enter = [](const TourContext &c) {
                      if (LivePlayer *player = livePlayer(c))
                          player->aufVlcUmstellen();
                  },
                  .ready = [](const TourContext &c) {
                      LivePlayer *player = livePlayer(c);
                      const auto *view = qobject_cast<VlcVideoView *>(c.find(QStringLiteral("vlcVideo")));
                      return player && player->nutzeVlc() && player->vlc()->isPlaying() && view
                          && !view->frameSize().isEmpty() && c.isShown(QStringLiteral("vlcVideo"))
                          && c.isShown(QStringLiteral("infoVlc"));
                  },
                  .timeoutMs = 30000,
                  .settleMs = 1000});

    // The way out to mpv or VLC, and the address for any other player (over libVLC's
    // picture, which the controls and their menus cover in every capture).
    steps.append({.name = QStringLiteral("live-extern"),
                  .applies = playerShown,
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("playerView"), "mehrMenuOeffnen"); },
                  .ready = [](const TourContext &c) {
                      return c.isShown(QStringLiteral("externOeffnen")) && c.isShown(QStringLiteral("linkKopieren"));
                  },
                  .settleMs = 600,
                  .leave = [](const TourContext &c) {
                      c.invoke(QStringLiteral("playerView"), "mehrMenuSchliessen");
                      c.invoke(QStringLiteral("playerView"), "schliessen");
                  }});

    // Switching protection on while no PIN was entered in this run locks the
    // app at once: the root screen shows its start-up gate. Only in a data
    // folder of its own (the demo's): a tour cut short between here and its
    // last step would leave a user's own app behind a PIN they never chose.
    steps.append({.name = QStringLiteral("pin-start"),
                  .applies = [=](const TourContext &c) {
                      return ownDataFolder && liveTouched(c) && !parental->isEnabled();
                  },
                  .enter = [=](const TourContext &) {
                      memory->pinHash = state.settings->stringValue(ParentalControl::kPinHashKey);
                      memory->pinSet = true;
                      if (memory->channel >= 0 && !parental->isLocked(memory->channel)) {
                          parental->toggleLock(memory->channel);
                          memory->addedLock = true;
                      }
                      parental->setUnlockedThisSession(false);
                      parental->setPin(kTourPin);
                  },
                  .ready = [](const TourContext &c) {
                      return c.isShown(QStringLiteral("startGate")) && !c.isShown(QStringLiteral("tabScreen"));
                  }});

    // The PIN opens the app; the locked channel then asks for it before it plays.
    steps.append({.name = QStringLiteral("pin-sender"),
                  .applies = [memory](const TourContext &) { return memory->pinSet; },
                  .enter = [memory](const TourContext &c) {
                      memory->playRequested = false;
                      c.setProperty(QStringLiteral("startGate"), "pin", kTourPin);
                      c.invoke(QStringLiteral("startGate"), "submit");
                  },
                  // The tab screen is made afresh behind the gate; the row tap waits for its list.
                  .ready = [memory](const TourContext &c) {
                      if (!memory->playRequested) {
                          const ChannelListModel *model = listModel(c);
                          if (!listReady(c) || model->rowOf(memory->channel) < 0)
                              return false;
                          memory->playRequested = c.invoke(kListView, "play", {model->rowOf(memory->channel)});
                          return false;
                      }
                      return c.isShown(QStringLiteral("channelPinGate"))
                          && c.property(QStringLiteral("channelPinGate"), "title").toString().endsWith(QStringLiteral("\u201C ist gesperrt"));
                  },
                  .timeoutMs = 20000,
                  .leave = [=](const TourContext &c) {
                      c.invoke(QStringLiteral("pinSheet"), "close");
                      restoreLive(state, *memory);
                  }});
}

const QString kFilmList = QStringLiteral("vodListView");
const QString kFilmDetail = QStringLiteral("vodDetailView");
// Part of many demo film titles ("… von Lübeck").
const QString kFilmSearch = QStringLiteral("von");
// Where the detail step's film (30 s long) seems to have been stopped.
constexpr double kTourResumeSeconds = 12;

VodListModel *filmModel(const TourContext &c)
{
    return objectProperty<VodListModel>(c, kFilmList, "model");
}

/// The Filme tab: the grid with posters, the category menu, a search, the
/// detail sheet of a film with panel metadata, ratings and a resume position,
/// and that film playing. The steps put back the search and the position.
void appendFilmSteps(QList<TourStep> &steps)
{
    const auto onFilms = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); };
    const auto gridReady = [](const TourContext &c) {
        const VodListModel *model = filmModel(c);
        return model && model->rowCount() > 0 && c.isShown(QStringLiteral("posterGrid"))
            && c.isShown(QStringLiteral("posterPicture"));
    };
    const auto hasDetail = [](const TourContext &c) {
        return c.isShown(kFilmList) && c.property(kFilmList, "detailComponent").value<QObject *>() != nullptr;
    };

    steps.append({.name = QStringLiteral("filme-raster"),
                  .applies = onFilms,
                  .enter = [](const TourContext &c) {
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {1});
                      c.setProperty(kFilmList, "search", QString());
                  },
                  .ready = gridReady,
                  .timeoutMs = 30000,
                  .settleMs = 800});
    steps.append({.name = QStringLiteral("filme-kategorien"),
                  .applies = [](const TourContext &c) { return c.isShown(kFilmList); },
                  .enter = [](const TourContext &c) { c.invoke(kFilmList, "openCategoryMenu"); },
                  .ready = [](const TourContext &c) {
                      return c.property(QStringLiteral("categoryMenu"), "opened").toBool();
                  },
                  .leave = [](const TourContext &c) { c.invoke(QStringLiteral("categoryMenu"), "close"); }});
    steps.append({.name = QStringLiteral("filme-suche"),
                  .applies = [](const TourContext &c) { return c.isShown(kFilmList); },
                  .enter = [](const TourContext &c) { c.setProperty(kFilmList, "search", kFilmSearch); },
                  .ready = [](const TourContext &c) {
                      const VodListModel *model = filmModel(c);
                      return model && model->rowCount() > 0 && model->search() == kFilmSearch
                          && c.property(QStringLiteral("filmSearchField"), "text").toString() == kFilmSearch;
                  },
                  .settleMs = 800,
                  .leave = [](const TourContext &c) { c.setProperty(kFilmList, "search", QString()); }});

    // The first demo film has the full metadata fixture and every rating.
    auto savedHere = std::make_shared<bool>(false);
    steps.append({.name = QStringLiteral("filme-detail"),
                  .applies = hasDetail,
                  .enter = [](const TourContext &c) { c.invoke(kFilmList, "openFilm", {0}); },
                  .ready = [savedHere](const TourContext &c) {
                      QObject *resume = c.property(kFilmDetail, "resume").value<QObject *>();
                      QObject *model = c.property(kFilmDetail, "model").value<QObject *>();
                      if (!resume || !model)
                          return false;
                      if (!*savedHere && model->property("savedPosition").toDouble() <= 5) {
                          QMetaObject::invokeMethod(resume, "save", Q_ARG(QString, model->property("resumeKey").toString()),
                                                    Q_ARG(double, kTourResumeSeconds), Q_ARG(double, 0.0));
                          *savedHere = true;
                      }
                      return c.isShown(QStringLiteral("voteRow")) && c.isShown(QStringLiteral("badgeRow"))
                          && c.isShown(QStringLiteral("startOverButton")) && c.isShown(QStringLiteral("detailPlot"));
                  },
                  .timeoutMs = 20000,
                  .settleMs = 800});
    steps.append({.name = QStringLiteral("filme-player"),
                  .applies = [](const TourContext &c) { return c.isShown(kFilmDetail); },
                  .enter = [](const TourContext &c) { c.invoke(kFilmDetail, "play"); },
                  .ready = [](const TourContext &c) {
                      QObject *player = c.property(QStringLiteral("simplePlayerView"), "playback").value<QObject *>();
                      return player && player->property("isPlaying").toBool()
                          && player->property("position").toDouble() > kTourResumeSeconds + 0.5;
                  },
                  .timeoutMs = 30000,
                  .settleMs = 600,
                  .leave = [savedHere](const TourContext &c) {
                      c.invoke(QStringLiteral("simplePlayerView"), "schliessen");
                      if (*savedHere)
                          c.invoke(kFilmDetail, "startOver");
                      *savedHere = false;
                      c.invoke(kFilmList, "closeFilm");
                  }});
}

// The provider's own playlist of the account's channels.
QString playlistAddress(const QString &server, const QString &user, const QString &password)
{
    QUrl playlist(server.trimmed() + QStringLiteral("/get.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), user);
    query.addQueryItem(QStringLiteral("password"), password);
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("m3u_plus"));
    playlist.setQuery(query);
    return playlist.toString();
}

} // namespace

// Steps find the screens by objectName; each screen's root item carries the
// name used here. Steps that cannot run in this start (a screen behind a login
// that was not given) leave themselves out through `applies`.
QList<TourStep> tourSteps(const LaunchOptions &launch, const TourState &state)
{
    const QString server = launch.server();
    const QString user = launch.user();
    const QString password = launch.password();
    const bool hasLogin = launch.hasLogin();
    QList<TourStep> steps;

    const auto exposed = [](const TourContext &c) { return c.window()->isExposed(); };
    const auto onLogin = [](const TourContext &c) { return c.isShown(QStringLiteral("loginView")); };
    const auto fill = [](const QString &h, const QString &u, const QString &p) {
        return [h, u, p](const TourContext &c) {
            c.invoke(QStringLiteral("loginView"), "fill", {h, u, p});
        };
    };

    // Without a session screen the window shows its placeholder.
    steps.append({.name = QStringLiteral("start"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("placeholderPage")); },
                  .enter = {},
                  .ready = exposed});

    // Login screen: empty, filled, refused (a wrong password against the
    // given server), then the real login that opens the tabs.
    steps.append({.name = QStringLiteral("login-leer"),
                  .applies = onLogin,
                  .enter = fill({}, {}, {}),
                  .ready = exposed});
    steps.append({.name = QStringLiteral("login-ausgefuellt"),
                  .applies = [hasLogin, onLogin](const TourContext &c) { return hasLogin && onLogin(c); },
                  .enter = fill(server, user, password),
                  .ready = exposed});
    steps.append({.name = QStringLiteral("login-fehler"),
                  .applies = [hasLogin, onLogin](const TourContext &c) { return hasLogin && onLogin(c); },
                  .enter = [=](const TourContext &c) {
                      fill(server, user, password + QStringLiteral("-falsch"))(c);
                      c.invoke(QStringLiteral("loginView"), "submit");
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("errorLabel")); }});
    // The playlist form, filled with the provider's own playlist address.
    steps.append({.name = QStringLiteral("login-m3u"),
                  .applies = [hasLogin, onLogin](const TourContext &c) { return hasLogin && onLogin(c); },
                  .enter = [=](const TourContext &c) {
                      c.invoke(QStringLiteral("loginView"), "fillPlaylist",
                               {playlistAddress(server, user, password), server.trimmed() + QStringLiteral("/epg2.xml")});
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("playlistSection")); }});
    appendPairingSteps(steps, launch);
    steps.append({.name = QStringLiteral("tab-live"),
                  .applies = [hasLogin, onLogin](const TourContext &c) {
                      return c.isShown(QStringLiteral("tabScreen")) || (hasLogin && onLogin(c));
                  },
                  .enter = [=](const TourContext &c) {
                      if (!c.isShown(QStringLiteral("loginView")))
                          return;
                      fill(server, user, password)(c);
                      c.invoke(QStringLiteral("loginView"), "submit");
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("tabLive")); },
                  .timeoutMs = 30000});

    appendLiveSteps(steps, state, !launch.dataDirectory().isEmpty());
    appendCatchupSteps(steps);
    appendGroupSteps(steps, state);

    // The other tabs, each as its screen first appears.
    const QStringList tabs = {QStringLiteral("Filme"), QStringLiteral("Serien"),
                              QStringLiteral("Downloads"), QStringLiteral("Konto")};
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        const QString tab = tabs.at(i);
        steps.append({.name = QStringLiteral("tab-") + tab.toLower(),
                      .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); },
                      .enter = [i](const TourContext &c) {
                          c.invoke(QStringLiteral("tabScreen"), "showTab", {int(i + 1)});
                      },
                      .ready = [tab](const TourContext &c) { return c.isShown(QStringLiteral("tab") + tab); }});
        if (tab == QStringLiteral("Filme"))
            appendFilmSteps(steps);
    }
    appendOnDemandPlayerSteps(steps, launch);

    appendDownloadsSteps(steps, launch, state.downloads);

    appendAccountSteps(steps, state, !launch.dataDirectory().isEmpty());
    appendSeriesSteps(steps, launch);

    // Last, since it changes the line: the provider's playlist as a line of its
    // own, on its Live tab. The account line is taken up again afterwards.
    const auto appState = [](const TourContext &c) -> QObject * {
        QObject *root = c.find(QStringLiteral("rootView"));
        return root ? root->property("app").value<QObject *>() : nullptr;
    };
    steps.append({.name = QStringLiteral("live-m3u"),
                  .applies = [hasLogin](const TourContext &c) { return hasLogin && c.isShown(QStringLiteral("tabScreen")); },
                  .enter = [=](const TourContext &c) {
                      QObject *app = appState(c);
                      if (!app || app->property("creds").value<XtreamCreds>().isPlaylist())
                          return;
                      QMetaObject::invokeMethod(app, "startLoginPlaylist", Q_ARG(QString, playlistAddress(server, user, password)),
                                                Q_ARG(QString, QString()));
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {0});
                  },
                  .ready = [=](const TourContext &c) {
                      QObject *app = appState(c);
                      return app && app->property("creds").value<XtreamCreds>().isPlaylist()
                          && !app->property("isLoading").toBool() && app->property("streamCount").toInt() > 0
                          && c.isShown(QStringLiteral("tabLive"));
                  },
                  .timeoutMs = 30000,
                  .settleMs = 800});

    // The playlist line's guide: choosing a channel's guide by hand (the first
    // channel the matcher left without one), the line's sources and the review list.
    const auto isPlaylistLine = [=](const TourContext &c) {
        QObject *app = appState(c);
        return hasLogin && app && app->property("creds").value<XtreamCreds>().isPlaylist()
            && c.isShown(QStringLiteral("tabScreen"));
    };
    const auto linker = [](const TourContext &c) {
        return c.property(QStringLiteral("channelListView"), "guideLinker").value<QObject *>();
    };
    steps.append({.name = QStringLiteral("live-epg-zuordnen"),
                  .applies = isPlaylistLine,
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("tabScreen"), "showTab", {0}); },
                  .ready = [=](const TourContext &c) {
                      auto *model = qobject_cast<QAbstractItemModel *>(linker(c));
                      if (!model || model->rowCount() == 0)
                          return false;
                      if (!c.isShown(QStringLiteral("guideSearchField"))) {
                          const qint64 id = model->data(model->index(0, 0), Qt::UserRole + 1).toLongLong();
                          c.invoke(QStringLiteral("channelListView"), "openGuidePicker", {id});
                          return false;
                      }
                      return true;
                  },
                  .timeoutMs = 60000,
                  .settleMs = 600,
                  .leave = [](const TourContext &c) { c.invoke(QStringLiteral("channelListView"), "closeGuidePicker"); }});
    steps.append({.name = QStringLiteral("konto-epg-quellen"),
                  .applies = isPlaylistLine,
                  .enter = [](const TourContext &c) {
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {4});
                      c.invoke(QStringLiteral("accountView"), "showSection", {QStringLiteral("sectionEpgSources")});
                  },
                  .ready = [](const TourContext &c) {
                      // Both of the playlist's guides loaded, with their ages.
                      QObject *model = c.property(QStringLiteral("accountView"), "model").value<QObject *>();
                      const QVariantList sources = model ? model->property("guideSources").toList() : QVariantList();
                      return sources.size() >= 2
                          && std::all_of(sources.cbegin(), sources.cend(), [](const QVariant &v) {
                                 return v.toMap().value(QStringLiteral("status")).toString().startsWith(u"geladen");
                             });
                  },
                  .timeoutMs = 60000,
                  .settleMs = 400});
    steps.append({.name = QStringLiteral("konto-epg-zuordnung"),
                  .applies = isPlaylistLine,
                  .enter = [](const TourContext &c) {
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {4});
                      c.invoke(QStringLiteral("accountView"), "showSection", {QStringLiteral("sectionEpgMatching")});
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("guideReviewList")); },
                  .timeoutMs = 30000,
                  .settleMs = 400,
                  .leave = [=](const TourContext &c) {
                      if (QObject *app = appState(c))
                          QMetaObject::invokeMethod(app, "startLogin", Q_ARG(QString, server), Q_ARG(QString, user),
                                                    Q_ARG(QString, password));
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {0});
                  }});
    return steps;
}
