#include "epgmerge.h"

#include <QSet>

std::shared_ptr<const EpgData> EpgMerge::firstSourceWins(const std::vector<std::shared_ptr<const EpgData>> &sources)
{
    EpgData::Builder builder;
    QSet<QString> taken;
    for (const std::shared_ptr<const EpgData> &source : sources) {
        if (!source)
            continue;
        QSet<QString> here;
        const std::span<const EpgData::Entry> entries = source->entries();
        for (const EpgData::Group &g : source->groups()) {
            const QString &id = source->channelId(g.key);
            if (taken.contains(id))
                continue;
            here.insert(id);
            const QByteArray keyUtf8 = id.toUtf8();
            const quint32 key = builder.intern(std::string_view(keyUtf8.constData(), size_t(keyUtf8.size())));
            for (quint32 i = g.begin; i < g.end; ++i) {
                const EpgData::Entry &e = entries[i];
                const QByteArray channelUtf8 = source->channelId(e.channel).toUtf8();
                const quint32 channel =
                    builder.intern(std::string_view(channelUtf8.constData(), size_t(channelUtf8.size())));
                builder.add(key, channel, e.startMs, e.stopMs, std::string_view(e.text, e.titleLen),
                            std::string_view(e.text + e.titleLen, e.descLen));
            }
        }
        // Ids of one source are taken only once it is done: its own groups never shadow each other.
        taken.unite(here);
    }
    // Each group's programmes arrive in the order their source kept them.
    return builder.finish(false);
}

QList<GuideChannelNames> EpgMerge::channels(const QList<QList<GuideChannelNames>> &sources)
{
    QList<GuideChannelNames> out;
    QSet<QString> taken;
    for (const QList<GuideChannelNames> &source : sources) {
        for (const GuideChannelNames &c : source) {
            if (!taken.contains(c.id)) {
                taken.insert(c.id);
                out.append(c);
            }
        }
    }
    return out;
}
