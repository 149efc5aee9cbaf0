#include "xtreamdecoder.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <string_view>

using namespace simdjson;

namespace {

// Thrown inside this file only; every entry point turns it into a Result.
struct DecodeFailure
{
    QString message;
};

[[noreturn]] void fail(const QString &message)
{
    throw DecodeFailure{message};
}

QString typeName(ondemand::json_type t)
{
    switch (t) {
    case ondemand::json_type::array: return QStringLiteral("Liste");
    case ondemand::json_type::object: return QStringLiteral("Objekt");
    case ondemand::json_type::number: return QStringLiteral("Zahl");
    case ondemand::json_type::string: return QStringLiteral("Text");
    case ondemand::json_type::boolean: return QStringLiteral("Wahrheitswert");
    case ondemand::json_type::null: return QStringLiteral("null");
    }
    return QStringLiteral("?");
}

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ondemand::json_type typeOf(ondemand::value &v)
{
    ondemand::json_type t;
    if (auto err = v.type().get(t))
        fail(QStringLiteral("kein gültiges JSON (%1)").arg(QString::fromUtf8(error_message(err))));
    return t;
}

// --- Numbers -------------------------------------------------------------------------------
// Read from the raw token so that values beyond 64 bits never fail a document: they read as absent.

std::string_view trimmedToken(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then digits only.
bool isWholeInteger(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    if (s.empty())
        return false;
    for (char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Decimal floating-point text: optional sign, digits with an optional fraction (or a bare
// fraction), optional exponent. No blanks, no "inf"/"nan", no hexadecimal.
bool isDecimalNumber(std::string_view s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) { ++i; ++intDigits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) { ++i; ++fracDigits; }
    }
    if (intDigits + fracDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) { ++i; ++expDigits; }
        if (expDigits == 0)
            return false;
    }
    return i == s.size();
}

std::optional<qint64> parseInteger(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    qint64 value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    d = std::trunc(d);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> parseTruncated(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return truncated(d);
}

std::string_view numberToken(ondemand::value &v)
{
    return trimmedToken(v.raw_json_token());
}

// A JSON number token: whole numbers exactly, fractions truncated toward zero.
std::optional<qint64> numberValue(std::string_view token)
{
    if (isWholeInteger(token))
        return parseInteger(token);
    if (isDecimalNumber(token))
        return parseTruncated(token);
    return std::nullopt;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

constexpr char32_t replacementCharacter = 0xFFFD;

std::optional<char32_t> hex4(std::string_view s, size_t at)
{
    if (at + 4 > s.size())
        return std::nullopt;
    char32_t c = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char h = s[i];
        c <<= 4;
        if (h >= '0' && h <= '9') c |= char32_t(h - '0');
        else if (h >= 'a' && h <= 'f') c |= char32_t(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') c |= char32_t(h - 'A' + 10);
        else return std::nullopt;
    }
    return c;
}

// The escapes of a JSON string's content, read the forgiving way: a surrogate escape without its
// partner (panels cut emoji in half) and an unknown escape each become U+FFFD, and the text stays.
std::string unescapedForgiving(std::string_view content)
{
    std::string out;
    out.reserve(content.size());
    for (size_t i = 0; i < content.size();) {
        const char c = content[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= content.size()) {
            appendUtf8(out, replacementCharacter);
            break;
        }
        const char e = content[i + 1];
        i += 2;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            const auto unit = hex4(content, i);
            if (!unit) {
                appendUtf8(out, replacementCharacter);
                break;
            }
            i += 4;
            if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                const auto low = (i + 1 < content.size() && content[i] == '\\' && content[i + 1] == 'u')
                    ? hex4(content, i + 2) : std::nullopt;
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                    i += 6;
                } else {
                    appendUtf8(out, replacementCharacter);
                }
            } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                appendUtf8(out, replacementCharacter);
            } else {
                appendUtf8(out, *unit);
            }
            break;
        }
        default:
            appendUtf8(out, replacementCharacter);
        }
    }
    return out;
}

