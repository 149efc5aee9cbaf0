#include "channellistmodel.h"

#include "channelprefs.h"
#include "guide/epgschedule.h"
#include "guide/xmltvepg.h"
#include "parental/parentalcontrol.h"
#include "session/appstate.h"
#include "xtream/namecompare.h"

#include <algorithm>
#include <limits>

namespace {
// Divides the order part of a section key from its title. The order parts built here do not
// contain it, so sectionTitle() can cut at the first one.
const QChar kSectionSep(0x1f);
const QString kFavoritesTitle = QStringLiteral("Favoriten");
const QString kNoCategory = QStringLiteral("Ohne Kategorie");
const QString kEpgSeparator = QStringLiteral("  \u00b7  ");

// Channels without a category share a key no category ID can have.
const QString &noCategoryKey()
{
    static const QString key(QChar(0x1));
    return key;
}

QString bucketKey(const LiveStream &s)
{
    return s.category_id.value_or(noCategoryKey());
}

// The order part keeps sections with equal titles apart: two unknown categories both read "Ohne
// Kategorie", but as "g3" and "g4" they remain two sections.
QString sectionKey(const QString &order, const QString &title)
{
    return order + kSectionSep + title;
}
}

ChannelListModel::ChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // Now/next lines move on with the clock; rows are re-read, not rebuilt.
    m_minuteTimer.setInterval(30 * 1000);
    // At this interval a subtitle lags about half a minute behind the clock at most. An empty list
    // has no last row to name, hence the check.
    connect(&m_minuteTimer, &QTimer::timeout, this, [this] {
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SubtitleRole});
    });
    m_minuteTimer.start();
}

// Swaps the three sources together; each may be null. The setters below pass the unchanged ones in
// again, which works because every old connection is cut before new ones are made.
void ChannelListModel::setSources(ChannelPrefs *prefs, XmltvEpg *epg, ParentalControl *parental)
{
    for (QObject *old : {static_cast<QObject *>(m_prefs.data()), static_cast<QObject *>(m_epg.data()),
                         static_cast<QObject *>(m_parental.data())}) {
        if (old)
            disconnect(old, nullptr, this, nullptr);
    }
    m_prefs = prefs;
    // The cached orders came from the previous prefs object and say nothing about the new one.
    m_haveOrder[0] = m_haveOrder[1] = false;
    m_epg = epg;
    m_parental = parental;

    if (prefs) {
        // recompute() filters m_sortedOrder, so the new order has to be in place first.
        const auto resortAndRecompute = [this] {
            resort();
            recompute();
        };
        connect(prefs, &ChannelPrefs::sortModeChanged, this, resortAndRecompute);
        connect(prefs, &ChannelPrefs::ascendingChanged, this, resortAndRecompute);
        // Favourites and grouping move channels between sections without touching the sorted
        // order, so no resort() is needed.
        connect(prefs, &ChannelPrefs::favoritesChanged, this, &ChannelListModel::recompute);
        connect(prefs, &ChannelPrefs::groupByCategoryChanged, this, &ChannelListModel::recompute);
        connect(prefs, &ChannelPrefs::hiddenCategoriesChanged, this, [this] {
            rebuildCategoryBar();
            recompute();
        });
        connect(prefs, &ChannelPrefs::categoryOrderChanged, this, [this] {
            rebuildCategoryBar();
            recompute();
        });
    }
    if (epg) {
        // Guide changes affect the subtitle alone. Announcing that role keeps the rows, where a
        // model reset would make views start over.
        const auto refreshLines = [this] {
            if (!m_rows.empty())
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SubtitleRole});
        };
        connect(epg, &XmltvEpg::isReadyChanged, this, refreshLines);
        connect(epg, &XmltvEpg::indexChanged, this, refreshLines);
    }
    if (parental) {
        connect(parental, &ParentalControl::lockedChannelsChanged, this, &ChannelListModel::refreshMarks);
        connect(parental, &ParentalControl::isEnabledChanged, this, &ChannelListModel::refreshMarks);
    }
    resort();
    rebuildCategoryBar();
    recompute();
    Q_EMIT sourcesChanged();
}

