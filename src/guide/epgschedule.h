#pragma once

#include "epgdata.h"

#include <QList>

#include <memory>
#include <utility>
#include <vector>

/// The programmes the guide holds for one channel, read in place without copying.
/// Keeps the guide it reads from alive, so it stays valid after a reload.
class EpgSchedule
{
public:
    EpgSchedule() = default;
    EpgSchedule(std::shared_ptr<const EpgData> data, const QList<const EpgData::Group *> &groups);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const EpgData::Entry &entry(qsizetype i) const;
    EpgProgramme at(qsizetype i) const { return m_data->programme(entry(i)); }
    QString title(qsizetype i) const { return m_data->title(entry(i)); }
    QList<EpgProgramme> toList() const;

    /// Calls f(entry) for each programme in list order.
    template<typename F>
    void forEach(F &&f) const
    {
        for (const auto &[begin, end] : m_ranges)
            for (quint32 i = begin; i < end; ++i)
                f(m_data->entries()[i]);
    }
    const EpgData *data() const { return m_data.get(); }

private:
    std::shared_ptr<const EpgData> m_data;
    std::vector<std::pair<quint32, quint32>> m_ranges;
    qsizetype m_size = 0;
};
