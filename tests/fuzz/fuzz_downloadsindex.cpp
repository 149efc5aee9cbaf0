// The downloads index loader ("index.json" in the downloads folder), through
// the store that reads it at start. An index that loads must come back the
// same from what the store writes; one that does not is kept aside.
#include "fuzzsupport.h"

#include "offline/downloadentry.h"
#include "offline/downloadsstore.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::init();
    const QByteArray input = FuzzSupport::bytes(data, size);

    const auto list = DownloadEntry::listFromJson(input);
    if (list) {
        const auto again = DownloadEntry::listFromJson(DownloadEntry::listToJson(*list));
        FuzzSupport::check(again && *again == *list, "a read index is written back unchanged");
        for (const DownloadEntry &e : *list)
            (void)e.toVariantMap();
    }

    const QString dir = FuzzSupport::freshScratchDirectory() + QStringLiteral("/Downloads");
    QDir().mkpath(dir);
    {
        QFile f(dir + QStringLiteral("/index.json"));
        FuzzSupport::check(f.open(QIODevice::WriteOnly) && f.write(input) == input.size(), "scratch file written");
    }
    DownloadsStore store(dir);
    FuzzSupport::check(store.count() == (list ? list->size() : 0), "the store loads what the index holds");
    if (!list) {
        QFile kept(dir + QStringLiteral("/index.unlesbar.json"));
        FuzzSupport::check(kept.open(QIODevice::ReadOnly) && kept.readAll() == input, "an unreadable index is kept aside");
    }
    (void)store.items();
    (void)store.finishedCount();
    (void)store.hatFehlgeschlagene();
    return 0;
}