AppState *ChannelListModel::appState() const { return m_appState; }
ChannelPrefs *ChannelListModel::channelPrefs() const { return m_prefs; }
XmltvEpg *ChannelListModel::epg() const { return m_epg; }
ParentalControl *ChannelListModel::parental() const { return m_parental; }

void ChannelListModel::setChannelPrefs(ChannelPrefs *prefs)
{
    // Without this check, setting the same object again would rebuild the connections and reset
    // the list for nothing.
    if (prefs != m_prefs)
        setSources(prefs, m_epg, m_parental);
}

void ChannelListModel::setEpg(XmltvEpg *epg)
{
    if (epg != m_epg)
        setSources(m_prefs, epg, m_parental);
}

void ChannelListModel::setParental(ParentalControl *parental)
{
    if (parental != m_parental)
        setSources(m_prefs, m_epg, parental);
}

void ChannelListModel::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (appState) {
        connect(appState, &AppState::streamsChanged, this, [this] { setStreams(m_appState->streams()); });
        connect(appState, &AppState::categoriesChanged, this,
                [this] {
                    setCategories(m_appState->categories(), m_appState->catNameByID(),
                                  m_appState->categoriesInLineOrder());
                });
        connect(appState, &AppState::selectedCategoryChanged, this,
                [this] { setSelectedCategory(m_appState->selectedCategory()); });
        pullFromAppState();
    }
    Q_EMIT appStateChanged();
}

void ChannelListModel::pullFromAppState()
{
    // One recompute for all three inputs: setStreams runs it last.
    m_categories = m_appState->categories();
    m_categoriesInListedOrder = m_appState->categoriesInLineOrder();
    m_catNameByID = m_appState->catNameByID();
    rebuildCategoryBar();
    if (m_selectedCategory != m_appState->selectedCategory()) {
        m_selectedCategory = m_appState->selectedCategory();
        Q_EMIT selectedCategoryChanged();
    }
    setStreams(m_appState->streams());
}

void ChannelListModel::selectCategory(const QString &categoryId)
{
    // QML has no std::optional to pass, so an empty string stands for "no category selected".
    const std::optional<QString> id = categoryId.isEmpty() ? std::nullopt : std::optional(categoryId);
    // The session owns the selection; the list follows its change signal.
    if (m_appState)
        m_appState->setSelectedCategory(id);
    else
        setSelectedCategory(id);
}

// A row outside the list needs no PIN. The parental control is asked with the category's name, not
// its ID; a missing or unknown category goes in as "Ohne Kategorie".
bool ChannelListModel::needsPin(int row) const
{
    if (!m_parental || row < 0 || row >= int(m_rows.size()))
        return false;
    const LiveStream &s = m_streams.at(m_rows[row].stream);
    const QString category = s.category_id ? m_catNameByID.value(*s.category_id, kNoCategory) : kNoCategory;
    return m_parental->needsPin(s.stream_id, category, s.name);
}

QList<ChannelListModel::ShownRow> ChannelListModel::shownRows() const
{
    QList<ShownRow> out;
    out.reserve(qsizetype(m_rows.size()));
    for (size_t r = 0; r < m_rows.size(); ++r)
        out.append({m_streams.at(m_rows[r].stream), m_rows[r].section, needsPin(int(r))});
    return out;
}

// Follows m_visible, the sorted order with favourites mixed in. Positions in this list are
// therefore not row numbers of the model; shownRows() is the one that matches those.
QVariantList ChannelListModel::visibleStreamsVariant() const
{
    QVariantList out;
    out.reserve(qsizetype(m_visible.size()));
    for (qsizetype i : m_visible)
        out.append(QVariant::fromValue(m_streams.at(i)));
    return out;
}