// simdjson refuses a whole string over one broken escape; the raw token is read again forgivingly
// into `scratch`. The token is taken before the attempt, since a failed attempt has moved past it.
std::string_view stringText(ondemand::value &v, std::string &scratch)
{
    const std::string_view raw = trimmedToken(v.raw_json_token());
    std::string_view s;
    if (!v.get_string().get(s))
        return s;
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return {};
    scratch = unescapedForgiving(raw.substr(1, raw.size() - 2));
    return scratch;
}

QString stringValue(ondemand::value &v)
{
    std::string scratch;
    return fromUtf8(stringText(v, scratch));
}

// --- Lenient readers -------------------------------------------------------------------------

std::optional<qint64> flexInt(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::number:
        return numberValue(numberToken(v));
    case ondemand::json_type::string: {
        std::string scratch;
        const std::string_view s = stringText(v, scratch);
        if (s.empty())
            return std::nullopt;
        if (isWholeInteger(s))
            return parseInteger(s);
        if (isDecimalNumber(s))
            return parseTruncated(s);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> flexString(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::string: {
        std::string scratch;
        const std::string_view s = stringText(v, scratch);
        if (s.empty())
            return std::nullopt;
        return fromUtf8(s);
    }
    case ondemand::json_type::number:
        if (auto n = numberValue(numberToken(v)))
            return QString::number(*n);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// --- Detail readers --------------------------------------------------------------------------
// Detail answers are read field by field: a value of an unexpected kind reads as absent and the
// rest of the answer stays. Real panels write the same field as text, number or boolean.

// A number token as text: whole numbers in decimal, other finite numbers in their shortest form.
std::optional<QString> numberText(std::string_view token)
{
    if (isWholeInteger(token)) {
        if (auto n = parseInteger(token))
            return QString::number(*n);
        return fromUtf8(token);
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(d))
        return std::nullopt;
    if (d == std::trunc(d) && d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return QString::number(qint64(d));
    char buffer[32];
    auto [end, convError] = std::to_chars(std::begin(buffer), std::end(buffer), d);
    if (convError != std::errc())
        return std::nullopt;
    return QString::fromLatin1(buffer, end - buffer);
}

std::optional<QString> detailText(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::string:
        return stringValue(v);
    case ondemand::json_type::number:
        return numberText(numberToken(v));
    default:
        return std::nullopt;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text holding a whole number: blanks around it allowed, and a fraction of zeros ("3.00").
std::optional<qint64> wholeNumberInText(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = s.substr(dot + 1);
        if (fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        s = s.substr(0, dot);
    }
    if (!isWholeInteger(s))
        return std::nullopt;
    return parseInteger(s);
}

std::optional<qint64> detailInt(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::number: {
        const std::string_view token = numberToken(v);
        if (isWholeInteger(token))
            return parseInteger(token);
        double d = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
        if (ec != std::errc() || ptr != token.data() + token.size() || d != std::trunc(d))
            return std::nullopt;
        return truncated(d);
    }
    case ondemand::json_type::string: {
        std::string scratch;
        return wholeNumberInText(stringText(v, scratch));
    }
    case ondemand::json_type::boolean: {
        bool b = false;
        if (v.get_bool().get(b))
            return std::nullopt;
        return b ? 1 : 0;
    }
    default:
        return std::nullopt;
    }
}

// An object; anything else, the empty list PHP writes for an empty map included, is absent.
std::optional<ondemand::object> detailObject(ondemand::value &v)
{
    if (typeOf(v) != ondemand::json_type::object)
        return std::nullopt;
    ondemand::object o;
    if (v.get_object().get(o))
        return std::nullopt;
    return o;
}

std::optional<ondemand::array> detailArray(ondemand::value &v)
{
    if (typeOf(v) != ondemand::json_type::array)
        return std::nullopt;
    ondemand::array a;
    if (v.get_array().get(a))
        return std::nullopt;
    return a;
}

// Visits every member of an object; the visitor reads the values it knows and leaves the rest.
// A member whose key cannot be read is none the app knows, so it is passed over.
template<typename F>
void forEachField(ondemand::object &o, F &&visit)
{
    for (auto fieldResult : o) {
        ondemand::field field;
        if (std::move(fieldResult).get(field))
            fail(QStringLiteral("kein gültiges JSON-Objekt"));
        std::string_view key;
        if (field.unescaped_key().get(key))
            continue;
        ondemand::value value = field.value();
        visit(key, value);
    }
}

template<typename F>
void forEachElement(ondemand::array &a, F &&visit)
{
    qsizetype index = 0;
    for (auto elementResult : a) {
        ondemand::value value;
        if (std::move(elementResult).get(value))
            fail(QStringLiteral("kein gültiges JSON-Listenelement"));
        visit(index++, value);
    }
}

// A list keeps its text elements; a single non-empty text is a list of one (panels with one
// backdrop write it bare).
std::optional<QStringList> detailTextList(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::array: {
        auto a = detailArray(v);
        if (!a)
            return std::nullopt;
        QStringList texts;
        forEachElement(*a, [&](qsizetype, ondemand::value &e) {
            if (typeOf(e) == ondemand::json_type::string)
                texts.push_back(stringValue(e));
        });
        return texts;
    }
    case ondemand::json_type::string: {
        QString text = stringValue(v);
        if (text.isEmpty())
            return std::nullopt;
        return QStringList{text};
    }
    default:
        return std::nullopt;
    }
}

// --- Documents -------------------------------------------------------------------------------

ondemand::json_type documentType(ondemand::document &doc)
{
    ondemand::json_type t;
    if (auto err = doc.type().get(t))
        fail(err == EMPTY ? QStringLiteral("leere Antwort")
                          : QStringLiteral("kein gültiges JSON (%1)").arg(QString::fromUtf8(error_message(err))));
    return t;
}

// Windows-1252 characters for the bytes 0x80 to 0x9F; the five it leaves undefined stay C1 controls.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the well-formed UTF-8 sequence at `p`, or 0 when the bytes there are not one.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b == 0xE0) length = 3, low = 0xA0;
    else if (b == 0xED) length = 3, high = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) length = 3;
    else if (b == 0xF0) length = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) length = 4;
    else if (b == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (end - p < length)
        return 0;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

// Panels that store Latin-1 send its bytes inside otherwise UTF-8 answers. Each byte that is not
// part of a well-formed sequence is read as Windows-1252, a superset of Latin-1's printable range.
QByteArray withLatinBytesRead(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size() + json.size() / 8 + qsizetype(SIMDJSON_PADDING));
    const auto *p = reinterpret_cast<const unsigned char *>(json.constData());
    const auto *end = p + json.size();
    while (p < end) {
        if (const int n = utf8SequenceLength(p, end)) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
            continue;
        }
        const char16_t c = *p < 0xA0 ? windows1252High[*p - 0x80] : char16_t(*p);
        std::string encoded;
        appendUtf8(encoded, c);
        out.append(encoded.data(), qsizetype(encoded.size()));
        ++p;
    }
    return out;
}

