// Live list recompute cost on a huge catalogue: 50,000 channels in 300
// categories. Bar: one frame (16 ms) per search keystroke and per sort change.
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
const QStringList kWords{"Sport", "News", "Kino", "Musik", "Doku", "Kinder", "Serien", "Regional", "Welt", "Bundesliga"};

struct Fixture
{
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("settings.json")};
    ChannelPrefs prefs{settings};
    ChannelListModel model;

    Fixture()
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
        streams.reserve(50'000);
        for (int i = 0; i < 50'000; ++i) {
            LiveStream s;
            s.stream_id = i + 1;
            s.num = rng.bounded(5000);
            s.name = QStringLiteral("%1 %2 HD").arg(kWords[rng.bounded(kWords.size())]).arg(rng.bounded(100000));
            if (i % 50 != 0)
                s.category_id = QString::number(1000 + rng.bounded(300));
            streams.append(s);
        }
        for (int f = 0; f < 40; ++f)
            prefs.toggleFavorite(rng.bounded(50'000) + 1);
        model.setSources(&prefs, nullptr, nullptr);
        model.setCategories(categories, names);
        model.setStreams(streams);
    }

    // What a view reads after a reset: the rows on screen.
    void readVisibleRows()
    {
        for (int r = 0; r < std::min(20, model.rowCount()); ++r) {
            benchmark::DoNotOptimize(model.data(model.index(r), ChannelListModel::NameRole));
            benchmark::DoNotOptimize(model.data(model.index(r), ChannelListModel::SubtitleRole));
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_SearchKeystroke(benchmark::State &state)
{
    Fixture &f = fixture();
    f.prefs.setGroupByCategory(state.range(0) != 0);
    const QStringList typed{"s", "sp", "spo", "spor", "sport", "sport 1"};
    int i = 0;
    for (auto _ : state) {
        f.model.setSearch(typed[i++ % typed.size()]);
        f.readVisibleRows();
    }
    f.model.setSearch({});
}
BENCHMARK(BM_SearchKeystroke)->Arg(1)->Arg(0)->ArgName("grouped")->Unit(benchmark::kMillisecond);

void BM_SortChange(benchmark::State &state)
{
    Fixture &f = fixture();
    f.prefs.setGroupByCategory(true);
    bool byName = false;
    for (auto _ : state) {
        byName = !byName;
        f.prefs.setSortMode(byName ? ChannelPrefs::SortMode::Name : ChannelPrefs::SortMode::Number);
        f.readVisibleRows();
    }
}
BENCHMARK(BM_SortChange)->Unit(benchmark::kMillisecond);

void BM_DirectionChange(benchmark::State &state)
{
    Fixture &f = fixture();
    f.prefs.setSortMode(ChannelPrefs::SortMode::Name);
    for (auto _ : state) {
        f.prefs.setAscending(!f.prefs.ascending());
        f.readVisibleRows();
    }
}
BENCHMARK(BM_DirectionChange)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
