#include "epgschedule.h"

EpgSchedule::EpgSchedule(std::shared_ptr<const EpgData> data, const QList<const EpgData::Group *> &groups)
    : m_data(std::move(data))
{
    for (const EpgData::Group *g : groups) {
        if (g->end > g->begin) {
            m_ranges.emplace_back(g->begin, g->end);
            m_size += g->end - g->begin;
        }
    }
}

EpgData::Entry EpgSchedule::entry(qsizetype i) const
{
    for (const auto &[begin, end] : m_ranges) {
        if (i < qsizetype(end - begin))
            return moved(m_data->entries()[begin + quint32(i)]);
        i -= end - begin;
    }
    Q_ASSERT_X(false, "EpgSchedule::entry", "index out of range");
    return moved(m_data->entries().front());
}

QList<EpgProgramme> EpgSchedule::toList() const
{
    QList<EpgProgramme> out;
    out.reserve(m_size);
    forEach([&](const EpgData::Entry &e) { out.append(m_data->programme(e)); });
    return out;
}
