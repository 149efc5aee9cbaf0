#pragma once

#include "xtream/category.h"
#include "xtream/seriesstream.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/appstate.h")
Q_MOC_INCLUDE("live/channelprefs.h")

class AppState;
class ChannelPrefs;

/// The Serien tab's grid: the series and series categories this screen loaded itself,
/// filtered by hidden group names and the search text. One row per shown series.
/// Created with the screen, so its series and categories are the screen's own.
class SeriesListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(ChannelPrefs *channelPrefs READ channelPrefs WRITE setChannelPrefs NOTIFY channelPrefsChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    /// A load of the series is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// Series of the last load, before any filter.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    /// Series shown.
    Q_PROPERTY(int count READ count NOTIFY filteredChanged)
    /// The menu's categories in the user's order without hidden ones, as {categoryId, categoryName}.
    Q_PROPERTY(QVariantList sichtbareKategorien READ sichtbareKategorienVariant NOTIFY categoriesShownChanged)
    /// `category_id` chosen in the menu; empty for all series.
    Q_PROPERTY(QString category READ categoryText NOTIFY categoryChanged)

public:
    enum Role {
        SeriesIdRole = Qt::UserRole + 1,
        NameRole,
        CoverRole,
        CategoryIdRole,
        PlotRole,
        RatingRole,
        SeriesRole,
    };
    Q_ENUM(Role)

    explicit SeriesListModel(QObject *parent = nullptr);

    AppState *appState() const;
    void setAppState(AppState *app);
    ChannelPrefs *channelPrefs() const;
    void setChannelPrefs(ChannelPrefs *prefs);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    bool loading() const { return m_running > 0; }
    int itemCount() const { return int(m_items.size()); }
    int count() const { return int(m_visible.size()); }
    std::optional<QString> category() const { return m_category; }
    QString categoryText() const { return m_category.value_or(QString()); }

    void setItems(const QList<SeriesStream> &items);
    void setCategories(const QList<Category> &categories);
    const QList<SeriesStream> &items() const { return m_items; }
    const QList<Category> &categories() const { return m_categories; }

    QList<Category> sichtbareKategorien() const;
    QSet<QString> hiddenCategoryIDs() const;
    QList<SeriesStream> filtered() const;

    /// Each show: the categories when there are none, then the series when there are none.
    QCoro::Task<> startUp();
    /// Loads the chosen category (or all series) into the grid.
    QCoro::Task<> load();
    Q_INVOKABLE void runStartUp();
    /// Starts `load()` without waiting for it (menu choices, pull to refresh).
    Q_INVOKABLE void reload();
    /// A menu choice: an empty id means all series.
    Q_INVOKABLE void chooseCategory(const QString &categoryId);
    /// The series of row `row` (a SeriesStream), or undefined.
    Q_INVOKABLE QVariant seriesAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void appStateChanged();
    void channelPrefsChanged();
    void searchChanged();
    void loadingChanged();
    void itemsChanged();
    void filteredChanged();
    void categoriesShownChanged();
    void categoryChanged();

private:
    void setRunning(int delta);
    void rebuildCategories();
    void recompute();
    QVariantList sichtbareKategorienVariant() const;
    void lineChanged();

    QPointer<AppState> m_app;
    QPointer<ChannelPrefs> m_prefs;
    QList<SeriesStream> m_items;
    QStringList m_foldedNames;
    QList<Category> m_categories;
    QList<Category> m_shownCategories;
    std::optional<QString> m_category;
    QString m_search;
    std::vector<qsizetype> m_visible;
    int m_running = 0;
    /// Raised on every load and line change; only the newest load may fill the grid.
    quint64 m_generation = 0;
    /// Raised on every line change; a categories answer for an older line is dropped.
    quint64 m_line = 0;
    bool m_started = false;
    bool m_startingUp = false;
};