enum class Encoding { Forgiving, Strict };

template<typename T, typename F>
XtreamDecoder::Result<T> run(QByteArray &json, F &&body, Encoding encoding = Encoding::Forgiving)
{
    if (encoding == Encoding::Forgiving && !simdjson::validate_utf8(json.constData(), size_t(json.size())))
        json = withLatinBytesRead(json);
    // The parser reads up to SIMDJSON_PADDING bytes past the end. Most answers arrive with that
    // room already allocated (the client reserves it); only others are copied once.
    if (json.data_ptr().freeSpaceAtEnd() < qsizetype(SIMDJSON_PADDING))
        json.reserve(json.size() + qsizetype(SIMDJSON_PADDING));
    try {
        ondemand::parser parser;
        ondemand::document doc;
        padded_string_view view(json.constData(), size_t(json.size()), size_t(json.size()) + SIMDJSON_PADDING);
        if (auto err = parser.iterate(view).get(doc))
            fail(QStringLiteral("kein gültiges JSON (%1)").arg(QString::fromUtf8(error_message(err))));
        T value = body(doc);
        return {std::move(value), {}};
    } catch (const DecodeFailure &f) {
        return {std::nullopt, f.message};
    } catch (const simdjson_error &e) {
        return {std::nullopt, QStringLiteral("kein gültiges JSON (%1)").arg(QString::fromUtf8(e.what()))};
    }
}

