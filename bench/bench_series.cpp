// The Serien tab on a large provider and one long series, side by side in one run.
//
// List: 33,000 series (about 29 MB of JSON, what large providers send). The decode
// alone, the tab opened on a session against the demo provider on loopback (fetch,
// decode, grid made and drawn once), and a search keystroke to the point where the
// grid has drawn its new cells. Bar: one frame (16 ms) per keystroke.
//
// Detail: a series of 20 seasons × 30 episodes. From the moment the answer is in:
// decode, rows built and the list laid out and drawn once. Bar: 50 ms.
#include "catalogue/seriesdetailmodel.h"
#include "catalogue/serieslistmodel.h"
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "xtream/xtreamdecoder.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_LivePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_CataloguePlugin)

namespace {
constexpr int kSeries = 33'000;
// Plots of several sentences bring the list to the size large providers send.
constexpr int kPlotSentences = 6;

QTemporaryDir &dataRoot()
{
    static QTemporaryDir dir;
    return dir;
}

DemoProvider::Options demoOptions()
{
    DemoProvider::Options o;
    o.channels = 10;
    o.films = 10;
    o.series = kSeries;
    o.seriesPlotSentences = kPlotSentences;
    o.epgDays = 1;
    return o;
}

const QByteArray &seriesJson()
{
    static const QByteArray json = [] {
        DemoCatalogue::Options o;
        o.series = kSeries;
        o.seriesPlotSentences = kPlotSentences;
        return DemoCatalogue(o).seriesJson();
    }();
    return json;
}

// 20 seasons of 30 episodes with titles, plots and stills, as a provider sends them.
QByteArray longSeriesJson()
{
    QByteArray out = R"({"seasons":[],"info":{"name":"Lang"},"episodes":{)";
    for (int s = 1; s <= 20; ++s) {
        if (s > 1)
            out += ',';
        out += '"' + QByteArray::number(s) + "\":[";
        for (int e = 1; e <= 30; ++e) {
            if (e > 1)
                out += ',';
            const QByteArray id = QByteArray::number(500000 + s * 100 + e);
            out += R"({"id":")" + id + R"(","episode_num":)" + QByteArray::number(e)
                + R"(,"title":"Folge )" + QByteArray::number(e) + R"(: Ein langer Titel der Folge","container_extension":"mkv",)"
                + R"("info":{"plot":"Was in dieser Folge geschieht, in zwei Sätzen erzählt. Und noch etwas mehr.",)"
                + R"("duration":"00:42:00","movie_image":"http://127.0.0.1:1/images/cover/)" + id + R"(.svg"}})";
        }
        out += ']';
    }
    out += "}}";
    return out;
}

void BM_SeriesListDecode(benchmark::State &state)
{
    const QByteArray &json = seriesJson();
    qsizetype n = 0;
    for (auto _ : state) {
        auto r = XtreamDecoder::seriesStreams(json);
        n = r.value ? r.value->size() : 0;
    }
    state.counters["series"] = double(n);
    state.counters["MB"] = double(json.size()) / 1e6;
    if (n != kSeries)
        state.SkipWithError("not every series decoded");
}
BENCHMARK(BM_SeriesListDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

/// A session on the demo provider with 33,000 series and the Serien screen's component.
struct Session
{
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    KeychainStore keychain{QStringLiteral("bench.series")};
    DemoProvider demo{demoOptions()};
    AppState app{keychain, settings};
    ChannelPrefs prefs{settings};
    QQmlEngine engine;
    QQmlComponent screen{&engine};
    QQmlComponent detail{&engine};

    Session()
    {
        if (!demo.listen(0))
            qFatal("demo provider does not listen");
        app.switchLine(XtreamCreds{demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        screen.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Catalogue/SeriesListView.qml")));
        if (!screen.isReady())
            qFatal("%s", qPrintable(screen.errorString()));
        detail.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Catalogue/SeriesDetailView.qml")));
        if (!detail.isReady())
            qFatal("%s", qPrintable(detail.errorString()));
    }

    std::unique_ptr<QQuickItem> openTab(QQuickWindow &window)
    {
        std::unique_ptr<QObject> view(screen.createWithInitialProperties(
            {{QStringLiteral("appState"), QVariant::fromValue(&app)},
             {QStringLiteral("channelPrefs"), QVariant::fromValue(&prefs)}}));
        auto *page = qobject_cast<QQuickItem *>(view.get());
        if (!page)
            qFatal("%s", qPrintable(screen.errorString()));
        view.release();
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        return std::unique_ptr<QQuickItem>(page);
    }
};

// Made on first use and destroyed in main(), while the application still exists: a
// static's destructor runs after it and waits forever on the scene graph's thread.
std::unique_ptr<Session> g_session;

Session &session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

SeriesListModel *listModel(QQuickItem *page)
{
    return qvariant_cast<SeriesListModel *>(page->property("model"));
}

void waitForSeries(SeriesListModel *model)
{
    const QDeadlineTimer deadline(120'000);
    while (model->itemCount() < kSeries && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (model->itemCount() < kSeries)
        qFatal("the tab did not load the series");
}

// Opening the tab: categories and series fetched over loopback, decoded off the
// main thread, the grid made and drawn once.
void BM_SeriesTabOpen(benchmark::State &state)
{
    Session &s = session();
    QQuickWindow window;
    window.resize(430, 900);
    window.show();
    int cells = 0;
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> page = s.openTab(window);
        waitForSeries(listModel(page.get()));
        window.grabWindow();
        state.PauseTiming();
        auto *grid = qvariant_cast<QQuickItem *>(page->property("grid"));
        const auto *content = qvariant_cast<QQuickItem *>(grid->property("contentItem"));
        cells = int(content->childItems().size());
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cellItems"] = cells;
}
BENCHMARK(BM_SeriesTabOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One keystroke in the search field: filter 33,000 names, reset the grid, draw.
void BM_SeriesSearchKeystroke(benchmark::State &state)
{
    Session &s = session();
    QQuickWindow window;
    window.resize(430, 900);
    window.show();
    std::unique_ptr<QQuickItem> page = s.openTab(window);
    SeriesListModel *model = listModel(page.get());
    waitForSeries(model);
    window.grabWindow();
    const QStringList typed{"d", "de", "der", "der ", "der s", "der sc", "der sch", "e", "ei", "ein"};
    int i = 0;
    for (auto _ : state) {
        page->setProperty("search", typed[i++ % typed.size()]);
        window.grabWindow();
    }
    state.counters["shown"] = model->count();
    page->setProperty("search", QString());
}
BENCHMARK(BM_SeriesSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A long series' detail, from the answer being in to the list drawn once.
void BM_SeriesDetailOpen(benchmark::State &state)
{
    Session &s = session();
    const QByteArray json = longSeriesJson();
    QQuickWindow window;
    window.resize(430, 900);
    window.show();
    int rows = 0;
    SeriesStream show;
    show.series_id = 1;
    show.name = QStringLiteral("Lang");
    show.plot = QStringLiteral("Eine Serie mit vielen Staffeln.");
    show.rating = QStringLiteral("8.1");
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QObject> view(s.detail.createWithInitialProperties(
            {{QStringLiteral("show"), QVariant::fromValue(show)},
             {QStringLiteral("appState"), QVariant::fromValue(&s.app)}}));
        auto *item = qobject_cast<QQuickItem *>(view.get());
        if (!item)
            qFatal("%s", qPrintable(s.detail.errorString()));
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.grabWindow();
        auto *model = qvariant_cast<SeriesDetailModel *>(item->property("model"));
        state.ResumeTiming();

        auto decoded = XtreamDecoder::seriesInfo(json);
        model->setInfo(decoded.value);
        window.grabWindow();

        state.PauseTiming();
        rows = model->rowCount();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    if (rows != 20 * 31)
        state.SkipWithError("not every season and episode became a row");
}
BENCHMARK(BM_SeriesDetailOpen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    AppPaths::setBaseDirectory(dataRoot().path());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
