#include "epgindexfile.h"

#include "platform/logging.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


#include <charconv>
#include <cstring>
#include <cmath>
#include <string>

namespace {

void appendJsonString(std::string &out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void appendSeconds(std::string &out, qint64 ms)
{
    char buf[64];
    const double seconds = double(ms) / 1000.0 - EpgIndexFile::kReferenceOffset;
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    out.append(buf, size_t(res.ptr - buf));
}

std::optional<qint64> msFromSeconds(double seconds)
{
    const double ms = std::round((seconds + EpgIndexFile::kReferenceOffset) * 1000.0);
    // Beyond this the value is no date any reader could mean.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        return std::nullopt;
    return qint64(ms);
}

} // namespace

bool EpgIndexFile::write(const EpgData &data, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::string out;
    out.reserve(1 << 20);
    const auto flush = [&] {
        const bool ok = file.write(out.data(), qint64(out.size())) == qint64(out.size());
        out.clear();
        return ok;
    };

    out.push_back('{');
    bool firstGroup = true;
    for (const EpgData::Group &group : data.groups()) {
        if (!firstGroup)
            out.push_back(',');
        firstGroup = false;
        const QByteArray key = data.channelId(group.key).toUtf8();
        appendJsonString(out, std::string_view(key.constData(), size_t(key.size())));
        out.append(":[");
        QByteArray channelUtf8;
        quint32 channelNumber = std::numeric_limits<quint32>::max();
        for (quint32 i = group.begin; i < group.end; ++i) {
            const EpgData::Entry &e = data.entries()[i];
            if (e.channel != channelNumber) {
                channelNumber = e.channel;
                channelUtf8 = data.channelId(e.channel).toUtf8();
            }
            if (i != group.begin)
                out.push_back(',');
            out.append("{\"channelId\":");
            appendJsonString(out, std::string_view(channelUtf8.constData(), size_t(channelUtf8.size())));
            out.append(",\"start\":");
            appendSeconds(out, e.startMs);
            out.append(",\"stop\":");
            appendSeconds(out, e.stopMs);
            out.append(",\"title\":");
            appendJsonString(out, std::string_view(e.text, e.titleLen));
            if (e.descLen > 0) {
                out.append(",\"desc\":");
                appendJsonString(out, std::string_view(e.text + e.titleLen, e.descLen));
            }
            out.push_back('}');
            if (out.size() > (1 << 20) && !flush())
                return false;
        }
        out.push_back(']');
    }
    out.push_back('}');
    // On disk before the caller renames it over the old index, so not even a
    // power cut leaves a renamed but empty file.
    return flush() && file.flush() && ::fdatasync(file.handle()) == 0;
}

namespace {

/// The file mapped into memory for one read; pages are faulted in up front.
class MappedFile
{
public:
    explicit MappedFile(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void *p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) {
                m_data = static_cast<const char *>(p);
                m_size = size_t(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char *>(m_data), m_size);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const char *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const char *m_data = nullptr;
    size_t m_size = 0;
};

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

/// A single pass over the index file's JSON. The restart of a large guide is bound by
/// this read, so it works straight on the mapped bytes: strings without escapes are
/// handed out in place and copied once, into the guide's own storage. Any JSON value
/// is accepted where the form has no use for it; anything that is not JSON fails.
class IndexReader
{
public:
    IndexReader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    std::shared_ptr<const EpgData> read()
    {
        EpgData::Builder builder;
        if (!expect('{'))
            return nullptr;
        if (peek() == '}') {
            ++m_p;
        } else {
            for (;;) {
                std::string_view key;
                if (!string(key, m_keyBuffer) || !expect(':') || !expect('['))
                    return nullptr;
                const quint32 keyNumber = builder.intern(key);
                if (peek() == ']') {
                    ++m_p;
                } else {
                    for (;;) {
                        if (!programme(builder, keyNumber))
                            return nullptr;
                        const char c = next();
                        if (c == ']')
                            break;
                        if (c != ',')
                            return nullptr;
                    }
                }
                const char c = next();
                if (c == '}')
                    break;
                if (c != ',')
                    return nullptr;
            }
        }
        if (peek() != 0) // only white space may follow
            return nullptr;
        // The file keeps each channel's order as written.
        return builder.finish(false);
    }

private:
    bool programme(EpgData::Builder &builder, quint32 key)
    {
        if (!expect('{'))
            return false;
        bool hasChannel = false, hasStart = false, hasStop = false, hasTitle = false, hasDesc = false;
        double start = 0, stop = 0;
        std::string_view channel, title, desc;
        if (peek() == '}') {
            ++m_p;
        } else {
            for (;;) {
                std::string_view name;
                if (!string(name, m_nameBuffer) || !expect(':'))
                    return false;
                if (name == "channelId") {
                    if (!string(channel, m_channelBuffer))
                        return false;
                    hasChannel = true;
                } else if (name == "start") {
                    if (!number(start))
                        return false;
                    hasStart = true;
                } else if (name == "stop") {
                    if (!number(stop))
                        return false;
                    hasStop = true;
                } else if (name == "title") {
                    if (!string(title, m_titleBuffer))
                        return false;
                    hasTitle = true;
                } else if (name == "desc") {
                    if (peek() == 'n') {
                        if (!literal("null"))
                            return false;
                        hasDesc = false;
                    } else {
                        if (!string(desc, m_descBuffer))
                            return false;
                        hasDesc = true;
                    }
                } else if (!skipValue(0)) {
                    return false;
                }
                const char c = next();
                if (c == '}')
                    break;
                if (c != ',')
                    return false;
            }
        }
        if (!hasChannel || !hasStart || !hasStop || !hasTitle)
            return false;
        const auto startMs = msFromSeconds(start);
        const auto stopMs = msFromSeconds(stop);
        if (!startMs || !stopMs)
            return false;
        builder.add(key, builder.intern(channel), *startMs, *stopMs, title,
                    hasDesc ? desc : std::string_view());
        return true;
    }

