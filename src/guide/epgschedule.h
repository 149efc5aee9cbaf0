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
    /// Programme times come moved by the schedule's shift (see shifted()).
    EpgData::Entry entry(qsizetype i) const;
    EpgProgramme at(qsizetype i) const { return m_data->programme(entry(i)); }
    QString title(qsizetype i) const { return m_data->title(entry(i)); }
    QList<EpgProgramme> toList() const;

    /// The same programmes, each starting and ending `minutes` later.
    EpgSchedule shifted(int minutes) const
    {
        EpgSchedule s = *this;
        s.m_shiftMs += qint64(minutes) * 60'000;
        return s;
    }

    /// Calls f(entry) for each programme in list order.
    template<typename F>
    void forEach(F &&f) const
    {
        for (const auto &[begin, end] : m_ranges) {
            for (quint32 i = begin; i < end; ++i) {
                if (m_shiftMs == 0) {
                    f(m_data->entries()[i]);
                } else {
                    f(moved(m_data->entries()[i]));
                }
            }
        }
    }
    const EpgData *data() const { return m_data.get(); }

private:
    EpgData::Entry moved(EpgData::Entry e) const
    {
        e.startMs += m_shiftMs;
        e.stopMs += m_shiftMs;
        return e;
    }

    std::shared_ptr<const EpgData> m_data;
    qint64 m_shiftMs = 0;
    std::vector<std::pair<quint32, quint32>> m_ranges;
    qsizetype m_size = 0;
};
