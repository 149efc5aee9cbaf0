#pragma once

#include "xtream/category.h"
#include "xtream/livestream.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

Q_MOC_INCLUDE("session/appstate.h")
Q_MOC_INCLUDE("live/channelprefs.h")
Q_MOC_INCLUDE("guide/xmltvepg.h")
Q_MOC_INCLUDE("parental/parentalcontrol.h")

class AppState;
class ChannelPrefs;
class EpgSchedule;
class ParentalControl;
class XmltvEpg;

/// The live channel list as the screen shows it: favourites first, then the
/// channels by group (or in one counted section), filtered by hidden groups,
/// the selected category and the search text. One row per channel.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategoryText NOTIFY selectedCategoryChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY layoutRecomputed)
    Q_PROPERTY(int favoriteCount READ favoriteCount NOTIFY layoutRecomputed)
    /// Non-hidden categories in the user's order, as {categoryId, categoryName} maps.
    Q_PROPERTY(QVariantList categoryBar READ categoryBar NOTIFY categoryBarChanged)
    /// The session the list follows: its channels, categories and selected category.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(ChannelPrefs *channelPrefs READ channelPrefs WRITE setChannelPrefs NOTIFY sourcesChanged)
    Q_PROPERTY(XmltvEpg *epg READ epg WRITE setEpg NOTIFY sourcesChanged)
    Q_PROPERTY(ParentalControl *parental READ parental WRITE setParental NOTIFY sourcesChanged)

public:
    enum Role {
        StreamIdRole = Qt::UserRole + 1,
        NameRole,
        LogoRole,
        SubtitleRole,
        IsFavoriteRole,
        IsLockedRole,
        IsMarkedLockedRole,
        SectionRole,
        CategoryIdRole,
        CategoryNameRole,
        StreamRole,
        /// The provider keeps an archive of the channel (catch-up).
        HasArchiveRole,
    };
    Q_ENUM(Role)

    /// One group of channels: its title and the channels in display order.
    struct Group
    {
        QString title;
        QList<LiveStream> channels;
    };

    explicit ChannelListModel(QObject *parent = nullptr);

    /// The preference, guide and parental objects this list follows; each may be null.
    void setSources(ChannelPrefs *prefs, XmltvEpg *epg, ParentalControl *parental);
    void setStreams(const QList<LiveStream> &streams);
    /// `inListedOrder`: groups the user gave no place keep their order in `categories`
    /// instead of going by name (a playlist's groups, see AppState::categoriesInLineOrder()).
    void setCategories(const QList<Category> &categories, const QHash<QString, QString> &catNameByID,
                       bool inListedOrder = false);
    void setSelectedCategory(const std::optional<QString> &categoryId);
    AppState *appState() const;
    void setAppState(AppState *appState);
    ChannelPrefs *channelPrefs() const;
    void setChannelPrefs(ChannelPrefs *prefs);
    XmltvEpg *epg() const;
    void setEpg(XmltvEpg *epg);
    ParentalControl *parental() const;
    void setParental(ParentalControl *parental);

    /// Selects a category (an empty id: all channels), in the session when there is one.
    Q_INVOKABLE void selectCategory(const QString &categoryId);
    /// Whether playing row `row` must first ask for the PIN.
    Q_INVOKABLE bool needsPin(int row) const;
    /// The visible channels in display order, as LiveStream values (for the guide grid).
    Q_INVOKABLE QVariantList visibleStreamsVariant() const;
    /// The first-show task: channels when there are none, then the guide when it
    /// is not ready and the line has a guide address.
    QCoro::Task<> startUp();
    Q_INVOKABLE void runStartUp();

    /// The clock for now/next lines; tests pin it.
    void setClock(std::function<QDateTime()> clock);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    std::optional<QString> selectedCategory() const { return m_selectedCategory; }
    QString selectedCategoryText() const { return m_selectedCategory.value_or(QString()); }
    int visibleCount() const { return int(m_visible.size()); }
    int favoriteCount() const { return m_favoriteCount; }
    QVariantList categoryBar() const { return m_categoryBar; }

    /// The derived lists, for callers and tests.
    QList<LiveStream> visibleStreams() const;
    QList<LiveStream> favoriteStreams() const;
    QList<LiveStream> remainingStreams() const;
    QList<Group> grouped() const;
    /// "HH:mm title" of the current and the next programme, joined by "  ·  ".
    std::optional<QString> epgLine(const LiveStream &stream) const;
    /// The same from a channel's schedule, for a given moment.
    static std::optional<QString> epgLine(const EpgSchedule &schedule, const QDateTime &now);

    /// One row as shown: the channel, its section key and whether playing it asks for the PIN.
    struct ShownRow
    {
        LiveStream stream;
        QString section;
        bool needsPin = false;
    };
    /// Every row in display order (the zapping in the player follows it).
    QList<ShownRow> shownRows() const;

    /// Section keys are "<order>\x1f<title>"; this gives the title back.
    Q_INVOKABLE static QString sectionTitle(const QString &sectionKey);
    Q_INVOKABLE QVariant streamAt(int row) const;
    /// The row showing channel `streamId`, or -1.
    Q_INVOKABLE int rowOf(qint64 streamId) const;
    /// The first row of a channel with exactly this name, or -1.
    Q_INVOKABLE int rowOfName(const QString &name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void searchChanged();
    void selectedCategoryChanged();
    void categoryBarChanged();
    void layoutRecomputed();
    void appStateChanged();
    void sourcesChanged();

private:
    struct Row
    {
        qsizetype stream; // into m_streams
        QString section;
    };

    struct IndexGroup
    {
        QString title;
        std::vector<qsizetype> rows; // into m_streams
    };

    std::vector<IndexGroup> groupIndices(const std::vector<qsizetype> &remaining) const;
    void resort();
    void recompute();
    void rebuildCategoryBar();
    QList<Category> orderedCategories() const;
    bool isFavorite(qint64 id) const;
    bool isMarkedLocked(qint64 id) const;
    bool isLocked(qint64 id) const;
    void refreshMarks();

    void pullFromAppState();

    QPointer<AppState> m_appState;
    QPointer<ChannelPrefs> m_prefs;
    QPointer<XmltvEpg> m_epg;
    QPointer<ParentalControl> m_parental;
    std::function<QDateTime()> m_clock;
    QTimer m_minuteTimer;

    QList<LiveStream> m_streams;             // server order
    QStringList m_foldedNames;               // case-folded names, for searching
    std::vector<int> m_bucketOf;             // per stream: index into m_bucketKeys
    QStringList m_bucketKeys;                // category IDs seen; a key no ID can have for "none"
    // Ascending order per sort mode, kept until the channels change; a
    // direction change only reverses it.
    std::vector<qsizetype> m_ascendingOrder[2];
    bool m_haveOrder[2] = {false, false};
    std::vector<qsizetype> m_sortedOrder;    // m_streams in display order
    QList<Category> m_categories;
    bool m_categoriesInListedOrder = false;
    QHash<QString, QString> m_catNameByID;
    std::optional<QString> m_selectedCategory;
    QString m_search;

    std::vector<qsizetype> m_visible;        // display order, after filters
    int m_favoriteCount = 0;
    std::vector<Row> m_rows;
    QVariantList m_categoryBar;
};
