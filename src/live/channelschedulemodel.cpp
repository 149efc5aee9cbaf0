#include "channelschedulemodel.h"

#include "guide/epgschedule.h"
#include "guide/xmltvepg.h"
#include "xtream/archivewindow.h"

namespace {
constexpr int kTickMs = 30'000;
}

ChannelScheduleModel::ChannelScheduleModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ChannelScheduleModel::refresh);
    m_tick.start();
}

void ChannelScheduleModel::setEpg(XmltvEpg *epg)
{
    if (m_epg == epg)
        return;
    if (m_epg)
        disconnect(m_epg, nullptr, this, nullptr);
    m_epg = epg;
    if (m_epg) {
        connect(m_epg, &XmltvEpg::isReadyChanged, this, &ChannelScheduleModel::refresh);
        connect(m_epg, &XmltvEpg::indexChanged, this, &ChannelScheduleModel::refresh);
    }
    emit epgChanged();
    refresh();
}

void ChannelScheduleModel::setChannelId(const QString &id)
{
    if (m_channelId == id)
        return;
    m_channelId = id;
    emit channelChanged();
    refresh();
}

void ChannelScheduleModel::setChannelName(const QString &name)
{
    if (m_channelName == name)
        return;
    m_channelName = name;
    emit channelChanged();
    refresh();
}

void ChannelScheduleModel::setShiftMinutes(int minutes)
{
    if (m_shiftMinutes == minutes)
        return;
    m_shiftMinutes = minutes;
    emit channelChanged();
    refresh();
}

void ChannelScheduleModel::setLimit(int limit)
{
    limit = qMax(1, limit);
    if (m_limit == limit)
        return;
    m_limit = limit;
    emit limitChanged();
    refresh();
}

void ChannelScheduleModel::setArchiveDays(int days)
{
    days = qMax(0, days);
    if (m_archiveDays == days)
        return;
    m_archiveDays = days;
    emit channelChanged();
    refresh();
}

void ChannelScheduleModel::setPanelRows(const QVariantList &rows)
{
    if (m_panelRows == rows)
        return;
    m_panelRows = rows;
    emit channelChanged();
    refresh();
}

QList<ChannelScheduleModel::Item> ChannelScheduleModel::archived(const EpgSchedule &schedule, const QDateTime &now,
                                                                 int days)
{
    QList<Item> items;
    const ArchiveWindow window(days);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (qsizetype i = 0; i < schedule.size(); ++i) {
        const auto &e = schedule.entry(i);
        if (e.stopMs > nowMs)
            continue;
        const EpgProgramme p = schedule.at(i);
        if (window.holds(p.start, now))
            items.append({p.title, p.descText(), p.start, p.stop, false, true, true});
    }
    return items;
}

void ChannelScheduleModel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    refresh();
}

QList<ChannelScheduleModel::Item> ChannelScheduleModel::upcoming(const EpgSchedule &schedule,
                                                                 const QDateTime &now, int limit)
{
    QList<Item> items;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // As in a row's now/next line: the current programme is the first one
    // running now; the later ones start after it (or after now).
    qint64 after = nowMs;
    for (qsizetype i = 0; i < schedule.size() && limit > 0; ++i) {
        const auto &e = schedule.entry(i);
        if (e.startMs <= nowMs && nowMs < e.stopMs) {
            const EpgProgramme p = schedule.at(i);
            items.append({p.title, p.descText(), p.start, p.stop, true});
            after = e.startMs;
            break;
        }
    }
    for (qsizetype i = 0; i < schedule.size() && items.size() < limit; ++i) {
        if (schedule.entry(i).startMs > after) {
            const EpgProgramme p = schedule.at(i);
            items.append({p.title, p.descText(), p.start, p.stop, false});
        }
    }
    return items;
}

void ChannelScheduleModel::refresh()
{
    m_now = m_clock();
    QList<Item> rows;
    QList<Item> past;
    if (m_epg && m_epg->isReady() && (!m_channelId.isEmpty() || !m_channelName.isEmpty())) {
        const EpgSchedule schedule = m_epg->schedule(m_channelId, m_channelName).shifted(m_shiftMinutes);
        rows = upcoming(schedule, m_now, m_limit);
        if (m_archiveDays > 0)
            past = archived(schedule, m_now, m_archiveDays);
    }
    if (rows.isEmpty() && past.isEmpty() && !m_panelRows.isEmpty()) {
        // The panel's table: it says itself which programmes its archive holds.
        const ArchiveWindow window(m_archiveDays);
        for (const QVariant &v : std::as_const(m_panelRows)) {
            const QVariantMap m = v.toMap();
            Item item{m.value(QStringLiteral("title")).toString(), QString(),
                      m.value(QStringLiteral("start")).toDateTime(), m.value(QStringLiteral("stop")).toDateTime()};
            if (!item.start.isValid() || !item.stop.isValid())
                continue;
            if (item.stop <= m_now) {
                item.past = true;
                item.archived = m.value(QStringLiteral("archived")).toBool() && window.holds(item.start, m_now);
                if (item.archived)
                    past.append(item);
            } else if (rows.size() < m_limit) {
                item.current = rows.isEmpty() && item.start <= m_now;
                rows.append(item);
            }
        }
    }
    beginResetModel();
    m_hasCurrent = !rows.isEmpty() && rows.constFirst().current;
    m_presentRow = int(past.size());
    m_rows = past + rows;
    endResetModel();
    emit rowsRefreshed();
}

int ChannelScheduleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelScheduleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title;
    case DescriptionRole:
        return row.description;
    case TimeTextRole:
        return row.start.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ")
            + row.stop.toLocalTime().toString(QStringLiteral("HH:mm"));
    case StartRole:
        return row.start;
    case IsCurrentRole:
        return row.current;
    case StopRole:
        return row.stop;
    case IsPastRole:
        return row.past;
    case IsArchivedRole:
        return row.archived;
    case ProgressRole: {
        const qint64 length = row.start.msecsTo(row.stop);
        if (!row.current || length <= 0)
            return 0.0;
        return qBound(0.0, double(row.start.msecsTo(m_now)) / double(length), 1.0);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelScheduleModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {DescriptionRole, "description"},
        {TimeTextRole, "timeText"},
        {StartRole, "start"},
        {IsCurrentRole, "isCurrent"},
        {ProgressRole, "progress"},
        {StopRole, "stop"},
        {IsPastRole, "isPast"},
        {IsArchivedRole, "isArchived"},
    };
}
