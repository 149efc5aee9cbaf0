#include "m3uparser.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zlib.h>

#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <functional>
#include <thread>
#include <vector>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A blank or a carriage return: what is trimmed off texts. Nearly every byte is above
// the space, so one compare settles it.
constexpr bool isTrimmed(char c)
{
    constexpr quint64 set = (quint64(1) << ' ') | (quint64(1) << '\t') | (quint64(1) << '\r');
    return static_cast<unsigned char>(c) <= ' ' && (set >> static_cast<unsigned char>(c)) & 1;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// ASCII case-insensitive equality against a lower-case literal.
bool is(std::string_view s, std::string_view lowerLiteral)
{
    if (s.size() != lowerLiteral.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != lowerLiteral[i])
            return false;
    return true;
}

// Unlike for is(), the literal has to be in upper case: only `s` is folded before comparing.
bool startsWith(std::string_view s, std::string_view upperLiteral)
{
    if (s.size() < upperLiteral.size())
        return false;
    for (size_t i = 0; i < upperLiteral.size(); ++i) {
        const char c = s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 'a' + 'A') : s[i];
        if (c != upperLiteral[i])
            return false;
    }
    return true;
}

// Whole numbers as std::from_chars reads them after an optional '+' ("+-3" is -3),
// by hand: every channel number passes here.
std::optional<int> wholeNumber(std::string_view s)
{
    // The usual case, a few digits and nothing else.
    if (!s.empty() && s.size() <= 9) {
        int v = 0;
        size_t i = 0;
        for (; i < s.size() && unsigned(s[i] - '0') <= 9; ++i)
            v = v * 10 + (s[i] - '0');
        if (i == s.size())
            return v;
    }
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    const qint64 limit = negative ? -qint64(INT_MIN) : qint64(INT_MAX);
    qint64 v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > limit)
            return std::nullopt;
    }
    return int(negative ? -v : v);
}

// tvg-shift is in hours, sometimes with a fraction ("+1", "-0.5").
std::optional<int> shiftMinutes(std::string_view s)
{
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double hours = 0;
    // std::from_chars() also accepts "nan" and "inf". NaN would pass the range test below, as
    // comparisons with it are false, hence the separate test for a finite value. "-0.5" becomes
    // -30 minutes, "1.5" becomes 90.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), hours);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(hours)
        || std::fabs(hours) > 48)
        return std::nullopt;
    return int(std::lround(hours * 60));
}

// "scheme:" at the start, RFC 3986 style; one letter is a Windows drive, not a scheme.
size_t schemeLength(std::string_view s)
{
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':')
            return i >= 2 ? i : 0;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
              || c == '.'))
            return 0;
    }
    return 0;
}

// The scanners below read whole groups of 16 to 64 bytes and may look up to 63 bytes
// past the end of what they scan; every line they see lies in a block that keeps
// kReadSlack bytes of room behind its data, so those reads stay inside the block.
// Only bytes before the end count.
constexpr size_t kReadSlack = 64;

// Eight bytes as a number, the first byte lowest, wherever the machine puts it.
inline quint64 load8(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

// A-Z to a-z in all eight bytes at once; every other byte stays as it is.
constexpr quint64 lowerAscii(quint64 x)
{
    constexpr quint64 highs = 0x8080808080808080ull;
    const quint64 heptets = x & ~highs;
    const quint64 atLeastA = heptets + 0x3f3f3f3f3f3f3f3full; // high bit from 'A' (0x41) up
    const quint64 pastZ = heptets + 0x2525252525252525ull; // high bit from '[' (0x5b) up
    const quint64 upper = (atLeastA ^ pastZ) & ~x & highs;
    return x | (upper >> 2);
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at p is one of `wanted`.
template<typename... C>
inline unsigned matches16(const char *p, C... wanted)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8(wanted)))), ...);
    return unsigned(_mm_movemask_epi8(m));
}

// Bit i set when byte i of the 16 at p is below 0x20.
inline unsigned controls16(const char *p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1f)), x)));
}
#else
// The same eight bytes at a time. A borrow may mark bytes above a true match, never
// below one, so the lowest set bit, the only one used, is exact.
constexpr quint64 kOnes = 0x0101010101010101ull;
constexpr quint64 kHighs = 0x8080808080808080ull;

inline unsigned packHighs(quint64 m)
{
    return m ? unsigned(1) << (std::countr_zero(m) / 8) : 0;
}

inline quint64 zeroBytes(quint64 v)
{
    return (v - kOnes) & ~v & kHighs;
}

template<typename... C>
inline unsigned matches8(quint64 x, C... wanted)
{
    quint64 m = 0;
    ((m |= zeroBytes(x ^ (kOnes * static_cast<unsigned char>(wanted)))), ...);
    return packHighs(m);
}

template<typename... C>
inline unsigned matches16(const char *p, C... wanted)
{
    if (const unsigned lo = matches8(load8(p), wanted...))
        return lo;
    return matches8(load8(p + 8), wanted...) << 8;
}

inline unsigned controls16(const char *p)
{
    const quint64 lo = load8(p);
    if (const unsigned m = packHighs((lo - kOnes * 0x20) & ~lo & kHighs))
        return m;
    const quint64 hi = load8(p + 8);
    return packHighs((hi - kOnes * 0x20) & ~hi & kHighs) << 8;
}
#endif

// The first byte in [p, to) that is one of `wanted`, or `to`.
template<typename... C>
inline const char *findAny(const char *p, const char *to, C... wanted)
{
    for (; p < to; p += 16) {
        if (const unsigned m = matches16(p, wanted...)) {
            const char *hit = p + std::countr_zero(m);
            return hit < to ? hit : to;
        }
    }
    return to;
}

