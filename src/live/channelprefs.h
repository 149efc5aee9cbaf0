#pragma once

#include "xtream/category.h"
#include "xtream/livestream.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class SettingsStore;

/// The user's browsing preferences for the three catalogues: live sort order,
/// grouping, favourites, hidden groups and the user's own group orders.
/// Every assignment is written straight through to the settings store.
class ChannelPrefs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app")
    Q_PROPERTY(SortMode sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged)
    Q_PROPERTY(bool ascending READ ascending WRITE setAscending NOTIFY ascendingChanged)
    Q_PROPERTY(bool groupByCategory READ groupByCategory WRITE setGroupByCategory NOTIFY groupByCategoryChanged)
    Q_PROPERTY(QList<qint64> favorites READ favoriteList NOTIFY favoritesChanged)
    Q_PROPERTY(QStringList hiddenCategories READ hiddenCategoryList NOTIFY hiddenCategoriesChanged)
    Q_PROPERTY(QStringList hiddenGroupNames READ hiddenGroupNameList NOTIFY hiddenGroupNamesChanged)
    Q_PROPERTY(QStringList categoryOrder READ categoryOrder WRITE setCategoryOrder NOTIFY categoryOrderChanged)
    Q_PROPERTY(QStringList vodCategoryOrder READ vodCategoryOrder WRITE setVodCategoryOrder NOTIFY vodCategoryOrderChanged)
    Q_PROPERTY(QStringList seriesCategoryOrder READ seriesCategoryOrder WRITE setSeriesCategoryOrder NOTIFY seriesCategoryOrderChanged)

public:
    enum class SortMode { Number, Name };
    Q_ENUM(SortMode)
    enum class Scope { Live, Vod, Series };
    Q_ENUM(Scope)
    /// Where groups without a place in the user's order go: sorted by name, or in the
    /// order they came in (a playlist's groups, as its file lists them).
    enum class Unranked { ByName, AsListed };

    /// Reads the nine stored keys; wrongly typed values read as defaults.
    explicit ChannelPrefs(SettingsStore &settings, QObject *parent = nullptr);

    /// "number" / "name": the stored form of a sort mode.
    static QString rawValue(SortMode mode);
    /// "Sendernummer" / "Name": the sort picker's labels.
    Q_INVOKABLE static QString label(SortMode mode);
    static QString rawValue(Scope scope);

    SortMode sortMode() const { return m_sortMode; }
    bool ascending() const { return m_ascending; }
    bool groupByCategory() const { return m_groupByCategory; }
    const QSet<qint64> &favorites() const { return m_favorites; }
    const QSet<QString> &hiddenCategories() const { return m_hiddenCategories; }
    const QSet<QString> &hiddenGroupNames() const { return m_hiddenGroupNames; }
    QStringList categoryOrder() const { return m_categoryOrder; }
    QStringList vodCategoryOrder() const { return m_vodCategoryOrder; }
    QStringList seriesCategoryOrder() const { return m_seriesCategoryOrder; }

    void setSortMode(SortMode mode);
    void setAscending(bool ascending);
    void setGroupByCategory(bool group);
    void setFavorites(const QSet<qint64> &ids);
    void setHiddenCategories(const QSet<QString> &ids);
    void setHiddenGroupNames(const QSet<QString> &names);
    void setCategoryOrder(const QStringList &ids);
    void setVodCategoryOrder(const QStringList &ids);
    void setSeriesCategoryOrder(const QStringList &ids);

    /// Channels in display order: by number (stream_id where there is none) or
    /// by name, stably ascending; descending is the exact mirror.
    QList<LiveStream> sorted(const QList<LiveStream> &streams) const;
    /// The same order as positions into `streams`.
    std::vector<qsizetype> sortedIndices(const QList<LiveStream> &streams) const;
    /// Categories in the user's order for `scope`; those not in the stored order
    /// follow by name, or as listed. Hidden categories are not removed.
    QList<Category> orderedCategories(const QList<Category> &categories, Scope scope,
                                      Unranked rest = Unranked::ByName) const;
    QStringList order(Scope scope) const;
    Q_INVOKABLE void saveOrder(const QStringList &ids, ChannelPrefs::Scope scope);

    Q_INVOKABLE bool isFavorite(qint64 streamId) const { return m_favorites.contains(streamId); }
    Q_INVOKABLE bool isCategoryHidden(const QString &categoryId) const { return m_hiddenCategories.contains(categoryId); }
    Q_INVOKABLE void toggleFavorite(qint64 streamId);
    Q_INVOKABLE void toggleCategory(const QString &categoryId);
    void setHidden(const QList<Category> &categories, bool hidden, Scope scope);

Q_SIGNALS:
    void sortModeChanged();
    void ascendingChanged();
    void groupByCategoryChanged();
    void favoritesChanged();
    void hiddenCategoriesChanged();
    void hiddenGroupNamesChanged();
    void categoryOrderChanged();
    void vodCategoryOrderChanged();
    void seriesCategoryOrderChanged();

private:
    QList<qint64> favoriteList() const;
    QStringList hiddenCategoryList() const;
    QStringList hiddenGroupNameList() const;
    void writeStringSet(const QString &key, const QSet<QString> &set);

    SettingsStore &m_settings;
    SortMode m_sortMode = SortMode::Number;
    bool m_ascending = true;
    bool m_groupByCategory = true;
    QSet<qint64> m_favorites;
    QSet<QString> m_hiddenCategories;
    QSet<QString> m_hiddenGroupNames;
    QStringList m_categoryOrder;
    QStringList m_vodCategoryOrder;
    QStringList m_seriesCategoryOrder;
};
