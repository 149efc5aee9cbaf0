/*
 * Keeps one process-wide table from stream address to cleaned headers, guarded by a read-write
 * lock. Values are cleaned on the way in, so lookups only copy them out.
 */
#include "streamheaders.h"

#include <QReadWriteLock>

namespace {
QReadWriteLock &lock()
{
    static QReadWriteLock l;
    return l;
}
QHash<QUrl, StreamHeaders::Headers> &book()
{
    static QHash<QUrl, StreamHeaders::Headers> b;
    return b;
}
} // namespace

QByteArray StreamHeaders::clean(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    for (const char c : trimmed) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned cast matters where char is signed: byte 0xC3 would be -61 there and count
        // as a control character.
        if (u < 0x20 || u == 0x7f)
            return {};
    }
    return trimmed;
}

void StreamHeaders::replace(QHash<QUrl, Headers> next)
{
    // Only what would go out is kept, so a reader never sees an unusable value.
    for (auto it = next.begin(); it != next.end();) {
        it->userAgent = clean(it->userAgent);
        it->referrer = clean(it->referrer);
        if (it->userAgent.isEmpty() && it->referrer.isEmpty())
            it = next.erase(it);
        else
            ++it;
    }
    // Locked only for the swap; the old table is freed with the parameter, after the lock is
    // released.
    QWriteLocker locker(&lock());
    book().swap(next);
}

std::optional<StreamHeaders::Headers> StreamHeaders::forUrl(const QUrl &url)
{
    QReadLocker locker(&lock());
    const auto it = book().constFind(url);
    if (it == book().constEnd())
        return std::nullopt;
    return *it;
}

void StreamHeaders::insert(const QUrl &url, const Headers &headers)
{
    Headers kept{clean(headers.userAgent), clean(headers.referrer)};
    if (kept.userAgent.isEmpty() && kept.referrer.isEmpty())
        return;
    QWriteLocker locker(&lock());
    book().insert(url, kept);
}
