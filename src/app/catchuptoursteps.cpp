// The catch-up screens of the tour: the guide with archive marks, the channel's programme with
// its archive, a replayed programme in the on-demand player, and "Von Anfang an" from the live
// player. Every file name carries "archiv".
#include "toursteps.h"

#include "guide/epggridmodel.h"
#include "guide/xmltvepg.h"
#include "live/channellistmodel.h"
#include "live/channelschedulemodel.h"
#include "playback/simpleplayer.h"
#include "playback/vlcplayback.h"
#include "playback/vlcvideoview.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace {

const QString kListView = QStringLiteral("channelListView");
const QString kPlayer = QStringLiteral("simplePlayerView");

struct CatchupTourMemory
{
    qint64 channel = -1;
    bool shifted = false;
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

/// The first listed channel that keeps an archive; -1 for none.
qint64 firstArchiveChannel(const ChannelListModel &model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (model.data(index, ChannelListModel::HasArchiveRole).toBool())
            return model.data(index, ChannelListModel::StreamIdRole).toLongLong();
    }
    return -1;
}

/// The latest programme of the channel that ended and that its archive holds.
std::optional<ChannelScheduleModel::Item> lastArchived(const TourContext &c, const LiveStream &channel)
{
    const auto *epg = objectProperty<XmltvEpg>(c, kListView, "epg");
    if (!epg || !epg->isReady())
        return std::nullopt;
    const auto items = ChannelScheduleModel::archived(epg->schedule(channel.epgChannelIdText(), channel.name).shifted(channel.guide_shift_minutes),
                                                      QDateTime::currentDateTime(), channel.archiveDays());
    if (items.isEmpty())
        return std::nullopt;
    return items.constLast();
}

std::optional<LiveStream> streamOf(const TourContext &c, qint64 id)
{
    const ChannelListModel *model = listModel(c);
    const int row = model ? model->rowOf(id) : -1;
    if (row < 0)
        return std::nullopt;
    return model->data(model->index(row), ChannelListModel::StreamRole).value<LiveStream>();
}

bool archivePlaying(const TourContext &c)
{
    auto *player = qobject_cast<SimplePlayer *>(c.property(kPlayer, "controller").value<QObject *>());
    auto *video = qobject_cast<VlcVideoView *>(c.find(QStringLiteral("video")));
    if (player && !player->showControls())
        player->zeigen();
    return player && player->playback()->position() > 1.0 && video && video->frameSize().isValid()
        && c.isShown(QStringLiteral("titel"));
}

} // namespace

void appendCatchupSteps(QList<TourStep> &steps)
{
    auto memory = std::make_shared<CatchupTourMemory>();
    const auto hasArchiveChannel = [memory](const TourContext &c) {
        const ChannelListModel *model = c.isShown(kListView) ? listModel(c) : nullptr;
        memory->channel = model ? firstArchiveChannel(*model) : -1;
        return memory->channel >= 0;
    };

    // The guide three hours back: what ran carries the archive mark where it can replay.
    steps.append({.name = QStringLiteral("archiv-programm"),
                  .applies = hasArchiveChannel,
                  .enter = [memory](const TourContext &c) {
                      memory->shifted = false;
                      c.setProperty(kListView, "showEpg", true);
                  },
                  .ready = [memory](const TourContext &c) {
                      auto *grid = objectProperty<EpgGridModel>(c, QStringLiteral("gridView"), "model");
                      if (!grid || grid->rowCount() == 0 || !c.isShown(QStringLiteral("gridView")))
                          return false;
                      if (!memory->shifted) {
                          grid->shiftHours(-3);
                          memory->shifted = true;
                          return false;
                      }
                      for (int row = 0; row < qMin(grid->rowCount(), 8); ++row) {
                          for (const EpgGridModel::Block &b : grid->blocks(row)) {
                              if (b.archived)
                                  return c.isShown(QStringLiteral("archivMarke"));
                          }
                      }
                      return false;
                  },
                  .timeoutMs = 60000,
                  .settleMs = 800,
                  .leave = [](const TourContext &c) { c.setProperty(kListView, "showEpg", false); }});

    // The channel with archive chosen: its row carries the mark; on a wide window its
    // programme beside the list starts with the archive.
    steps.append({.name = QStringLiteral("archiv-senderliste"),
                  .applies = hasArchiveChannel,
                  .enter = [memory](const TourContext &c) {
                      const ChannelListModel *model = listModel(c);
                      if (model)
                          c.setProperty(QStringLiteral("channelList"), "currentIndex", model->rowOf(memory->channel));
                  },
                  .ready = [memory](const TourContext &c) {
                      if (!c.isShown(QStringLiteral("row_%1").arg(memory->channel)))
                          return false;
                      if (c.window()->width() < 1000)
                          return true;
                      return c.isShown(QStringLiteral("archivEintrag"));
                  },
                  .settleMs = 600});

    // A programme from the archive in the on-demand player, with title and channel.
    steps.append({.name = QStringLiteral("archiv-player"),
                  .applies = hasArchiveChannel,
                  .enter = [memory](const TourContext &c) {
                      const auto channel = streamOf(c, memory->channel);
                      const auto programme = channel ? lastArchived(c, *channel) : std::nullopt;
                      if (programme) {
                          c.invoke(kListView, "playArchiveEntry",
                                   {QVariant::fromValue(*channel),
                                    QVariantMap{{QStringLiteral("start"), programme->start},
                                                {QStringLiteral("stop"), programme->stop},
                                                {QStringLiteral("title"), programme->title}}});
                      }
                  },
                  .ready = archivePlaying,
                  .timeoutMs = 30000,
                  .settleMs = 600,
                  .leave = [](const TourContext &c) { c.invoke(kPlayer, "schliessen"); }});

    // The live player of that channel offers "Von Anfang an" …
    steps.append({.name = QStringLiteral("archiv-live-von-anfang-an"),
                  .applies = hasArchiveChannel,
                  .enter = [memory](const TourContext &c) {
                      if (const ChannelListModel *model = listModel(c))
                          c.invoke(kListView, "play", {model->rowOf(memory->channel)});
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("vonAnfangAn")); },
                  .timeoutMs = 30000,
                  .settleMs = 1000});

    // … which replays the running programme from its start, with the way back to live.
    steps.append({.name = QStringLiteral("archiv-von-anfang-an"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("vonAnfangAn")); },
                  .enter = [](const TourContext &c) { c.invoke(QStringLiteral("playerView"), "vonAnfangAnSehen"); },
                  .ready = [](const TourContext &c) {
                      return archivePlaying(c) && c.isShown(QStringLiteral("liveZurueck"));
                  },
                  .timeoutMs = 30000,
                  .settleMs = 600,
                  .leave = [](const TourContext &c) { c.invoke(kPlayer, "schliessen"); }});
}
