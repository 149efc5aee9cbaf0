/*
 * Feeds a grid of series from two loaded lists, series and categories, which coroutines fetch
 * through AppState. Filtering leaves m_items as it is: recompute() stores the positions of the
 * matching series in m_visible, and rows are read through those positions. ChannelPrefs supplies
 * category order and hidden names, and its signals rebuild the menu, the rows or both.
 * m_generation and m_line are noted before a co_await and compared after it, so an answer that a
 * newer load or another line has overtaken is dropped.
 */
#include "serieslistmodel.h"

#include "live/channelprefs.h"
#include "session/appstate.h"

SeriesListModel::SeriesListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

AppState *SeriesListModel::appState() const { return m_app; }
ChannelPrefs *SeriesListModel::channelPrefs() const { return m_prefs; }

void SeriesListModel::setAppState(AppState *app)
{
    if (app == m_app)
        return;
    // Otherwise a replaced AppState that still lives would go on calling lineChanged() and empty
    // the grid.
    if (m_app)
        disconnect(m_app, nullptr, this, nullptr);
    m_app = app;
    if (app)
        connect(app, &AppState::credsChanged, this, &SeriesListModel::lineChanged);
    Q_EMIT appStateChanged();
}

void SeriesListModel::setChannelPrefs(ChannelPrefs *prefs)
{
    if (prefs == m_prefs)
        return;
    if (m_prefs)
        disconnect(m_prefs, nullptr, this, nullptr);
    m_prefs = prefs;
    if (prefs) {
        const auto refilter = [this] {
            rebuildCategories();
            recompute();
        };
        connect(prefs, &ChannelPrefs::hiddenGroupNamesChanged, this, refilter);
        // Order matters to the menu alone; the rows keep the order of m_items, so no recompute()
        // is needed.
        connect(prefs, &ChannelPrefs::seriesCategoryOrderChanged, this, &SeriesListModel::rebuildCategories);
    }
    rebuildCategories();
    recompute();
    Q_EMIT channelPrefsChanged();
}

void SeriesListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    recompute();
}

void SeriesListModel::setItems(const QList<SeriesStream> &items)
{
    m_items = items;
    // Runs parallel to m_items: position i in both lists means the same series. Folding once here
    // spares folding every name again on each change of the search text.
    m_foldedNames.clear();
    m_foldedNames.reserve(items.size());
    for (const SeriesStream &s : items)
        m_foldedNames.append(s.name.toCaseFolded());
    Q_EMIT itemsChanged();
    recompute();
}

void SeriesListModel::setCategories(const QList<Category> &categories)
{
    m_categories = categories;
    rebuildCategories();
    // The hidden ids are derived from m_categories, so new categories can hide or reveal series
    // already loaded.
    recompute();
}

QList<Category> SeriesListModel::sichtbareKategorien() const
{
    return m_shownCategories;
}

// The preferences hold names, but a series refers to its category by id, so the hidden names are
// translated through the loaded categories. A hidden name without a loaded category hides no
// series.
QSet<QString> SeriesListModel::hiddenCategoryIDs() const
{
    QSet<QString> ids;
    if (!m_prefs)
        return ids;
    // Hiding goes by name, so a film group of the same name hides the series group too.
    const QSet<QString> &names = m_prefs->hiddenGroupNames();
    for (const Category &c : m_categories) {
        if (names.contains(c.category_name))
            ids.insert(c.category_id);
    }
    return ids;
}

QList<SeriesStream> SeriesListModel::filtered() const
{
    QList<SeriesStream> out;
    out.reserve(qsizetype(m_visible.size()));
    for (qsizetype i : m_visible)
        out.append(m_items.at(i));
    return out;
}

void SeriesListModel::rebuildCategories()
{
    const QList<Category> ordered = m_prefs ? m_prefs->orderedCategories(m_categories, ChannelPrefs::Scope::Series)
                                            : m_categories;
    QList<Category> shown;
    shown.reserve(ordered.size());
    for (const Category &c : ordered) {
        if (!m_prefs || !m_prefs->hiddenGroupNames().contains(c.category_name))
            shown.append(c);
    }
    // An unchanged menu sends no signal, so its views aren't rebuilt for a preference that made no
    // difference here.
    if (shown == m_shownCategories)
        return;
    m_shownCategories = std::move(shown);
    Q_EMIT categoriesShownChanged();
}

void SeriesListModel::recompute()
{
    const QSet<QString> hidden = hiddenCategoryIDs();
    // The search text is used as typed: no trimming, so " " finds names with a blank.
    const QString needle = m_search.toCaseFolded();
    // Positions into m_items, ascending. With three series of which the second is hidden this
    // becomes {0, 2}, so row 1 shows item 2.
    std::vector<qsizetype> visible;
    visible.reserve(size_t(m_items.size()));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!hidden.isEmpty() && hidden.contains(m_items.at(i).category_id.value_or(QString())))
            continue;
        if (!needle.isEmpty() && !m_foldedNames.at(i).contains(needle))
            continue;
        visible.push_back(i);
    }
    // The new positions are complete before the reset begins, so nothing but the swap happens
    // while the rows are in flux.
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
    Q_EMIT filteredChanged();
}

