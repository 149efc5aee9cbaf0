// The guide index reader ("epg.index.json"). A guide it reads must be written
// back by the index writer and read again as the same guide.
#include "fuzzsupport.h"
#include "guidecompare.h"

#include "guide/epgindexfile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const auto guide = EpgIndexFile::fromBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!guide)
        return 0;

    for (const EpgData::Group &g : guide->groups()) {
        const QString id = guide->channelId(g.key);
        FuzzSupport::check(guide->group(id) != nullptr, "every key of the index finds its group");
        (void)guide->groupsForName(EpgData::normalise(id));
    }
    for (const EpgData::Entry &e : guide->entries())
        (void)guide->programme(e);

    const QString path = FuzzSupport::freshScratchDirectory() + QStringLiteral("/epg.index.json");
    FuzzSupport::check(EpgIndexFile::write(*guide, path), "the index writer writes what the reader read");
    const auto again = EpgIndexFile::read(path);
    FuzzSupport::check(again != nullptr, "the index writer's file reads back");
    checkSameGuide(*guide, *again, true, "the index changes on writing it back");
    return 0;
}
