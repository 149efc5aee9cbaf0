#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "guide/xmltvepg.h"

class EpgSchedule;

/// One channel's programme from now on, for the guide pane beside the wide
/// channel list: the current programme (with how far it has run) and the
/// ones after it, from the guide store. "Now" and "next" follow the same rule
/// as a row's now/next line, so the pane and the row never disagree.
class ChannelScheduleModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(XmltvEpg *epg READ epg WRITE setEpg NOTIFY epgChanged)
    /// The channel's `epg_channel_id` and name, as the guide looks channels up.
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelChanged)
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelName NOTIFY channelChanged)
    /// Minutes the channel airs its guide's programmes later (a playlist's tvg-shift).
    Q_PROPERTY(int shiftMinutes READ shiftMinutes WRITE setShiftMinutes NOTIFY channelChanged)
    /// Most programmes listed (the current one included).
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    /// The first row is the programme running now.
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY rowsRefreshed)
    /// Days of the channel's archive: the programmes that ended within them are listed first,
    /// to be replayed. 0: only what runs now and later.
    Q_PROPERTY(int archiveDays READ archiveDays WRITE setArchiveDays NOTIFY channelChanged)
    /// The panel's own table of the channel (maps {title, start, stop, archived}), used when the
    /// XMLTV guide has nothing for it.
    Q_PROPERTY(QVariantList panelRows READ panelRows WRITE setPanelRows NOTIFY channelChanged)
    /// The row of the current (or else the next) programme, where the list opens.
    Q_PROPERTY(int presentRow READ presentRow NOTIFY rowsRefreshed)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DescriptionRole,
        /// "HH:mm – HH:mm"
        TimeTextRole,
        StartRole,
        IsCurrentRole,
        /// Share of the current programme that has run, 0..1; 0 for later ones.
        ProgressRole,
        StopRole,
        /// Ended before now.
        IsPastRole,
        /// Ended, and the archive holds it: it plays from its start.
        IsArchivedRole,
    };
    Q_ENUM(Role)

    /// One listed programme.
    struct Item
    {
        QString title;
        QString description;
        QDateTime start;
        QDateTime stop;
        bool current = false;
        bool past = false;
        bool archived = false;
    };

    explicit ChannelScheduleModel(QObject *parent = nullptr);

    /// The current programme (when one runs at `now`) and those starting
    /// after it, or after `now` when none runs, in guide order; at most `limit`.
    static QList<Item> upcoming(const EpgSchedule &schedule, const QDateTime &now, int limit);

    XmltvEpg *epg() const { return m_epg; }
    void setEpg(XmltvEpg *epg);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString channelName() const { return m_channelName; }
    void setChannelName(const QString &name);
    int shiftMinutes() const { return m_shiftMinutes; }
    void setShiftMinutes(int minutes);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    bool hasCurrent() const { return m_hasCurrent; }
    int archiveDays() const { return m_archiveDays; }
    void setArchiveDays(int days);
    QVariantList panelRows() const { return m_panelRows; }
    void setPanelRows(const QVariantList &rows);
    int presentRow() const { return m_presentRow; }

    /// The programmes that ended at most `days` before `now` (and not before the archive's
    /// oldest start), oldest first.
    static QList<Item> archived(const EpgSchedule &schedule, const QDateTime &now, int days);

    /// The clock; tests pin it. Rows are worked out again when it is set.
    void setClock(std::function<QDateTime()> clock);
    /// Works the rows out again (the clock moved on, the guide changed).
    Q_INVOKABLE void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void epgChanged();
    void channelChanged();
    void limitChanged();
    void rowsRefreshed();

private:
    QPointer<XmltvEpg> m_epg;
    QString m_channelId;
    QString m_channelName;
    int m_shiftMinutes = 0;
    int m_limit = 8;
    bool m_hasCurrent = false;
    int m_archiveDays = 0;
    QVariantList m_panelRows;
    int m_presentRow = 0;
    QList<Item> m_rows;
    QDateTime m_now;
    std::function<QDateTime()> m_clock;
    /// Moves the progress on and drops programmes that have ended.
    QTimer m_tick;
};