// The same for one byte, 64 at a time: most values end within the first 64 bytes, so
// the loop's exit is rarely mispredicted, where 16-byte steps end at random.
inline const char *findByte(const char *p, const char *to, char c)
{
    for (; p < to; p += 64) {
        const quint64 m = quint64(matches16(p, c)) | quint64(matches16(p + 16, c)) << 16
            | quint64(matches16(p + 32, c)) << 32 | quint64(matches16(p + 48, c)) << 48;
        if (m) {
            const char *hit = p + std::countr_zero(m);
            return hit < to ? hit : to;
        }
    }
    return to;
}

// Any byte below 0x20 (a tab or a control character) inside an address.
inline bool hasControl(const char *p, const char *to)
{
    for (; p < to; p += 16) {
        if (const unsigned m = controls16(p))
            return p + std::countr_zero(m) < to;
    }
    return false;
}

constexpr quint64 wordOf(std::string_view s, size_t from)
{
    quint64 w = 0;
    for (size_t i = 0; i < 8 && from + i < s.size(); ++i)
        w |= quint64(static_cast<unsigned char>(s[from + i])) << (8 * i);
    return w;
}

// Up to eight bytes of a lower-case literal as load8() would read them.
consteval quint64 word(std::string_view lowerLiteral)
{
    return wordOf(lowerLiteral, 0);
}

// An attribute name of up to 16 bytes as two lowered words, so that telling the known
// names apart is a few word compares rather than a byte loop per candidate.
struct KeyName
{
    quint64 lo = 0;
    quint64 hi = 0;
    size_t size = 0;
};

// The lengths of the names known (see name()); attributes of other lengths are passed over.
constexpr quint32 kNameSizes = 1u << 4 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 11 | 1u << 12 | 1u << 14;

consteval KeyName name(std::string_view lowerLiteral)
{
    if (lowerLiteral.size() > 16 || !((kNameSizes >> lowerLiteral.size()) & 1))
        throw "a name of a length kNameSizes leaves out would never be looked at";
    return {wordOf(lowerLiteral, 0), wordOf(lowerLiteral, 8), lowerLiteral.size()};
}

struct Key
{
    KeyName words;
    bool is(const KeyName &n) const
    {
        return ((words.size ^ n.size) | (words.lo ^ n.lo) | (words.hi ^ n.hi)) == 0;
    }
};

// Which bytes of the two words a name of n bytes fills, n up to 16.
constexpr std::array<std::pair<quint64, quint64>, 17> kNameMasks = [] {
    std::array<std::pair<quint64, quint64>, 17> masks{};
    for (size_t n = 0; n <= 16; ++n) {
        for (size_t i = 0; i < n; ++i)
            (i < 8 ? masks[n].first : masks[n].second) |= quint64(0xff) << (8 * (i % 8));
    }
    return masks;
}();

// Reads 16 bytes from k (see kReadSlack); n is at most 16. No branches: the names
// come in no order a predictor could learn.
inline Key keyAt(const char *k, size_t n)
{
    const auto [loMask, hiMask] = kNameMasks[n];
    return {{lowerAscii(load8(k) & loMask), lowerAscii(load8(k + 8) & hiMask), n}};
}

} // namespace

/// Keeps the playlist's bytes in blocks as they are read, splits them into lines and
/// collects entries as offsets into those blocks: no text is copied per entry.
class M3uBuilder
{
public:
    explicit M3uBuilder(const QUrl &base) : m_p(new M3uPlaylist), m_base(base)
    {
        // The base decides what entries may name: a playlist read from a local file may point at
        // local files, any other may not.
        m_localAllowed = base.isLocalFile();
        if (m_localAllowed)
            m_baseDir = QFileInfo(base.toLocalFile()).absolutePath();
        // The empty name takes number 0, so entries without a group get 0. A number in
        // m_groupIndex is the name's position in m_groups; the two have to grow together.
        m_p->m_groups.append(QString());
        m_groupIndex.emplace(std::string(), 0);
        clearEntry();
    }

    qsizetype skipped = 0;

    // For 1,000,000 bytes this reserves 4016 entries. The upper limit keeps a huge reported size
    // from reserving memory out of proportion, and gzip input is simply guessed too low.
    void reserveEntries(qint64 bytes)
    {
        // About 300 bytes an entry in provider playlists; a guess too small only regrows.
        if (bytes > 0)
            m_p->m_entries.reserve(size_t(std::min<qint64>(bytes / 250 + 16, 20'000'000)));
    }

    /// Room for at least `want` bytes of input (less only at a block's end): where
    /// the next read or inflate writes, then commit() what was written.
    std::pair<char *, size_t> writable(size_t want)
    {
        if (m_data < 0 || kBlockData - m_fill < want) {
            if (m_p->m_blocks.size() >= m_blockLimit)
                return {nullptr, 0};
            M3uPlaylist::Block fresh(M3uPlaylist::kBlockSize);
            // The line in progress moves along, so every line lies in one block.
            const size_t carry = m_data < 0 ? 0 : m_fill - m_lineStart;
            if (carry)
                std::memcpy(fresh.data, dataBlock() + m_lineStart, carry);
            if (m_data >= 0)
                m_p->m_blocks[size_t(m_data)].shrink(m_lineStart);
            m_p->m_blocks.push_back(std::move(fresh));
            m_data = qsizetype(m_p->m_blocks.size() - 1);
            m_fill = carry;
            m_lineStart = 0;
        }
        return {dataBlock() + m_fill, std::min(want, kBlockData - m_fill)};
    }

