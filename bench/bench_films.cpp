// The Filme tab on the demo provider's 100,000-film list, side by side with the
// same work on an empty list. Bars: opening the tab (model + the first screen
// of posters laid out) ≤ 100 ms without the network; one search keystroke
// (filter + the rows on screen read again) ≤ 16 ms. Then the grid is scrolled
// through 2,000 posters and the resident memory it added is reported: posters
// are decoded at the size shown and only rows near the screen keep theirs.
#include "catalogue/vodlistmodel.h"
#include "demo-provider/demoprovider.h"
#include "live/channelprefs.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_CataloguePlugin)

namespace {

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

struct Figures
{
    double openMs = 0;
    double keystrokeMs = 0;
};

/// Opens a grid on `films` as the tab does and types one letter.
Figures measure(QQmlEngine &engine, QQuickWindow &window, const QList<VodStream> &films, const QList<Category> &cats,
                ChannelPrefs &prefs, QQuickItem **gridOut = nullptr, VodListModel **modelOut = nullptr)
{
    Figures f;
    QElapsedTimer t;
    t.start();
    auto *model = new VodListModel(&window);
    model->setChannelPrefs(&prefs);
    model->setCategories(cats);
    model->setFilms(films);
    QQmlComponent component(&engine);
    component.setData("import Orvanta.Catalogue\nPosterGrid { width: 430; height: 780 }", QUrl());
    auto *grid = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}}));
    if (!grid) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    grid->setParentItem(window.contentItem());
    grid->polish();
    window.contentItem()->polish();
    QCoreApplication::processEvents();
    // Lays the grid out and makes the cells in sight, as the first frame does.
    QMetaObject::invokeMethod(grid, "forceLayout");
    f.openMs = t.nsecsElapsed() / 1e6;

    t.restart();
    model->setSearch(QStringLiteral("d"));
    QMetaObject::invokeMethod(grid, "forceLayout");
    const int shown = qMin(model->rowCount(), 24);
    for (int r = 0; r < shown; ++r)
        (void)model->data(model->index(r), VodListModel::NameRole);
    f.keystrokeMs = t.nsecsElapsed() / 1e6;
    if (gridOut) {
        *gridOut = grid;
        *modelOut = model;
        model->setSearch(QString());
    } else {
        delete grid;
        delete model;
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    KeychainStore keychain(QStringLiteral("bench.films"));
    ChannelPrefs prefs(settings);

    DemoProvider::Options options;
    options.films = 100'000;
    DemoProvider demo(options);
    if (!demo.listen(0))
        return 1;
    AppState session(keychain, settings);
    session.switchLine(XtreamCreds{demo.baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
    QCoro::waitFor(session.loadVod(std::nullopt));
    if (session.vodStreams().size() != options.films) {
        std::fprintf(stderr, "films not loaded: %lld\n", qlonglong(session.vodStreams().size()));
        return 1;
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(430, 780);
    window.show();

    // Warm the QML type caches once, so both sides measure the same work.
    measure(engine, window, {}, {}, prefs);

    Figures emptyBest{1e9, 1e9}, fullBest{1e9, 1e9}, fullWorst;
    for (int round = 0; round < 5; ++round) {
        const Figures e = measure(engine, window, {}, {}, prefs);
        const Figures f = measure(engine, window, session.vodStreams(), session.vodCategories(), prefs);
        emptyBest = {qMin(emptyBest.openMs, e.openMs), qMin(emptyBest.keystrokeMs, e.keystrokeMs)};
        fullBest = {qMin(fullBest.openMs, f.openMs), qMin(fullBest.keystrokeMs, f.keystrokeMs)};
        fullWorst = {qMax(fullWorst.openMs, f.openMs), qMax(fullWorst.keystrokeMs, f.keystrokeMs)};
    }
    std::printf("Filme tab, 100,000 films (best / worst of 5) vs empty list (best):\n");
    std::printf("  open (model + first screen laid out): %.1f / %.1f ms vs %.1f ms (bar <= 100 ms)\n", fullBest.openMs,
                fullWorst.openMs, emptyBest.openMs);
    std::printf("  search keystroke: %.1f / %.1f ms vs %.1f ms (bar <= 16 ms)\n", fullBest.keystrokeMs,
                fullWorst.keystrokeMs, emptyBest.keystrokeMs);

    // Scroll through 2,000 posters with pictures from the demo provider.
    QQuickItem *grid = nullptr;
    VodListModel *model = nullptr;
    measure(engine, window, session.vodStreams(), session.vodCategories(), prefs, &grid, &model);
    const qint64 before = residentBytes();
    const int columns = grid->property("columns").toInt();
    const qreal rowHeight = grid->property("cellHeight").toReal();
    const int rows = 2000 / qMax(1, columns);
    qint64 peak = before;
    for (int row = 0; row < rows; row += 2) {
        grid->setProperty("contentY", row * rowHeight);
        QTest::qWait(15);
        peak = qMax(peak, residentBytes());
    }
    QTest::qWait(500);
    const qint64 after = residentBytes();
    std::printf("Poster grid scrolled through %d posters (%d columns): resident memory +%.1f MB at the end, "
                "+%.1f MB at most\n",
                rows * columns, columns, (after - before) / 1048576.0, (peak - before) / 1048576.0);
    const bool ok = fullWorst.openMs <= 100 && fullWorst.keystrokeMs <= 16;
    return ok ? 0 : 1;
}
