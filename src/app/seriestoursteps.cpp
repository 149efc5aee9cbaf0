#include "toursteps.h"

#include "catalogue/seriesdetailmodel.h"
#include "catalogue/serieslistmodel.h"
#include "launchoptions.h"
#include "offline/downloadsstore.h"
#include "playback/resumestore.h"
#include "playback/simpleplayer.h"
#include "playback/vlcplayback.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kSeriesView = QStringLiteral("seriesListView");
const QString kDetailView = QStringLiteral("seriesDetailView");

/// What the Serien steps added, so the last one can take it away again.
struct SeriesTourMemory
{
    // Filled by `ready` of "serien-detail" with at least three ids or left empty; later steps
    // check this before they index into it.
    QStringList episodes;       // the episode ids of the first season with a few, in order
    // Holds an id only if the store grew when the tour asked for the download, so downloads that
    // were there before are not removed at the end.
    QStringList downloadIds;    // entries the tour added
    // Holds only keys the store lacked before the tour wrote them, so the cleanup does not delete
    // an entry that already existed.
    QStringList resumeKeys;     // positions the tour stored
    // The search moves it from 0 up to 20, so at most 21 series are tried.
    int row = 0;                // the series shown, as a row of the grid
};

// Unwraps a QObject pointer from a property. A value that holds no object, or an object of another
// type, gives null, so callers must check the result.
template<typename T>
T *objectProperty(const TourContext &c, const QString &name, const char *property)
{
    return qobject_cast<T *>(c.property(name, property).value<QObject *>());
}

// Looked up anew at each use; no step keeps the pointer between polls.
SeriesDetailModel *detailModel(const TourContext &c)
{
    return objectProperty<SeriesDetailModel>(c, kDetailView, "model");
}

/// Asks the demo provider to misbehave on its next episode request ("status:404*1", "stall*1").
/// Only the bundled demo provider knows this address; any other server ignores it.
void demoFault(const QString &server, const QString &fault)
{
    QUrl url(server + QStringLiteral("/_demo/fault"));
    // For "status:404*1" the query becomes action=series&fault=status:404*1.
    url.setQuery(QUrlQuery{{QStringLiteral("action"), QStringLiteral("series")}, {QStringLiteral("fault"), fault}});
    QNetworkAccessManager network;
    // The reply is a child of the manager, so it has to be deleted first. Being declared after
    // `network`, it is; the other order would delete it twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply is finished, so the fault request is over before the caller starts
    // the download it is meant for. Errors also end in `finished`, and the outcome is not looked
    // at.
    loop.exec();
}

// Keeps events flowing while it waits, because the network replies and signals that `done` depends
// on are delivered through them. It returns the same way on success and on timeout, so callers
// carry on in both cases.
void waitFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

