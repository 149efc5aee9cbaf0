#include "seriesstream.h"

#include <QHashFunctions>

size_t qHash(const SeriesStream &s, size_t seed)
{
    const auto t = [](const std::optional<QString> &o) { return o.value_or(QString()); };
    return qHashMulti(seed, s.series_id, s.name, t(s.cover), t(s.category_id), t(s.plot), t(s.rating));
}