// GCC 12 mishandles locals in nested scopes that hold a co_await, so all
// locals live at function scope.
QCoro::Task<> ChannelListModel::startUp()
{
    QPointer<AppState> app = m_appState;
    QPointer<XmltvEpg> epg = m_epg;
    QString guideUrl;
    if (!app)
        co_return;
    if (app->streams().isEmpty())
        co_await app->load();
    if (!app || !epg || epg->isReady())
        co_return;
    guideUrl = app->xmltvURLStringValue();
    if (guideUrl.isEmpty())
        co_return;
    epg->setExtraSources(app->extraGuideAddresses());
    co_await epg->ensureLoaded(guideUrl, false);
}

void ChannelListModel::runStartUp()
{
    // A QCoro task starts at once and runs on after its handle is dropped, so nobody has to wait
    // for it.
    startUp();
}

// Numbers the categories in order of first appearance, so later passes compare small integers
// instead of strings. Streams in categories "7", "3", "7" give the keys {"7", "3"} and the buckets
// {0, 1, 0}.
void ChannelListModel::setStreams(const QList<LiveStream> &streams)
{
    m_streams = streams;
    m_foldedNames.clear();
    m_foldedNames.reserve(streams.size());
    m_bucketOf.assign(streams.size(), 0);
    m_bucketKeys.clear();
    QHash<QString, int> keyIndex;
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const LiveStream &s = streams.at(i);
        // Folded once per stream here, so a keystroke in the search does not fold every name
        // again.
        m_foldedNames.append(s.name.toCaseFolded());
        const QString key = bucketKey(s);
        auto it = keyIndex.find(key);
        if (it == keyIndex.end()) {
            it = keyIndex.insert(key, int(m_bucketKeys.size()));
            m_bucketKeys.append(key);
        }
        m_bucketOf[i] = *it;
    }
    // Both cached orders hold indices into the old list and could point past the end of the new
    // one.
    m_haveOrder[0] = m_haveOrder[1] = false;
    resort();
    recompute();
}

void ChannelListModel::setCategories(const QList<Category> &categories, const QHash<QString, QString> &catNameByID,
                                     bool inListedOrder)
{
    m_categories = categories;
    m_categoriesInListedOrder = inListedOrder;
    m_catNameByID = catNameByID;
    rebuildCategoryBar();
    recompute();
}

void ChannelListModel::setSelectedCategory(const std::optional<QString> &categoryId)
{
    // Returning early spares the views a model reset; the same check in setSearch() serves the
    // same end.
    if (categoryId == m_selectedCategory)
        return;
    m_selectedCategory = categoryId;
    Q_EMIT selectedCategoryChanged();
    recompute();
}

// Takes effect at the next subtitle read; nothing is signalled here. The function must be
// callable, since epgLine() calls it without a test.
void ChannelListModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void ChannelListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    recompute();
}

// Sorting is the costly step, so it runs only when the channels or the sort
// settings change. Filtering a stably sorted list gives the same order as
// sorting the filtered list, so a keystroke only filters.
void ChannelListModel::resort()
{
    if (m_prefs) {
        // One cached order per sort mode: slot 1 for names, slot 0 for the other modes.
        const int mode = m_prefs->sortMode() == ChannelPrefs::SortMode::Name ? 1 : 0;
        if (!m_haveOrder[mode]) {
            // ChannelPrefs reverses for a descending list; keep the ascending order here.
            m_ascendingOrder[mode] = m_prefs->sortedIndices(m_streams);
            if (!m_prefs->ascending())
                std::reverse(m_ascendingOrder[mode].begin(), m_ascendingOrder[mode].end());
            m_haveOrder[mode] = true;
        }
        // Changing direction costs a copy and a reversal, not a sort: {2, 0, 1} ascending becomes
        // {1, 0, 2}. Ties are reversed along with the rest.
        m_sortedOrder = m_ascendingOrder[mode];
        if (!m_prefs->ascending())
            std::reverse(m_sortedOrder.begin(), m_sortedOrder.end());
    } else {
        // Without prefs the channels keep the order in which they were delivered.
        m_sortedOrder.resize(m_streams.size());
        for (qsizetype i = 0; i < m_streams.size(); ++i)
            m_sortedOrder[i] = i;
    }
}

