#include "grouppickermodel.h"

#include "session/appstate.h"
#include "xtream/namecompare.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace {

QList<Category> sortedByName(const QList<Category> &categories)
{
    const QCollator collator = NameCompare::localizedStandardCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(categories.size());
    for (const Category &c : categories)
        keys.push_back(collator.sortKey(c.category_name));
    std::vector<qsizetype> index(categories.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(),
                     [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<Category> out;
    out.reserve(categories.size());
    for (qsizetype i : index)
        out.append(categories.at(i));
    return out;
}

QStringList idsOf(const QList<Category> &categories)
{
    QStringList ids;
    ids.reserve(categories.size());
    for (const Category &c : categories)
        ids.append(c.category_id);
    return ids;
}

} // namespace

GroupPickerModel::GroupPickerModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

AppState *GroupPickerModel::appState() const
{
    return m_appState;
}

void GroupPickerModel::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (appState) {
        connect(appState, &AppState::categoriesChanged, this, [this] {
            setCatalogue(ChannelPrefs::Scope::Live, m_appState->categories(), m_appState->categoriesInLineOrder());
        });
        connect(appState, &AppState::vodCategoriesChanged, this,
                [this] { setCatalogue(ChannelPrefs::Scope::Vod, m_appState->vodCategories()); });
        connect(appState, &AppState::streamsChanged, this, [this] { setLiveStreams(m_appState->streams()); });
        connect(appState, &AppState::errorTextChanged, this, &GroupPickerModel::errorTextChanged);
        // Another line has other series groups.
        connect(appState, &AppState::credsChanged, this, [this] {
            m_seriesFetched = false;
            m_errors = {};
            setCatalogue(ChannelPrefs::Scope::Series, {});
            Q_EMIT errorTextChanged();
        });
        m_catalogue[std::size_t(ChannelPrefs::Scope::Live)] = appState->categories();
        m_inListedOrder[std::size_t(ChannelPrefs::Scope::Live)] = appState->categoriesInLineOrder();
        m_catalogue[std::size_t(ChannelPrefs::Scope::Vod)] = appState->vodCategories();
        setLiveStreams(appState->streams());
    }
    rebuildItems();
    Q_EMIT appStateChanged();
}

ChannelPrefs *GroupPickerModel::channelPrefs() const
{
    return m_prefs;
}

void GroupPickerModel::setChannelPrefs(ChannelPrefs *prefs)
{
    if (prefs == m_prefs)
        return;
    if (m_prefs)
        disconnect(m_prefs, nullptr, this, nullptr);
    m_prefs = prefs;
    if (prefs) {
        // While the model itself hides a batch it refreshes once at the end.
        const auto follow = [this] {
            if (!m_applying)
                refreshHidden();
        };
        connect(prefs, &ChannelPrefs::hiddenGroupNamesChanged, this, follow);
        connect(prefs, &ChannelPrefs::hiddenCategoriesChanged, this, follow);
    }
    rebuildItems();
    Q_EMIT channelPrefsChanged();
}

void GroupPickerModel::setCatalogue(ChannelPrefs::Scope scope, const QList<Category> &categories, bool inListedOrder)
{
    m_catalogue[std::size_t(scope)] = categories;
    m_inListedOrder[std::size_t(scope)] = inListedOrder;
    if (scope == m_scope)
        rebuildItems();
}

void GroupPickerModel::setLiveStreams(const QList<LiveStream> &streams)
{
    m_counts.clear();
    for (const LiveStream &s : streams)
        ++m_counts[s.category_id.value_or(QString())];
    if (m_scope == ChannelPrefs::Scope::Live && !m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {ChannelCountRole});
}

void GroupPickerModel::setScope(ChannelPrefs::Scope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_selection.clear();
    if (!m_search.isEmpty()) {
        m_search.clear();
        m_foldedSearch.clear();
        Q_EMIT searchChanged();
    }
    rebuildItems();
    Q_EMIT scopeChanged();
    Q_EMIT errorTextChanged();
}

void GroupPickerModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_foldedSearch = search.toCaseFolded();
    beginResetModel();
    rebuildRows();
    endResetModel();
    Q_EMIT searchChanged();
    Q_EMIT summaryChanged();
}

ChannelPrefs::Unranked GroupPickerModel::unranked() const
{
    return m_inListedOrder[std::size_t(m_scope)] ? ChannelPrefs::Unranked::AsListed : ChannelPrefs::Unranked::ByName;
}

void GroupPickerModel::rebuildItems()
{
    setItems(m_prefs ? m_prefs->orderedCategories(basis(), m_scope, unranked()) : basis());
}

