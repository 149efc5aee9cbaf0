// Group manager on a huge live catalogue: 3,000 groups and 50,000 channels.
// Bars: opening (rows ordered, hidden states and channel counts worked out,
// the first screen of rows read) ≤ 50 ms; one search keystroke ≤ 16 ms;
// hiding 500 marked groups at once, including the settings write, ≤ 50 ms.
// Each figure is the median of several runs, in thread CPU time and wall time.
#include "live/channelprefs.h"
#include "live/grouppickermodel.h"
#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {
const QStringList kWords{"Sport", "News", "Kino", "Musik", "Doku", "Kinder", "Serien", "Regional", "Welt", "Bundesliga"};
constexpr int kGroups = 3'000;
constexpr int kChannels = 50'000;
constexpr int kRowsOnScreen = 20;
constexpr int kRuns = 9;

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Figure
{
    double cpu;
    double wall;
};

// `prepare` runs untimed before each measured `run`.
Figure median(const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        const double c0 = cpuMs();
        run();
        cpu.push_back(cpuMs() - c0);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[kRuns / 2], wall[kRuns / 2]};
}

void readScreen(const GroupPickerModel &model)
{
    const int rows = std::min(kRowsOnScreen, model.rowCount());
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = model.index(r);
        for (int role : {GroupPickerModel::CategoryIdRole, GroupPickerModel::CategoryNameRole, GroupPickerModel::IsHiddenRole,
                         GroupPickerModel::IsMarkedRole, GroupPickerModel::ChannelCountRole})
            (void)model.data(i, role);
    }
    (void)model.headerText();
    (void)model.selectionText();
}

bool report(QTextStream &out, const char *what, Figure f, double bar)
{
    const bool ok = f.cpu <= bar;
    out << what << ": " << QString::number(f.cpu, 'f', 1) << " ms CPU (" << QString::number(f.wall, 'f', 1)
        << " ms wall), bar " << bar << " ms" << (ok ? "" : "  ** over the bar **") << Qt::endl;
    return ok;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QRandomGenerator rng(7);

    QList<Category> groups;
    for (int g = 0; g < kGroups; ++g) {
        Category c;
        c.category_id = QString::number(1000 + g);
        c.category_name = QStringLiteral("%1 %2 %3").arg(kWords[rng.bounded(kWords.size())], QStringLiteral("DE")).arg(g);
        groups.append(c);
    }
    QList<LiveStream> streams;
    streams.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        LiveStream s;
        s.stream_id = i + 1;
        s.name = QStringLiteral("Kanal %1").arg(i);
        s.category_id = groups.at(rng.bounded(kGroups)).category_id;
        streams.append(s);
    }

    // A settings file of realistic size: a user order and some hidden groups already stored.
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    ChannelPrefs prefs(settings);
    QStringList order;
    for (int g = kGroups - 1; g >= 0; g -= 2)
        order.append(groups.at(g).category_id);
    prefs.saveOrder(order, ChannelPrefs::Scope::Live);
    QList<Category> someHidden = groups.mid(0, 200);
    prefs.setHidden(someHidden, true, ChannelPrefs::Scope::Live);

    QTextStream out(stdout);
    out << "Group manager, " << kGroups << " live groups, " << kChannels << " channels (median of " << kRuns << ")"
        << Qt::endl;
    bool ok = true;

    std::unique_ptr<GroupPickerModel> model;
    const Figure open = median([&] { model.reset(); }, [&] {
        model = std::make_unique<GroupPickerModel>();
        model->setChannelPrefs(&prefs);
        model->setLiveStreams(streams);
        model->setCatalogue(ChannelPrefs::Scope::Live, groups);
        readScreen(*model);
    });
    ok &= report(out, "open (counts, order, hidden states, first rows)", open, 50);

    // The second letter of a search: the narrower list replaces the wider one.
    const Figure keystroke = median([&] { model->setSearch(QStringLiteral("S")); }, [&] {
        model->setSearch(QStringLiteral("Sp"));
        readScreen(*model);
    });
    ok &= report(out, "search keystroke", keystroke, 16);
    model->setSearch(QString());

    // 500 marked visible groups hidden in one go; shown again untimed in between.
    QList<Category> marked;
    const Figure hide = median(
        [&] {
            prefs.setHidden(groups.mid(1000, 500), false, ChannelPrefs::Scope::Live);
            model->clearMarks();
            for (int g = 1000; g < 1500; ++g)
                model->toggleMark(groups.at(g).category_id);
        },
        [&] {
            model->hideMarked();
            readScreen(*model);
        });
    ok &= report(out, "hide 500 marked groups (settings written)", hide, 50);
    if (model->hiddenCount() != 700) {
        out << "unexpected hidden count " << model->hiddenCount() << Qt::endl;
        ok = false;
    }
    return ok ? 0 : 1;
}
