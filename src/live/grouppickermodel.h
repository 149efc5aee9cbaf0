#pragma once

#include "live/channelprefs.h"
#include "xtream/category.h"
#include "xtream/livestream.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <vector>

Q_MOC_INCLUDE("session/appstate.h")

class AppState;

/// The group manager's rows: the groups of one catalogue (live, films or
/// series) in the user's order, narrowed by the search, with their hidden
/// state, marks and channel counts. Every change of visibility or order is
/// written into ChannelPrefs at once; marks live only as long as the model.
class GroupPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The session whose catalogues are shown; the film and series groups are fetched by load().
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(ChannelPrefs *channelPrefs READ channelPrefs WRITE setChannelPrefs NOTIFY channelPrefsChanged)
    /// The catalogue shown; changing it clears the marks and the search.
    Q_PROPERTY(ChannelPrefs::Scope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    /// Groups may be moved only while no search narrows the rows.
    Q_PROPERTY(bool canReorder READ canReorder NOTIFY searchChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// Why the shown catalogue's groups could not be loaded; empty when they could.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY summaryChanged)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY summaryChanged)
    /// "12 von 40 Gruppen sichtbar".
    Q_PROPERTY(QString headerText READ headerText NOTIFY summaryChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY summaryChanged)
    /// "Gruppen mit dem Kreis links markieren" or "3 markiert".
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY summaryChanged)
    /// Some marked rows are shown and could be hidden.
    Q_PROPERTY(bool canHide READ canHide NOTIFY summaryChanged)
    /// Some marked rows are hidden and could be shown.
    Q_PROPERTY(bool canShow READ canShow NOTIFY summaryChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        CategoryNameRole,
        IsHiddenRole,
        IsMarkedRole,
        /// Live channels in the group (0 in the film and series catalogues).
        ChannelCountRole,
    };
    Q_ENUM(Role)

    explicit GroupPickerModel(QObject *parent = nullptr);

    AppState *appState() const;
    void setAppState(AppState *appState);
    ChannelPrefs *channelPrefs() const;
    void setChannelPrefs(ChannelPrefs *prefs);

    /// The unordered groups of a catalogue; the app state feeds these, tests may too.
    /// `inListedOrder`: groups without a place in the user's order keep the order given
    /// here instead of going by name (a playlist's groups).
    void setCatalogue(ChannelPrefs::Scope scope, const QList<Category> &categories, bool inListedOrder = false);
    /// The live channels the counts are made from.
    void setLiveStreams(const QList<LiveStream> &streams);

    ChannelPrefs::Scope scope() const { return m_scope; }
    void setScope(ChannelPrefs::Scope scope);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    bool canReorder() const { return m_search.isEmpty(); }
    bool isLoading() const { return m_loading; }
    QString errorText() const;

    /// The groups of the shown catalogue in the order shown, ignoring the search.
    const QList<Category> &items() const { return m_items; }
    /// The rows: `items` whose name contains the search, case-insensitively.
    QList<Category> shownItems() const;
    /// Hidden by name in any catalogue, and by id too in the live one.
    bool istAusgeblendet(const Category &category) const;
    int itemCount() const { return int(m_items.size()); }
    /// Hidden groups among all items, also those the search leaves out.
    int hiddenCount() const { return m_hiddenCount; }
    QString headerText() const;
    const QSet<QString> &selection() const { return m_selection; }
    int selectionCount() const { return int(m_selection.size()); }
    QString selectionText() const;
    /// Marked rows that are shown / hidden, in row order.
    QList<Category> markierteSichtbare() const;
    QList<Category> markierteAusgeblendete() const;
    bool canHide() const;
    bool canShow() const;
    /// Live `category_id` → number of channels; channels without one count under "".
    const QHash<QString, int> &counts() const { return m_counts; }

    /// Fetches the film groups (when the session has none) and the series groups once.
    QCoro::Task<> loadCatalogues();
    Q_INVOKABLE void load();

    Q_INVOKABLE void toggleMark(const QString &categoryId);
    Q_INVOKABLE void toggleVisibility(const QString &categoryId);
    /// Marks every row (so a search limits what is marked).
    Q_INVOKABLE void markAll();
    Q_INVOKABLE void clearMarks();
    /// Marks every live group that has at least one channel, shown or not.
    Q_INVOKABLE void markOccupied();
    Q_INVOKABLE void hideMarked();
    Q_INVOKABLE void showMarked();
    Q_INVOKABLE void sortByName();
    /// Live only: most channels first; equal counts keep their name order.
    Q_INVOKABLE void sortByCount();
    /// Stores no order, so every list shows the groups in their own order again: by name,
    /// a playlist's as its file lists them.
    Q_INVOKABLE void resetOrder();
    /// Moves the group at row `from` to row `to` and stores the order. Refused
    /// (false) while a search narrows the rows: row numbers then are not
    /// places in the whole order.
    Q_INVOKABLE bool move(int from, int to);
    /// Stores the current order once more (the sheet's "OK"). A catalogue
    /// without groups (not loaded yet, failed, just emptied by a line change)
    /// stores nothing: its order would wipe the one kept.
    Q_INVOKABLE void saveOrder();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void appStateChanged();
    void channelPrefsChanged();
    void scopeChanged();
    void searchChanged();
    void isLoadingChanged();
    void errorTextChanged();
    void summaryChanged();

private:
    const QList<Category> &basis() const { return m_catalogue[std::size_t(m_scope)]; }
    ChannelPrefs::Unranked unranked() const;
    void rebuildItems();
    void rebuildRows();
    void refreshHidden();
    void refreshMarks();
    void applyHidden(const QList<Category> &groups, bool hidden);
    void setItems(QList<Category> items);
    void setLoading(bool loading);
    void setError(ChannelPrefs::Scope scope, const QString &text);

    QPointer<AppState> m_appState;
    QPointer<ChannelPrefs> m_prefs;
    std::array<QList<Category>, 3> m_catalogue;
    std::array<bool, 3> m_inListedOrder = {};
    std::array<QString, 3> m_errors;
    bool m_seriesFetched = false;
    QHash<QString, int> m_counts;
    ChannelPrefs::Scope m_scope = ChannelPrefs::Scope::Live;
    QString m_search;
    QString m_foldedSearch;
    bool m_loading = false;
    bool m_applying = false;

    QList<Category> m_items;
    QStringList m_foldedNames;      // per item, for the search
    std::vector<qsizetype> m_rows;  // row → index into m_items
    std::vector<char> m_hidden;     // per item
    int m_hiddenCount = 0;
    QSet<QString> m_selection;
};