// Takes a new order of the groups without storing it; the callers that change
// the order store it themselves.
void GroupPickerModel::setItems(QList<Category> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_foldedNames.clear();
    m_foldedNames.reserve(m_items.size());
    for (const Category &c : std::as_const(m_items))
        m_foldedNames.append(c.category_name.toCaseFolded());
    m_hidden.assign(m_items.size(), 0);
    m_hiddenCount = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_hidden[i] = istAusgeblendet(m_items.at(i));
        m_hiddenCount += m_hidden[i];
    }
    rebuildRows();
    endResetModel();
    Q_EMIT summaryChanged();
    Q_EMIT errorTextChanged();
}

void GroupPickerModel::rebuildRows()
{
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_foldedSearch.isEmpty() || m_foldedNames.at(i).contains(m_foldedSearch))
            m_rows.push_back(i);
    }
}

void GroupPickerModel::refreshHidden()
{
    m_hiddenCount = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_hidden[i] = istAusgeblendet(m_items.at(i));
        m_hiddenCount += m_hidden[i];
    }
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {IsHiddenRole});
    Q_EMIT summaryChanged();
}

void GroupPickerModel::refreshMarks()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {IsMarkedRole});
    Q_EMIT summaryChanged();
}

QList<Category> GroupPickerModel::shownItems() const
{
    QList<Category> out;
    out.reserve(qsizetype(m_rows.size()));
    for (qsizetype i : m_rows)
        out.append(m_items.at(i));
    return out;
}

bool GroupPickerModel::istAusgeblendet(const Category &category) const
{
    if (!m_prefs)
        return false;
    return m_prefs->hiddenGroupNames().contains(category.category_name)
        || (m_scope == ChannelPrefs::Scope::Live && m_prefs->hiddenCategories().contains(category.category_id));
}

QString GroupPickerModel::headerText() const
{
    return QStringLiteral("%1 von %2 Gruppen sichtbar").arg(itemCount() - m_hiddenCount).arg(itemCount());
}

QString GroupPickerModel::selectionText() const
{
    if (m_selection.isEmpty())
        return QStringLiteral("Gruppen mit dem Kreis links markieren");
    return QStringLiteral("%1 markiert").arg(m_selection.size());
}

QList<Category> GroupPickerModel::markierteSichtbare() const
{
    QList<Category> out;
    for (qsizetype i : m_rows) {
        if (!m_hidden[i] && m_selection.contains(m_items.at(i).category_id))
            out.append(m_items.at(i));
    }
    return out;
}

QList<Category> GroupPickerModel::markierteAusgeblendete() const
{
    QList<Category> out;
    for (qsizetype i : m_rows) {
        if (m_hidden[i] && m_selection.contains(m_items.at(i).category_id))
            out.append(m_items.at(i));
    }
    return out;
}

bool GroupPickerModel::canHide() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [this](qsizetype i) {
        return !m_hidden[i] && m_selection.contains(m_items.at(i).category_id);
    });
}

bool GroupPickerModel::canShow() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [this](qsizetype i) {
        return m_hidden[i] && m_selection.contains(m_items.at(i).category_id);
    });
}

QCoro::Task<> GroupPickerModel::loadCatalogues()
{
    QPointer<GroupPickerModel> self = this;
    QPointer<AppState> app = m_appState;
    QString vodError;
    XtreamResult<QList<Category>> series{QList<Category>()};
    if (!app)
        co_return;
    setLoading(true);
    if (app->vodCategories().isEmpty()) {
        vodError = co_await app->loadVodCategories();
        if (!self)
            co_return;
        setError(ChannelPrefs::Scope::Vod, vodError);
    }
    if (!app) {
        setLoading(false);
        co_return;
    }
    if (!m_seriesFetched) {
        series = co_await app->seriesCategoriesResult();
        if (!self)
            co_return;
        if (series) {
            m_seriesFetched = true;
            setError(ChannelPrefs::Scope::Series, QString());
            setCatalogue(ChannelPrefs::Scope::Series, series.value());
        } else {
            setError(ChannelPrefs::Scope::Series, series.errorDescription());
        }
    }
    setLoading(false);
}

QString GroupPickerModel::errorText() const
{
    if (!m_items.isEmpty())
        return {};
    // The live groups come with the channels; their failure is the session's.
    if (m_scope == ChannelPrefs::Scope::Live)
        return m_appState && m_appState->errorText() ? *m_appState->errorText() : QString();
    return m_errors[std::size_t(m_scope)];
}

