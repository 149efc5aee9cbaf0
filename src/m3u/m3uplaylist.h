#pragma once

#include <QString>
#include <QStringList>

#include <climits>
#include <memory>
#include <string_view>
#include <vector>

/// A parsed M3U playlist held compactly: the playlist's own bytes in a few large blocks,
/// as they were read, and entries as offsets into them; group names shared. Read-only once
/// built, so threads share it; texts become QStrings only when asked for.
class M3uPlaylist
{
public:
    /// The texts an entry carries; an absent one is empty.
    enum Text : quint8 {
        Title, ///< after the comma of the EXTINF line, as written (else tvg-name, else the address)
        Url, ///< the stream address, relative ones resolved against the playlist
        TvgId,
        TvgName,
        Logo,
        CatchupMode, ///< "catchup" (the playlist header's when the entry has none)
        CatchupSource, ///< "catchup-source" (likewise)
        UserAgent, ///< #EXTVLCOPT:http-user-agent
        Referrer, ///< #EXTVLCOPT:http-referrer
        TextCount
    };

    struct Entry
    {
        quint32 at[TextCount]; ///< text offsets, see text()
        quint32 len[TextCount];
        quint32 group; ///< into groups(); 0 is the unnamed group ""
        qint32 chno; ///< tvg-chno; -1 when absent or not a number
        qint32 catchupDays; ///< -1 when absent
        qint32 shiftMinutes; ///< tvg-shift in minutes (header's when the entry has none)
    };

    M3uPlaylist(const M3uPlaylist &) = delete;
    M3uPlaylist &operator=(const M3uPlaylist &) = delete;

    qsizetype size() const { return m_size; }
    Entry entry(qsizetype i) const
    {
        return size_t(i) < m_entries.size() ? m_entries[size_t(i)] : laterEntry(i);
    }

    std::string_view utf8(qsizetype i, Text t) const
    {
        if (size_t(i) < m_entries.size()) {
            const Entry &e = m_entries[size_t(i)];
            return {block(e.at[t]), e.len[t]};
        }
        return laterText(i, t);
    }
    QString text(qsizetype i, Text t) const
    {
        const std::string_view s = utf8(i, t);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    QString title(qsizetype i) const { return text(i, Title); }
    QString url(qsizetype i) const { return text(i, Url); }
    QString tvgId(qsizetype i) const { return text(i, TvgId); }
    QString tvgName(qsizetype i) const { return text(i, TvgName); }
    QString group(qsizetype i) const { return m_groups.at(entry(i).group); }
    int chno(qsizetype i) const { return entry(i).chno; }

    /// Group names in order of first appearance; index 0 is "" (no group).
    const QStringList &groups() const { return m_groups; }
    /// Guide addresses from the header (url-tvg, x-tvg-url), in order, without repeats.
    const QStringList &guideUrls() const { return m_guideUrls; }
    /// Bytes the texts take (the blocks as kept).
    qsizetype textBytes() const;

private:
    friend class M3uBuilder;
    M3uPlaylist() = default;

    /// Memory of its own mapping, aligned so that huge pages can back it: filling it then
    /// costs a page fault per 2 MiB instead of one per 4 KiB, and faults are what
    /// loading a large playlist spends most of its time on. Small arrays stay on the heap.
    static void *mapPages(size_t bytes);
    static void unmapPages(void *p, size_t bytes);
    template<typename T>
    struct PageAllocator
    {
        using value_type = T;
        PageAllocator() = default;
        template<typename U>
        PageAllocator(const PageAllocator<U> &) noexcept
        {
        }
        T *allocate(size_t n) { return static_cast<T *>(mapPages(n * sizeof(T))); }
        void deallocate(T *p, size_t n) noexcept { unmapPages(p, n * sizeof(T)); }
        bool operator==(const PageAllocator &) const noexcept { return true; }
    };

    using Entries = std::vector<Entry, PageAllocator<Entry>>;

    /// Entries of a later piece of a playlist read in pieces, taken over as they were
    /// parsed rather than copied behind the first piece's: what joining would have
    /// changed in each (its group numbers, the header's defaults it lacked) is applied
    /// as they are read. Their text addresses are already the playlist's.
    struct Later
    {
        Entries entries;
        qsizetype first = 0; ///< the playlist's index of its first entry
        std::vector<quint32> groupOf; ///< its group numbers to the playlist's
        quint32 modeAt = 0, modeLen = 0; ///< the header's catch-up mode and source
        quint32 sourceAt = 0, sourceLen = 0;
        qint32 days = -1;
        qint32 shift = 0;
    };
    /// What a later piece's entry without a shift of its own holds until the header's
    /// is applied: no tvg-shift gives this, as none is beyond 48 hours.
    static constexpr qint32 kShiftUnset = INT_MIN;
    const Later &laterOf(qsizetype i) const;
    Entry laterEntry(qsizetype i) const;
    std::string_view laterText(qsizetype i, Text t) const;

    static constexpr unsigned kBlockBits = 22; // 4 MiB blocks
    static constexpr quint32 kBlockSize = quint32(1) << kBlockBits;
    const char *block(quint32 at) const
    {
        return m_blocks[at >> kBlockBits].data + (at & (kBlockSize - 1));
    }

    /// One block of text on its own mapping (see mapPages).
    struct Block
    {
        char *data = nullptr;
        size_t bytes = 0;
        Block() = default;
        explicit Block(size_t size);
        Block(Block &&o) noexcept;
        Block &operator=(Block &&o) noexcept;
        ~Block();
        /// Gives back the pages past `used`.
        void shrink(size_t used);
    };

    std::vector<Block> m_blocks;
    Entries m_entries;
    std::vector<Later> m_later;
    qsizetype m_size = 0;
    QStringList m_groups;
    QStringList m_guideUrls;
};
