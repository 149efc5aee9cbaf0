#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

/// An endless live stream made of a short loop of MPEG-TS segments: segment n of
/// the stream is loop file n mod N with its timestamps and continuity counters
/// moved on, so players and recorders see one seamless stream.
class LiveLoop
{
public:
    /// Reads seg000.ts, seg001.ts, ... from `dir`; false when there is none.
    bool load(const QString &dir);
    bool isLoaded() const { return !m_files.isEmpty(); }
    /// Seconds of each segment.
    static constexpr int kSegmentSeconds = 2;
    QByteArray segment(qint64 sequence) const;

private:
    QList<QByteArray> m_files;
    /// Per PID: payload packets before each loop file; the last entry is the loop's total.
    QHash<int, QList<qint64>> m_before;
};
