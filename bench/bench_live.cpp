// Live list recompute cost on a huge catalogue: 50,000 channels in 300
// categories. Bar: one frame (16 ms) per search keystroke, per sort change and
// per direction change, each counted to the point where the rows a screen shows
// have been read again. The "guide" variants do this with a loaded guide, so each
// of those rows also works out its now/next line.
//
// BM_OpenTab opens the real Live screen on a session holding 50,000 channels
// (from the demo provider on loopback) with a loaded guide, and fails unless the
// list made row items only for what fits its height plus the view's cache margin.
#include "demo-provider/demoprovider.h"
#include "guide/epgdata.h"
#include "guide/epgindexfile.h"
#include "guide/xmltvepg.h"
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "parental/parentalcontrol.h"
#include "platform/apppaths.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_XtreamPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_LivePlugin)

namespace {
const QStringList kWords{"Sport", "News", "Kino", "Musik", "Doku", "Kinder", "Serien", "Regional", "Welt", "Bundesliga"};
constexpr int kChannels = 50'000;
constexpr int kRowsOnScreen = 20;

// The roles a channel row binds, plus the section the list groups by.
constexpr int kRowRoles[] = {
    ChannelListModel::StreamIdRole, ChannelListModel::NameRole,      ChannelListModel::LogoRole,
    ChannelListModel::SubtitleRole, ChannelListModel::IsFavoriteRole, ChannelListModel::IsLockedRole,
    ChannelListModel::IsMarkedLockedRole, ChannelListModel::SectionRole,
};

QTemporaryDir &cacheRoot()
{
    static QTemporaryDir dir;
    return dir;
}

// Every channel gets a programme that has ended, the one running now and the
// next; one in ten has no guide ID and is found by its name, as the guide store
// falls back to for such channels.
void writeGuideIndex(const QList<LiveStream> &streams, const QDateTime &now)
{
    EpgData::Builder b;
    const qint64 t = now.toMSecsSinceEpoch();
    QRandomGenerator rng(11);
    for (const LiveStream &s : streams) {
        const QByteArray id = s.epg_channel_id.value_or(s.name).toUtf8();
        const quint32 key = b.intern(std::string_view(id.constData(), size_t(id.size())));
        const qint64 start = t - qint64(rng.bounded(5, 85)) * 60'000;
        const qint64 stop = t + qint64(rng.bounded(5, 60)) * 60'000;
        const QByteArray title = QStringLiteral("%1 am %2").arg(kWords[rng.bounded(kWords.size())]).arg(s.stream_id).toUtf8();
        b.add(key, key, start - 3'600'000, start, "Vorher", "");
        b.add(key, key, start, stop, std::string_view(title.constData(), size_t(title.size())), "Eine Beschreibung.");
        b.add(key, key, stop, stop + 2'700'000, "Danach", "");
    }
    if (!EpgIndexFile::write(*b.finish(true), XmltvEpg::indexPath()))
        qFatal("cannot write the guide index");
}

std::unique_ptr<XmltvEpg> loadGuide(const QList<LiveStream> &streams)
{
    // Loaded the way the app restarts: from a fresh "epg.index.json", off the network.
    writeGuideIndex(streams, QDateTime::currentDateTime());
    auto epg = std::make_unique<XmltvEpg>();
    epg->load(QString(), false);
    const QDeadlineTimer deadline(60'000);
    while (!epg->isReady() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!epg->isReady())
        qFatal("guide not loaded: %s", qPrintable(epg->status()));
    return epg;
}

struct Fixture
{
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    ChannelPrefs prefs{settings};
    std::unique_ptr<XmltvEpg> epg;
    ChannelListModel model;

    explicit Fixture(bool withGuide)
    {
        QRandomGenerator rng(7);
        QList<Category> categories;
        QHash<QString, QString> names;
        for (int c = 0; c < 300; ++c) {
            Category cat;
            cat.category_id = QString::number(1000 + c);
            cat.category_name = QStringLiteral("%1 %2").arg(kWords[c % kWords.size()]).arg(c);
            names.insert(cat.category_id, cat.category_name);
            categories.append(cat);
        }
        QList<LiveStream> streams;
        streams.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            LiveStream s;
            s.stream_id = i + 1;
            s.num = rng.bounded(5000);
            s.name = QStringLiteral("%1 %2 HD").arg(kWords[rng.bounded(kWords.size())]).arg(rng.bounded(100000));
            if (i % 50 != 0)
                s.category_id = QString::number(1000 + rng.bounded(300));
            if (i % 10 != 0)
                s.epg_channel_id = QStringLiteral("ch%1.de").arg(s.stream_id);
            streams.append(s);
        }
        for (int f = 0; f < 40; ++f)
            prefs.toggleFavorite(rng.bounded(kChannels) + 1);

        if (withGuide)
            epg = loadGuide(streams);
        model.setSources(&prefs, epg.get(), nullptr);
        model.setCategories(categories, names);
        model.setStreams(streams);

        if (withGuide) {
            readVisibleRows();
            const QString line = model.data(model.index(0), ChannelListModel::SubtitleRole).toString();
            if (!line.contains(QStringLiteral("  \u00b7  ")))
                qFatal("rows show no now/next line: \"%s\"", qPrintable(line));
        }
    }

    // What a view does after a reset: it reads the rows on screen.
    void readVisibleRows()
    {
        for (int r = 0; r < std::min(kRowsOnScreen, model.rowCount()); ++r) {
            const QModelIndex index = model.index(r);
            for (int role : kRowRoles)
                benchmark::DoNotOptimize(model.data(index, role));
        }
    }
};

Fixture &fixture(bool withGuide)
{
    static Fixture plain(false);
    if (!withGuide)
        return plain;
    static Fixture guided(true);
    return guided;
}

// Arguments: grouped (0/1), guide (0/1).
void BM_SearchKeystroke(benchmark::State &state)
{
    Fixture &f = fixture(state.range(1) != 0);
    f.prefs.setGroupByCategory(state.range(0) != 0);
    const QStringList typed{"s", "sp", "spo", "spor", "sport", "sport 1"};
    int i = 0;
    for (auto _ : state) {
        f.model.setSearch(typed[i++ % typed.size()]);
        f.readVisibleRows();
    }
    f.model.setSearch({});
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgNames({"grouped", "guide"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_SortChange(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0) != 0);
    f.prefs.setGroupByCategory(true);
    bool byName = false;
    for (auto _ : state) {
        byName = !byName;
        f.prefs.setSortMode(byName ? ChannelPrefs::SortMode::Name : ChannelPrefs::SortMode::Number);
        f.readVisibleRows();
    }
}
BENCHMARK(BM_SortChange)->ArgName("guide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DirectionChange(benchmark::State &state)
{
    Fixture &f = fixture(state.range(0) != 0);
    f.prefs.setSortMode(ChannelPrefs::SortMode::Name);
    for (auto _ : state) {
        f.prefs.setAscending(!f.prefs.ascending());
        f.readVisibleRows();
    }
}
BENCHMARK(BM_DirectionChange)->ArgName("guide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A session logged in to the demo provider with 50,000 channels, and the guide for them.
struct Session
{
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    KeychainStore keychain{QStringLiteral("bench.live")};
    DemoProvider demo{[] {
        DemoProvider::Options o;
        o.channels = kChannels;
        o.films = 10;
        o.series = 5;
        o.epgDays = 1;
        return o;
    }()};
    AppState app{keychain, settings};
    ChannelPrefs prefs{settings};
    ParentalControl parental{settings};
    std::unique_ptr<XmltvEpg> epg;
    QQmlEngine engine;
    QQmlComponent screen{&engine};

    Session()
    {
        if (!demo.listen(0))
            qFatal("demo provider does not listen");
        QCoro::waitFor(app.login(demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")));
        if (app.streams().size() != kChannels)
            qFatal("session holds %lld channels: %s", qlonglong(app.streams().size()), qPrintable(app.errorTextValue()));
        epg = loadGuide(app.streams());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        screen.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Live/ChannelListView.qml")));
        if (!screen.isReady())
            qFatal("%s", qPrintable(screen.errorString()));
    }
};

// Opening the Live tab: the screen is made, laid out and drawn once. Only the rows
// in sight (and the list's cache margin) may become items; every made row reads
// its now/next line, so a list that made all 50,000 would cost seconds here.
void BM_OpenTab(benchmark::State &state)
{
    static Session s;
    QQuickWindow window;
    window.resize(430, 900);
    window.show();
    int made = 0;
    int limit = 0;
    int rows = 0;
    for (auto _ : state) {
        std::unique_ptr<QObject> view(s.screen.createWithInitialProperties(
            {{QStringLiteral("appState"), QVariant::fromValue(&s.app)},
             {QStringLiteral("channelPrefs"), QVariant::fromValue(&s.prefs)},
             {QStringLiteral("epg"), QVariant::fromValue(s.epg.get())},
             {QStringLiteral("parental"), QVariant::fromValue(&s.parental)}}));
        auto *page = qobject_cast<QQuickItem *>(view.get());
        if (!page)
            qFatal("%s", qPrintable(s.screen.errorString()));
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        window.grabWindow(); // one full frame: polish, delegates, render
        state.PauseTiming();
        auto *list = page->findChild<QQuickItem *>(QStringLiteral("channelList"));
        if (!list)
            qFatal("no channel list");
        rows = list->property("count").toInt();
        const double cacheBuffer = list->property("cacheBuffer").toDouble();
        limit = int(std::ceil((list->height() + 2 * cacheBuffer) / 56.0)) + 1;
        made = 0;
        const auto *content = qvariant_cast<QQuickItem *>(list->property("contentItem"));
        for (const QQuickItem *item : content->childItems())
            made += item->objectName().startsWith(QLatin1String("row_")) ? 1 : 0;
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["rowItems"] = made;
    state.counters["rowItemLimit"] = limit;
    if (rows != kChannels)
        state.SkipWithError("the list does not show every channel");
    else if (made == 0 || made > limit)
        state.SkipWithError("opening the tab made row items beyond what the screen shows");
}
BENCHMARK(BM_OpenTab)->Iterations(5)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    // A screen without a display: the check counts items, it needs no pixels.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The guide's cache files go to a folder of the run's own, never the user's.
    AppPaths::setBaseDirectory(cacheRoot().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