void appendSeriesSteps(QList<TourStep> &steps, const LaunchOptions &launch)
{
    auto memory = std::make_shared<SeriesTourMemory>();
    const QString server = launch.server();
    const auto onTabs = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); };
    const auto detailShown = [](const TourContext &c) { return c.isShown(kDetailView); };

    steps.append({.name = QStringLiteral("serien-raster"),
                  .applies = onTabs,
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("tabScreen"), "showTab", {2}); },
                  .ready = [](const TourContext &c) {
                      const auto *model = objectProperty<SeriesListModel>(c, kSeriesView, "model");
                      return c.isShown(kSeriesView) && model && model->count() > 0;
                  },
                  .timeoutMs = 30000,
                  .settleMs = 2500});

    // The first series with more than one season.
    steps.append({.name = QStringLiteral("serien-detail"),
                  .applies = [](const TourContext &c) { return c.isShown(kSeriesView); },
                  .enter = [memory](const TourContext &c) {
                      memory->row = 0;
                      c.invoke(kSeriesView, "open", {0});
                  },
                  .ready = [memory](const TourContext &c) {
                      const SeriesDetailModel *model = detailModel(c);
                      if (!model || model->status() != SeriesDetailModel::Status::Ready || model->seasonKeys().isEmpty())
                          return false;
                      if (model->seasonKeys().size() < 2 && memory->row < 20) {
                          c.invoke(kSeriesView, "closeDetail");
                          c.invoke(kSeriesView, "open", {++memory->row});
                          return false;
                      }
                      // A provider may put a short "Specials" season first; the later steps need a
                      // season with a few episodes, so take the first one that has them.
                      memory->episodes.clear();
                      for (const QString &season : model->seasonKeys()) {
                          QStringList ids;
                          for (int r = 0; r < model->rowCount(); ++r) {
                              const QModelIndex i = model->index(r);
                              if (i.data(SeriesDetailModel::SeasonKeyRole).toString() == season
                                  && i.data(SeriesDetailModel::KindRole).toInt() == int(SeriesDetailModel::RowKind::Episode))
                                  ids.append(i.data(SeriesDetailModel::EpisodeIdRole).toString());
                          }
                          if (ids.size() >= 3) {
                              memory->episodes = ids;
                              break;
                          }
                      }
                      if (memory->episodes.isEmpty() && memory->row < 20) {
                          c.invoke(kSeriesView, "closeDetail");
                          c.invoke(kSeriesView, "open", {++memory->row});
                          return false;
                      }
                      return memory->episodes.size() >= 3;
                  },
                  .timeoutMs = 20000,
                  .settleMs = 1500});

    // Resume markers and the download symbols: done, failed, running without a known size.
    steps.append({.name = QStringLiteral("serien-detail-markierungen"),
                  .applies = detailShown,
                  .enter = [memory, server](const TourContext &c) {
                      SeriesDetailModel *model = detailModel(c);
                      auto *downloads = objectProperty<DownloadsStore>(c, kDetailView, "downloads");
                      auto *resume = objectProperty<ResumeStore>(c, kDetailView, "resume");
                      if (!model || !downloads || !resume || memory->episodes.size() < 3)
                          return;
                      const auto add = [&](int i) {
                          const qsizetype before = downloads->entries().size();
                          model->lade(memory->episodes.at(i));
                          if (downloads->entries().size() > before)
                              memory->downloadIds.append(downloads->entries().last().idText());
                      };
                      add(0);
                      demoFault(server, QStringLiteral("status:404*1"));
                      add(1);
                      waitFor([&] { return model->downloadState(memory->episodes.at(1)) != SeriesDetailModel::DownloadState::Indeterminate; }, 5000);
                      if (memory->episodes.size() > 3) {
                          demoFault(server, QStringLiteral("stall*1"));
                          add(3);
                      }
                      for (int i : {1, 2}) {
                          const QString key = QStringLiteral("series:") + memory->episodes.at(i);
                          if (!resume->contains(key)) {
                              resume->save(key, 40 + 10 * i, 100);
                              memory->resumeKeys.append(key);
                          }
                      }
                  },
                  .ready = [memory](const TourContext &c) {
                      const SeriesDetailModel *model = detailModel(c);
                      return model && !memory->episodes.isEmpty()
                          && model->downloadState(memory->episodes.first()) == SeriesDetailModel::DownloadState::Finished;
                  },
                  .timeoutMs = 20000,
                  .settleMs = 600});

    // The first episode from 80 s: its dark end is found and the next one offered.
    steps.append({.name = QStringLiteral("serien-abspann"),
                  .applies = detailShown,
                  .enter = [memory](const TourContext &c) {
                      auto *resume = objectProperty<ResumeStore>(c, kDetailView, "resume");
                      if (!resume || memory->episodes.isEmpty())
                          return;
                      const QString key = QStringLiteral("series:") + memory->episodes.first();
                      if (!resume->contains(key))
                          memory->resumeKeys.append(key);
                      resume->save(key, 80, 0);
                      c.invoke(kDetailView, "abspielen", {memory->episodes.first()});
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("abspann")); },
                  .timeoutMs = 30000,
                  .settleMs = 300});

    steps.append({.name = QStringLiteral("serien-naechste-folge"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("abspann")); },
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("jetztWeiter"), "clicked"); },
                  .ready = [memory](const TourContext &c) {
                      const SeriesDetailModel *model = detailModel(c);
                      if (!model || memory->episodes.size() < 2 || model->playingEpisodeId() != memory->episodes.at(1))
                          return false;
                      // The controls hide a few seconds after the switch; the picture should show them
                      // over the next episode's first frames, so they are called back until it plays.
                      auto *player = objectProperty<SimplePlayer>(c, QStringLiteral("simplePlayerView"), "controller");
                      if (!player)
                          return false;
                      if (!player->showControls())
                          player->zeigen();
                      return player->playback()->isPlaying() && player->showControls();
                  },
                  .timeoutMs = 15000,
                  .settleMs = 1200,
                  .leave = [memory](const TourContext &c) {
                      c.invoke(QStringLiteral("simplePlayerView"), "schliessen");
                      auto *downloads = objectProperty<DownloadsStore>(c, kDetailView, "downloads");
                      auto *resume = objectProperty<ResumeStore>(c, kDetailView, "resume");
                      for (const QString &id : std::as_const(memory->downloadIds))
                          if (downloads)
                              downloads->remove(id);
                      for (const QString &key : std::as_const(memory->resumeKeys))
                          if (resume)
                              resume->remove(key);
                      memory->downloadIds.clear();
                      memory->resumeKeys.clear();
                      c.invoke(kSeriesView, "closeDetail");
                  }});
}
