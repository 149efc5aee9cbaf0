#pragma once

#include "fuzzsupport.h"
#include "guide/epgdata.h"

#include <string_view>

/// Stops the process when two guides do not hold the same programmes in the
/// same order (channel, key, texts and, when asked, times).
inline void checkSameGuide(const EpgData &a, const EpgData &b, bool times, const char *what)
{
    const auto ea = a.entries(), eb = b.entries();
    FuzzSupport::check(ea.size() == eb.size(), what);
    for (size_t i = 0; i < ea.size(); ++i) {
        const EpgData::Entry &x = ea[i], &y = eb[i];
        FuzzSupport::check(a.channelId(x.channel) == b.channelId(y.channel), what);
        FuzzSupport::check(std::string_view(x.text, x.titleLen + x.descLen)
                               == std::string_view(y.text, y.titleLen + y.descLen)
                           && x.titleLen == y.titleLen, what);
        if (times)
            FuzzSupport::check(x.startMs == y.startMs && x.stopMs == y.stopMs, what);
    }
    FuzzSupport::check(a.groups().size() == b.groups().size(), what);
    for (size_t g = 0; g < a.groups().size(); ++g)
        FuzzSupport::check(a.channelId(a.groups()[g].key) == b.channelId(b.groups()[g].key), what);
}
