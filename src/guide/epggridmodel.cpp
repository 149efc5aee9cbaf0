#include "epggridmodel.h"

#include "xmltvepg.h"
#include "xtream/archivewindow.h"

#include <QTimeZone>

#include <algorithm>

namespace {
QString hhmm(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}
}

EpgGridModel::EpgGridModel(QObject *parent)
    : QAbstractListModel(parent), m_start(roundToHour(QDateTime::currentDateTime()))
{
}

void EpgGridModel::setEpg(XmltvEpg *epg)
{
    if (m_epg == epg)
        return;
    if (m_epg)
        disconnect(m_epg, nullptr, this, nullptr);
    m_epg = epg;
    if (m_epg)
        connect(m_epg, &XmltvEpg::indexChanged, this, &EpgGridModel::refreshBlocks);
    refreshBlocks();
    emit epgChanged();
}

void EpgGridModel::setStreams(const QList<LiveStream> &streams)
{
    if (m_streams == streams)
        return;
    beginResetModel();
    m_streams = streams;
    endResetModel();
    emit streamsChanged();
}

QVariantList EpgGridModel::streamsVariant() const
{
    QVariantList out;
    out.reserve(m_streams.size());
    for (const LiveStream &s : m_streams)
        out.append(QVariant::fromValue(s));
    return out;
}

void EpgGridModel::setStreamsVariant(const QVariantList &streams)
{
    QList<LiveStream> list;
    list.reserve(streams.size());
    for (const QVariant &v : streams) {
        if (v.metaType() == QMetaType::fromType<LiveStream>()) {
            list.append(v.value<LiveStream>());
            continue;
        }
        const QVariantMap m = v.toMap();
        LiveStream s;
        s.stream_id = m.value(QStringLiteral("streamId")).toLongLong();
        s.name = m.value(QStringLiteral("name")).toString();
        if (m.contains(QStringLiteral("num")) && !m.value(QStringLiteral("num")).isNull())
            s.num = m.value(QStringLiteral("num")).toLongLong();
        if (m.contains(QStringLiteral("epgChannelId")))
            s.epg_channel_id = m.value(QStringLiteral("epgChannelId")).toString();
        if (const int days = m.value(QStringLiteral("archiveDays")).toInt(); days > 0) {
            s.tv_archive = 1;
            s.tv_archive_duration = days;
        }
        list.append(s);
    }
    setStreams(list);
}

void EpgGridModel::setEpgSource(const QString &source)
{
    if (m_epgSource == source)
        return;
    m_epgSource = source;
    emit epgSourceChanged();
}

void EpgGridModel::setStart(const QDateTime &start)
{
    if (m_start == start)
        return;
    m_start = start;
    emit startChanged();
    refreshBlocks();
}

QVariantList EpgGridModel::hourMarks() const
{
    QVariantList marks;
    const qint64 startMs = m_start.toMSecsSinceEpoch();
    for (int n = 0; n <= kWindowHours; ++n) {
        const qint64 ms = startMs + qint64(n) * 3600 * 1000;
        marks.append(QVariantMap{{QStringLiteral("x"), x(ms, startMs)}, {QStringLiteral("text"), hhmm(ms)}});
    }
    return marks;
}

QDateTime EpgGridModel::roundToHour(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    const QDateTime rounded(local.date(), QTime(local.time().hour(), 0), Qt::LocalTime);
    return rounded.isValid() ? rounded : t;
}

double EpgGridModel::x(qint64 ms, qint64 windowStartMs)
{
    return double(ms - windowStartMs) / 1000.0 / 60.0 * kPxPerMinute;
}

