#include "m3uplaylist.h"

#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {
size_t pageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

constexpr size_t kHugePage = size_t(2) << 20;

// An anonymous mapping of `bytes` starting on a huge page boundary, huge pages asked for.
char *mapAligned(size_t bytes)
{
    bytes = (bytes + pageSize() - 1) / pageSize() * pageSize();
    // Over-map by a huge page and cut both ends off, so the mapping starts on a
    // huge page boundary whatever address the system hands out.
    const size_t span = bytes + kHugePage;
    void *p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char *const raw = static_cast<char *>(p);
    char *const aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > raw)
        ::munmap(raw, size_t(aligned - raw));
    const size_t tail = size_t(raw + span - (aligned + bytes));
    if (tail)
        ::munmap(aligned + bytes, tail);
    ::madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}

} // namespace

void *M3uPlaylist::mapPages(size_t bytes)
{
    return bytes < kHugePage ? ::operator new(bytes) : mapAligned(bytes);
}

void M3uPlaylist::unmapPages(void *p, size_t bytes)
{
    if (bytes < kHugePage)
        ::operator delete(p);
    else
        ::munmap(p, bytes);
}

M3uPlaylist::Block::Block(size_t size) : data(mapAligned(size)), bytes(size)
{
}

M3uPlaylist::Block::Block(Block &&o) noexcept
    : data(std::exchange(o.data, nullptr)), bytes(std::exchange(o.bytes, 0))
{
}

M3uPlaylist::Block &M3uPlaylist::Block::operator=(Block &&o) noexcept
{
    if (this != &o) {
        if (data)
            ::munmap(data, bytes);
        data = std::exchange(o.data, nullptr);
        bytes = std::exchange(o.bytes, 0);
    }
    return *this;
}

M3uPlaylist::Block::~Block()
{
    if (data)
        ::munmap(data, bytes);
}

void M3uPlaylist::Block::shrink(size_t used)
{
    const size_t keep = std::max(pageSize(), (used + pageSize() - 1) / pageSize() * pageSize());
    if (keep < bytes) {
        ::munmap(data + keep, bytes - keep);
        bytes = keep;
    }
}

const M3uPlaylist::Later &M3uPlaylist::laterOf(qsizetype i) const
{
    // A handful of pieces at most: the last one that begins at or before i.
    size_t k = m_later.size() - 1;
    while (k > 0 && m_later[k].first > i)
        --k;
    return m_later[k];
}

M3uPlaylist::Entry M3uPlaylist::laterEntry(qsizetype i) const
{
    const Later &l = laterOf(i);
    Entry e = l.entries[size_t(i - l.first)];
    e.group = l.groupOf[e.group];
    if (e.len[CatchupMode] == 0) {
        e.at[CatchupMode] = l.modeAt;
        e.len[CatchupMode] = l.modeLen;
    }
    if (e.len[CatchupSource] == 0) {
        e.at[CatchupSource] = l.sourceAt;
        e.len[CatchupSource] = l.sourceLen;
    }
    if (e.catchupDays < 0)
        e.catchupDays = l.days;
    if (e.shiftMinutes == kShiftUnset)
        e.shiftMinutes = l.shift;
    return e;
}

std::string_view M3uPlaylist::laterText(qsizetype i, Text t) const
{
    const Later &l = laterOf(i);
    const Entry &e = l.entries[size_t(i - l.first)];
    if (e.len[t] == 0 && t == CatchupMode)
        return {block(l.modeAt), l.modeLen};
    if (e.len[t] == 0 && t == CatchupSource)
        return {block(l.sourceAt), l.sourceLen};
    return {block(e.at[t]), e.len[t]};
}

qsizetype M3uPlaylist::textBytes() const
{
    qsizetype total = 0;
    for (const Block &b : m_blocks)
        total += qsizetype(b.bytes);
    return total;
}