template<typename Record, typename F>
XtreamDecoder::Result<QList<Record>> decodeList(QByteArray &json, F &&readField)
{
    return run<QList<Record>>(json, [&](ondemand::document &doc) {
        const auto t = documentType(doc);
        if (t != ondemand::json_type::array)
            fail(QStringLiteral("erwartet eine Liste, erhalten %1").arg(typeName(t)));
        ondemand::array a;
        if (doc.get_array().get(a))
            fail(QStringLiteral("erwartet eine Liste"));
        QList<Record> list;
        // One cheap pass over the structure spares the list's regrowth copies on 100 000 records.
        size_t count = 0;
        if (!a.count_elements().get(count))
            list.reserve(qsizetype(count));
        forEachElement(a, [&](qsizetype index, ondemand::value &v) {
            const auto et = typeOf(v);
            if (et != ondemand::json_type::object)
                fail(QStringLiteral("Eintrag %1 der Liste ist kein Objekt, sondern %2").arg(index).arg(typeName(et)));
            ondemand::object o;
            if (v.get_object().get(o))
                fail(QStringLiteral("Eintrag %1 der Liste ist kein Objekt").arg(index));
            // Built in place; emplace_back() would construct a temporary and move it.
            list.resize(list.size() + 1);
            Record &r = list.last();
            forEachField(o, [&](std::string_view key, ondemand::value &value) { readField(r, key, value); });
        });
        return list;
    });
}

ondemand::object documentObject(ondemand::document &doc)
{
    const auto t = documentType(doc);
    if (t != ondemand::json_type::object)
        fail(QStringLiteral("erwartet ein Objekt, erhalten %1").arg(typeName(t)));
    ondemand::object o;
    if (doc.get_object().get(o))
        fail(QStringLiteral("erwartet ein Objekt"));
    return o;
}

void setFlex(std::optional<QString> &field, ondemand::value &v) { field = flexString(v); }

SeriesInfoResponse::Episode::EpisodeInfo readEpisodeInfo(ondemand::object &o)
{
    SeriesInfoResponse::Episode::EpisodeInfo info;
    forEachField(o, [&](std::string_view key, ondemand::value &v) {
        if (key == "plot") info.plot = detailText(v);
        else if (key == "duration") info.duration = detailText(v);
        else if (key == "movie_image") info.movie_image = detailText(v);
    });
    return info;
}

// An episode without a usable id cannot be played or remembered, so it is left out.
std::optional<SeriesInfoResponse::Episode> readEpisode(ondemand::value &v)
{
    auto o = detailObject(v);
    if (!o)
        return std::nullopt;
    SeriesInfoResponse::Episode e;
    std::optional<QString> id;
    forEachField(*o, [&](std::string_view key, ondemand::value &value) {
        if (key == "id") id = detailText(value);
        else if (key == "episode_num") e.episode_num = detailInt(value);
        else if (key == "title") e.title = detailText(value);
        else if (key == "container_extension") e.container_extension = detailText(value);
        else if (key == "info") {
            if (auto io = detailObject(value))
                e.info = readEpisodeInfo(*io);
            else
                e.info.reset();
        }
    });
    if (!id || id->isEmpty())
        return std::nullopt;
    e.id = *id;
    return e;
}

// One season's episodes; a season whose value is not a list is left out.
std::optional<QList<SeriesInfoResponse::Episode>> readSeason(ondemand::value &v)
{
    auto a = detailArray(v);
    if (!a)
        return std::nullopt;
    QList<SeriesInfoResponse::Episode> items;
    forEachElement(*a, [&](qsizetype, ondemand::value &e) {
        if (auto episode = readEpisode(e))
            items.push_back(std::move(*episode));
    });
    return items;
}