bool ChannelListModel::isFavorite(qint64 id) const
{
    return m_prefs && m_prefs->isFavorite(id);
}

// Tells whether the channel is on the lock list, even while parental control is switched off.
// isLocked() below also requires it to be switched on.
bool ChannelListModel::isMarkedLocked(qint64 id) const
{
    return m_parental && m_parental->isLocked(id);
}

bool ChannelListModel::isLocked(qint64 id) const
{
    return m_parental && m_parental->isEnabled() && m_parental->isLocked(id);
}

// Both roles are sent for both signals: switching the control on or off changes isLocked(),
// editing the lock list changes the two together.
void ChannelListModel::refreshMarks()
{
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {IsLockedRole, IsMarkedLockedRole});
}

QList<Category> ChannelListModel::orderedCategories() const
{
    if (!m_prefs)
        return m_categories;
    return m_prefs->orderedCategories(m_categories, ChannelPrefs::Scope::Live,
                                      m_categoriesInListedOrder ? ChannelPrefs::Unranked::AsListed
                                                                : ChannelPrefs::Unranked::ByName);
}

void ChannelListModel::rebuildCategoryBar()
{
    m_categoryBar.clear();
    const QList<Category> ordered = orderedCategories();
    for (const Category &c : ordered) {
        if (m_prefs && m_prefs->isCategoryHidden(c.category_id))
            continue;
        m_categoryBar.append(QVariantMap{{QStringLiteral("categoryId"), c.category_id},
                                         {QStringLiteral("categoryName"), c.category_name}});
    }
    Q_EMIT categoryBarChanged();
}

void ChannelListModel::recompute()
{
    // Filters are decided once per category rather than once per channel.
    const QSet<QString> hidden = m_prefs ? m_prefs->hiddenCategories() : QSet<QString>();
    std::vector<char> bucketShown(m_bucketKeys.size());
    for (qsizetype k = 0; k < m_bucketKeys.size(); ++k) {
        const QString &key = m_bucketKeys.at(k);
        const bool none = key == noCategoryKey();
        // Channels without a category cannot be hidden, but they vanish as soon as one is
        // selected. Selecting a hidden category shows nothing, because the selection can only
        // narrow the result.
        bool shown = none || !hidden.contains(key);
        if (m_selectedCategory && (none || key != *m_selectedCategory))
            shown = false;
        bucketShown[k] = shown;
    }
    // Folded like m_foldedNames, so the search ignores case and matches anywhere in the name. An
    // empty needle lets everything through.
    const QString needle = m_search.toCaseFolded();
    m_visible.clear();
    m_visible.reserve(m_sortedOrder.size());
    for (qsizetype i : m_sortedOrder) {
        if (!bucketShown[m_bucketOf[i]])
            continue;
        if (!needle.isEmpty() && !m_foldedNames.at(i).contains(needle))
            continue;
        m_visible.push_back(i);
    }

    // The rows may change completely, so this is a full reset rather than single inserts and
    // removals. Changes to marks or subtitles do not come this way.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(m_visible.size());
    std::vector<qsizetype> remaining;
    remaining.reserve(m_visible.size());
    const QString favSection = sectionKey(QStringLiteral("f"), kFavoritesTitle);
    // A channel lands in exactly one of the two lists, so a favourite is not repeated under its
    // category. Both keep the sorted order.
    for (qsizetype i : m_visible) {
        if (isFavorite(m_streams.at(i).stream_id))
            m_rows.push_back({i, favSection});
        else
            remaining.push_back(i);
    }
    // Taken before other rows are added: the favourites are rows 0 to m_favoriteCount - 1.
    m_favoriteCount = int(m_rows.size());

    // Grouping is the default when there are no prefs to ask.
    if (!m_prefs || m_prefs->groupByCategory()) {
        int n = 0;
        for (const IndexGroup &g : groupIndices(remaining)) {
            // The running number follows the group order and makes the key unique within this
            // layout. It is not a lasting name for the category, as it shifts when groups come or
            // go.
            const QString section = sectionKey(QStringLiteral("g%1").arg(n++), g.title);
            for (qsizetype i : g.rows)
                m_rows.push_back({i, section});
        }
    } else {
        // The count leaves out favourites: 12 visible channels with 2 favourites give "10 Sender".
        const QString section = sectionKey(QStringLiteral("c"), QStringLiteral("%1 Sender").arg(remaining.size()));
        for (qsizetype i : remaining)
            m_rows.push_back({i, section});
    }
    endResetModel();
    // Sent after the reset has ended, so listeners already read the new rows.
    Q_EMIT layoutRecomputed();
}

