#pragma once

#include "guide/guidematcher.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class AppState;
class SettingsStore;
class XmltvEpg;

/// Points a playlist line's channels at their guide channels. Playlists seldom
/// carry the guide's ids ("DE: ZDF HD" with a wrong or missing tvg-id), so each
/// time the channels or the guide are read anew, the guide matcher (the same as
/// `--match-guide`) runs on a worker over every channel, and the ids it finds
/// replace the playlist's. Provider lines keep the ids their panel gives.
///
/// The user's own choices ("EPG zuordnen …") are kept per line under the
/// channel's title, so they outlive a refreshed playlist and a restart. As a
/// list model the linker is the review list: the channels without a guide, then
/// those matched only "ungefähr", then the rest in playlist order.
class GuideLinker : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app")
    /// A playlist line whose channels have been matched to a loaded guide.
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY resultChanged)
    Q_PROPERTY(int matchedCount READ matchedCount NOTIFY resultChanged)
    Q_PROPERTY(int idCount READ idCount NOTIFY resultChanged)
    Q_PROPERTY(int nameCount READ nameCount NOTIFY resultChanged)
    Q_PROPERTY(int fuzzyCount READ fuzzyCount NOTIFY resultChanged)
    Q_PROPERTY(int manualCount READ manualCount NOTIFY resultChanged)
    Q_PROPERTY(int noneCount READ noneCount NOTIFY resultChanged)
    /// "Mit EPG: 180 von 200 Sendern", or why there is nothing to show.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY resultChanged)

public:
    enum Role { StreamIdRole = Qt::UserRole + 1, TitleRole, MethodRole, MethodTextRole, GuideIdRole, GuideNameRole };
    Q_ENUM(Role)

    GuideLinker(AppState &app, XmltvEpg &epg, SettingsStore &settings, QObject *parent = nullptr);
    ~GuideLinker() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hasResult() const { return m_hasResult; }
    int totalCount() const { return int(m_rows.size()); }
    int matchedCount() const { return totalCount() - noneCount(); }
    int idCount() const { return m_counts[int(GuideMatcher::Method::Id)]; }
    int nameCount() const { return m_counts[int(GuideMatcher::Method::Name)]; }
    int fuzzyCount() const { return m_counts[int(GuideMatcher::Method::Fuzzy)]; }
    int manualCount() const { return m_counts[int(GuideMatcher::Method::Manual)]; }
    /// Channels without programmes, "Kein EPG" chosen by hand included.
    int noneCount() const;
    QString summaryText() const;

    /// The German name of a method as the review list shows it.
    static QString methodText(GuideMatcher::Method method);

    /// Whether the channel's guide can be chosen here (a playlist line's channel).
    Q_INVOKABLE bool canAssign(qint64 streamId) const;
    /// The guide channels whose id or display name holds `query` (all of them
    /// for an empty query, up to a limit), each with its next programme:
    /// {"id", "name", "programme", "chosen"}.
    Q_INVOKABLE QVariantList guideChannels(const QString &query, qint64 streamId) const;
    /// The channel's title and what it is matched to now, for the picker's head.
    Q_INVOKABLE QString titleOf(qint64 streamId) const;
    Q_INVOKABLE QString currentText(qint64 streamId) const;
    Q_INVOKABLE bool hasChoice(qint64 streamId) const;
    /// The user's choice: a guide channel's id, or "" for "Kein EPG".
    Q_INVOKABLE void assign(qint64 streamId, const QString &guideId);
    /// Drops the user's choice: the matcher decides again.
    Q_INVOKABLE void clearChoice(qint64 streamId);

Q_SIGNALS:
    void resultChanged();

private:
    struct Row
    {
        qint64 streamId = 0;
        QString title;
        GuideMatcher::Match match;
    };

    QCoro::Task<> link();
    void readChoices();
    void writeChoices();
    void setRows(std::vector<Row> rows);
    const Row *rowFor(qint64 streamId) const;
    QString guideName(const QString &guideId) const;

    AppState &m_app;
    XmltvEpg &m_epg;
    SettingsStore &m_settings;
    QString m_lineId;
    QHash<QString, QString> m_choices; // channel title -> guide id, "" for "Kein EPG"
    std::vector<Row> m_rows; // review order
    QHash<qint64, qsizetype> m_rowByStream;
    int m_counts[5] = {};
    bool m_hasResult = false;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
