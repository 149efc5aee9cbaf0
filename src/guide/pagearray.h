#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

/// A growable array of plain values on its own anonymous mapping, meant for the
/// hundreds of megabytes of a large guide: growing remaps pages instead of copying
/// them, and the mapping asks for huge pages, so filling it costs few page faults.
/// Capacity that is never written stays virtual and costs no memory.
template<typename T>
class PageArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kGranule = size_t(2) << 20;

    PageArray() = default;
    PageArray(const PageArray &) = delete;
    PageArray &operator=(const PageArray &) = delete;
    PageArray(PageArray &&o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)),
          m_bytes(std::exchange(o.m_bytes, 0))
    {
    }
    PageArray &operator=(PageArray &&o) noexcept
    {
        if (this != &o) {
            release();
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_bytes = std::exchange(o.m_bytes, 0);
        }
        return *this;
    }
    ~PageArray() { release(); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_bytes / sizeof(T); }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    std::span<const T> span() const { return {m_data, m_size}; }

    void push_back(const T &v)
    {
        if ((m_size + 1) * sizeof(T) > m_bytes)
            reserve(m_size + 1);
        m_data[m_size++] = v;
    }

    /// Sets the size; new elements are left unwritten for the caller to fill.
    void resizeForOverwrite(size_t n)
    {
        reserve(n);
        m_size = n;
    }

    void reserve(size_t n)
    {
        if (n * sizeof(T) <= m_bytes)
            return;
        size_t bytes = std::max(n * sizeof(T), m_bytes * 2);
        bytes = (bytes + kGranule - 1) / kGranule * kGranule;
        void *p = m_data ? ::mremap(m_data, m_bytes, bytes, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        m_data = static_cast<T *>(p);
        m_bytes = bytes;
    }

private:
    void release()
    {
        if (m_data)
            ::munmap(m_data, m_bytes);
        m_data = nullptr;
        m_size = m_bytes = 0;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_bytes = 0;
};
