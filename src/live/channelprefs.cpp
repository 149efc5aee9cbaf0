#include "channelprefs.h"

#include "platform/settingsstore.h"
#include "xtream/namecompare.h"

#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {
const QString kSortMode = QStringLiteral("live.sortMode");
const QString kAscending = QStringLiteral("live.ascending");
const QString kGroupByCategory = QStringLiteral("live.groupByCategory");
const QString kFavorites = QStringLiteral("live.favorites");
const QString kHiddenCategories = QStringLiteral("live.hiddenCategories");
// One key without a scope prefix: hidden names are shared by live, vod and series, unlike the
// per-scope category orders.
const QString kHiddenGroupNames = QStringLiteral("hidden.groupNames");
const QString kLiveOrder = QStringLiteral("live.categoryOrder");
const QString kVodOrder = QStringLiteral("vod.categoryOrder");
const QString kSeriesOrder = QStringLiteral("series.categoryOrder");

// An array is taken only when every element has the expected type; anything
// else reads as empty so one bad entry cannot smuggle in a wrong value.
std::optional<QStringList> readStrings(const SettingsStore &settings, const QString &key)
{
    // A missing key and an array with a wrong element both give nullopt, while a stored empty
    // array gives an empty list. The constructor folds all three into an empty list.
    const auto array = settings.arrayValue(key);
    if (!array)
        return std::nullopt;
    QStringList out;
    out.reserve(array->size());
    for (const QVariant &v : *array) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

QVariantList toVariantList(const QSet<QString> &set)
{
    QVariantList out;
    out.reserve(set.size());
    for (const QString &s : set)
        out.append(s);
    return out;
}

QVariantList toVariantList(const QStringList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.append(s);
    return out;
}

// Sort keys turn each name into a byte string once, so sorting tens of
// thousands of names compares cheap keys instead of collating each pair.
std::vector<QCollatorSortKey> sortKeys(const QCollator &collator, const QStringList &names)
{
    // Keys stay at the position of their name, so keys[i] belongs to names[i]. Callers rely on
    // this when they sort indices instead of the names themselves.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QString &n : names)
        keys.push_back(collator.sortKey(n));
    return keys;
}
}

ChannelPrefs::ChannelPrefs(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    // Only the text for Name changes the mode; a missing or unknown value leaves the member's
    // initial value in place.
    if (const auto mode = settings.stringValue(kSortMode); mode && *mode == rawValue(SortMode::Name))
        m_sortMode = SortMode::Name;
    m_ascending = settings.boolValue(kAscending).value_or(true);
    m_groupByCategory = settings.boolValue(kGroupByCategory).value_or(true);

    if (const auto array = settings.arrayValue(kFavorites)) {
        // Collected in a local set first, so a mixed array such as [5, "7", 9] leaves the
        // favourites as they were instead of loading only the 5.
        QSet<qint64> ids;
        bool allInts = true;
        for (const QVariant &v : *array) {
            if (v.typeId() != QMetaType::LongLong) {
                allInts = false;
                break;
            }
            ids.insert(v.toLongLong());
        }
        if (allInts)
            m_favorites = ids;
    }
    m_hiddenCategories = toSet(readStrings(settings, kHiddenCategories).value_or(QStringList()));
    m_hiddenGroupNames = toSet(readStrings(settings, kHiddenGroupNames).value_or(QStringList()));
    m_categoryOrder = readStrings(settings, kLiveOrder).value_or(QStringList());
    m_vodCategoryOrder = readStrings(settings, kVodOrder).value_or(QStringList());
    m_seriesCategoryOrder = readStrings(settings, kSeriesOrder).value_or(QStringList());
}

QString ChannelPrefs::rawValue(SortMode mode)
{
    // This text is what gets saved and what the constructor compares with, so changing it would
    // make existing settings unrecognised. The text meant for display comes from label().
    return mode == SortMode::Name ? QStringLiteral("name") : QStringLiteral("number");
}

QString ChannelPrefs::label(SortMode mode)
{
    return mode == SortMode::Name ? QStringLiteral("Name") : QStringLiteral("Sendernummer");
}

QString ChannelPrefs::rawValue(Scope scope)
{
    switch (scope) {
    case Scope::Live: return QStringLiteral("live");
    case Scope::Vod: return QStringLiteral("vod");
    case Scope::Series: return QStringLiteral("series");
    }
    // Reached only with a value outside the enum; the switch has no default.
    return {};
}