    // The next non-blank character without taking it; 0 at the end.
    char peek()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
        return m_p < m_end ? *m_p : 0;
    }
    char next()
    {
        const char c = peek();
        if (c)
            ++m_p;
        return c;
    }
    bool expect(char c) { return next() == c; }

    bool literal(std::string_view word)
    {
        peek();
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool number(double &out)
    {
        const char c = peek();
        if (c != '-' && (c < '0' || c > '9'))
            return false;
        // Whole seconds are what this file holds almost always; read them without
        // the general decimal conversion.
        const char *q = m_p + (c == '-');
        qint64 whole = 0;
        int digits = 0;
        while (q < m_end && *q >= '0' && *q <= '9' && digits < 15) {
            whole = whole * 10 + (*q - '0');
            ++q;
            ++digits;
        }
        if (digits > 0 && (q == m_end || (*q != '.' && *q != 'e' && *q != 'E' && (*q < '0' || *q > '9')))) {
            out = double(c == '-' ? -whole : whole);
            m_p = q;
            return true;
        }
        const auto res = std::from_chars(m_p, m_end, out);
        if (res.ec != std::errc() || !std::isfinite(out))
            return false;
        m_p = res.ptr;
        return true;
    }

    int hex4()
    {
        if (m_end - m_p < 4)
            return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return -1;
        }
        return v;
    }

    // A string's text: in place when it has no escapes, else decoded into `buffer`.
    bool string(std::string_view &out, std::string &buffer)
    {
        if (!expect('"'))
            return false;
        const char *begin = m_p;
        const char *quote = static_cast<const char *>(std::memchr(m_p, '"', size_t(m_end - m_p)));
        if (!quote)
            return false;
        if (!std::memchr(begin, '\\', size_t(quote - begin))) {
            out = std::string_view(begin, size_t(quote - begin));
            m_p = quote + 1;
            return true;
        }
        buffer.clear();
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"') {
                out = buffer;
                return true;
            }
            if (c != '\\') {
                buffer.push_back(c);
                continue;
            }
            if (m_p >= m_end)
                return false;
            switch (*m_p++) {
            case '"': buffer.push_back('"'); break;
            case '\\': buffer.push_back('\\'); break;
            case '/': buffer.push_back('/'); break;
            case 'b': buffer.push_back('\b'); break;
            case 'f': buffer.push_back('\f'); break;
            case 'n': buffer.push_back('\n'); break;
            case 'r': buffer.push_back('\r'); break;
            case 't': buffer.push_back('\t'); break;
            case 'u': {
                int unit = hex4();
                if (unit < 0)
                    return false;
                char32_t code = char32_t(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                appendUtf8(buffer, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool skipValue(int depth)
    {
        if (depth > 64)
            return false;
        const char c = peek();
        std::string_view ignored;
        switch (c) {
        case '"': return string(ignored, m_skipBuffer);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '{':
        case '[': {
            ++m_p;
            const char close = c == '{' ? '}' : ']';
            if (peek() == close) {
                ++m_p;
                return true;
            }
            for (;;) {
                if (c == '{' && (!string(ignored, m_skipBuffer) || !expect(':')))
                    return false;
                if (!skipValue(depth + 1))
                    return false;
                const char n = next();
                if (n == close)
                    return true;
                if (n != ',')
                    return false;
            }
        }
        default: {
            double d;
            return number(d);
        }
        }
    }

    const char *m_p;
    const char *m_end;
    std::string m_keyBuffer, m_nameBuffer, m_channelBuffer, m_titleBuffer, m_descBuffer, m_skipBuffer;
};

} // namespace

std::shared_ptr<const EpgData> EpgIndexFile::read(const QString &path)
{
    const MappedFile file(path);
    if (!file.data())
        return nullptr;
    return fromBytes(QByteArrayView(file.data(), qsizetype(file.size())));
}

std::shared_ptr<const EpgData> EpgIndexFile::fromBytes(QByteArrayView bytes)
{
    return IndexReader(bytes.data(), bytes.data() + bytes.size()).read();
}
