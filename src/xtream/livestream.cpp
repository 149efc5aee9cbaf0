#include "livestream.h"

#include <QHashFunctions>

size_t qHash(const LiveStream &s, size_t seed)
{
    return qHashMulti(seed, s.stream_id, s.name, s.stream_icon.value_or(QString()),
                      s.epg_channel_id.value_or(QString()), s.category_id.value_or(QString()),
                      s.num.value_or(-1), s.num.has_value(), s.tv_archive.value_or(-1),
                      s.tv_archive_duration.value_or(-1));
}