void ChannelPrefs::setSortMode(SortMode mode)
{
    // An unchanged value causes neither a write nor a signal. The set and order setters below have
    // no such check and write and signal on every call.
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    m_settings.setString(kSortMode, rawValue(mode));
    Q_EMIT sortModeChanged();
}

void ChannelPrefs::setAscending(bool ascending)
{
    if (ascending == m_ascending)
        return;
    m_ascending = ascending;
    m_settings.setBool(kAscending, ascending);
    Q_EMIT ascendingChanged();
}

void ChannelPrefs::setGroupByCategory(bool group)
{
    if (group == m_groupByCategory)
        return;
    m_groupByCategory = group;
    m_settings.setBool(kGroupByCategory, group);
    Q_EMIT groupByCategoryChanged();
}

void ChannelPrefs::setFavorites(const QSet<qint64> &ids)
{
    m_favorites = ids;
    QVariantList stored;
    stored.reserve(ids.size());
    // A qint64 becomes a LongLong variant, the one type the constructor accepts when it loads
    // favourites.
    for (qint64 id : ids)
        stored.append(id);
    m_settings.setArray(kFavorites, stored);
    Q_EMIT favoritesChanged();
}

void ChannelPrefs::writeStringSet(const QString &key, const QSet<QString> &set)
{
    m_settings.setArray(key, toVariantList(set));
}

void ChannelPrefs::setHiddenCategories(const QSet<QString> &ids)
{
    m_hiddenCategories = ids;
    writeStringSet(kHiddenCategories, ids);
    Q_EMIT hiddenCategoriesChanged();
}

void ChannelPrefs::setHiddenGroupNames(const QSet<QString> &names)
{
    m_hiddenGroupNames = names;
    writeStringSet(kHiddenGroupNames, names);
    Q_EMIT hiddenGroupNamesChanged();
}

void ChannelPrefs::setCategoryOrder(const QStringList &ids)
{
    m_categoryOrder = ids;
    m_settings.setArray(kLiveOrder, toVariantList(ids));
    Q_EMIT categoryOrderChanged();
}

void ChannelPrefs::setVodCategoryOrder(const QStringList &ids)
{
    m_vodCategoryOrder = ids;
    m_settings.setArray(kVodOrder, toVariantList(ids));
    Q_EMIT vodCategoryOrderChanged();
}

void ChannelPrefs::setSeriesCategoryOrder(const QStringList &ids)
{
    m_seriesCategoryOrder = ids;
    m_settings.setArray(kSeriesOrder, toVariantList(ids));
    Q_EMIT seriesCategoryOrderChanged();
}

QList<LiveStream> ChannelPrefs::sorted(const QList<LiveStream> &streams) const
{
    QList<LiveStream> out;
    out.reserve(streams.size());
    for (qsizetype i : sortedIndices(streams))
        out.append(streams.at(i));
    return out;
}

