#include "downloadstour.h"

#include "launchoptions.h"
#include "offline/downloadsstore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

namespace {
const QString kView = QStringLiteral("downloadsView");
// Films of the demo catalogue start at this id; one below is no film (404).
constexpr qint64 kFirstFilm = 200001;
}

void appendDownloadsSteps(QList<TourStep> &steps, const LaunchOptions &launch, DownloadsStore *store)
{
    if (!store || launch.dataDirectory().isEmpty() || !launch.hasLogin())
        return;
    struct Memory {
        QStringList ids;
        bool touched = false;
        std::unique_ptr<QNetworkAccessManager> network;
    };
    auto memory = std::make_shared<Memory>();
    const QString server = launch.server();
    const QString films = server + QStringLiteral("/movie/%1/%2/").arg(launch.user(), launch.password());

    steps.append({.name = QStringLiteral("downloads-eintraege"),
                  .applies = [](const TourContext &c) { return c.isShown(QStringLiteral("tabScreen")); },
                  .enter = [=](const TourContext &c) {
                      c.invoke(QStringLiteral("tabScreen"), "showTab", {3});
                      memory->touched = true;
                      // The demo provider sends the next film slowly, so the shot
                      // catches it half way; another server answers 404 and the
                      // download simply runs at full speed.
                      memory->network = std::make_unique<QNetworkAccessManager>();
                      QUrl control(server + QStringLiteral("/_demo/fault"));
                      control.setQuery(QUrlQuery{{QStringLiteral("action"), QStringLiteral("movie")},
                                                 {QStringLiteral("fault"), QStringLiteral("slow:40*1")}});
                      QNetworkReply *reply = memory->network->get(QNetworkRequest(control));
                      QObject::connect(reply, &QNetworkReply::finished, store, [=] {
                          reply->deleteLater();
                          memory->ids << store->enqueue(QStringLiteral("Unterwegs"), films + QString::number(kFirstFilm + 2) + QStringLiteral(".mp4"));
                      });
                  },
                  .ready = [=](const TourContext &c) {
                      if (memory->ids.isEmpty() || !c.isShown(kView))
                          return false;
                      // The others only once the slow answer went to the first.
                      if (memory->ids.size() == 1) {
                          const auto first = store->entry(memory->ids.at(0));
                          if (!first || first->bytesReceived == 0)
                              return false;
                          memory->ids << store->enqueue(QStringLiteral("Fertig geladen"), films + QString::number(kFirstFilm + 1) + QStringLiteral(".mp4"))
                                      << store->enqueue(QStringLiteral("Nicht mehr verfügbar"), films + QString::number(kFirstFilm - 1) + QStringLiteral(".mp4"));
                          return false;
                      }
                      const auto running = store->entry(memory->ids.at(0));
                      const auto failed = store->entry(memory->ids.at(2));
                      return running && running->bytesReceived > 0 && store->fileExists(memory->ids.at(1)) && failed
                          && failed->errorText.has_value();
                  },
                  .timeoutMs = 20000,
                  .settleMs = 600});

    steps.append({.name = QStringLiteral("downloads-wenig-speicher"),
                  .applies = [=](const TourContext &c) { return memory->touched && c.isShown(kView); },
                  .enter = [=](const TourContext &c) {
                      store->setStorageProbe([] { return std::pair<qint64, qint64>(2'100'000'000, 64'000'000'000); });
                      c.invoke(kView, "refreshSpeicher");
                  },
                  .ready = [](const TourContext &c) { return c.isShown(QStringLiteral("speicherWarnung")); },
                  .leave = [=](const TourContext &c) {
                      store->setStorageProbe({});
                      for (const QString &id : std::as_const(memory->ids))
                          store->remove(id);
                      memory->ids.clear();
                      c.invoke(kView, "refreshSpeicher");
                  }});
}
