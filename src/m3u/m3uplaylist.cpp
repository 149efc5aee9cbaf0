#include "m3uplaylist.h"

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
} // namespace

M3uPlaylist::Block::Block(size_t size)
{
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, size, MADV_HUGEPAGE);
    data = static_cast<char *>(p);
    bytes = size;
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

qsizetype M3uPlaylist::textBytes() const
{
    qsizetype total = 0;
    for (const Block &b : m_blocks)
        total += qsizetype(b.bytes);
    return total;
}