// Returns positions into `streams`, not channels, so a caller can keep its list in place and hold
// the order beside it. Streams numbered 30, 10, 20 give {1, 2, 0} ascending and {0, 2, 1}
// descending.
std::vector<qsizetype> ChannelPrefs::sortedIndices(const QList<LiveStream> &streams) const
{
    std::vector<qsizetype> index(streams.size());
    std::iota(index.begin(), index.end(), 0);

    if (m_sortMode == SortMode::Number) {
        std::stable_sort(index.begin(), index.end(), [&](qsizetype a, qsizetype b) {
            const LiveStream &x = streams.at(a);
            const LiveStream &y = streams.at(b);
            // A channel without a number is placed by its stream ID among the numbered ones: with
            // no number and ID 15 it lands between 10 and 20. Equal values keep their incoming
            // order, thanks to the stable sort.
            return x.num.value_or(x.stream_id) < y.num.value_or(y.stream_id);
        });
    } else {
        QStringList names;
        names.reserve(streams.size());
        for (const LiveStream &s : streams)
            names.append(s.name);
        const auto keys = sortKeys(NameCompare::localizedStandardCollator(), names);
        std::stable_sort(index.begin(), index.end(),
                         [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    }

    // Reversing the finished order also flips ties: two channels with equal keys that arrive as A,
    // B come out as B, A when descending.
    if (!m_ascending)
        std::reverse(index.begin(), index.end());
    return index;
}

QList<Category> ChannelPrefs::orderedCategories(const QList<Category> &categories, Scope scope,
                                                Unranked rest) const
{
    const QStringList stored = order(scope);
    QStringList names;
    if (rest == Unranked::ByName) {
        names.reserve(categories.size());
        for (const Category &c : categories)
            names.append(c.category_name);
    }
    const auto keys = sortKeys(NameCompare::localizedStandardCollator(), names);

    // With an ID listed twice the first position counts.
    QHash<QString, qsizetype> rankOf;
    for (qsizetype i = 0; i < stored.size(); ++i)
        rankOf.insert(stored.at(i), rankOf.value(stored.at(i), i));
    constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
    std::vector<qsizetype> rank(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i)
        rank[i] = rankOf.value(categories.at(i).category_id, unranked);

    std::vector<qsizetype> index(categories.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](qsizetype a, qsizetype b) {
        if (rank[a] != rank[b])
            return rank[a] < rank[b];
        return rest == Unranked::ByName && keys[a].compare(keys[b]) < 0;
    });

    QList<Category> out;
    out.reserve(categories.size());
    for (qsizetype i : index)
        out.append(categories.at(i));
    return out;
}

QStringList ChannelPrefs::order(Scope scope) const
{
    switch (scope) {
    case Scope::Live: return m_categoryOrder;
    case Scope::Vod: return m_vodCategoryOrder;
    case Scope::Series: return m_seriesCategoryOrder;
    }
    return {};
}

void ChannelPrefs::saveOrder(const QStringList &ids, Scope scope)
{
    // Goes through the setters so that only the signal of the changed scope is sent.
    switch (scope) {
    case Scope::Live: setCategoryOrder(ids); break;
    case Scope::Vod: setVodCategoryOrder(ids); break;
    case Scope::Series: setSeriesCategoryOrder(ids); break;
    }
}

void ChannelPrefs::toggleFavorite(qint64 streamId)
{
    QSet<qint64> ids = m_favorites;
    // remove() returns false when the ID was not in the set, which is the case where it has to be
    // added.
    if (!ids.remove(streamId))
        ids.insert(streamId);
    setFavorites(ids);
}

void ChannelPrefs::toggleCategory(const QString &categoryId)
{
    QSet<QString> ids = m_hiddenCategories;
    if (!ids.remove(categoryId))
        ids.insert(categoryId);
    setHiddenCategories(ids);
}

void ChannelPrefs::setHidden(const QList<Category> &categories, bool hidden, Scope scope)
{
    // One write and one change signal per set, however many groups: hiding
    // fifty groups must not rebuild the channel list fifty times.
    QSet<QString> names = m_hiddenGroupNames;
    QSet<QString> ids = m_hiddenCategories;
    for (const Category &c : categories) {
        hidden ? void(names.insert(c.category_name)) : void(names.remove(c.category_name));
        // Names are changed for every scope, IDs only for live. Hiding a vod group called "News"
        // therefore adds "News" to the shared names but leaves the hidden live category IDs alone.
        if (scope == Scope::Live)
            hidden ? void(ids.insert(c.category_id)) : void(ids.remove(c.category_id));
    }
    // The comparison is needed because the setters write and signal even for an equal set. When
    // both sets change, slots directly connected to the names signal still see the old category
    // IDs.
    if (names != m_hiddenGroupNames)
        setHiddenGroupNames(names);
    if (ids != m_hiddenCategories)
        setHiddenCategories(ids);
}

QList<qint64> ChannelPrefs::favoriteList() const
{
    QList<qint64> out(m_favorites.cbegin(), m_favorites.cend());
    // A QSet has no defined iteration order, so sorting gives the same list for the same
    // favourites each time. The two hidden lists below are returned unsorted, so their order must
    // not be relied on.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList ChannelPrefs::hiddenCategoryList() const
{
    return QStringList(m_hiddenCategories.cbegin(), m_hiddenCategories.cend());
}

QStringList ChannelPrefs::hiddenGroupNameList() const
{
    return QStringList(m_hiddenGroupNames.cbegin(), m_hiddenGroupNames.cend());
}
