#pragma once

#include "live/channelprefs.h"
#include "session/appstate.h"
#include "xtream/category.h"
#include "xtream/vodstream.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

/// The Filme tab's lists: the categories its menu offers, the category ids
/// hidden by group name, and the films the grid shows (one row each, in
/// loaded order), plus the tab's loading actions.
///
/// Rows have the roles `name`, `poster` (the `stream_icon` text) and `streamId`.
class VodListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY sourcesChanged)
    Q_PROPERTY(ChannelPrefs *channelPrefs READ channelPrefs WRITE setChannelPrefs NOTIFY sourcesChanged)
    /// The search field's text, used as typed.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    /// `category_id` last chosen in the menu; empty = all films.
    Q_PROPERTY(QString category READ categoryText NOTIFY categoryChanged)
    /// The menu's categories: maps with `categoryId` and `categoryName`.
    Q_PROPERTY(QVariantList sichtbareKategorien READ sichtbareKategorienVariant NOTIFY categoriesChanged)
    Q_PROPERTY(QStringList hiddenCategoryIDs READ hiddenCategoryIDList NOTIFY categoriesChanged)
    /// "Lade Filme …" instead of the grid: a load runs and no films are there yet.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY showsProgressChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    /// The tab is on screen; becoming shown loads the films when none are there.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    enum Roles { NameRole = Qt::UserRole + 1, PosterRole, StreamIdRole };

    explicit VodListModel(QObject *parent = nullptr);

    // The derived lists, as plain functions of their inputs.
    /// The categories in the user's film order, without those whose name is a hidden group.
    static QList<Category> sichtbareKategorien(const QList<Category> &categories, const ChannelPrefs &prefs);
    /// Ids of the categories whose name is a hidden group name.
    static QSet<QString> hiddenCategoryIDs(const QList<Category> &categories, const QSet<QString> &hiddenGroupNames);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *appState);
    ChannelPrefs *channelPrefs() const { return m_prefs; }
    void setChannelPrefs(ChannelPrefs *prefs);
    /// Inputs without an AppState (tests and benchmarks); an AppState replaces them on change.
    void setFilms(const QList<VodStream> &films);
    void setCategories(const QList<Category> &categories);
    void setLoading(bool loading);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    const std::optional<QString> &category() const { return m_category; }
    QString categoryText() const { return m_category.value_or(QString()); }
    QList<Category> sichtbareKategorien() const;
    QSet<QString> hiddenCategoryIDs() const { return m_hiddenIds; }
    /// The shown films.
    QList<VodStream> filtered() const;
    bool showsProgress() const { return m_loading && m_films.isEmpty(); }

    /// The film in `row`; a default film outside the rows.
    Q_INVOKABLE VodStream filmAt(int row) const;
    /// The tab is shown: loads all films when none are loaded and no load of
    /// them is running.
    Q_INVOKABLE void appear();
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    /// A menu entry: the category's films, or all films for an empty id.
    Q_INVOKABLE void chooseCategory(const QString &categoryId);
    /// Pull to refresh: the category last chosen again.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void sourcesChanged();
    void searchChanged();
    void categoryChanged();
    void categoriesChanged();
    void showsProgressChanged();
    void countChanged();
    void shownChanged();

private:
    void readFilms();
    void readCategories();
    void recomputeHidden();
    void refilter();
    void startLoad();
    void lineChanged();
    QVariantList sichtbareKategorienVariant() const;
    QStringList hiddenCategoryIDList() const;

    QPointer<AppState> m_appState;
    QPointer<ChannelPrefs> m_prefs;
    QList<VodStream> m_films;
    /// The films' names case-folded once per load, so a keystroke only compares.
    QStringList m_foldedNames;
    QList<Category> m_categories;
    QSet<QString> m_hiddenIds;
    bool m_loading = false;
    bool m_shown = false;
    /// appear() started a load that has not ended yet.
    bool m_appearLoading = false;
    QString m_search;
    std::optional<QString> m_category;
    /// Rows: positions into m_films.
    std::vector<qsizetype> m_rows;
    /// What m_rows was filtered with, so a longer search narrows the last result.
    QString m_rowsNeedle;
    bool m_rowsValid = false;
};