// PHP writes a season map whose keys run 0, 1, 2 … as a list; season 0 then holds the specials.
std::optional<QMap<QString, QList<SeriesInfoResponse::Episode>>> readEpisodes(ondemand::value &v)
{
    QMap<QString, QList<SeriesInfoResponse::Episode>> episodes;
    switch (typeOf(v)) {
    case ondemand::json_type::object: {
        auto map = detailObject(v);
        if (!map)
            return std::nullopt;
        forEachField(*map, [&](std::string_view season, ondemand::value &list) {
            if (auto items = readSeason(list))
                episodes.insert(fromUtf8(season), std::move(*items));
        });
        return episodes;
    }
    case ondemand::json_type::array: {
        auto list = detailArray(v);
        if (!list)
            return std::nullopt;
        forEachElement(*list, [&](qsizetype position, ondemand::value &season) {
            if (auto items = readSeason(season))
                episodes.insert(QString::number(position), std::move(*items));
        });
        return episodes;
    }
    default:
        return std::nullopt;
    }
}

EpgListing readEpgListing(ondemand::object &o)
{
    EpgListing l;
    forEachField(o, [&](std::string_view key, ondemand::value &value) {
        if (key == "id") l.idRaw = detailText(value);
        else if (key == "epg_id") l.epg_id = detailText(value);
        else if (key == "title") l.title = detailText(value);
        else if (key == "lang") l.lang = detailText(value);
        else if (key == "start") l.start = detailText(value);
        else if (key == "end") l.end = detailText(value);
        else if (key == "description") l.description = detailText(value);
        else if (key == "channel_id") l.channel_id = detailText(value);
        else if (key == "start_timestamp") l.start_timestamp = detailText(value);
        else if (key == "stop_timestamp") l.stop_timestamp = detailText(value);
        else if (key == "has_archive") l.has_archive = detailInt(value);
    });
    return l;
}

// Elements of a list of records that are objects; the rest are left out.
template<typename F>
void forEachObject(ondemand::array &a, F &&visit)
{
    forEachElement(a, [&](qsizetype, ondemand::value &e) {
        if (auto o = detailObject(e))
            visit(*o);
    });
}

// Only the stored line is read strictly: a member that is not text means the store is damaged.
std::optional<QString> storedText(ondemand::value &v)
{
    if (typeOf(v) != ondemand::json_type::string)
        return std::nullopt;
    std::string_view s;
    if (v.get_string().get(s))
        return std::nullopt;
    return fromUtf8(s);
}

} // namespace

XtreamDecoder::Result<QList<Category>> XtreamDecoder::categories(QByteArray json)
{
    return decodeList<Category>(json, [](Category &c, std::string_view key, ondemand::value &v) {
        if (key == "category_id") c.category_id = flexString(v).value_or(QString());
        else if (key == "category_name") c.category_name = flexString(v).value_or(QStringLiteral("Ohne Namen"));
        else if (key == "parent_id") setFlex(c.parent_id, v);
    });
}

XtreamDecoder::Result<QList<LiveStream>> XtreamDecoder::liveStreams(QByteArray json)
{
    return decodeList<LiveStream>(json, [](LiveStream &s, std::string_view key, ondemand::value &v) {
        if (key == "stream_id") s.stream_id = flexInt(v).value_or(0);
        else if (key == "name") s.name = flexString(v).value_or(QStringLiteral("Sender"));
        else if (key == "stream_icon") setFlex(s.stream_icon, v);
        else if (key == "epg_channel_id") setFlex(s.epg_channel_id, v);
        else if (key == "category_id") setFlex(s.category_id, v);
        else if (key == "num") s.num = flexInt(v);
        else if (key == "tv_archive") s.tv_archive = flexInt(v);
        else if (key == "tv_archive_duration") s.tv_archive_duration = flexInt(v);
    });
}

