/*
 * Keeps the loaded films in one list and the visible ones as positions into it, so searching and
 * hiding never copy films. Data comes in from AppState and ChannelPrefs through their signals,
 * passes through setFilms(), setCategories() or recomputeHidden(), and ends in refilter(), the one
 * place that replaces the rows. Loading runs the other way: appear(), chooseCategory() and
 * refresh() only ask AppState, whose signals later bring the films back. Whoever changes the films
 * or the hidden ids must clear m_rowsValid before calling refilter().
 */
#include "vodlistmodel.h"

#include "live/channelprefs.h"
#include "session/appstate.h"

namespace {

QString folded(const QString &text)
{
    return text.toCaseFolded();
}

} // namespace

VodListModel::VodListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QList<Category> VodListModel::sichtbareKategorien(const QList<Category> &categories, const ChannelPrefs &prefs)
{
    QList<Category> out;
    // Groups are hidden by name, not by id, so categories that share a name disappear together.
    const QSet<QString> &hidden = prefs.hiddenGroupNames();
    for (const Category &c : prefs.orderedCategories(categories, ChannelPrefs::Scope::Vod)) {
        if (!hidden.contains(c.category_name))
            out.append(c);
    }
    return out;
}

QSet<QString> VodListModel::hiddenCategoryIDs(const QList<Category> &categories, const QSet<QString> &hiddenGroupNames)
{
    QSet<QString> ids;
    if (hiddenGroupNames.isEmpty())
        return ids;
    for (const Category &c : categories) {
        if (hiddenGroupNames.contains(c.category_name))
            ids.insert(c.category_id);
    }
    return ids;
}

int VodListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VodListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Two steps lead to the film: the view's row picks an entry of m_rows, and that entry is the
    // position in m_films. With rows {2, 5}, row 1 shows film 5.
    const VodStream &film = m_films.at(m_rows[size_t(index.row())]);
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return film.name;
    case PosterRole:
        return film.stream_icon.value_or(QString());
    case StreamIdRole:
        return film.stream_id;
    default:
        return {};
    }
}

QHash<int, QByteArray> VodListModel::roleNames() const
{
    return {{NameRole, "name"}, {PosterRole, "poster"}, {StreamIdRole, "streamId"}};
}

void VodListModel::setAppState(AppState *appState)
{
    if (m_appState == appState)
        return;
    // Removes every connection from the former AppState at once, including the lambda below.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (m_appState) {
        connect(m_appState, &AppState::vodStreamsChanged, this, &VodListModel::readFilms);
        connect(m_appState, &AppState::vodCategoriesChanged, this, &VodListModel::readCategories);
        connect(m_appState, &AppState::isLoadingChanged, this, [this] {
            // The end of any load, successful or not, lets appear() start another one.
            if (!m_appState->isLoading())
                m_appearLoading = false;
            setLoading(m_appState->isLoading());
        });
        connect(m_appState, &AppState::credsChanged, this, &VodListModel::lineChanged);
        // Signals report only later changes, so the present state is read once by hand.
        setLoading(m_appState->isLoading());
        readCategories();
        readFilms();
        // The tab may have been shown before the AppState was set; appear() could do nothing then
        // and is made up for here.
        if (m_shown)
            appear();
    }
    Q_EMIT sourcesChanged();
}

void VodListModel::setChannelPrefs(ChannelPrefs *prefs)
{
    if (m_prefs == prefs)
        return;
    if (m_prefs)
        disconnect(m_prefs, nullptr, this, nullptr);
    m_prefs = prefs;
    if (m_prefs) {
        connect(m_prefs, &ChannelPrefs::hiddenGroupNamesChanged, this, &VodListModel::recomputeHidden);
        // A new order affects only the menu. The grid keeps the order in which films were loaded,
        // so no filtering is needed.
        connect(m_prefs, &ChannelPrefs::vodCategoryOrderChanged, this, &VodListModel::categoriesChanged);
    }
    // Also runs without preferences, which empties the hidden set and brings all films back.
    recomputeHidden();
    Q_EMIT sourcesChanged();
}

void VodListModel::readFilms()
{
    if (m_appState)
        setFilms(m_appState->vodStreams());
}

void VodListModel::readCategories()
{
    if (m_appState)
        setCategories(m_appState->vodCategories());
}

void VodListModel::setFilms(const QList<VodStream> &films)
{
    // Taken before the list changes, because showsProgress() depends on whether films are there;
    // the comparison at the end sends the signal only on a real change.
    const bool progress = showsProgress();
    m_films = films;
    // Entry i must be the folded name of film i, as refilter() uses one position for both lists.
    m_foldedNames.clear();
    m_foldedNames.reserve(m_films.size());
    for (const VodStream &f : std::as_const(m_films))
        m_foldedNames.append(folded(f.name));
    // The present rows are positions into the former list and must not serve as a starting point
    // for narrowing.
    m_rowsValid = false;
    refilter();
    if (progress != showsProgress())
        Q_EMIT showsProgressChanged();
}

void VodListModel::setCategories(const QList<Category> &categories)
{
    m_categories = categories;
    recomputeHidden();
}

void VodListModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    const bool progress = showsProgress();
    m_loading = loading;
    if (progress != showsProgress())
        Q_EMIT showsProgressChanged();
}

void VodListModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    // Rows are rebuilt before the signal, so a handler of searchChanged already finds the matching
    // films.
    refilter();
    Q_EMIT searchChanged();
}

void VodListModel::recomputeHidden()
{
    QSet<QString> ids = m_prefs ? hiddenCategoryIDs(m_categories, m_prefs->hiddenGroupNames()) : QSet<QString>();
    Q_EMIT categoriesChanged();
    // The same ids hide the same films, so the grid is spared a reset that would change nothing.
    if (ids == m_hiddenIds)
        return;
    m_hiddenIds = std::move(ids);
    m_rowsValid = false;
    refilter();
}

void VodListModel::refilter()
{
    const QString needle = folded(m_search);
    std::vector<qsizetype> rows;
    // A search that contains the last one can only drop rows from its result.
    const bool narrowing = m_rowsValid && !m_rowsNeedle.isEmpty() && needle.contains(m_rowsNeedle);
    // After "star", typing "stark" tests only the earlier hits, while "tar" or an empty search
    // goes through all films again.
    if (narrowing) {
        rows.reserve(m_rows.size());
        // Hidden categories need no test here, since the earlier rows already leave them out; this
        // holds only because recomputeHidden() invalidates the rows when the ids change.
        for (const qsizetype i : m_rows) {
            if (m_foldedNames.at(i).contains(needle))
                rows.push_back(i);
        }
    } else {
        rows.reserve(size_t(m_films.size()));
        for (qsizetype i = 0; i < m_films.size(); ++i) {
            if (!m_hiddenIds.isEmpty() && m_hiddenIds.contains(m_films.at(i).category_id.value_or(QString())))
                continue;
            if (!needle.isEmpty() && !m_foldedNames.at(i).contains(needle))
                continue;
            rows.push_back(i);
        }
    }
    const int before = int(m_rows.size());
    // The swap has to lie between the two reset calls, so that views drop their old indexes and
    // read the rows anew.
    beginResetModel();
    m_rows = std::move(rows);
    m_rowsNeedle = needle;
    m_rowsValid = true;
    endResetModel();
    if (before != int(m_rows.size()))
        Q_EMIT countChanged();
}

QList<Category> VodListModel::sichtbareKategorien() const
{
    // Without preferences there is neither an order nor a hidden group, so the categories go out
    // as received.
    if (!m_prefs)
        return m_categories;
    return sichtbareKategorien(m_categories, *m_prefs);
}

QList<VodStream> VodListModel::filtered() const
{
    QList<VodStream> out;
    out.reserve(qsizetype(m_rows.size()));
    for (const qsizetype i : m_rows)
        out.append(m_films.at(i));
    return out;
}

VodStream VodListModel::filmAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return VodStream{};
    return m_films.at(m_rows[size_t(row)]);
}

void VodListModel::appear()
{
    if (!m_appState || !m_appState->hasCreds() || !m_appState->vodStreams().isEmpty() || m_appearLoading)
        return;
    // Set before the call, so that a loading signal sent from within it already finds the flag and
    // can clear it.
    m_appearLoading = true;
    m_appState->startLoadVod();
}

void VodListModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    if (m_shown)
        appear();
}

void VodListModel::lineChanged()
{
    // Category ids belong to the line they came from; another provider's
    // films are loaded afresh, right away while the tab is on screen.
    m_appearLoading = false;
    if (m_category) {
        m_category.reset();
        Q_EMIT categoryChanged();
    }
    // Queued so that appear() looks at the AppState from the event loop, after the running
    // credsChanged handlers are done, and not halfway through the change of line.
    if (m_shown)
        QMetaObject::invokeMethod(this, &VodListModel::appear, Qt::QueuedConnection);
}

void VodListModel::chooseCategory(const QString &categoryId)
{
    // An empty id is kept as no category, so "all films" has a single representation and the
    // comparison below works.
    const std::optional<QString> chosen = categoryId.isEmpty() ? std::nullopt : std::optional(categoryId);
    if (m_category != chosen) {
        m_category = chosen;
        Q_EMIT categoryChanged();
    }
    // Loads even when the category stays the same, so choosing an entry again fetches its films
    // anew.
    startLoad();
}

void VodListModel::refresh()
{
    startLoad();
}

void VodListModel::startLoad()
{
    if (m_appState)
        m_appState->startLoadVod(m_category.value_or(QString()));
}

QVariantList VodListModel::sichtbareKategorienVariant() const
{
    QVariantList out;
    for (const Category &c : sichtbareKategorien())
        out.append(QVariantMap{{QStringLiteral("categoryId"), c.category_id},
                               {QStringLiteral("categoryName"), c.category_name}});
    return out;
}

QStringList VodListModel::hiddenCategoryIDList() const
{
    QStringList out(m_hiddenIds.begin(), m_hiddenIds.end());
    // A set has no fixed order; sorting keeps the list the same for the same ids.
    out.sort();
    return out;
}
