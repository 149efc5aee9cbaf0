#include "xmltvparser.h"

#include <QSet>

#include "platform/logging.h"

#include <QFile>

#include <expat.h>
#include <iconv.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Frees the parser on whichever path parse() returns.
struct ParserDeleter
{
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};
using ExpatParser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// An iconv descriptor is handled as a plain pointer here, so a unique_ptr<void> can hold it and
// close it on the early returns below.
struct IconvCloser
{
    void operator()(void *cd) const { iconv_close(iconv_t(cd)); }
};

// Expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII itself. Guides also come
// in windows-1252, ISO-8859-15, ISO-8859-2 and other single-byte encodings:
// for those, iconv tells expat which character each byte stands for. An
// encoding where a byte can begin a longer sequence is refused, as before.
int XMLCALL singleByteEncoding(void *, const XML_Char *name, XML_Encoding *info)
{
    // Naming the byte order keeps iconv from writing a byte order mark, so one character is
    // exactly four output bytes.
    const iconv_t raw = iconv_open("UTF-32LE", name);
    // Failure is (iconv_t)-1, not null. It has to be caught before the unique_ptr takes over,
    // which would otherwise close a descriptor that was never opened.
    if (raw == iconv_t(-1))
        return XML_STATUS_ERROR;
    const std::unique_ptr<void, IconvCloser> cd(raw);
    for (int b = 0; b < 256; ++b) {
        // Back to the initial state, so a byte is judged on its own and not as the continuation of
        // the one tried before it.
        iconv(raw, nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        char out[8] = {};
        char *inPtr = &in;
        char *outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        const size_t done = iconv(raw, &inPtr, &inLeft, &outPtr, &outLeft);
        // EINVAL means the input stopped inside a longer sequence. Other failures mean this byte
        // has no character, which expat takes as -1 and reports if the byte turns up.
        if (done == size_t(-1)) {
            if (errno == EINVAL)
                return XML_STATUS_ERROR; // a lead byte: not a single-byte encoding
            info->map[b] = -1;           // a byte the encoding does not define
            continue;
        }
        // A map entry holds one character, so a byte that yields none or several cannot be
        // described to expat.
        if (sizeof out - outLeft != 4)
            return XML_STATUS_ERROR;
        const auto *u = reinterpret_cast<const unsigned char *>(out);
        // In windows-1252 the byte 0x80 is the euro sign: iconv writes AC 20 00 00, which is put
        // together here as 0x20AC.
        info->map[b] = int(u[0] | (u[1] << 8) | (u[2] << 16) | (u[3] << 24));
    }
    // A converter is needed for multi-byte sequences alone, and those were refused above; the map
    // is enough.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

/// Owns a zlib inflate stream set up for gzip members.
class GzipStream
{
public:
    GzipStream()
    {
        std::memset(&m_z, 0, sizeof m_z);
        // Adding 16 makes zlib expect a gzip header and trailer instead of its own format. The
        // zeroed struct selects zlib's default allocators, and m_ok remembers whether there is a
        // state for inflateEnd() to release.
        m_ok = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipStream()
    {
        if (m_ok)
            inflateEnd(&m_z);
    }
    // A copy would share the inflate state, and both destructors would release it.
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    bool ok() const { return m_ok; }
    z_stream &z() { return m_z; }

private:
    z_stream m_z;
    bool m_ok = false;
};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks nothing: the caller must have made sure that the range lies inside s and holds digits.
// With the two or four digits read here, the int cannot overflow.
int digits(std::string_view s, size_t pos, size_t count)
{
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts years from March, so a leap day comes last and month lengths follow one formula. For
    // 2024-01-01 the year becomes 2023, giving era 5, yoe 23, doy 306 and doe 8706; 5 * 146097 +
    // 8706 - 719468 is day 19723.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399 and so valid as an
    // unsigned number.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// The month must be 1..12, since it indexes the table unchecked.
unsigned daysInMonth(int y, int m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return kDays[m - 1];
}

// "yyyyMMddHHmmss" at the start of s, as ms since 1970 in UTC.
std::optional<qint64> localDigitsMs(std::string_view s)
{
    // Reads 14 characters without looking at the size; parseTimeMs() turns shorter text away
    // first.
    for (size_t i = 0; i < 14; ++i)
        if (!isDigit(s[i]))
            return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 4, 2), d = digits(s, 6, 2);
    const int h = digits(s, 8, 2), mi = digits(s, 10, 2), se = digits(s, 12, 2);
    // The order matters: the month is tested before daysInMonth() uses it as an index. A 30
    // February, an hour of 24 or a second of 60 makes the whole time unreadable instead of rolling
    // over.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || unsigned(d) > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return (daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + se) * 1000;
}

// "+HHMM" or "+HH:MM" (or '-') as the whole of s, in seconds east of UTC.
std::optional<int> zoneOffsetSeconds(std::string_view s)
{
    if (s.size() != 5 && s.size() != 6)
        return std::nullopt;
    if (s[0] != '+' && s[0] != '-')
        return std::nullopt;
    // The minutes start at index 3 in "+0200" and at index 4 in "+02:00", behind the colon.
    const size_t minutesAt = s.size() == 6 ? 4 : 3;
    if (s.size() == 6 && s[3] != ':')
        return std::nullopt;
    if (!isDigit(s[1]) || !isDigit(s[2]) || !isDigit(s[minutesAt]) || !isDigit(s[minutesAt + 1]))
        return std::nullopt;
    const int h = digits(s, 1, 2), m = digits(s, minutesAt, 2);
    if (h > 23 || m > 59)
        return std::nullopt;
    const int seconds = h * 3600 + m * 60;
    // The sign covers hours and minutes together: "-0330" is -(10800 + 1800) = -12600 seconds.
    return s[0] == '-' ? -seconds : seconds;
}

// A fixed list instead of std::isspace(), whose answer depends on the C locale.
bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the UTF-8 sequence starting at s[i]; 1 for anything malformed.
size_t sequenceLength(unsigned char lead)
{
    // Looks at the lead byte alone. Whether that many bytes are really there is for the caller to
    // check, as both loops in trimmedUtf8() do.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// Expects `len` from sequenceLength() and that many bytes from i on. The no-break space C2 A0
// gives (0x02 << 6) | 0x20 = U+00A0.
char32_t decodeAt(std::string_view s, size_t i, size_t len)
{
    const auto b = [&](size_t k) { return char32_t(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    const auto lead = static_cast<unsigned char>(s[i]);
    switch (len) {
    case 2: return (char32_t(lead & 0x1F) << 6) | b(1);
    case 3: return (char32_t(lead & 0x0F) << 12) | (b(1) << 6) | b(2);
    case 4: return (char32_t(lead & 0x07) << 18) | (b(1) << 12) | (b(2) << 6) | b(3);
    default: return lead;
    }
}

// Trims white space and line breaks, Unicode ones included (a no-break space is
// white space to a reader), without leaving UTF-8.
std::string_view trimmedUtf8(std::string_view s)
{
    while (!s.empty()) {
        const auto lead = static_cast<unsigned char>(s.front());
        if (lead < 0x80) {
            if (!isAsciiSpace(lead))
                break;
            s.remove_prefix(1);
            continue;
        }
        const size_t len = sequenceLength(lead);
        // A sequence that runs past the end stops the trimming, so decodeAt() never reads outside
        // the view.
        if (len > s.size() || !QChar::isSpace(decodeAt(s, 0, len)))
            break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        const auto last = static_cast<unsigned char>(s.back());
        if (last < 0x80) {
            if (!isAsciiSpace(last))
                break;
            s.remove_suffix(1);
            continue;
        }
        // From the end the lead byte has to be searched for: this steps back over continuation
        // bytes, at most three, as a sequence has no more than four bytes.
        size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        const size_t len = s.size() - start;
        // If the lead byte announces another length than was found, the bytes are no whole
        // character and stay in the text.
        if (sequenceLength(static_cast<unsigned char>(s[start])) != len || !QChar::isSpace(decodeAt(s, start, len)))
            break;
        s.remove_suffix(len);
    }
    return s;
}

/// The handler of one parse: the open programme and what has been gathered.
struct Handler
{
    EpgData::Builder builder;
    bool inProgramme = false;
    bool hasChannel = false;
    std::string channel;
    // Empty when the attribute is missing or parseTimeMs() could not read it; either way the
    // programme is dropped at its end tag.
    std::optional<qint64> start;
    std::optional<qint64> stop;
    bool hasTitle = false;
    bool hasDesc = false;
    std::string title;
    std::string desc;
    // Shared by title, desc and display-name. It is cleared at their start and end tags, so text
    // lying between elements does not leak into the next one.
    std::string textBuffer;
    // <channel> elements: the ids and display names the matcher compares against.
    QList<GuideChannelNames> channels;
    bool inChannel = false;
    bool inDisplayName = false;

    // The strings channel, title and desc keep their old content; the has... flags say whether it
    // belongs to the open programme. Read them only behind their flag.
    void reset()
    {
        inProgramme = false;
        hasChannel = hasTitle = hasDesc = false;
        start.reset();
        stop.reset();
        textBuffer.clear();
    }

    static void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **atts)
    {
        auto *h = static_cast<Handler *>(user);
        if (std::strcmp(name, "programme") == 0) {
            h->reset();
            h->inProgramme = true;
            // Expat passes attributes as name, value, name, value, closed by a null pointer, hence
            // the step of two.
            for (const XML_Char **a = atts; a[0]; a += 2) {
                if (std::strcmp(a[0], "channel") == 0) {
                    h->hasChannel = true;
                    h->channel.assign(a[1]);
                } else if (std::strcmp(a[0], "start") == 0) {
                    h->start = XmltvParser::parseTimeMs(a[1]);
                } else if (std::strcmp(a[0], "stop") == 0) {
                    h->stop = XmltvParser::parseTimeMs(a[1]);
                }
            }
        } else if (std::strcmp(name, "title") == 0 || std::strcmp(name, "desc") == 0) {
            // Inside a programme onText() also collects the line breaks between elements; they are
            // thrown away here before the real text begins.
            h->textBuffer.clear();
        } else if (std::strcmp(name, "channel") == 0 && !h->inProgramme) {
            // The entry is appended before its id is known to be usable, so that display names
            // have a place to go. onEnd() removes it again if the id stayed empty.
            h->inChannel = true;
            GuideChannelNames channel;
            for (const XML_Char **a = atts; a[0]; a += 2)
                if (std::strcmp(a[0], "id") == 0)
                    {
                    const std::string_view id = trimmedUtf8(a[1]);
                    channel.id = QString::fromUtf8(id.data(), qsizetype(id.size()));
                }
            h->channels.append(channel);
        } else if (h->inChannel && std::strcmp(name, "display-name") == 0) {
            h->inDisplayName = true;
            h->textBuffer.clear();
        }
    }

    static void XMLCALL onText(void *user, const XML_Char *s, int len)
    {
        auto *h = static_cast<Handler *>(user);
        // Expat may hand over one text in several pieces, at a chunk border or an entity for
        // instance, so pieces are appended and not assigned.
        if (h->inProgramme || h->inDisplayName)
            h->textBuffer.append(s, size_t(len));
    }

    static void XMLCALL onEnd(void *user, const XML_Char *name)
    {
        auto *h = static_cast<Handler *>(user);
        if (std::strcmp(name, "title") == 0) {
            // The first title counts and later ones, such as translations, are ignored. That holds
            // even if the first is empty, and the programme is then dropped.
            if (!h->hasTitle) {
                h->hasTitle = true;
                h->title.assign(trimmedUtf8(h->textBuffer));
            }
            h->textBuffer.clear();
        } else if (std::strcmp(name, "desc") == 0) {
            if (!h->hasDesc) {
                h->hasDesc = true;
                h->desc.assign(trimmedUtf8(h->textBuffer));
            }
            h->textBuffer.clear();
        } else if (h->inDisplayName && std::strcmp(name, "display-name") == 0) {
            h->inDisplayName = false;
            const std::string_view text = trimmedUtf8(h->textBuffer);
            // While a display name is open, last() is the channel around it, because inDisplayName
            // is set only inside a channel.
            if (!text.empty())
                h->channels.last().names.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
            h->textBuffer.clear();
        } else if (h->inChannel && std::strcmp(name, "channel") == 0) {
            h->inChannel = h->inDisplayName = false;
            if (h->channels.last().id.isEmpty())
                h->channels.removeLast();
        } else if (std::strcmp(name, "programme") == 0) {
            // A programme needs a channel, two readable times and a title that is not blank. A
            // missing description is no obstacle and is passed on as an empty view.
            if (h->hasChannel && h->start && h->stop && h->hasTitle && !h->title.empty()) {
                const quint32 id = h->builder.intern(h->channel);
                h->builder.add(id, id, *h->start, *h->stop, h->title,
                               h->hasDesc ? std::string_view(h->desc) : std::string_view());
            }
            h->reset();
        }
    }
};

} // namespace

// "20240101120000 +0200" reads as 1704110400000 ms for the bare digits; taking off 7200 s gives
// 1704103200000, which is 10:00 UTC.
std::optional<qint64> XmltvParser::parseTimeMs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Guards the unchecked indexing in localDigitsMs().
    if (text.size() < 14)
        return std::nullopt;
    const std::optional<qint64> local = localDigitsMs(text);
    if (!local)
        return std::nullopt;
    // Guides write the offset as "+0200" and, just as often, "+02:00"; reading the
    // latter as UTC would shift every programme, so both forms count as a zone.
    if (text.size() > 15 && text[14] == ' ') {
        // East of UTC the local clock is ahead, so the offset is subtracted. A zone that cannot be
        // read, such as a name, is ignored and the digits stand as UTC.
        if (const auto offset = zoneOffsetSeconds(text.substr(15)))
            return *local - qint64(*offset) * 1000;
    }
    return local;
}

QDateTime XmltvParser::parseTime(const QString &text)
{
    // The bytes need a name of their own: the view passed below points into them.
    const QByteArray utf8 = text.toUtf8();
    const auto ms = parseTimeMs(std::string_view(utf8.constData(), size_t(utf8.size())));
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : QDateTime();
}

XmltvParser::Result XmltvParser::parseFile(const QString &path, std::atomic<qint64> *bytesRead)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.error = file.errorString();
        // Callers rely on `data` not being null, so even a file that cannot be opened gets an
        // empty guide.
        result.data = EpgData::Builder().finish(true);
        return result;
    }
    return parse(file, bytesRead);
}

XmltvParser::Result XmltvParser::parse(QIODevice &source, std::atomic<qint64> *bytesRead)
{
    Result result;
    // Declared before the parser, which keeps its address, and therefore destroyed after it.
    Handler handler;

    ExpatParser parser(XML_ParserCreate(nullptr));
    if (!parser) {
        result.data = handler.builder.finish(true);
        return result;
    }
    // A guide is data from the network: never fetch what it references. Expat's
    // protection against entity amplification stays at its defaults.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(parser.get(), &singleByteEncoding, nullptr);
    // This pointer comes back as the `user` argument of the callbacks, which cast it to Handler.
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(parser.get(), &Handler::onStart, &Handler::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &Handler::onText);

    qint64 total = 0;
    // One read of at most `max` bytes; 0 at the end, -1 (with the error kept) when it fails.
    const auto readSome = [&](char *to, qsizetype max) -> qint64 {
        const qint64 n = source.read(to, max);
        if (n < 0) {
            result.error = source.errorString();
            return -1;
        }
        total += n;
        // A lone progress counter that orders no other data, so relaxed is enough. For gzip it
        // counts compressed bytes, which makes it comparable to the file size.
        if (bytesRead)
            bytesRead->store(total, std::memory_order_relaxed);
        return n;
    };

    // The first two bytes tell gzip from plain XML. A pipe or a socket may hand
    // them over one at a time, so they are read, not peeked, and go to the
    // parser (or to zlib) first.
    char magic[2] = {0, 0};
    qsizetype carried = 0;
    bool ok = true;
    while (carried < 2) {
        const qint64 n = readSome(magic + carried, 2 - carried);
        if (n < 0)
            ok = false;
        // A source with fewer than two bytes ends here without a failure and takes the plain path,
        // where expat judges it.
        if (n <= 0)
            break;
        carried += qsizetype(n);
    }
    result.gzip = carried == 2 && static_cast<unsigned char>(magic[0]) == 0x1f
        && static_cast<unsigned char>(magic[1]) == 0x8b;

    // Clearing `ok` is what ends the read loops. `final` tells expat that nothing follows, so
    // elements still open become an error.
    const auto feed = [&](qsizetype len, bool final) {
        if (XML_ParseBuffer(parser.get(), int(len), final) == XML_STATUS_ERROR) {
            result.error = QStringLiteral("%1 (Zeile %2)")
                               .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get()))))
                               .arg(XML_GetCurrentLineNumber(parser.get()));
            ok = false;
        }
    };

    if (!result.gzip) {
        while (ok) {
            // Reading straight into expat's own buffer saves a copy. It has to be asked for anew
            // before each XML_ParseBuffer() call.
            auto *buf = static_cast<char *>(XML_GetBuffer(parser.get(), int(kChunkSize)));
            if (!buf) {
                ok = false;
                break;
            }
            // On the first pass the bytes already read go in front and the read fills the
            // remaining 262142; after that `carried` is 0 and nothing is copied.
            std::memcpy(buf, magic, size_t(carried));
            const qint64 n = readSome(buf + carried, kChunkSize - carried);
            if (n < 0) {
                ok = false;
                break;
            }
            feed(carried + qsizetype(n), n == 0);
            carried = 0;
            if (n == 0)
                break;
        }
    } else {
        GzipStream gz;
        std::unique_ptr<char[]> in(new char[kChunkSize]);
        z_stream &z = gz.z();
        ok = gz.ok();
        bool inputDone = false;
        bool streamEnd = false;
        // With these two bytes as its first input zlib sees the header whole, and the loop starts
        // without a read.
        std::memcpy(in.get(), magic, size_t(carried));
        z.next_in = reinterpret_cast<Bytef *>(in.get());
        z.avail_in = uInt(carried);
        while (ok) {
            // Refills only once zlib has used up the buffer, as a read overwrites it from the
            // start.
            if (z.avail_in == 0 && !inputDone) {
                const qint64 n = readSome(in.get(), kChunkSize);
                if (n < 0) {
                    ok = false;
                    break;
                }
                inputDone = n == 0;
                z.next_in = reinterpret_cast<Bytef *>(in.get());
                z.avail_in = uInt(n);
            }
            // Placed after the refill, so avail_in shows whether another member follows. The
            // closing call to expat is made here, since the end of one member need not be the end
            // of the document.
            if (streamEnd) {
                if (z.avail_in == 0 && inputDone) {
                    feed(0, true);
                    break;
                }
                // Concatenated gzip members form one document.
                if (inflateReset(&z) != Z_OK) {
                    ok = false;
                    break;
                }
                streamEnd = false;
                if (z.avail_in == 0)
                    continue;
            }
            void *buf = XML_GetBuffer(parser.get(), int(kChunkSize));
            if (!buf) {
                ok = false;
                break;
            }
            z.next_out = static_cast<Bytef *>(buf);
            z.avail_out = uInt(kChunkSize);
            // Inflates directly into expat's buffer. Z_BUF_ERROR without output just asks for more
            // input as long as the source has some; other codes besides Z_OK and Z_STREAM_END end
            // the parse.
            const int rc = inflate(&z, Z_NO_FLUSH);
            const qsizetype produced = kChunkSize - qsizetype(z.avail_out);
            if (rc == Z_STREAM_END) {
                streamEnd = true;
            } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced == 0 && !inputDone)) {
                result.error = QString::fromLatin1(z.msg ? z.msg : "gzip");
                // What was inflated before the fault still goes to expat, so the programmes in it
                // are kept.
                feed(produced, false);
                ok = false;
                break;
            }
            if (produced > 0 || rc == Z_STREAM_END)
                feed(produced, false);
            else if (inputDone && z.avail_in == 0) {
                // Input ended in the middle of a gzip member: the document is cut off.
                result.error = QStringLiteral("unerwartetes Ende der gzip-Daten");
                ok = false;
                break;
            }
        }
    }

    result.complete = ok;
    if (!ok)
        qCInfo(lcGuide) << "guide read incompletely:" << result.error;
    // Only a document read to its end is sorted by start; what a broken one
    // yielded stays in document order.
    result.data = handler.builder.finish(ok);
    result.channels = std::move(handler.channels);
    return result;
}

QList<GuideChannelNames> XmltvParser::withUndeclared(const EpgData &data, QList<GuideChannelNames> channels)
{
    QSet<QString> declared;
    for (const GuideChannelNames &c : channels)
        declared.insert(c.id);
    for (const EpgData::Group &g : data.groups()) {
        const QString &id = data.channelId(g.key);
        if (!declared.contains(id)) {
            declared.insert(id);
            channels.append(GuideChannelNames{id, {}});
        }
    }
    return channels;
}