std::optional<EpgGridModel::Block> EpgGridModel::blockFor(qint64 startMs, qint64 stopMs, qint64 windowStartMs)
{
    const qint64 windowEndMs = windowStartMs + qint64(kWindowHours) * 3600 * 1000;
    if (stopMs <= windowStartMs || startMs >= windowEndMs)
        return std::nullopt;
    Block b;
    b.left = std::max(0.0, x(startMs, windowStartMs));
    const double right = std::min(x(stopMs, windowStartMs), timelineWidth());
    b.width = std::max(right - b.left, kMinBlockWidth);
    b.startMs = startMs;
    b.stopMs = stopMs;
    return b;
}

QList<EpgGridModel::Block> EpgGridModel::blocks(int row) const
{
    QList<Block> out;
    if (!m_epg || row < 0 || row >= m_streams.size())
        return out;
    const LiveStream &s = m_streams.at(row);
    const qint64 windowStartMs = m_start.toMSecsSinceEpoch();
    const EpgSchedule schedule = m_epg->schedule(s.epgChannelIdText(), s.name).shifted(s.guide_shift_minutes);
    const QDateTime now = m_clock();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const ArchiveWindow archive(s);
    schedule.forEach([&](const EpgData::Entry &e) {
        if (auto b = blockFor(e.startMs, e.stopMs, windowStartMs)) {
            b->title = schedule.data()->title(e);
            b->timeText = hhmm(e.startMs) + QChar(0x2013) + hhmm(e.stopMs);
            b->past = e.stopMs <= nowMs;
            b->archived = b->past && archive.holds(QDateTime::fromMSecsSinceEpoch(e.startMs, QTimeZone::utc()), now);
            out.append(*b);
        }
    });
    // Guides overlap now and then (a programme announced longer than it runs):
    // each block ends where the next one begins, so the later one lies beside
    // the earlier instead of on top of its title.
    std::stable_sort(out.begin(), out.end(), [](const Block &a, const Block &b) { return a.left < b.left; });
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        const double room = out[i + 1].left - out[i].left;
        if (out[i].width > room)
            out[i].width = std::max(room, kMinBlockWidth);
    }
    return out;
}

void EpgGridModel::goToNow()
{
    setStart(roundToHour(QDateTime::currentDateTime()));
}

void EpgGridModel::shiftHours(int hours)
{
    setStart(m_start.addSecs(qint64(hours) * 3600));
}

QVariant EpgGridModel::streamAt(int row) const
{
    if (row < 0 || row >= m_streams.size())
        return {};
    return QVariant::fromValue(m_streams.at(row));
}

void EpgGridModel::loadGuide()
{
    if (m_epg && !m_epgSource.isEmpty())
        m_epg->load(m_epgSource, false);
}

int EpgGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_streams.size());
}

QVariant EpgGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LiveStream &s = m_streams.at(index.row());
    switch (role) {
    case StreamIdRole:
        return s.stream_id;
    case Qt::DisplayRole:
    case NameRole:
        return s.name;
    case NumberTextRole:
        return s.num ? QStringLiteral("Nr. %1").arg(*s.num) : QString();
    case BlocksRole: {
        // Computed when a row is shown: only visible rows ever ask.
        QVariantList list;
        for (const Block &b : blocks(index.row()))
            list.append(QVariantMap{{QStringLiteral("left"), b.left},
                                    {QStringLiteral("width"), b.width},
                                    {QStringLiteral("startMs"), double(b.startMs)},
                                    {QStringLiteral("stopMs"), double(b.stopMs)},
                                    {QStringLiteral("title"), b.title},
                                    {QStringLiteral("timeText"), b.timeText},
                                    {QStringLiteral("past"), b.past},
                                    {QStringLiteral("archived"), b.archived}});
        return list;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> EpgGridModel::roleNames() const
{
    return {{StreamIdRole, "streamId"}, {NameRole, "name"}, {NumberTextRole, "numberText"}, {BlocksRole, "blocks"}};
}

void EpgGridModel::refreshBlocks()
{
    if (!m_streams.isEmpty())
        emit dataChanged(index(0), index(int(m_streams.size()) - 1), {BlocksRole});
}
