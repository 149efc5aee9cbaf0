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

std::optional<std::string_view> stringValue(ondemand::value &v)
{
    std::string_view s;
    if (v.get_string().get(s))
        fail(QStringLiteral("Text nicht lesbar"));
    return s;
}

// --- Lenient readers -------------------------------------------------------------------------

std::optional<qint64> flexInt(ondemand::value &v)
{
    switch (typeOf(v)) {
    case ondemand::json_type::number:
        return numberValue(numberToken(v));
    case ondemand::json_type::string: {
        const std::string_view s = *stringValue(v);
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
        const std::string_view s = *stringValue(v);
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

// --- Strict readers --------------------------------------------------------------------------

[[noreturn]] void wrongType(const QString &path, const QString &expected, ondemand::json_type got)
{
    fail(QStringLiteral("„%1“: erwartet %2, erhalten %3").arg(path, expected, typeName(got)));
}

std::optional<QString> strictString(ondemand::value &v, const QString &path)
{
    const auto t = typeOf(v);
    if (t == ondemand::json_type::null)
        return std::nullopt;
    if (t != ondemand::json_type::string)
        wrongType(path, QStringLiteral("Text"), t);
    return fromUtf8(*stringValue(v));
}

std::optional<qint64> strictInt(ondemand::value &v, const QString &path)
{
    const auto t = typeOf(v);
    if (t == ondemand::json_type::null)
        return std::nullopt;
    if (t != ondemand::json_type::number)
        wrongType(path, QStringLiteral("Ganzzahl"), t);
    const std::string_view token = numberToken(v);
    std::optional<qint64> n;
    if (isWholeInteger(token))
        n = parseInteger(token);
    if (!n)
        fail(QStringLiteral("„%1“: erwartet Ganzzahl, erhalten %2").arg(path, fromUtf8(token)));
    return n;
}

// An object, or absent for null and for the empty list PHP writes for an empty map.
std::optional<ondemand::object> strictObject(ondemand::value &v, const QString &path)
{
    const auto t = typeOf(v);
    if (t == ondemand::json_type::null)
        return std::nullopt;
    if (t == ondemand::json_type::array) {
        ondemand::array a;
        bool empty = false;
        if (v.get_array().get(a) || a.is_empty().get(empty) || !empty)
            wrongType(path, QStringLiteral("Objekt"), t);
        return std::nullopt;
    }
    if (t != ondemand::json_type::object)
        wrongType(path, QStringLiteral("Objekt"), t);
    ondemand::object o;
    if (v.get_object().get(o))
        wrongType(path, QStringLiteral("Objekt"), t);
    return o;
}

std::optional<ondemand::array> strictArray(ondemand::value &v, const QString &path)
{
    const auto t = typeOf(v);
    if (t == ondemand::json_type::null)
        return std::nullopt;
    if (t != ondemand::json_type::array)
        wrongType(path, QStringLiteral("Liste"), t);
    ondemand::array a;
    if (v.get_array().get(a))
        wrongType(path, QStringLiteral("Liste"), t);
    return a;
}

QString sub(const QString &path, std::string_view key)
{
    return path.isEmpty() ? fromUtf8(key) : path + QLatin1Char('.') + fromUtf8(key);
}

QString at(const QString &path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

// Visits every member of an object; the visitor reads the values it knows and leaves the rest.
template<typename F>
void forEachField(ondemand::object &o, F &&visit)
{
    for (auto fieldResult : o) {
        ondemand::field field;
        if (std::move(fieldResult).get(field))
            fail(QStringLiteral("kein gültiges JSON-Objekt"));
        std::string_view key;
        if (field.unescaped_key().get(key))
            fail(QStringLiteral("kein gültiger Schlüssel"));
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

// --- Documents -------------------------------------------------------------------------------

ondemand::json_type documentType(ondemand::document &doc)
{
    ondemand::json_type t;
    if (auto err = doc.type().get(t))
        fail(err == EMPTY ? QStringLiteral("leere Antwort")
                          : QStringLiteral("kein gültiges JSON (%1)").arg(QString::fromUtf8(error_message(err))));
    return t;
}

template<typename T, typename F>
XtreamDecoder::Result<T> run(QByteArray &json, F &&body)
{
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

SeriesInfoResponse::Episode::EpisodeInfo readEpisodeInfo(ondemand::object &o, const QString &path)
{
    SeriesInfoResponse::Episode::EpisodeInfo info;
    forEachField(o, [&](std::string_view key, ondemand::value &v) {
        if (key == "plot") info.plot = strictString(v, sub(path, key));
        else if (key == "duration") info.duration = strictString(v, sub(path, key));
        else if (key == "movie_image") info.movie_image = strictString(v, sub(path, key));
    });
    return info;
}

SeriesInfoResponse::Episode readEpisode(ondemand::value &v, const QString &path)
{
    auto o = strictObject(v, path);
    if (!o)
        fail(QStringLiteral("„%1“: erwartet Objekt").arg(path));
    SeriesInfoResponse::Episode e;
    bool hasId = false;
    forEachField(*o, [&](std::string_view key, ondemand::value &value) {
        const QString p = sub(path, key);
        if (key == "id") {
            auto id = strictString(value, p);
            if (!id)
                fail(QStringLiteral("„%1“ fehlt").arg(p));
            e.id = *id;
            hasId = true;
        } else if (key == "episode_num") {
            e.episode_num = strictInt(value, p);
        } else if (key == "title") {
            e.title = strictString(value, p);
        } else if (key == "container_extension") {
            e.container_extension = strictString(value, p);
        } else if (key == "info") {
            if (auto io = strictObject(value, p))
                e.info = readEpisodeInfo(*io, p);
            else
                e.info.reset();
        }
    });
    if (!hasId)
        fail(QStringLiteral("„%1“ fehlt").arg(sub(path, "id")));
    return e;
}

EpgListing readEpgListing(ondemand::value &v, const QString &path)
{
    auto o = strictObject(v, path);
    if (!o)
        fail(QStringLiteral("„%1“: erwartet Objekt").arg(path));
    EpgListing l;
    forEachField(*o, [&](std::string_view key, ondemand::value &value) {
        const QString p = sub(path, key);
        if (key == "id") l.idRaw = strictString(value, p);
        else if (key == "epg_id") l.epg_id = strictString(value, p);
        else if (key == "title") l.title = strictString(value, p);
        else if (key == "lang") l.lang = strictString(value, p);
        else if (key == "start") l.start = strictString(value, p);
        else if (key == "end") l.end = strictString(value, p);
        else if (key == "description") l.description = strictString(value, p);
        else if (key == "channel_id") l.channel_id = strictString(value, p);
        else if (key == "start_timestamp") l.start_timestamp = strictString(value, p);
        else if (key == "stop_timestamp") l.stop_timestamp = strictString(value, p);
        else if (key == "has_archive") l.has_archive = flexInt(value);
    });
    return l;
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
            const QString path = fromUtf8(key);
            if (key == "episodes") {
                auto map = strictObject(v, path);
                if (!map) {
                    r.episodes.reset();
                    return;
                }
                QMap<QString, QList<SeriesInfoResponse::Episode>> episodes;
                forEachField(*map, [&](std::string_view season, ondemand::value &list) {
                    const QString seasonPath = sub(path, season);
                    auto a = strictArray(list, seasonPath);
                    if (!a)
                        wrongType(seasonPath, QStringLiteral("Liste"), ondemand::json_type::null);
                    QList<SeriesInfoResponse::Episode> items;
                    forEachElement(*a, [&](qsizetype i, ondemand::value &e) { items.push_back(readEpisode(e, at(seasonPath, i))); });
                    episodes.insert(fromUtf8(season), items);
                });
                r.episodes = std::move(episodes);
            } else if (key == "seasons") {
                auto a = strictArray(v, path);
                if (!a) {
                    r.seasons.reset();
                    return;
                }
                QList<SeriesInfoResponse::Season> seasons;
                forEachElement(*a, [&](qsizetype i, ondemand::value &sv) {
                    const QString p = at(path, i);
                    auto o = strictObject(sv, p);
                    if (!o)
                        fail(QStringLiteral("„%1“: erwartet Objekt").arg(p));
                    SeriesInfoResponse::Season s;
                    forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                        if (k == "season_number") s.season_number = strictInt(fv, sub(p, k));
                        else if (k == "name") s.name = strictString(fv, sub(p, k));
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
            const QString path = fromUtf8(key);
            if (key == "info") {
                auto o = strictObject(v, path);
                if (!o) {
                    r.info.reset();
                    return;
                }
                VodInfoResponse::Info info;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    const QString p = sub(path, k);
                    if (k == "movie_image") info.movie_image = strictString(fv, p);
                    else if (k == "plot") info.plot = strictString(fv, p);
                    else if (k == "genre") info.genre = strictString(fv, p);
                    else if (k == "releasedate") info.releasedate = strictString(fv, p);
                    else if (k == "duration") info.duration = strictString(fv, p);
                    else if (k == "rating") info.rating = strictString(fv, p);
                    else if (k == "trailer") info.trailer = strictString(fv, p);
                    else if (k == "backdrop_path") {
                        auto a = strictArray(fv, p);
                        if (!a) {
                            info.backdrop_path.reset();
                            return;
                        }
                        QStringList paths;
                        forEachElement(*a, [&](qsizetype i, ondemand::value &sv) {
                            auto s = strictString(sv, at(p, i));
                            if (!s)
                                wrongType(at(p, i), QStringLiteral("Text"), ondemand::json_type::null);
                            paths.push_back(*s);
                        });
                        info.backdrop_path = paths;
                    }
                });
                r.info = info;
            } else if (key == "movie_data") {
                auto o = strictObject(v, path);
                if (!o) {
                    r.movie_data.reset();
                    return;
                }
                VodInfoResponse::MovieData data;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    const QString p = sub(path, k);
                    if (k == "stream_id") data.stream_id = strictInt(fv, p);
                    else if (k == "name") data.name = strictString(fv, p);
                    else if (k == "container_extension") data.container_extension = strictString(fv, p);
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
            const QString path = fromUtf8(key);
            auto a = strictArray(v, path);
            if (!a) {
                r.epg_listings.reset();
                return;
            }
            QList<EpgListing> listings;
            forEachElement(*a, [&](qsizetype i, ondemand::value &e) { listings.push_back(readEpgListing(e, at(path, i))); });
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
            const QString path = fromUtf8(key);
            if (key == "user_info") {
                auto o = strictObject(v, path);
                if (!o) {
                    r.user_info.reset();
                    return;
                }
                LoginInfo::UserInfo u;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    const QString p = sub(path, k);
                    if (k == "username") u.username = strictString(fv, p);
                    else if (k == "status") u.status = strictString(fv, p);
                    else if (k == "auth") u.auth = strictInt(fv, p);
                    else if (k == "exp_date") u.exp_date = strictString(fv, p);
                    else if (k == "max_connections") u.max_connections = strictString(fv, p);
                    else if (k == "active_cons") u.active_cons = strictString(fv, p);
                });
                r.user_info = u;
            } else if (key == "server_info") {
                auto o = strictObject(v, path);
                if (!o) {
                    r.server_info.reset();
                    return;
                }
                LoginInfo::ServerInfo s;
                forEachField(*o, [&](std::string_view k, ondemand::value &fv) {
                    const QString p = sub(path, k);
                    if (k == "url") s.url = strictString(fv, p);
                    else if (k == "port") s.port = strictString(fv, p);
                    else if (k == "https_port") s.https_port = strictString(fv, p);
                    // Only the archive's clock needs these; read leniently so that an odd
                    // clock never costs the login.
                    else if (k == "timezone") s.timezone = flexString(fv);
                    else if (k == "time_now") s.time_now = flexString(fv);
                    else if (k == "timestamp_now") s.timestamp_now = flexInt(fv);
                });
                r.server_info = s;
            }
        });
        return r;
    });
}

XtreamDecoder::Result<XtreamCreds> XtreamDecoder::creds(QByteArray json)
{
    return run<XtreamCreds>(json, [](ondemand::document &doc) {
        ondemand::object root = documentObject(doc);
        std::optional<QString> host, username, password;
        forEachField(root, [&](std::string_view key, ondemand::value &v) {
            if (key == "host") host = strictString(v, QStringLiteral("host"));
            else if (key == "username") username = strictString(v, QStringLiteral("username"));
            else if (key == "password") password = strictString(v, QStringLiteral("password"));
        });
        if (!host || !username || !password)
            fail(QStringLiteral("Zugangsdaten unvollständig"));
        return XtreamCreds{*host, *username, *password};
    });
}