QList<LiveStream> ChannelListModel::visibleStreams() const
{
    QList<LiveStream> out;
    out.reserve(qsizetype(m_visible.size()));
    for (qsizetype i : m_visible)
        out.append(m_streams.at(i));
    return out;
}

// Drawn from the visible channels, so a favourite outside the selected category or search is
// missing here.
QList<LiveStream> ChannelListModel::favoriteStreams() const
{
    QList<LiveStream> out;
    for (qsizetype i : m_visible)
        if (isFavorite(m_streams.at(i).stream_id))
            out.append(m_streams.at(i));
    return out;
}

QList<LiveStream> ChannelListModel::remainingStreams() const
{
    QList<LiveStream> out;
    for (qsizetype i : m_visible)
        if (!isFavorite(m_streams.at(i).stream_id))
            out.append(m_streams.at(i));
    return out;
}

// Groups even when the list itself is shown ungrouped, as the setting is not consulted.
QList<ChannelListModel::Group> ChannelListModel::grouped() const
{
    std::vector<qsizetype> remaining;
    for (qsizetype i : m_visible)
        if (!isFavorite(m_streams.at(i).stream_id))
            remaining.push_back(i);
    QList<Group> out;
    for (const IndexGroup &g : groupIndices(remaining)) {
        Group group{g.title, {}};
        group.channels.reserve(qsizetype(g.rows.size()));
        for (qsizetype i : g.rows)
            group.channels.append(m_streams.at(i));
        out.append(std::move(group));
    }
    return out;
}

std::vector<ChannelListModel::IndexGroup> ChannelListModel::groupIndices(const std::vector<qsizetype> &remaining) const
{
    struct Bucket
    {
        QString key;
        IndexGroup group;
        qsizetype rank = 0;
    };
    std::vector<Bucket> buckets;
    std::vector<qsizetype> bucketOf(m_bucketKeys.size(), -1);
    for (qsizetype i : remaining) {
        const int k = m_bucketOf[i];
        if (bucketOf[k] < 0) {
            const QString &key = m_bucketKeys.at(k);
            const QString title = key == noCategoryKey() ? kNoCategory : m_catNameByID.value(key, kNoCategory);
            bucketOf[k] = qsizetype(buckets.size());
            buckets.push_back({key, {title, {}}, 0});
        }
        buckets[bucketOf[k]].group.rows.push_back(i);
    }

    // Where an ID is listed twice, the later position counts.
    QHash<QString, qsizetype> rankOf;
    const QList<Category> ordered = orderedCategories();
    for (qsizetype i = 0; i < ordered.size(); ++i)
        rankOf.insert(ordered.at(i).category_id, i);
    constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
    for (Bucket &b : buckets)
        b.rank = rankOf.value(b.key, unranked);

    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket &a, const Bucket &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return NameCompare::localizedStandardLess(a.group.title, b.group.title);
    });

    std::vector<IndexGroup> out;
    out.reserve(buckets.size());
    for (Bucket &b : buckets)
        out.push_back(std::move(b.group));
    return out;
}

std::optional<QString> ChannelListModel::epgLine(const LiveStream &stream) const
{
    if (!m_epg || !m_epg->isReady())
        return std::nullopt;
    return epgLine(m_epg->schedule(stream.epg_channel_id.value_or(QString()), stream.name).shifted(stream.guide_shift_minutes),
                   m_clock());
}