XtreamDecoder::Result<QList<VodStream>> XtreamDecoder::vodStreams(QByteArray json)
{
    return decodeList<VodStream>(json, [](VodStream &s, std::string_view key, ondemand::value &v) {
        if (key == "stream_id") s.stream_id = flexInt(v).value_or(0);
        else if (key == "name") s.name = flexString(v).value_or(QStringLiteral("Film"));
        else if (key == "stream_icon") setFlex(s.stream_icon, v);
        else if (key == "category_id") setFlex(s.category_id, v);
        else if (key == "container_extension") setFlex(s.container_extension, v);
        else if (key == "rating") setFlex(s.rating, v);
        else if (key == "year") setFlex(s.year, v);
        else if (key == "stream_type") setFlex(s.stream_type, v);
        else if (key == "trailer") setFlex(s.trailer, v);
        else if (key == "tmdb") setFlex(s.tmdb, v);
    });
}

XtreamDecoder::Result<QList<SeriesStream>> XtreamDecoder::seriesStreams(QByteArray json)
{
    return decodeList<SeriesStream>(json, [](SeriesStream &s, std::string_view key, ondemand::value &v) {
        if (key == "series_id") s.series_id = flexInt(v).value_or(0);
        else if (key == "name") s.name = flexString(v).value_or(QStringLiteral("Serie"));
        else if (key == "cover") setFlex(s.cover, v);
        else if (key == "category_id") setFlex(s.category_id, v);
        else if (key == "plot") setFlex(s.plot, v);
        else if (key == "rating") setFlex(s.rating, v);
    });
}

XtreamDecoder::Result<SeriesInfoResponse> XtreamDecoder::seriesInfo(QByteArray json)
{
    return run<SeriesInfoResponse>(json, [](ondemand::document &doc) {
        ondemand::object root = documentObject(doc);
        SeriesInfoResponse r;
        forEachField(root, [&](std::string_view key, ondemand::value &v) {
            if (key == "episodes") {
                r.episodes = readEpisodes(v);
            } else if (key == "seasons") {
                auto a = detailArray(v);
                if (!a) {
                    r.seasons.reset();
                    return;
                }
                QList<SeriesInfoResponse::Season> seasons;
                forEachObject(*a, [&](ondemand::object &o) {
                    SeriesInfoResponse::Season s;
                    forEachField(o, [&](std::string_view k, ondemand::value &fv) {
                        if (k == "season_number") s.season_number = detailInt(fv);
                        else if (k == "name") s.name = detailText(fv);
                    });
                    seasons.push_back(s);
                });
                r.seasons = std::move(seasons);
            }
        });
        return r;
    });
}

XtreamDecoder::Result<VodInfoResponse> XtreamDecoder::vodInfo(QByteArray json)
{
    return run<VodInfoResponse>(json, [](ondemand::document &doc) {
        ondemand::object root = documentObject(doc);
        VodInfoResponse r;
        forEachField(root, [&](std::string_view key, ondemand::value &v) {
            if (key == "info") {
                auto o = detailObject(v);
                if (!o) {
                    r.info.reset();
                    return;
                }
                VodInfoResponse::Info info;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    if (k == "movie_image") info.movie_image = detailText(fv);
                    else if (k == "plot") info.plot = detailText(fv);
                    else if (k == "genre") info.genre = detailText(fv);
                    else if (k == "releasedate") info.releasedate = detailText(fv);
                    else if (k == "duration") info.duration = detailText(fv);
                    else if (k == "rating") info.rating = detailText(fv);
                    else if (k == "trailer") info.trailer = detailText(fv);
                    else if (k == "backdrop_path") info.backdrop_path = detailTextList(fv);
                });
                r.info = info;
            } else if (key == "movie_data") {
                auto o = detailObject(v);
                if (!o) {
                    r.movie_data.reset();
                    return;
                }
                VodInfoResponse::MovieData data;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    if (k == "stream_id") data.stream_id = detailInt(fv);
                    else if (k == "name") data.name = detailText(fv);
                    else if (k == "container_extension") data.container_extension = detailText(fv);
                });
                r.movie_data = data;
            }
        });
        return r;
    });
}