    // Takes in the `n` bytes just written at the pointer from writable(), which has to be called
    // first, as there is no block before that. `n` may be 0.
    void commit(size_t n)
    {
        char *b = dataBlock();
        // The search starts at the new bytes; those before them are known to hold no newline, so a
        // long line is not scanned again with each read.
        size_t pos = m_fill;
        m_fill += n;
        while (pos < m_fill) {
            const auto *nl = static_cast<const char *>(std::memchr(b + pos, '\n', m_fill - pos));
            if (!nl)
                break;
            const size_t q = size_t(nl - b);
            // This newline ends a line whose text was already dropped, so only the saved beginning
            // can tell what kind of line it was.
            if (m_overlong) {
                overlongLine(m_head);
                m_overlong = false;
            } else if (q - m_lineStart > size_t(M3uParser::kMaxLineLength)) {
                // The first 64 bytes are enough to recognise the kind of line. This relies on
                // kMaxLineLength not being below 64.
                overlongLine(std::string_view(b + m_lineStart, 64));
            } else {
                line(b + m_lineStart, q - m_lineStart, address(m_data, m_lineStart));
            }
            m_lineStart = q + 1;
            pos = q + 1;
        }
        // The limit also has to be checked without a newline, otherwise an endless line would grow
        // past a block. The beginning is copied, because the line's own bytes are given up.
        if (!m_overlong && m_fill - m_lineStart > size_t(M3uParser::kMaxLineLength)) {
            m_head.assign(b + m_lineStart, 64);
            m_overlong = true;
        }
        if (m_overlong)
            m_lineStart = m_fill; // the rest of an overlong line is not kept
    }

    std::shared_ptr<const M3uPlaylist> finish()
    {
        endInput();
        return release();
    }

    /// The input is over: the last line without a line end, an entry left without its address.
    void endInput()
    {
        if (m_overlong)
            overlongLine(m_head);
        else if (m_data >= 0 && m_fill - m_lineStart > size_t(M3uParser::kMaxLineLength))
            overlongLine(std::string_view(dataBlock() + m_lineStart, 64));
        else if (m_data >= 0 && m_lineStart < m_fill)
            line(dataBlock() + m_lineStart, m_fill - m_lineStart, address(m_data, m_lineStart));
        m_overlong = false;
        if (m_pending)
            ++skipped;
        m_pending = false;
        if (m_data >= 0)
            m_p->m_blocks[size_t(m_data)].shrink(m_fill);
        if (m_synth >= 0)
            m_p->m_blocks[size_t(m_synth)].shrink(m_synthUsed);
    }

    std::shared_ptr<const M3uPlaylist> release()
    {
        auto &entries = m_p->m_entries;
        if (entries.capacity() > entries.size() + entries.size() / 4 + 64)
            entries.shrink_to_fit();
        m_p->m_size = totalEntries();
        return std::shared_ptr<const M3uPlaylist>(m_p.release());
    }

    /// How many text blocks a playlist can number.
    static size_t blockNumbers() { return kMaxBlocks; }

    /// Text blocks this builder numbers from `first` up to (not including) `limit`: the
    /// pieces of one playlist number theirs apart, so that their text addresses are the
    /// joined playlist's as they are parsed.
    void numberBlocks(size_t first, size_t limit)
    {
        m_p->m_blocks.resize(first);
        m_blockLimit = limit;
    }

    /// This builder reads a later piece of a playlist, one that begins just before an
    /// #EXTINF line: it is past the first line, and the header's defaults reach its
    /// entries only when append() joins it to the pieces before.
    void startsMidway()
    {
        m_firstLine = false;
        m_headerShift = kShiftUnset;
    }

    /// A header line was read (which a later piece must not have: its defaults would
    /// have to reach the entries after it in the pieces after it).
    bool sawHeader() const { return m_sawHeader; }
    /// Lines left over for an entry still to come (#EXTGRP or player options before an
    /// #EXTINF): a piece after one that ends so would read its first entry differently.
    bool carriesOver() const { return m_extgrp.len || m_userAgent.len || m_referrer.len; }

    /// Joins the piece that follows this one in the playlist, after endInput() on both.
    /// Its blocks and entries are taken over as they are, not copied: its blocks were
    /// numbered past this builder's (numberBlocks), and its group numbers and the
    /// header's defaults its entries lack are applied as the playlist reads them.
    /// Group names new here are appended in the piece's order. False when the blocks
    /// overlap, which numberBlocks() rules out.
    bool append(M3uBuilder &next)
    {
        auto &blocks = m_p->m_blocks;
        auto &nextBlocks = next.m_p->m_blocks;
        if (blocks.size() > nextBlocks.size())
            return false;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (nextBlocks[b].data)
                return false;
        }
        blocks.resize(nextBlocks.size());
        for (size_t b = 0; b < nextBlocks.size(); ++b) {
            if (nextBlocks[b].data)
                blocks[b] = std::move(nextBlocks[b]);
        }
        nextBlocks.clear();
        // Synthesised text goes on into a fresh block of this builder's, if any more came.
        m_synth = -1;

        M3uPlaylist::Later later;
        std::vector<const std::string *> names(size_t(next.m_p->m_groups.size()), nullptr);
        for (const auto &[name, number] : next.m_groupIndex)
            names[number] = &name;
        later.groupOf.assign(names.size(), 0);
        for (size_t g = 0; g < names.size(); ++g) {
            const auto [it, added] = m_groupIndex.emplace(*names[g], quint32(m_p->m_groups.size()));
            if (added)
                m_p->m_groups.append(next.m_p->m_groups.at(qsizetype(g)));
            later.groupOf[g] = it->second;
        }
        m_lastGroupName.clear();
        m_lastGroup = 0;

        later.first = totalEntries();
        later.modeAt = m_headerCatchup.at;
        later.modeLen = m_headerCatchup.len;
        later.sourceAt = m_headerCatchupSource.at;
        later.sourceLen = m_headerCatchupSource.len;
        later.days = m_headerDays;
        later.shift = m_headerShift;
        later.entries = std::move(next.m_p->m_entries);
        if (!later.entries.empty())
            m_p->m_later.push_back(std::move(later));
        skipped += next.skipped;
        return true;
    }