void GroupPickerModel::setError(ChannelPrefs::Scope scope, const QString &text)
{
    if (m_errors[std::size_t(scope)] == text)
        return;
    m_errors[std::size_t(scope)] = text;
    Q_EMIT errorTextChanged();
}

void GroupPickerModel::load()
{
    loadCatalogues();
}

void GroupPickerModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT isLoadingChanged();
}

void GroupPickerModel::toggleMark(const QString &categoryId)
{
    if (!m_selection.remove(categoryId))
        m_selection.insert(categoryId);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_items.at(m_rows[row]).category_id == categoryId) {
            const QModelIndex at = index(int(row));
            Q_EMIT dataChanged(at, at, {IsMarkedRole});
        }
    }
    Q_EMIT summaryChanged();
}

void GroupPickerModel::applyHidden(const QList<Category> &groups, bool hidden)
{
    if (!m_prefs || groups.isEmpty())
        return;
    m_applying = true;
    m_prefs->setHidden(groups, hidden, m_scope);
    m_applying = false;
    refreshHidden();
}

void GroupPickerModel::toggleVisibility(const QString &categoryId)
{
    for (const Category &c : std::as_const(m_items)) {
        if (c.category_id == categoryId) {
            // In the live catalogue this also shows a group hidden only by its
            // name or only by its id: afterwards both sets agree.
            applyHidden({c}, !istAusgeblendet(c));
            return;
        }
    }
}

void GroupPickerModel::markAll()
{
    m_selection.clear();
    for (qsizetype i : m_rows)
        m_selection.insert(m_items.at(i).category_id);
    refreshMarks();
}

void GroupPickerModel::clearMarks()
{
    m_selection.clear();
    refreshMarks();
}

void GroupPickerModel::markOccupied()
{
    m_selection.clear();
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        if (!it.key().isEmpty())
            m_selection.insert(it.key());
    }
    refreshMarks();
}

void GroupPickerModel::hideMarked()
{
    applyHidden(markierteSichtbare(), true);
    clearMarks();
}

void GroupPickerModel::showMarked()
{
    applyHidden(markierteAusgeblendete(), false);
    clearMarks();
}

void GroupPickerModel::sortByName()
{
    if (basis().isEmpty())
        return;
    setItems(sortedByName(basis()));
    saveOrder();
}

void GroupPickerModel::sortByCount()
{
    if (m_scope != ChannelPrefs::Scope::Live || basis().isEmpty())
        return;
    QList<Category> items = basis();
    std::stable_sort(items.begin(), items.end(), [this](const Category &a, const Category &b) {
        return m_counts.value(a.category_id) > m_counts.value(b.category_id);
    });
    setItems(std::move(items));
    saveOrder();
}

void GroupPickerModel::resetOrder()
{
    if (m_prefs)
        m_prefs->saveOrder({}, m_scope);
    setItems(unranked() == ChannelPrefs::Unranked::AsListed ? basis() : sortedByName(basis()));
}

bool GroupPickerModel::move(int from, int to)
{
    if (!canReorder() || from == to || from < 0 || to < 0 || from >= m_items.size() || to >= m_items.size())
        return false;
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_items.move(from, to);
    m_foldedNames.move(from, to);
    const char hidden = m_hidden[from];
    m_hidden.erase(m_hidden.begin() + from);
    m_hidden.insert(m_hidden.begin() + to, hidden);
    endMoveRows();
    saveOrder();
    return true;
}

void GroupPickerModel::saveOrder()
{
    if (m_prefs && !m_items.isEmpty())
        m_prefs->saveOrder(idsOf(m_items), m_scope);
}

int GroupPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GroupPickerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype i = m_rows[std::size_t(index.row())];
    const Category &c = m_items.at(i);
    switch (role) {
    case Qt::DisplayRole:
    case CategoryNameRole: return c.category_name;
    case CategoryIdRole: return c.category_id;
    case IsHiddenRole: return bool(m_hidden[i]);
    case IsMarkedRole: return m_selection.contains(c.category_id);
    case ChannelCountRole:
        return m_scope == ChannelPrefs::Scope::Live ? m_counts.value(c.category_id) : 0;
    }
    return {};
}

QHash<int, QByteArray> GroupPickerModel::roleNames() const
{
    return {
        {CategoryIdRole, "categoryId"},
        {CategoryNameRole, "categoryName"},
        {IsHiddenRole, "isHidden"},
        {IsMarkedRole, "isMarked"},
        {ChannelCountRole, "channelCount"},
    };
}