// At 20:30, with "News" from 20:00 to 21:00 and "Film" from 21:00, the result is "20:00 News  ·
// 21:00 Film". In a gap the coming programme stands alone; with neither there is no value.
std::optional<QString> ChannelListModel::epgLine(const EpgSchedule &schedule, const QDateTime &now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    std::optional<qsizetype> current;
    std::optional<qsizetype> next;
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        const auto &e = schedule.entry(i);
        // The start belongs to a programme and the stop does not, so at 21:00 sharp the one
        // beginning then is current.
        if (e.startMs <= nowMs && nowMs < e.stopMs) {
            current = i;
            break;
        }
    }
    const qint64 after = current ? schedule.entry(*current).startMs : nowMs;
    // Takes the first later start it meets, which is the nearest one only if the entries are
    // sorted by start.
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        if (schedule.entry(i).startMs > after) {
            next = i;
            break;
        }
    }
    QStringList parts;
    for (const auto &i : {current, next}) {
        if (!i)
            continue;
        // The guide stores UTC milliseconds; the viewer reads local time.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(schedule.entry(*i).startMs).toLocalTime();
        parts.append(start.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + schedule.title(*i));
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kEpgSeparator);
}

// A text without the separator is returned unchanged.
QString ChannelListModel::sectionTitle(const QString &sectionKey)
{
    const qsizetype sep = sectionKey.indexOf(kSectionSep);
    return sep < 0 ? sectionKey : sectionKey.mid(sep + 1);
}

QVariant ChannelListModel::streamAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return QVariant::fromValue(m_streams.at(m_rows[row].stream));
}

// Needs the exact name, case included. Where several channels share it, the topmost row wins; -1
// means it is not among the rows shown.
int ChannelListModel::rowOfName(const QString &name) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_streams.at(m_rows[r].stream).name == name)
            return int(r);
    return -1;
}

int ChannelListModel::rowOf(qint64 streamId) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_streams.at(m_rows[r].stream).stream_id == streamId)
            return int(r);
    return -1;
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent would be a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes before m_rows is accessed, which has no bounds check of its
    // own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    const LiveStream &s = m_streams.at(row.stream);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return s.name;
    case StreamIdRole: return s.stream_id;
    case LogoRole: return s.streamIconText();
    case SubtitleRole: {
        // Three steps: the guide's line, else "Nr. 5" for a channel numbered 5, else an empty
        // text.
        if (const auto line = epgLine(s))
            return *line;
        return s.num ? QStringLiteral("Nr. %1").arg(*s.num) : QString();
    }
    case IsFavoriteRole: return isFavorite(s.stream_id);
    case IsLockedRole: return isLocked(s.stream_id);
    case IsMarkedLockedRole: return isMarkedLocked(s.stream_id);
    case SectionRole: return row.section;
    case CategoryIdRole: return s.categoryIdText();
    // An unknown category gives an empty text here, not the "Ohne Kategorie" used for section
    // titles.
    case CategoryNameRole: return s.category_id ? m_catNameByID.value(*s.category_id) : QString();
    case StreamRole: return QVariant::fromValue(s);
    case HasArchiveRole: return s.hasArchive();
    }
    return {};
}

// These names are what QML delegates bind to, so renaming one breaks them. They replace Qt's
// default names, which leaves DisplayRole reachable from C++ but without a name in QML.
QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        {StreamIdRole, "streamId"},
        {NameRole, "name"},
        {LogoRole, "logo"},
        {SubtitleRole, "subtitle"},
        {IsFavoriteRole, "isFavorite"},
        {IsLockedRole, "isLocked"},
        {IsMarkedLockedRole, "isMarkedLocked"},
        {SectionRole, "section"},
        {CategoryIdRole, "categoryId"},
        {CategoryNameRole, "categoryName"},
        {StreamRole, "stream"},
        {HasArchiveRole, "hasArchive"},
    };
}