private:
    using Entry = M3uPlaylist::Entry;
    using Text = M3uPlaylist::Text;
    struct Span
    {
        quint32 at = 0;
        quint32 len = 0;
    };
    // What a block holds of the playlist: the rest is room for the scanners' reads.
    static constexpr size_t kBlockData = M3uPlaylist::kBlockSize - kReadSlack;
    // 4 GiB of addresses in 4 MiB blocks.
    static constexpr size_t kMaxBlocks = size_t(1) << (32 - M3uPlaylist::kBlockBits);

    char *dataBlock() { return m_p->m_blocks[size_t(m_data)].data; }
    // Block number in the upper bits, position in the lower ones: with 4 MiB blocks, position 5 of
    // block 2 is 2 * 4,194,304 + 5 = 8,388,613. M3uPlaylist::block() leads back to the bytes, as
    // text() uses it.
    static quint32 address(qsizetype block, size_t pos) { return quint32(size_t(block) << M3uPlaylist::kBlockBits) + quint32(pos); }

    void clearEntry()
    {
        // Zeroed spans have length 0 and so read as not given. The two numbers need -1 for that,
        // because 0 is a value a playlist can state.
        std::memset(&m_entry, 0, sizeof m_entry);
        m_entry.chno = -1;
        m_entry.catchupDays = -1;
        m_hasDays = m_hasShift = false;
        m_group = {};
    }

    // Also forgets what came on lines of its own. Those lines may stand before or after #EXTINF,
    // so extinf() calls clearEntry() alone and leaves them; they are dropped only once an entry is
    // stored or given up.
    void clearBetweenEntries()
    {
        clearEntry();
        m_extgrp = m_userAgent = m_referrer = {};
    }

    void brokenEntry()
    {
        ++skipped;
        m_pending = false;
        clearBetweenEntries();
    }

    // Text that is not in the playlist as such (a resolved address) goes to blocks of its own.
    Span synthesise(std::string_view s)
    {
        if (s.size() > M3uPlaylist::kBlockSize || m_p->m_blocks.size() >= m_blockLimit)
            return {};
        if (m_synth < 0 || M3uPlaylist::kBlockSize - m_synthUsed < s.size()) {
            if (m_synth >= 0)
                m_p->m_blocks[size_t(m_synth)].shrink(m_synthUsed);
            m_p->m_blocks.emplace_back(M3uPlaylist::kBlockSize);
            m_synth = qsizetype(m_p->m_blocks.size() - 1);
            m_synthUsed = 0;
        }
        std::memcpy(m_p->m_blocks[size_t(m_synth)].data + m_synthUsed, s.data(), s.size());
        const Span span{address(m_synth, m_synthUsed), quint32(s.size())};
        m_synthUsed += s.size();
        return span;
    }

    static void set(Entry &e, Text t, Span span)
    {
        e.at[t] = span.at;
        e.len[t] = span.len;
    }

    void set(Text t, Span span)
    {
        m_entry.at[t] = span.at;
        m_entry.len[t] = span.len;
    }

    // The line [s, s+n) begins at address `at`; spans of it are addresses too.
    struct LineRef
    {
        const char *s;
        quint32 at;
        // If the line begins at address 1000 and the value covers bytes 8 to 12 of it, the span is
        // {1008, 4}.
        Span span(const char *from, const char *to) const { return {at + quint32(from - s), quint32(to - from)}; }
    };

    static void trim(const char *&from, const char *&to)
    {
        while (from < to && isTrimmed(*from))
            ++from;
        while (to > from && isTrimmed(to[-1]))
            --to;
    }

    void line(const char *s, size_t n, quint32 at)
    {
        const char *from = s;
        const char *to = s + n;
        if (m_firstLine) {
            m_firstLine = false;
            if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0)
                from += 3;
        }
        trim(from, to);
        if (from == to)
            return;
        const LineRef ref{s, at};
        const std::string_view v(from, size_t(to - from));
        if (*from == '#') {
            // Nearly every other line is an EXTINF one: one word compare tells it.
            if (v.size() >= 8 ? lowerAscii(load8(from)) == word("#extinf:") : startsWith(v, "#EXTINF:"))
                extinf(ref, from + 8, to);
            else if (startsWith(v, "#EXTM3U"))
                header(ref, from + 7, to);
            else if (startsWith(v, "#EXTGRP:")) {
                const char *a = from + 8, *b = to;
                trim(a, b);
                m_extgrp = ref.span(a, b);
            } else if (startsWith(v, "#EXTVLCOPT:"))
                vlcOption(ref, from + 11, to);
            return;
        }
        addressLine(ref, from, to);
    }

    /// A line over the length limit; `head` is its beginning.
    void overlongLine(std::string_view head)
    {
        if (m_firstLine) {
            m_firstLine = false;
            if (head.substr(0, 3) == "\xEF\xBB\xBF")
                head.remove_prefix(3);
        }
        head = trimmed(head);
        // The entry is counted here, so its address has to be swallowed; otherwise it would appear
        // as a channel without name or group.
        if (startsWith(head, "#EXTINF:")) {
            brokenEntry();
            m_swallowAddress = true;
        } else if (!head.empty() && head.front() != '#') {
            // This is the address of an entry already counted as broken, so it must not be counted
            // a second time.
            if (m_swallowAddress) {
                m_swallowAddress = false;
                return;
            }
            brokenEntry();
        }
    }

    // Walks the `key=value` attributes (values in double or single quotes, or bare up
    // to a blank or a comma), calling `f(key, from, to)`. Returns the comma before the
    // title or `to` without one; nullptr when a quote is never closed.
    template<typename F>
    static const char *attributes(const char *p, const char *to, F &&f)
    {
        for (;;) {
            p += p < to && *p == ' '; // the one blank that usually comes
            while (p < to && isBlank(*p))
                ++p;
            if (p >= to || *p == ',')
                return p;
            const char *k = p;
            p = findAny(p, to, '=', ' ', '\t', ',');
            if (p >= to || *p != '=')
                continue; // a bare word: nothing to keep
            const size_t keySize = size_t(p - k);
            ++p;
            const char *a;
            const char *b;
            if (p < to && (*p == '"' || *p == '\'')) {
                const char *close = findByte(p + 1, to, *p);
                if (close == to)
                    return nullptr;
                a = p + 1;
                b = close;
                p = close + 1;
            } else {
                a = p;
                p = findAny(p, to, ' ', '\t', ',');
                b = p;
            }
            trim(a, b);
            if (keySize < 32 && (kNameSizes >> keySize) & 1)
                f(keyAt(k, keySize), a, b);
        }
    }

    void header(const LineRef &ref, const char *from, const char *to)
    {
        m_sawHeader = true;
        attributes(from, to, [&](const Key &key, const char *a, const char *b) {
            const std::string_view value(a, size_t(b - a));
            if (key.is(name("url-tvg")) || key.is(name("x-tvg-url")) || key.is(name("tvg-url"))) {
                // Several guides are listed with commas between them.
                for (const QString &part : QString::fromUtf8(value.data(), qsizetype(value.size()))
                                               .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString url = part.trimmed();
                    if (!url.isEmpty() && !m_p->m_guideUrls.contains(url))
                        m_p->m_guideUrls.append(url);
                }
            } else if (key.is(name("catchup")) || key.is(name("catchup-type"))) {
                m_headerCatchup = ref.span(a, b);
            } else if (key.is(name("catchup-source"))) {
                m_headerCatchupSource = ref.span(a, b);
            } else if (key.is(name("catchup-days"))) {
                if (const auto days = wholeNumber(value); days && *days >= 0)
                    m_headerDays = *days;
            } else if (key.is(name("tvg-shift"))) {
                if (const auto m = shiftMinutes(value))
                    m_headerShift = *m;
            }
        });
    }

    void extinf(const LineRef &ref, const char *p, const char *to)
    {
        if (m_pending)
            ++skipped; // the previous EXTINF never got its address
        m_pending = false;
        m_swallowAddress = false;
        clearEntry();
        // The duration, then the attributes.
        while (p < to && isBlank(*p))
            ++p;
        while (p < to && !isBlank(*p) && *p != ',')
            ++p;
        const char *comma = attributes(p, to, [&](const Key &key, const char *a, const char *b) {
            attribute(ref, key, a, b);
        });
        if (!comma) {
            brokenEntry();
            m_swallowAddress = true;
            return;
        }
        if (comma < to) {
            const char *a = comma + 1, *b = to;
            trim(a, b);
            set(M3uPlaylist::Title, ref.span(a, b));
        }
        m_pending = true;
    }

    void attribute(const LineRef &ref, const Key &key, const char *a, const char *b)
    {
        const Span v = ref.span(a, b);
        const std::string_view value(a, size_t(b - a));
        switch (key.words.size) {
        case 4:
            if (key.is(name("logo")))
                set(M3uPlaylist::Logo, v);
            break;
        case 6:
            if (key.is(name("tvg-id")))
                set(M3uPlaylist::TvgId, v);
            break;
        case 7:
            if (key.is(name("catchup")))
                set(M3uPlaylist::CatchupMode, v);
            break;
        case 8:
            if (key.is(name("tvg-name")))
                set(M3uPlaylist::TvgName, v);
            else if (key.is(name("tvg-logo")))
                set(M3uPlaylist::Logo, v);
            else if (key.is(name("tvg-chno")))
                chno(value);
            break;
        case 9:
            if (key.is(name("tvg-shift"))) {
                if (const auto m = shiftMinutes(value)) {
                    m_entry.shiftMinutes = *m;
                    m_hasShift = true;
                }
            } else if (key.is(name("timeshift"))) {
                days(value);
            }
            break;
        case 11:
            if (key.is(name("group-title")))
                m_group = v;
            break;
        case 12:
            if (key.is(name("catchup-days")))
                days(value);
            else if (key.is(name("catchup-type")))
                set(M3uPlaylist::CatchupMode, v);
            break;
        case 14:
            if (key.is(name("catchup-source")))
                set(M3uPlaylist::CatchupSource, v);
            else if (key.is(name("channel-number")))
                chno(value);
            break;
        default:
            break;
        }
    }

    void chno(std::string_view value)
    {
        // Negative numbers are ignored, so -1 keeps meaning not given.
        if (const auto n = wholeNumber(value); n && *n >= 0)
            m_entry.chno = *n;
    }

    void days(std::string_view value)
    {
        if (const auto d = wholeNumber(value); d && *d >= 0) {
            m_entry.catchupDays = *d;
            // Marks even a stated 0 as given, so that it is not replaced by the header's value.
            m_hasDays = true;
        }
    }

    void vlcOption(const LineRef &ref, const char *from, const char *to)
    {
        trim(from, to);
        // Splits at the first equals sign only: `http-user-agent=A=B` gives the value `A=B`.
        const auto *eq = static_cast<const char *>(std::memchr(from, '=', size_t(to - from)));
        if (!eq)
            return;
        const char *ka = from, *kb = eq, *va = eq + 1, *vb = to;
        trim(ka, kb);
        trim(va, vb);
        const std::string_view key(ka, size_t(kb - ka));
        if (is(key, "http-user-agent"))
            m_userAgent = ref.span(va, vb);
        else if (is(key, "http-referrer") || is(key, "http-referer"))
            m_referrer = ref.span(va, vb);
    }

    // Where the address points, as the player gets it: absolute ones as written,
    // relative ones resolved against where the playlist came from. Empty: not acceptable.
    std::optional<Span> resolve(const LineRef &ref, const char *from, const char *to)
    {
        const std::string_view s(from, size_t(to - from));
        if (hasControl(from, to))
            return std::nullopt;
        if (s.size() >= 8) {
            const quint64 head = lowerAscii(load8(from));
            if ((head & 0x00ffffffffffffffull) == word("http://") || head == word("https://"))
                return ref.span(from, to);
        } else if (startsWith(s, "HTTP://")) {
            return ref.span(from, to);
        }
        const size_t scheme = schemeLength(s);
        if (scheme > 0) {
            // A playlist from the network must not point the player at this computer's files.
            if (!m_localAllowed && is(s.substr(0, scheme), "file"))
                return std::nullopt;
            return ref.span(from, to);
        }
        const QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        QString resolved;
        if (m_localAllowed) {
            const QString path = QDir::cleanPath(QDir::isAbsolutePath(text) ? text : m_baseDir + u'/' + text);
            resolved = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        } else {
            if (!m_base.isValid() || m_base.isEmpty())
                return std::nullopt;
            const QUrl url = m_base.resolved(QUrl(text));
            if (!url.isValid() || url.isLocalFile())
                return std::nullopt;
            resolved = url.toString(QUrl::FullyEncoded);
        }
        const QByteArray utf8 = resolved.toUtf8();
        const Span span = synthesise(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (span.len == 0)
            return std::nullopt;
        return span;
    }

    qsizetype totalEntries() const
    {
        qsizetype n = qsizetype(m_p->m_entries.size());
        for (const M3uPlaylist::Later &l : m_p->m_later)
            n += qsizetype(l.entries.size());
        return n;
    }

    std::string_view text(Span s) const
    {
        return {m_p->block(s.at), s.len};
    }

    quint32 groupNumber(Span name)
    {
        const std::string_view bytes = text(name);
        // A run of channels in one group is answered here without a lookup. The starting state,
        // empty name and number 0, matches the group made in the constructor.
        if (bytes == m_lastGroupName)
            return m_lastGroup;
        m_lastGroupName.assign(bytes);
        // The number offered is the position the name will get if it is new; for a known name
        // emplace() changes nothing and returns the old number. With the unnamed group and News
        // present, Sport gets 2.
        const auto [it, added] = m_groupIndex.emplace(m_lastGroupName, quint32(m_p->m_groups.size()));
        if (added)
            m_p->m_groups.append(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        m_lastGroup = it->second;
        return m_lastGroup;
    }

    void addressLine(const LineRef &ref, const char *from, const char *to)
    {
        if (m_swallowAddress) {
            // The address of an entry already counted as broken.
            m_swallowAddress = false;
            clearBetweenEntries();
            return;
        }
        // Resolved before the entry is touched, since a refused address drops the entry with all
        // that was gathered for it.
        const std::optional<Span> url = resolve(ref, from, to);
        if (!url) {
            brokenEntry();
            return;
        }
        if (!m_pending)
            clearEntry(); // an address without EXTINF: a plain M3U entry
        set(M3uPlaylist::Url, *url);
        Entry &e = m_entry;
        // A channel needs something to show, so the title falls back to tvg-name and then to the
        // address. Only the span is shared; no text is copied.
        if (e.len[M3uPlaylist::Title] == 0) {
            const auto from = e.len[M3uPlaylist::TvgName] ? M3uPlaylist::TvgName : M3uPlaylist::Url;
            e.at[M3uPlaylist::Title] = e.at[from];
            e.len[M3uPlaylist::Title] = e.len[from];
        }
        // `group-title` goes before #EXTGRP; with neither, the empty span leads to group 0.
        e.group = groupNumber(m_group.len ? m_group : m_extgrp);
        // Each default is applied on its own: an entry with a mode but no source keeps its mode
        // and takes the header's source.
        if (e.len[M3uPlaylist::CatchupMode] == 0)
            set(M3uPlaylist::CatchupMode, m_headerCatchup);
        if (e.len[M3uPlaylist::CatchupSource] == 0)
            set(M3uPlaylist::CatchupSource, m_headerCatchupSource);
        if (!m_hasDays)
            e.catchupDays = m_headerDays;
        if (!m_hasShift)
            e.shiftMinutes = m_headerShift;
        set(M3uPlaylist::UserAgent, m_userAgent);
        set(M3uPlaylist::Referrer, m_referrer);
        m_p->m_entries.push_back(e);
        m_pending = false;
        // Without this, the group and headers from separate lines would carry over to the next
        // channel.
        clearBetweenEntries();
    }

    std::unique_ptr<M3uPlaylist> m_p;
    QUrl m_base;
    QString m_baseDir;
    bool m_localAllowed = false;
    bool m_firstLine = true;
    size_t m_blockLimit = kMaxBlocks;

    // Reading: the block being filled, how far, and where the unfinished line begins.
    qsizetype m_data = -1;
    size_t m_fill = 0;
    // Between calls, m_lineStart <= m_fill <= kBlockSize holds, and the bytes from m_lineStart to
    // m_fill contain no newline.
    size_t m_lineStart = 0;
    bool m_overlong = false;
    std::string m_head;
    qsizetype m_synth = -1;
    size_t m_synthUsed = 0;

    // Set while a complete #EXTINF waits for its address line.
    bool m_pending = false;
    // Set while the address of an entry already counted as broken is still to come; the next
    // address line or a readable #EXTINF clears it.
    bool m_swallowAddress = false;
    Entry m_entry;
    bool m_hasDays = false;
    bool m_hasShift = false;
    Span m_group;
    Span m_extgrp;
    Span m_userAgent;
    Span m_referrer;

    Span m_headerCatchup;
    Span m_headerCatchupSource;
    int m_headerDays = -1;
    int m_headerShift = 0;
    bool m_sawHeader = false;
    // An entry's shift before the header's is known (see startsMidway).
    static constexpr int kShiftUnset = M3uPlaylist::kShiftUnset;

    std::unordered_map<std::string, quint32> m_groupIndex;
    std::string m_lastGroupName;
    quint32 m_lastGroup = 0;
};

namespace {

struct GzipStream
{
    z_stream z;
    bool ok;
    GzipStream()
    {
        std::memset(&z, 0, sizeof z);
        // Adding 16 to the window size makes zlib expect a gzip header and trailer instead of its
        // own format.
        ok = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipStream()
    {
        if (ok)
            inflateEnd(&z);
    }
    // A copy would call inflateEnd() a second time on the same state.
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;
};

} // namespace

namespace {

// Reads up to `n` bytes at `offset` into `to`: fewer only at the end; -1 on an error.
using ReadAt = std::function<qint64(qint64 offset, char *to, qint64 n)>;

bool startsGzip(const ReadAt &readAt)
{
    char magic[2] = {0, 0};
    return readAt(0, magic, 2) == 2 && static_cast<unsigned char>(magic[0]) == 0x1f
        && static_cast<unsigned char>(magic[1]) == 0x8b;
}

// The playlist of `size` bytes in up to `parts` pieces, read and parsed by `threads`
// threads (the caller's one of them), then joined in order. Each thread takes the next
// piece not yet taken, so that more pieces than threads (as tests ask for) still spread.
// Nothing when the pieces could not give exactly what the stream gives (a read error, a
// header or lines for a coming entry at a piece's edge, no place to cut): the caller
// reads it as a stream then, which also words the error.
std::optional<M3uParser::Result> parseInPieces(qint64 size, const ReadAt &readAt, const QUrl &base, int parts,
                                               int threads, std::atomic<qint64> *bytesRead)
{
    // Cut just before an #EXTINF line at or after each even share: the parser's state there
    // is that of a fresh entry, but for the header's defaults and lines left for it, both
    // checked below. A line too far from its share to be found leaves that cut out.
    constexpr qint64 kWindow = 64 * 1024;
    std::vector<qint64> cuts{0};
    std::vector<char> window(static_cast<size_t>(kWindow));
    for (int i = 1; i < parts; ++i) {
        const qint64 from = std::max(size * i / parts, cuts.back() + 1);
        if (from >= size)
            break;
        const qint64 n = readAt(from - 1, window.data(), kWindow);
        if (n < 0)
            return std::nullopt;
        const char *w = window.data();
        for (const char *nl = w; (nl = static_cast<const char *>(std::memchr(nl, '\n', size_t(n - (nl - w)))));) {
            if (nl + 9 > w + n)
                break;
            if (startsWith(std::string_view(nl + 1, 8), "#EXTINF:")) {
                cuts.push_back(from + (nl - w));
                break;
            }
            ++nl;
        }
    }
    const int pieces = int(cuts.size());
    if (pieces < 2)
        return std::nullopt;
    cuts.push_back(-1); // the last piece reads on to the end, as the stream would

    // Each piece numbers its text blocks in a range of its own, an even share of all
    // numbers, so that its entries need no change when the pieces are joined. A piece
    // that outgrows its share fails, and the playlist is read as a stream.
    const size_t share = M3uBuilder::blockNumbers() / size_t(pieces);
    std::vector<std::unique_ptr<M3uBuilder>> builders;
    for (int i = 0; i < pieces; ++i) {
        auto &b = builders.emplace_back(std::make_unique<M3uBuilder>(base));
        const qint64 end = cuts[size_t(i) + 1] < 0 ? size : cuts[size_t(i) + 1];
        b->reserveEntries(end - cuts[size_t(i)]);
        b->numberBlocks(share * size_t(i), i + 1 < pieces ? share * size_t(i + 1) : M3uBuilder::blockNumbers());
        if (i > 0)
            b->startsMidway();
    }
    std::vector<char> failed(size_t(pieces), 0);
    const auto read = [&](int i) {
        try {
            M3uBuilder &b = *builders[size_t(i)];
            qint64 at = cuts[size_t(i)];
            const qint64 end = cuts[size_t(i) + 1];
            for (;;) {
                const qint64 want = end < 0 ? M3uParser::kChunkSize : std::min<qint64>(M3uParser::kChunkSize, end - at);
                if (want == 0)
                    break;
                const auto [to, room] = b.writable(size_t(want));
                if (!to) {
                    failed[size_t(i)] = 1;
                    return;
                }
                const qint64 n = readAt(at, to, qint64(room));
                if (n < 0 || (n == 0 && end >= 0)) {
                    failed[size_t(i)] = 1;
                    return;
                }
                if (n == 0)
                    break;
                b.commit(size_t(n));
                at += n;
                if (bytesRead)
                    bytesRead->fetch_add(n, std::memory_order_relaxed);
            }
            b.endInput();
        } catch (const std::bad_alloc &) {
            failed[size_t(i)] = 1;
        }
    };
    {
        std::atomic<int> next{0};
        const auto take = [&] {
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;)
                read(i);
        };
        std::vector<std::jthread> helpers;
        for (int t = 1; t < std::min(threads, pieces); ++t)
            helpers.emplace_back(take);
        take();
    }

    M3uBuilder &first = *builders.front();
    for (int i = 0; i < pieces; ++i) {
        const M3uBuilder &b = *builders[size_t(i)];
        if (failed[size_t(i)] || (i > 0 && b.sawHeader()) || (i + 1 < pieces && b.carriesOver()))
            return std::nullopt;
    }
    for (int i = 1; i < pieces; ++i) {
        if (!first.append(*builders[size_t(i)]))
            return std::nullopt;
        builders[size_t(i)].reset();
    }
    M3uParser::Result result;
    result.complete = true;
    result.parts = pieces;
    result.skipped = first.skipped;
    result.playlist = first.release();
    return result;
}

} // namespace

M3uParser::Result M3uParser::parseFile(const QString &path, std::atomic<qint64> *bytesRead, int parts)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.error = QStringLiteral("Die Playlist-Datei kann nicht gelesen werden: %1").arg(file.errorString());
        result.playlist = M3uBuilder(QUrl()).finish();
        return result;
    }
    const QUrl base = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const qint64 size = file.isSequential() ? 0 : file.size();
    int threads = std::clamp(parts, 1, kMaxThreads);
    if (parts == 0 && size >= kPiecesFrom) {
        // One piece a thread: more would let the threads that run take on the share of one
        // that gets no time, but each further piece costs a join of its entries; four
        // pieces on two cores took more CPU than two and were not ready sooner.
        parts = int(std::min<qint64>({QThread::idealThreadCount(), kMaxThreads, size / kPieceMin}));
        threads = parts;
    }
    const int fd = file.handle();
    if (parts > 1 && size > 0 && fd >= 0) {
        const ReadAt readAt = [fd](qint64 offset, char *to, qint64 n) -> qint64 {
            qint64 done = 0;
            while (done < n) {
                const ssize_t got = ::pread(fd, to + done, size_t(n - done), off_t(offset + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return -1;
                if (got == 0)
                    break;
                done += got;
            }
            return done;
        };
        if (!startsGzip(readAt)) {
            if (std::optional<Result> r = parseInPieces(size, readAt, base, parts, threads, bytesRead))
                return std::move(*r);
        }
    }
    return parse(file, base, bytesRead);
}

M3uParser::Result M3uParser::parseInParts(const QByteArray &bytes, const QUrl &base, int parts)
{
    const std::string_view all(bytes.constData(), size_t(bytes.size()));
    const ReadAt readAt = [all](qint64 offset, char *to, qint64 n) -> qint64 {
        return offset >= qint64(all.size()) ? 0 : qint64(all.copy(to, size_t(n), size_t(offset)));
    };
    if (parts > 1 && !bytes.isEmpty() && !startsGzip(readAt)) {
        if (std::optional<Result> r = parseInPieces(bytes.size(), readAt, base, parts, std::min(parts, kMaxThreads), nullptr))
            return std::move(*r);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return parse(buffer, base);
}

QFuture<M3uParser::Result> M3uParser::parseFileInBackground(const QString &path)
{
    return QtConcurrent::run([path] { return parseFile(path); });
}

M3uParser::Result M3uParser::parse(QIODevice &source, const QUrl &base, std::atomic<qint64> *bytesRead)
{
    Result result;
    M3uBuilder builder(base);
    if (!source.isSequential())
        builder.reserveEntries(source.size());
    qint64 total = 0;
    bool ok = true;

    // Counts bytes as they come from the source, so for gzip the progress is in compressed bytes.
    // Relaxed order is enough, as no other data depends on the counter.
    const auto readSome = [&](char *to, qsizetype max) -> qint64 {
        const qint64 n = source.read(to, max);
        if (n < 0) {
            result.error = QStringLiteral("Lesefehler: %1").arg(source.errorString());
            ok = false;
            return -1;
        }
        total += n;
        if (bytesRead)
            bytesRead->store(total, std::memory_order_relaxed);
        return n;
    };
    const auto tooLarge = [&] {
        result.error = QStringLiteral("Die Playlist ist zu groß.");
        ok = false;
    };

    // The first two bytes tell gzip from text; a pipe may hand them over one at a time.
    char magic[2] = {0, 0};
    qsizetype carried = 0;
    while (carried < 2) {
        const qint64 n = readSome(magic + carried, 2 - carried);
        if (n <= 0)
            break;
        carried += qsizetype(n);
    }
    result.gzip = carried == 2 && static_cast<unsigned char>(magic[0]) == 0x1f
        && static_cast<unsigned char>(magic[1]) == 0x8b;

    if (!result.gzip) {
        // The two tested bytes are already gone from the source, so they have to go in first, or
        // the text would lose its beginning.
        if (carried > 0) {
            const auto [to, room] = builder.writable(size_t(carried));
            std::memcpy(to, magic, size_t(carried));
            builder.commit(size_t(carried));
        }
        // Nothing carried means that the source was empty or failed at once, so there is nothing
        // more to read.
        while (ok && carried > 0) {
            const auto [to, room] = builder.writable(size_t(kChunkSize));
            if (!to) {
                tooLarge();
                break;
            }
            const qint64 n = readSome(to, qsizetype(room));
            if (n <= 0)
                break;
            builder.commit(size_t(n));
        }
    } else {
        GzipStream gz;
        std::unique_ptr<char[]> in(new char[size_t(kChunkSize)]);
        z_stream &z = gz.z;
        ok = gz.ok;
        bool inputDone = false;
        bool streamEnd = false;
        // Inflating starts with the two bytes already read; the rest follows once they are used
        // up.
        std::memcpy(in.get(), magic, 2);
        z.next_in = reinterpret_cast<Bytef *>(in.get());
        z.avail_in = 2;
        while (ok) {
            // The buffer may be refilled only when zlib has used all of it, since next_in points
            // into it.
            if (z.avail_in == 0 && !inputDone) {
                const qint64 n = readSome(in.get(), kChunkSize);
                if (n < 0)
                    break;
                inputDone = n == 0;
                z.next_in = reinterpret_cast<Bytef *>(in.get());
                z.avail_in = uInt(n);
            }
            if (streamEnd) {
                // Input counts as complete only if it ends exactly after a gzip member; bytes left
                // over start another member.
                if (z.avail_in == 0 && inputDone)
                    break;
                // Concatenated gzip members are one playlist.
                if (inflateReset(&z) != Z_OK) {
                    ok = false;
                    break;
                }
                streamEnd = false;
                if (z.avail_in == 0)
                    continue;
            }
            const auto [to, room] = builder.writable(size_t(kChunkSize));
            if (!to) {
                tooLarge();
                break;
            }
            z.next_out = reinterpret_cast<Bytef *>(to);
            z.avail_out = uInt(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t produced = room - z.avail_out;
            // Committed before the result is judged, so text inflated ahead of damaged data is
            // kept.
            builder.commit(produced);
            // Z_BUF_ERROR without output only says that zlib needs more input, so it is no error
            // while the source can still deliver.
            if (rc == Z_STREAM_END) {
                streamEnd = true;
            } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced == 0 && !inputDone)) {
                result.error = QStringLiteral("Die gzip-Daten sind beschädigt.");
                ok = false;
            } else if (produced == 0 && inputDone && z.avail_in == 0) {
                result.error = QStringLiteral("Die gzip-Daten enden unerwartet.");
                ok = false;
            }
        }
    }
    result.complete = ok;
    // finish() can still count a last broken entry, so `skipped` has to be read after it. After a
    // failed read the playlist holds what came before the failure, and `complete` tells the
    // difference.
    result.playlist = builder.finish();
    result.skipped = builder.skipped;
    return result;
}