XtreamDecoder::Result<EpgResponse> XtreamDecoder::epg(QByteArray json)
{
    return run<EpgResponse>(json, [](ondemand::document &doc) {
        ondemand::object root = documentObject(doc);
        EpgResponse r;
        forEachField(root, [&](std::string_view key, ondemand::value &v) {
            if (key != "epg_listings")
                return;
            auto a = detailArray(v);
            if (!a) {
                r.epg_listings.reset();
                return;
            }
            QList<EpgListing> listings;
            forEachObject(*a, [&](ondemand::object &o) { listings.push_back(readEpgListing(o)); });
            r.epg_listings = std::move(listings);
        });
        return r;
    });
}

XtreamDecoder::Result<LoginInfo> XtreamDecoder::loginInfo(QByteArray json)
{
    return run<LoginInfo>(json, [](ondemand::document &doc) {
        ondemand::object root = documentObject(doc);
        LoginInfo r;
        forEachField(root, [&](std::string_view key, ondemand::value &v) {
            if (key == "user_info") {
                auto o = detailObject(v);
                if (!o) {
                    r.user_info.reset();
                    return;
                }
                LoginInfo::UserInfo u;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    if (k == "username") u.username = detailText(fv);
                    else if (k == "status") u.status = detailText(fv);
                    else if (k == "auth") u.auth = detailInt(fv);
                    else if (k == "exp_date") u.exp_date = detailText(fv);
                    else if (k == "max_connections") u.max_connections = detailText(fv);
                    else if (k == "active_cons") u.active_cons = detailText(fv);
                    else if (k == "allowed_output_formats") u.allowed_output_formats = detailTextList(fv);
                });
                r.user_info = u;
            } else if (key == "server_info") {
                auto o = detailObject(v);
                if (!o) {
                    r.server_info.reset();
                    return;
                }
                LoginInfo::ServerInfo s;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    if (k == "url") s.url = detailText(fv);
                    else if (k == "port") s.port = detailText(fv);
                    else if (k == "https_port") s.https_port = detailText(fv);
                    else if (k == "timezone") s.timezone = detailText(fv);
                    else if (k == "time_now") s.time_now = detailText(fv);
                    else if (k == "timestamp_now") s.timestamp_now = detailInt(fv);
                });
                r.server_info = s;
            }
        });
        return r;
    });
}

XtreamDecoder::Result<XtreamCreds> XtreamDecoder::creds(QByteArray json)
{
    return run<XtreamCreds>(
        json,
        [](ondemand::document &doc) {
            ondemand::object root = documentObject(doc);
            std::optional<QString> host, username, password, playlist;
            QStringList guides;
            bool damaged = false;
            forEachField(root, [&](std::string_view key, ondemand::value &v) {
                if (key == "guides") {
                    ondemand::array a;
                    if (typeOf(v) != ondemand::json_type::array || v.get_array().get(a)) {
                        damaged = true;
                        return;
                    }
                    forEachElement(a, [&](qsizetype, ondemand::value &e) {
                        const std::optional<QString> text = storedText(e);
                        damaged = damaged || !text;
                        if (text)
                            guides.append(*text);
                    });
                    return;
                }
                std::optional<QString> *member = key == "host" ? &host
                    : key == "username"                        ? &username
                    : key == "password"                        ? &password
                    : key == "playlist"                        ? &playlist
                                                               : nullptr;
                if (!member)
                    return;
                *member = storedText(v);
                damaged = damaged || !*member;
            });
            if (damaged || !host || !username || !password)
                fail(QStringLiteral("Zugangsdaten unvollständig"));
            XtreamCreds c{*host, *username, *password};
            c.playlist = playlist.value_or(QString());
            c.guides = guides;
            return c;
        },
        Encoding::Strict);
}