QVariantList SeriesListModel::sichtbareKategorienVariant() const
{
    QVariantList out;
    out.reserve(m_shownCategories.size());
    for (const Category &c : m_shownCategories)
        out.append(QVariantMap{{QStringLiteral("categoryId"), c.category_id},
                               {QStringLiteral("categoryName"), c.category_name}});
    return out;
}

void SeriesListModel::setRunning(int delta)
{
    const bool was = loading();
    m_running += delta;
    // Signals only when the count leaves or reaches zero: two overlapping loads run 0, 1, 2, 1, 0
    // and notify twice, not four times.
    if (loading() != was)
        Q_EMIT loadingChanged();
}

void SeriesListModel::lineChanged()
{
    // Another line has other series: what this screen showed belongs to the old one.
    ++m_generation;
    ++m_line;
    // A start-up still waiting belongs to the old line and stores nothing.
    m_startingUp = false;
    m_category.reset();
    Q_EMIT categoryChanged();
    // startUp() fetches only lists that are empty, so both have to be cleared for the new line's
    // data to be requested.
    m_categories.clear();
    rebuildCategories();
    setItems({});
    // Only a model that was started before restarts itself. Queued, so the start-up runs from the
    // event loop and not inside the credsChanged emission.
    if (m_started && m_app && m_app->hasCreds())
        QMetaObject::invokeMethod(this, &SeriesListModel::runStartUp, Qt::QueuedConnection);
}

// GCC 12 mishandles locals in nested scopes that hold a co_await, so all
// locals live at function scope.
QCoro::Task<> SeriesListModel::startUp()
{
    // The model can be destroyed while an answer is awaited. self is null then, and no member may
    // be touched any more.
    QPointer<SeriesListModel> self = this;
    QPointer<AppState> app = m_app;
    QList<Category> categories;
    const quint64 line = m_line;
    // The screen asks each time it shows; one start-up at a time is enough.
    if (!app || m_startingUp)
        co_return;
    m_started = true;
    m_startingUp = true;
    if (m_categories.isEmpty()) {
        categories = co_await app->seriesCategories();
        if (!self)
            co_return;
        if (line == m_line)
            setCategories(categories);
    }
    // If the line changed during the categories request, loading is left to the new line's own
    // start-up.
    if (m_items.isEmpty() && line == m_line)
        co_await load();
    if (self)
        m_startingUp = false;
}

QCoro::Task<> SeriesListModel::load()
{
    QPointer<SeriesListModel> self = this;
    QPointer<AppState> app = m_app;
    QList<SeriesStream> items;
    // Taking a number also outdates every load still waiting. If one load holds 5 and a menu
    // choice starts another with 6, the answer for 5 no longer matches m_generation, whichever
    // ends first.
    const quint64 generation = ++m_generation;
    if (!app)
        co_return;
    setRunning(+1);
    items = co_await app->loadSeries(m_category);
    if (!self)
        co_return;
    // Comes before the generation test because an outdated load was counted too; leaving it
    // counted would keep loading() true.
    setRunning(-1);
    // A later choice in the menu wins over an earlier load that happens to finish last.
    if (generation == m_generation)
        setItems(items);
}

void SeriesListModel::runStartUp()
{
    // The returned task is dropped: a QCoro::Task starts at once and runs on without its handle.
    startUp();
}

void SeriesListModel::reload()
{
    load();
}

void SeriesListModel::chooseCategory(const QString &categoryId)
{
    const std::optional<QString> id = categoryId.isEmpty() ? std::nullopt : std::optional(categoryId);
    if (id != m_category) {
        m_category = id;
        Q_EMIT categoryChanged();
    }
    // Runs for an unchanged choice too, so picking the same category again refreshes it.
    reload();
}

QVariant SeriesListModel::seriesAt(int row) const
{
    if (row < 0 || row >= int(m_visible.size()))
        return {};
    return QVariant::fromValue(m_items.at(m_visible[size_t(row)]));
}

int SeriesListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant SeriesListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex() also compares the row with rowCount(), which keeps the unchecked access to
    // m_visible below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SeriesStream &s = m_items.at(m_visible[size_t(index.row())]);
    switch (role) {
    case SeriesIdRole: return s.series_id;
    case Qt::DisplayRole:
    case NameRole: return s.name;
    case CoverRole: return s.coverText();
    case CategoryIdRole: return s.categoryIdText();
    case PlotRole: return s.plotText();
    case RatingRole: return s.ratingText();
    case SeriesRole: return QVariant::fromValue(s);
    default: return {};
    }
}

QHash<int, QByteArray> SeriesListModel::roleNames() const
{
    // Replaces Qt's default names, so QML has no "display" role although data() answers
    // Qt::DisplayRole.
    return {
        {SeriesIdRole, "seriesId"},
        {NameRole, "name"},
        {CoverRole, "poster"},
        {CategoryIdRole, "categoryId"},
        {PlotRole, "plot"},
        {RatingRole, "rating"},
        {SeriesRole, "series"},
    };
}
