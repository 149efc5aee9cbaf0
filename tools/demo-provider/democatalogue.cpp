#include "demo-provider/democatalogue.h"

#include "demo-provider/demorandom.h"
#include "demo-provider/demoschedule.h"
#include "demo-provider/xmltvgenerator.h"

#include <QIODevice>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

namespace {

// Record streams of DemoRandom, so films and series never share a sequence.
enum : quint64 { kChannelStream = 0x4C, kFilmStream = 0x46, kSeriesStream = 0x53 };

// PHP's json_encode: slashes escaped, everything outside ASCII as \uXXXX.
void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u > 0x7e) {
                out += "\\u";
                out += hex[(u >> 12) & 0xf];
                out += hex[(u >> 8) & 0xf];
                out += hex[(u >> 4) & 0xf];
                out += hex[u & 0xf];
            } else {
                out += char(u);
            }
        }
    }
    out += '"';
}

/// Writes one JSON object member by member, keeping the commas right.
class JsonObject
{
public:
    explicit JsonObject(QByteArray &out) : m_out(out) { m_out += '{'; }
    ~JsonObject() { m_out += '}'; }
    JsonObject &str(const char *key, QStringView value)
    {
        this->key(key);
        appendJsonString(m_out, value);
        return *this;
    }
    JsonObject &num(const char *key, qint64 value)
    {
        this->key(key);
        m_out += QByteArray::number(value);
        return *this;
    }
    JsonObject &real(const char *key, double value)
    {
        this->key(key);
        m_out += QByteArray::number(value, 'g', 10);
        return *this;
    }
    JsonObject &null(const char *key)
    {
        this->key(key);
        m_out += "null";
        return *this;
    }
    JsonObject &raw(const char *key, const QByteArray &json)
    {
        this->key(key);
        m_out += json;
        return *this;
    }
    /// An id the way one provider or another sends it: number, text or float.
    JsonObject &flexId(const char *key, qint64 value, int form)
    {
        this->key(key);
        if (form == 1)
            m_out += '"' + QByteArray::number(value) + '"';
        else if (form == 2)
            m_out += QByteArray::number(value) + ".0";
        else
            m_out += QByteArray::number(value);
        return *this;
    }
    QByteArray &out() { return m_out; }

private:
    void key(const char *key)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }
    QByteArray &m_out;
    bool m_first = true;
};

struct ChannelBase
{
    const char *name;
    int genre;
};

const ChannelBase kChannelBases[] = {
    {"Das Erste", 0}, {"ZDF", 0}, {"RTL", 0}, {"SAT.1", 0}, {"ProSieben", 0}, {"VOX", 0},
    {"kabel eins", 0}, {"RTLZWEI", 0}, {"Tele 5", 0}, {"ZDFneo", 0}, {"ONE", 0}, {"3sat", 0},
    {"arte", 0}, {"phoenix", 0},
    {"tagesschau24", 1}, {"n-tv", 1}, {"WELT", 1}, {"euronews Deutsch", 1}, {"Bloomberg TV DE", 1},
    {"Sport1", 2}, {"Eurosport 1", 2}, {"Eurosport 2", 2}, {"Sky Sport Bundesliga", 2}, {"DAZN 1", 2},
    {"Sportdigital", 2},
    {"KiKA", 3}, {"Super RTL", 3}, {"Nickelodeon", 3}, {"Disney Channel", 3}, {"Toggo plus", 3},
    {"Junior", 3},
    {"Sky Cinema Premieren", 4}, {"Sky Cinema Action", 4}, {"Kinowelt", 4}, {"Filmgold", 4},
    {"Heimatkanal", 4},
    {"ZDFinfo", 5}, {"DMAX", 5}, {"N24 Doku", 5}, {"Spiegel Geschichte", 5}, {"National Geographic", 5},
    {"Welt der Wunder", 5},
    {"MTV", 6}, {"Deluxe Music", 6}, {"Schlager TV", 6}, {"Classica", 6},
    {"ORF 1", 7}, {"ORF 2", 7}, {"ServusTV", 7}, {"PULS 4", 7}, {"ATV", 7},
    {"SRF 1", 8}, {"SRF zwei", 8}, {"3+", 8}, {"TeleZüri", 8},
    {"BR Fernsehen", 9}, {"WDR", 9}, {"NDR", 9}, {"MDR", 9}, {"SWR", 9}, {"hr-fernsehen", 9}, {"rbb", 9},
    {"Radio Bremen TV", 9},
    {"Comedy Central", 10}, {"Sixx", 10}, {"SAT.1 Gold", 10}, {"ProSieben MAXX", 10}, {"RTLup", 10},
    {"Zeitreise TV", 10},
    {"RTL Crime", 11}, {"Sky One", 11}, {"Warner TV Serie", 11}, {"Universal TV", 11}, {"AXN", 11},
};
const char *const kVariants[] = {" HD", "", " SD", " FHD", " HEVC", " RAW"};

struct CategoryDef
{
    int id;
    const char *name;
};
// Film and series catalogues share some names on purpose; ids differ as on real panels.
const CategoryDef kVodCategories[] = {
    {101, "Filme HD"}, {102, "Action"}, {103, "Komödie"}, {104, "Drama"}, {105, "Thriller"},
    {106, "Horror"}, {107, "Kinder"}, {108, "Dokumentation"}, {109, "Klassiker"}, {110, "Neu im Kino"},
    {111, "Animation"}, {112, "Romantik"}, {113, "★ Top 250"},
};
const CategoryDef kSeriesCategories[] = {
    {201, "Krimi"}, {202, "Drama"}, {203, "Komödie"}, {204, "Kinder"}, {205, "Dokumentation"},
    {206, "Science-Fiction"}, {207, "Anime"}, {208, "Reality-TV"}, {209, "Serien HD"},
};

struct Noun
{
    const char *article;
    const char *noun;
};
const Noun kNouns[] = {
    {"Der", "Schatten"}, {"Der", "Sommer"}, {"Der", "Fluss"}, {"Der", "Fremde"}, {"Der", "Wald"},
    {"Der", "Zeuge"}, {"Der", "Winter"}, {"Der", "Leuchtturm"}, {"Die", "Grenze"}, {"Die", "Reise"},
    {"Die", "Stadt"}, {"Die", "Nacht"}, {"Die", "Insel"}, {"Die", "Wahrheit"}, {"Die", "Erbin"},
    {"Die", "Brücke"}, {"Die", "Spur"}, {"Das", "Geheimnis"}, {"Das", "Haus"}, {"Das", "Erbe"},
    {"Das", "Versprechen"}, {"Das", "Schweigen"}, {"Das", "Tal"}, {"Das", "Dorf"}, {"Das", "Echo"},
};
const char *const kAdjectives[] = {
    "letzte", "dunkle", "stille", "große", "verlorene", "goldene", "rote", "vergessene", "kalte",
    "zweite", "geheime", "weiße", "schöne", "fremde",
};
const char *const kPlaces[] = {
    "München", "Köln", "Lübeck", "Görlitz", "Zürich", "Graz", "Düsseldorf", "Würzburg", "Bremen",
    "Passau", "Rügen", "Tübingen",
};
const char *const kSubtitles[] = {"Teil 2", "Die Rückkehr", "Das Finale", "Neue Wege", "Director's Cut"};
const char *const kPeople[] = {
    "Anna Schäfer", "Jürgen Vogel", "Özlem Demir", "Matthias Groß", "Lena Brückner", "Karl-Heinz Möller",
    "Sophie Weiß", "Till Hoffmann", "Jasmin Krüger", "Frédéric Dubois",
};
const char *const kPlots[] = {
    "Eine junge Ärztin kehrt in ihr Heimatdorf zurück und stößt auf ein lange gehütetes Geheimnis.",
    "Zwei Brüder, ein Erbe und eine Nacht, die alles verändert.",
    "Als im Hafen eine Leiche gefunden wird, muss die Kommissarin ihre eigene Vergangenheit aufrollen.",
    "Eine Familienkomödie über Streit, Versöhnung und das größte Grillfest des Jahres.",
    "Ein Lehrer & seine Klasse wagen eine Reise quer durch Europa – mit dem Fahrrad.",
    "Nach einem Stromausfall ist eine ganze Stadt von der Außenwelt abgeschnitten.",
    "Die Geschichte einer Freundschaft, die zwei Weltkriege überdauert.",
    "Ein Dokumentarfilm über Menschen, die an der Küste gegen das Meer bauen.",
};

template <std::size_t N>
QString pickText(DemoRandom &rng, const char *const (&items)[N])
{
    return QString::fromUtf8(items[rng.next() % N]);
}

/// A series' plot in the list answer: one sentence, or several when the options ask for
/// them. The further sentences come from a stream of their own, so every other field
/// stays what it is with one sentence.
QString seriesPlot(const DemoCatalogueOptions &options, DemoRandom &rng, int index)
{
    QString plot = pickText(rng, kPlots);
    DemoRandom more(options.seed, kSeriesStream + 2, quint64(index));
    for (int n = 1; n < options.seriesPlotSentences; ++n)
        plot += u' ' + pickText(more, kPlots);
    return plot;
}

QString makeTitle(DemoRandom &rng)
{
    const Noun &n = rng.pick(kNouns);
    const QString article = QString::fromUtf8(n.article);
    const QString noun = QString::fromUtf8(n.noun);
    switch (rng.range(0, 5)) {
    case 0:
    case 1:
        return article + u' ' + pickText(rng, kAdjectives) + u' ' + noun;
    case 2:
        return article + u' ' + noun + QStringLiteral(" von ") + pickText(rng, kPlaces);
    case 3:
        return article + u' ' + pickText(rng, kAdjectives) + u' ' + noun + QStringLiteral(" – ")
            + pickText(rng, kSubtitles);
    case 4: {
        const Noun &m = rng.pick(kNouns);
        return article + u' ' + noun + QStringLiteral(" & ") + QString::fromUtf8(m.article).toLower()
            + u' ' + QString::fromUtf8(m.noun);
    }
    default:
        return QStringLiteral("Mord in ") + pickText(rng, kPlaces);
    }
}

QString slug(const QString &name)
{
    QString s;
    for (const QChar c : name.toLower()) {
        if (c == u'ä') s += QStringLiteral("ae");
        else if (c == u'ö') s += QStringLiteral("oe");
        else if (c == u'ü') s += QStringLiteral("ue");
        else if (c == u'ß') s += QStringLiteral("ss");
        else if (c.isLetterOrNumber() && c.unicode() < 0x80) s += c;
    }
    return s;
}

QByteArray base64Text(const QString &text)
{
    return text.toUtf8().toBase64();
}

QByteArray stringArray(const QString &text)
{
    QByteArray out = "[";
    appendJsonString(out, text);
    return out + ']';
}

QByteArray categoryArray(int id)
{
    return '[' + QByteArray::number(id) + ']';
}

QString imageUrl(const QString &base, const char *kind, qint64 id)
{
    return base + QStringLiteral("/images/") + QLatin1String(kind) + u'/' + QString::number(id)
        + QStringLiteral(".svg");
}

} // namespace

struct DemoCatalogue::SeriesShape
{
    int seasons = 0;
    int episodesPerSeason = 0;
    bool empty = false;
    bool seasonListMissing = false;
};

DemoCatalogue::DemoCatalogue(const Options &o)
    : m_options(o)
{
    if (m_options.epgStart.isValid()) {
        m_epgStart = m_options.epgStart.toSecsSinceEpoch();
    } else {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        m_epgStart = now - now % 86400 - qint64(qMax(1, m_options.epgPastDays)) * 86400 + 6 * 3600;
    }
}

int DemoCatalogue::archiveDays(int channelIndex)
{
    if (channelIndex % 9 != 0)
        return 0;
    return channelIndex % 18 == 0 ? 3 : 2;
}

int DemoCatalogue::panelOffsetSecs(qint64 utcSecs) const
{
    const QTimeZone zone(m_options.panelTimezone.toUtf8());
    if (m_options.panelTimezone.isEmpty() || !zone.isValid())
        return DemoSchedule::berlinOffsetSecs(utcSecs);
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSecs, QTimeZone::utc()));
}

DemoCatalogue::Channel DemoCatalogue::channel(int index) const
{
    const int bases = int(std::size(kChannelBases));
    const ChannelBase &base = kChannelBases[index % bases];
    const int round = index / bases;
    DemoRandom rng(m_options.seed, kChannelStream, quint64(index));

    Channel c;
    c.index = index;
    c.streamId = 10001 + index;
    const QString baseName = QString::fromUtf8(base.name);
    QString name = round < int(std::size(kVariants))
        ? baseName + QLatin1String(kVariants[round])
        : baseName + QStringLiteral(" %1 HD").arg(round);
    if (round == 3)
        name = QStringLiteral("DE: ") + name;
    c.displayName = name;
    c.genre = base.genre;
    c.epgId = slug(baseName) + (round > 0 ? QString::number(round) : QString()) + QStringLiteral(".de");

    // Quirks sit at fixed positions so even a small catalogue shows each of them.
    switch (index % 40) {
    case 3: c.epg = EpgQuirk::NullText; break;
    case 9: c.epg = EpgQuirk::Missing; break;
    case 14: c.epg = EpgQuirk::JsonNull; break;
    case 19: c.epg = EpgQuirk::Empty; break;
    case 23: c.epg = EpgQuirk::WrongCase; break;
    case 29: c.epg = EpgQuirk::NoGuide; break;
    case 33: name.clear(); break;
    case 37: c.genre = -1; break;
    default: break;
    }
    c.name = name;
    switch (c.epg) {
    case EpgQuirk::Normal:
        c.xmltvId = c.epgId;
        break;
    case EpgQuirk::NoGuide:
        break;
    default:
        // Only the normalised name (lower case, without "hd"/"sd") leads to this id.
        c.xmltvId = name.contains(QStringLiteral("HD"))
            ? QString(name).remove(QStringLiteral("HD")).trimmed().toLower()
            : name.toUpper() + QStringLiteral(" HD");
        break;
    }
    if (c.epg == EpgQuirk::WrongCase)
        c.epgId = c.epgId.toUpper();
    c.timeFormat = rng.chance(0.8) ? 0 : rng.range(1, 3);
    return c;
}

QByteArray DemoCatalogue::m3uPlaylist(const QString &base, const QString &user, const QString &password) const
{
    const QByteArray account = "username=" + QUrl::toPercentEncoding(user) + "&password=" + QUrl::toPercentEncoding(password);
    QByteArray out = "#EXTM3U url-tvg=\"" + base.toUtf8() + "/xmltv.php?" + account + "\" x-tvg-url=\"" + base.toUtf8()
        + "/epg2.xml\"\n";
    const auto attr = [&out](const char *key, const QString &value) {
        out += ' ';
        out += key;
        out += "=\"" + QString(value).remove(u'"').toUtf8() + '"';
    };
    for (int i = 0; i < m_options.channels; ++i) {
        const Channel c = channel(i);
        const QString name = c.name.isEmpty() ? c.displayName : c.name;
        // What a provider's playlist holds: an id as the guide has it most of the time,
        // otherwise written differently, from another guide, or none.
        QString id;
        if (!c.xmltvId.isEmpty() && c.epg == EpgQuirk::Normal) {
            switch (i % 10) {
            case 5: id = c.xmltvId.toUpper() + QStringLiteral("@SD"); break;
            case 6: id = slug(name) + QStringLiteral(".alt.tv"); break;
            case 7: case 8: case 9: break;
            default: id = c.xmltvId; break;
            }
        }
        const QString title = playlistTitle(i);
        out += "#EXTINF:-1";
        if (!id.isEmpty())
            attr("tvg-id", id);
        if (i % 3 == 0)
            attr("tvg-name", name);
        attr("tvg-logo", imageUrl(base, "logo", c.streamId));
        attr("tvg-chno", QString::number(i + 1));
        attr("group-title", c.genre < 0 ? QString() : DemoSchedule::genreName(c.genre));
        // The channels with an archive on the panel name a replay the same archive serves:
        // their live address with the start in seconds since the epoch, read alike in every zone.
        if (const int days = archiveDays(i); days > 0) {
            attr("catchup", QStringLiteral("append"));
            attr("catchup-source", QStringLiteral("?utc={utc}&lutc={lutc}"));
            attr("catchup-days", QString::number(days));
        }
        out += ',' + title.toUtf8() + '\n';
        // The second channel, as some providers do, only opens with the player
        // identity the playlist names.
        const bool guarded = i == 1;
        if (guarded) {
            out += "#EXTVLCOPT:http-user-agent=" + guardedUserAgent() + '\n';
            out += "#EXTVLCOPT:http-referrer=" + guardedReferrer() + '\n';
        }
        out += base.toUtf8() + (guarded ? "/guarded" : "") + "/live/" + QUrl::toPercentEncoding(user) + '/' + QUrl::toPercentEncoding(password) + '/'
            + QByteArray::number(c.streamId) + ".m3u8\n";
    }
    // Real playlists carry the odd broken entry (here a quote never closed): the app
    // leaves it out, keeps the rest and says how many it left out.
    out += "#EXTINF:-1 tvg-name=\"Defekter Eintrag,Defekter Eintrag\n" + base.toUtf8() + "/live/defekt.m3u8\n";
    return out;
}

bool DemoCatalogue::hasSlippedTitle(int index)
{
    // Past the first 200 channels, so the small catalogues of the tests keep their titles;
    // entries the playlist names by title alone (no tvg-id, no tvg-name).
    return index >= 200 && index % 30 == 7;
}

QString DemoCatalogue::playlistTitle(int index) const
{
    const Channel c = channel(index);
    const QString name = c.name.isEmpty() ? c.displayName : c.name;
    static const char *const prefixes[] = {"DE: ", "|DE| ", "", "[DE] ", ""};
    QString shown = name;
    if (hasSlippedTitle(index)) {
        // A typing slip in the longest word, as hand-kept playlists have. The guide holds
        // several close variants of these names, so the matcher leaves them without guide
        // rather than guess: the review list in Konto shows them first.
        const QStringList words = shown.split(u' ');
        qsizetype at = 0, longest = 0;
        for (qsizetype w = 0, from = 0; w < words.size(); from += words[w].size() + 1, ++w) {
            if (words[w].size() > longest) {
                longest = words[w].size();
                at = from;
            }
        }
        if (longest >= 5)
            shown.remove(at + longest - 2, 1);
    }
    return (name.startsWith(QLatin1String("DE: ")) ? QString() : QString::fromLatin1(prefixes[index % 5])) + shown;
}

QByteArray DemoCatalogue::secondXmltv() const
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"Orvanta Demo-Zweitquelle\">\n";
    QList<Channel> listed;
    for (int i = 0; i < m_options.channels; ++i) {
        Channel c = channel(i);
        if (c.epg != EpgQuirk::NoGuide)
            continue;
        const QString name = c.name.isEmpty() ? c.displayName : c.name;
        c.xmltvId = QStringLiteral("zweite.") + slug(name);
        out += "  <channel id=\"" + c.xmltvId.toUtf8() + "\"><display-name>" + name.toHtmlEscaped().toUtf8()
            + "</display-name></channel>\n";
        listed.append(c);
    }
    for (const Channel &c : listed) {
        DemoSchedule schedule(m_options.seed + 1, c.index, c.genre < 0 ? 0 : c.genre, m_epgStart);
        for (DemoProgramme p = schedule.next(); p.start < epgEndSecs(); p = schedule.next()) {
            QByteArray start, stop;
            DemoSchedule::appendCompactTime(start, p.start);
            DemoSchedule::appendCompactTime(stop, p.stop);
            out += "  <programme start=\"" + start + " +0000\" stop=\"" + stop + " +0000\" channel=\""
                + c.xmltvId.toUtf8() + "\"><title lang=\"de\">" + p.title.toHtmlEscaped().toUtf8() + "</title></programme>\n";
        }
    }
    return out + "</tv>\n";
}

int DemoCatalogue::channelIndex(qint64 streamId) const
{
    const qint64 index = streamId - 10001;
    return index >= 0 && index < m_options.channels ? int(index) : -1;
}

bool DemoCatalogue::hasFilm(qint64 streamId) const
{
    return streamId >= filmId(0) && streamId < filmId(m_options.films);
}

DemoCatalogue::SeriesShape DemoCatalogue::seriesShape(int index) const
{
    DemoRandom rng(m_options.seed, kSeriesStream + 1, quint64(index));
    SeriesShape s;
    s.empty = index % 40 == 17;
    s.seasonListMissing = index % 7 == 3;
    s.seasons = s.empty ? 0 : rng.range(1, 3);
    s.episodesPerSeason = rng.range(3, 8);
    return s;
}

qint64 DemoCatalogue::emptySeriesId() const
{
    return m_options.series > 17 ? seriesId(17) : -1;
}

bool DemoCatalogue::hasEpisode(const QString &episodeId) const
{
    bool ok = false;
    const qint64 id = episodeId.toLongLong(&ok) - 900000;
    if (!ok || id < 0)
        return false;
    const int series = int(id / 100);
    const int season = int(id % 100 / 20);
    const int episode = int(id % 20);
    if (series >= m_options.series)
        return false;
    const SeriesShape shape = seriesShape(series);
    // Season 0 holds one special, listed only in the quirks answers.
    if (season == 0)
        return episode == 1 && !shape.empty;
    return season >= 1 && season <= shape.seasons && episode >= 1 && episode <= shape.episodesPerSeason;
}

DemoCatalogue::EpisodeEnd DemoCatalogue::episodeEnd(const QString &episodeId)
{
    switch (episodeId.toLongLong() % 20) {
    case 2: return EpisodeEnd::Scroll;
    case 3: return EpisodeEnd::MidFade;
    default: return EpisodeEnd::DarkStill;
    }
}

QByteArray DemoCatalogue::liveCategoriesJson() const
{
    QByteArray out = "[";
    for (int g = 0; g < DemoSchedule::genreCount(); ++g) {
        if (g > 0)
            out += ',';
        JsonObject o(out);
        // Panels are inconsistent about id types; one category comes as a number.
        o.flexId("category_id", g + 1, g == 3 ? 0 : 1).str("category_name", DemoSchedule::genreName(g));
        if (g == 9)
            o.null("parent_id");
        else
            o.num("parent_id", 0);
    }
    // The same category listed a second time, as some panels do after a merge.
    out += ',';
    {
        JsonObject o(out);
        o.str("category_id", u"3").str("category_name", DemoSchedule::genreName(2)).num("parent_id", 0);
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::liveStreamsJson(const QString &categoryId) const
{
    QByteArray out;
    out.reserve(qsizetype(m_options.channels) * 330 + 2);
    out += '[';
    bool first = true;
    for (int i = 0; i < m_options.channels; ++i) {
        const Channel c = channel(i);
        const QString category = c.genre >= 0 ? QString::number(c.genre + 1) : QString();
        if (!categoryId.isEmpty() && category != categoryId)
            continue;
        if (!first)
            out += ',';
        first = false;
        JsonObject o(out);
        if (i % 13 == 4)
            o.str("num", QString::number(i + 1));
        else
            o.num("num", i + 1);
        if (!c.name.isEmpty())
            o.str("name", c.name);
        else if (i % 80 == 73)
            o.null("name");
        o.str("stream_type", u"live");
        o.flexId("stream_id", c.streamId, i % 7 == 3 ? 1 : i % 11 == 5 ? 2 : 0);
        if (i % 31 == 6)
            o.null("stream_icon");
        else if (i % 17 == 2)
            o.str("stream_icon", u"");
        else
            o.str("stream_icon", imageUrl(m_options.assetBase, "logo", c.streamId));
        switch (c.epg) {
        case EpgQuirk::Normal:
        case EpgQuirk::WrongCase: o.str("epg_channel_id", c.epgId); break;
        case EpgQuirk::NullText: o.str("epg_channel_id", u"NULL"); break;
        case EpgQuirk::Missing: break;
        case EpgQuirk::JsonNull: o.null("epg_channel_id"); break;
        case EpgQuirk::Empty:
        case EpgQuirk::NoGuide: o.str("epg_channel_id", u""); break;
        }
        o.str("added", QString::number(1690000000 + i * 977));
        o.str("custom_sid", i % 2 ? QString() : QStringLiteral(":0:19:283D:3FB:1:C00000:0:0:0:"));
        // Panels send both fields as numbers or as text.
        const int archive = archiveDays(i);
        if (archive > 0 && i % 18 == 9)
            o.str("tv_archive", u"1");
        else
            o.num("tv_archive", archive > 0 ? 1 : 0);
        o.str("direct_source", u"");
        if (archive == 3)
            o.str("tv_archive_duration", u"3");
        else
            o.num("tv_archive_duration", archive);
        if (c.genre >= 0) {
            o.str("category_id", category);
            o.raw("category_ids", categoryArray(c.genre + 1));
        } else {
            if (i % 80 == 37)
                o.null("category_id");
            o.raw("category_ids", "[]");
        }
        o.str("thumbnail", u"");
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::vodCategoriesJson() const
{
    QByteArray out = "[";
    int n = 0;
    for (const CategoryDef &def : kVodCategories) {
        if (n++)
            out += ',';
        JsonObject o(out);
        o.flexId("category_id", def.id, def.id == 104 ? 0 : 1)
            .str("category_name", QString::fromUtf8(def.name))
            .num("parent_id", 0);
    }
    out += ',';
    {
        JsonObject o(out);
        o.str("category_id", u"110").str("category_name", u"Neu im Kino").num("parent_id", 0);
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::vodStreamsJson(const QString &categoryId) const
{
    QByteArray out;
    out.reserve(qsizetype(m_options.films) * 420 + 2);
    out += '[';
    bool first = true;
    for (int i = 0; i < m_options.films; ++i) {
        DemoRandom rng(m_options.seed, kFilmStream, quint64(i));
        const CategoryDef &cat = kVodCategories[rng.next() % std::size(kVodCategories)];
        const bool noCategory = i % 53 == 7;
        if (!categoryId.isEmpty() && (noCategory || QString::number(cat.id) != categoryId))
            continue;
        if (!first)
            out += ',';
        first = false;

        const int year = rng.range(1950, 2026);
        const double rating = rng.range(30, 92) / 10.0;
        const QString title = makeTitle(rng);
        const qint64 id = filmId(i);
        JsonObject o(out);
        o.num("num", i + 1);
        if (i % 89 == 21)
            o.null("name");
        else if (i % 97 != 13)
            o.str("name", rng.chance(0.7) ? QStringLiteral("%1 (%2)").arg(title).arg(year) : title);
        o.str("stream_type", u"movie");
        o.flexId("stream_id", id, i % 6 == 2 ? 1 : i % 17 == 8 ? 2 : 0);
        o.str("stream_icon", i % 15 == 4 ? QString() : imageUrl(m_options.assetBase, "cover", id));
        if (i % 37 == 10)
            o.null("rating");
        else if (i % 19 == 4)
            o.str("rating", u"");
        else if (i % 8 == 3)
            o.real("rating", rating);
        else
            o.str("rating", QString::number(rating, 'f', 1));
        o.real("rating_5based", rating / 2);
        o.str("added", QString::number(1600000000 + i * 613));
        o.str("is_adult", u"0");
        if (noCategory) {
            o.null("category_id");
            o.raw("category_ids", "[]");
        } else {
            o.flexId("category_id", cat.id, i % 59 == 11 ? 0 : 1);
            o.raw("category_ids", categoryArray(cat.id));
        }
        if (i % 29 == 11)
            o.null("container_extension");
        else if (i % 31 == 9)
            o.str("container_extension", u"");
        else
            o.str("container_extension", i % 23 == 5 ? u"mkv" : u"mp4");
        o.str("custom_sid", u"");
        o.str("direct_source", u"");
        if (i % 14 == 5)
            o.str("tmdb", u"");
        else if (i % 9 == 2)
            o.num("tmdb", 10000 + i);
        else
            o.str("tmdb", QString::number(10000 + i));
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
        QString video;
        for (int k = 0; k < 11; ++k)
            video += QLatin1Char(alphabet[rng.next() % 64]);
        if (i % 5 == 0)
            o.str("trailer", u"");
        else if (i % 12 == 7)
            o.str("trailer", QStringLiteral("https://www.youtube.com/watch?v=") + video);
        else
            o.str("trailer", video);
        if (i % 43 == 1)
            ; // no year at all
        else if (i % 21 == 6)
            o.str("year", u"");
        else if (i % 10 == 7)
            o.num("year", year);
        else
            o.str("year", QString::number(year));
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::seriesCategoriesJson() const
{
    QByteArray out = "[";
    int n = 0;
    for (const CategoryDef &def : kSeriesCategories) {
        if (n++)
            out += ',';
        JsonObject o(out);
        o.str("category_id", QString::number(def.id))
            .str("category_name", QString::fromUtf8(def.name))
            .num("parent_id", 0);
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::seriesJson(const QString &categoryId) const
{
    QByteArray out = "[";
    bool first = true;
    for (int i = 0; i < m_options.series; ++i) {
        DemoRandom rng(m_options.seed, kSeriesStream, quint64(i));
        const CategoryDef &cat = kSeriesCategories[rng.next() % std::size(kSeriesCategories)];
        const bool noCategory = i % 41 == 12;
        if (!categoryId.isEmpty() && (noCategory || QString::number(cat.id) != categoryId))
            continue;
        if (!first)
            out += ',';
        first = false;
        const qint64 id = seriesId(i);
        const double rating = rng.range(40, 95) / 10.0;
        JsonObject o(out);
        o.num("num", i + 1);
        if (i % 61 != 30)
            o.str("name", makeTitle(rng));
        o.flexId("series_id", id, i % 5 == 1 ? 1 : i % 13 == 6 ? 2 : 0);
        o.str("cover", i % 19 == 3 ? QString() : imageUrl(m_options.assetBase, "cover", id));
        if (i % 11 == 3)
            o.null("plot");
        else
            o.str("plot", i % 7 == 4 ? QString() : seriesPlot(m_options, rng, i));
        o.str("cast", pickText(rng, kPeople) + QStringLiteral(", ") + pickText(rng, kPeople));
        o.str("director", pickText(rng, kPeople));
        o.str("genre", QString::fromUtf8(cat.name));
        o.str("releaseDate", QStringLiteral("%1-0%2-1%3").arg(rng.range(1995, 2025)).arg(rng.range(1, 9)).arg(rng.range(0, 9)));
        o.str("last_modified", QString::number(1650000000 + i * 7919));
        if (i % 9 == 5)
            o.str("rating", u"");
        else if (i % 6 == 1)
            o.real("rating", rating);
        else
            o.str("rating", QString::number(rating, 'f', 1));
        o.real("rating_5based", rating / 2);
        o.raw("backdrop_path", i % 4 == 0 ? QByteArray("[]")
                                          : stringArray(imageUrl(m_options.assetBase, "backdrop", id)));
        o.str("youtube_trailer", u"");
        o.str("episode_run_time", u"2");
        if (noCategory) {
            o.null("category_id");
            o.raw("category_ids", "[]");
        } else {
            o.str("category_id", QString::number(cat.id));
            o.raw("category_ids", categoryArray(cat.id));
        }
    }
    out += ']';
    return out;
}

QByteArray DemoCatalogue::seriesInfoJson(qint64 seriesIdValue) const
{
    const qint64 index = seriesIdValue - seriesId(0);
    if (index < 0 || index >= m_options.series)
        return QByteArrayLiteral("{\"seasons\":[],\"info\":[],\"episodes\":[]}");
    const int i = int(index);
    DemoRandom rng(m_options.seed, kSeriesStream, quint64(i));
    const CategoryDef &cat = kSeriesCategories[rng.next() % std::size(kSeriesCategories)];
    const QString name = makeTitle(rng);
    const SeriesShape shape = seriesShape(i);

    QByteArray out;
    out.reserve(4096);
    {
    JsonObject root(out);
    {
        QByteArray seasons = "[";
        if (!shape.seasonListMissing) {
            for (int s = 1; s <= shape.seasons; ++s) {
                if (s > 1)
                    seasons += ',';
                JsonObject o(seasons);
                o.str("air_date", QStringLiteral("%1-03-01").arg(2015 + s))
                    .num("episode_count", shape.episodesPerSeason)
                    .num("id", seriesIdValue * 10 + s)
                    .str("name", QStringLiteral("Staffel %1").arg(s))
                    .str("overview", u"")
                    .num("season_number", s)
                    .str("cover", imageUrl(m_options.assetBase, "cover", seriesIdValue))
                    .str("cover_big", imageUrl(m_options.assetBase, "cover", seriesIdValue));
            }
        }
        seasons += ']';
        root.raw("seasons", seasons);
    }
    {
        QByteArray info;
        {
            JsonObject o(info);
            o.str("name", name)
                .str("cover", imageUrl(m_options.assetBase, "cover", seriesIdValue))
                .str("plot", pickText(rng, kPlots))
                .str("cast", pickText(rng, kPeople))
                .str("director", pickText(rng, kPeople))
                .str("genre", QString::fromUtf8(cat.name))
                .str("releaseDate", u"2016-03-01")
                .str("rating", u"7")
                .real("rating_5based", 3.5)
                .raw("backdrop_path", "[]")
                .str("youtube_trailer", u"")
                .str("episode_run_time", u"2")
                .str("category_id", QString::number(cat.id));
        }
        root.raw("info", info);
    }
    if (shape.empty) {
        // PHP serialises an empty associative array as a list.
        root.raw("episodes", "[]");
    } else {
    QByteArray episodes;
    {
        JsonObject seasonsObject(episodes);
        for (int s = 1; s <= shape.seasons; ++s) {
            QByteArray list = "[";
            for (int e = 1; e <= shape.episodesPerSeason; ++e) {
                if (e > 1)
                    list += ',';
                const QString id = episodeId(i, s, e);
                JsonObject o(list);
                o.str("id", id).num("episode_num", e);
                if (!(e == 2 && i % 9 == 4)) {
                    o.str("title", e % 3 == 0
                              ? QStringLiteral("%1 – S%2E%3").arg(name).arg(s, 2, 10, QLatin1Char('0')).arg(e, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("Folge %1: %2").arg(e).arg(makeTitle(rng)));
                }
                o.str("container_extension", u"mp4");
                QByteArray epInfo;
                {
                    JsonObject io(epInfo);
                    io.str("movie_image", imageUrl(m_options.assetBase, "cover", seriesIdValue))
                        .str("plot", e % 4 == 0 ? QString() : pickText(rng, kPlots))
                        .num("duration_secs", 100)
                        .str("duration", u"00:01:40")
                        .real("rating", rng.range(50, 90) / 10.0)
                        .num("season", s);
                }
                o.raw("info", epInfo);
                o.str("custom_sid", u"").str("added", QString::number(1650000000 + e * 86400)).num("season", s)
                    .str("direct_source", u"");
            }
            list += ']';
            seasonsObject.raw(QByteArray::number(s).constData(), list);
        }
    }
    root.raw("episodes", episodes);
    }
    }
    return out;
}

QByteArray DemoCatalogue::vodInfoJson(qint64 vodId) const
{
    if (!hasFilm(vodId))
        return QByteArrayLiteral("{\"info\":[],\"movie_data\":[]}");
    const int i = int(vodId - filmId(0));
    // Same sequence as the list entry, so name, year and category agree.
    DemoRandom rng(m_options.seed, kFilmStream, quint64(i));
    const CategoryDef &cat = kVodCategories[rng.next() % std::size(kVodCategories)];
    const int year = rng.range(1950, 2026);
    const double rating = rng.range(30, 92) / 10.0;
    const QString title = makeTitle(rng);
    const bool multiTrack = vodId == multiTrackFilmId();

    QByteArray out;
    {
        JsonObject root(out);
        if (i % 10 == 6) {
            // Panels without metadata for a film send PHP's empty array.
            root.raw("info", "[]");
        } else {
            QByteArray info;
            {
                JsonObject o(info);
                o.str("kinopoisk_url", u"")
                    .str("tmdb_id", QString::number(10000 + i))
                    .str("name", title)
                    .str("o_name", title)
                    .str("cover_big", imageUrl(m_options.assetBase, "cover", vodId))
                    .str("movie_image", imageUrl(m_options.assetBase, "cover", vodId))
                    .str("releasedate", QStringLiteral("%1-05-01").arg(year))
                    .num("episode_run_time", 0)
                    .str("youtube_trailer", u"")
                    .str("director", pickText(rng, kPeople))
                    .str("actors", pickText(rng, kPeople) + QStringLiteral(", ") + pickText(rng, kPeople))
                    .str("cast", pickText(rng, kPeople))
                    .str("description", pickText(rng, kPlots))
                    .str("plot", pickText(rng, kPlots))
                    .str("age", i % 3 ? QStringLiteral("12") : QString())
                    .str("country", u"Deutschland")
                    .str("genre", QString::fromUtf8(cat.name) + QStringLiteral(", Drama"));
                if (i % 4 != 1)
                    o.raw("backdrop_path", stringArray(imageUrl(m_options.assetBase, "backdrop", vodId)));
                o.num("duration_secs", multiTrack ? 30 : 90)
                    .str("duration", multiTrack ? u"00:00:30" : u"00:01:30")
                    .num("bitrate", 96)
                    .str("rating", QString::number(rating, 'f', 1));
                if (i % 3 == 1)
                    o.str("trailer", u"");
            }
            root.raw("info", info);
        }
        QByteArray data;
        {
            JsonObject o(data);
            o.num("stream_id", vodId)
                .str("name", title)
                .str("added", QString::number(1600000000 + i * 613))
                .str("category_id", QString::number(cat.id))
                .raw("category_ids", categoryArray(cat.id))
                .str("container_extension", i % 23 == 5 ? u"mkv" : u"mp4")
                .str("custom_sid", u"")
                .str("direct_source", u"");
        }
        root.raw("movie_data", data);
    }
    return out;
}

QByteArray DemoCatalogue::shortEpgJson(qint64 streamId, int limit, const QDateTime &now) const
{
    const int index = channelIndex(streamId);
    QByteArray out = "{\"epg_listings\":[";
    if (index >= 0 && limit > 0) {
        const Channel c = channel(index);
        if (!c.xmltvId.isEmpty()) {
            DemoSchedule schedule(m_options.seed, index, c.genre < 0 ? 0 : c.genre, m_epgStart);
            const qint64 nowSecs = now.toSecsSinceEpoch();
            DemoProgramme p = schedule.next();
            while (p.stop <= nowSecs)
                p = schedule.next();
            for (int n = 0; n < limit; ++n, p = schedule.next()) {
                if (n > 0)
                    out += ',';
                JsonObject o(out);
                o.str("id", QString::number(p.serial))
                    .str("epg_id", QString::number(index + 1))
                    .str("title", QString::fromLatin1(base64Text(p.title)))
                    .str("lang", u"de")
                    .str("start", QString::fromLatin1(DemoSchedule::isoTime(p.start + panelOffsetSecs(p.start))))
                    .str("end", QString::fromLatin1(DemoSchedule::isoTime(p.stop + panelOffsetSecs(p.stop))))
                    .str("description", QString::fromLatin1(base64Text(p.desc)))
                    .str("channel_id", c.epg == EpgQuirk::Normal ? c.epgId : c.xmltvId)
                    .str("start_timestamp", QString::number(p.start))
                    .str("stop_timestamp", QString::number(p.stop));
            }
        }
    }
    out += "]}";
    return out;
}

QByteArray DemoCatalogue::simpleDataTableJson(qint64 streamId, const QDateTime &now) const
{
    const int index = channelIndex(streamId);
    QByteArray out = "{\"epg_listings\":[";
    if (index >= 0) {
        const Channel c = channel(index);
        const qint64 nowSecs = now.toSecsSinceEpoch();
        const qint64 oldestArchived = nowSecs - qint64(archiveDays(index)) * 86400;
        DemoSchedule schedule(m_options.seed, index, c.genre < 0 ? 0 : c.genre, m_epgStart);
        bool first = true;
        for (DemoProgramme p = schedule.next(); p.start < epgEndSecs(); p = schedule.next()) {
            if (!first)
                out += ',';
            first = false;
            const bool archived = archiveDays(index) > 0 && p.start >= oldestArchived && p.start <= nowSecs;
            JsonObject o(out);
            o.str("id", QString::number(p.serial))
                .str("epg_id", QString::number(index + 1))
                .str("title", QString::fromLatin1(base64Text(p.title)))
                .str("lang", u"de")
                .str("start", QString::fromLatin1(DemoSchedule::isoTime(p.start + panelOffsetSecs(p.start))))
                .str("end", QString::fromLatin1(DemoSchedule::isoTime(p.stop + panelOffsetSecs(p.stop))))
                .str("description", QString::fromLatin1(base64Text(p.desc)))
                .str("channel_id", c.epgId)
                .str("start_timestamp", QString::number(p.start))
                .str("stop_timestamp", QString::number(p.stop))
                .num("now_playing", p.start <= nowSecs && nowSecs < p.stop ? 1 : 0)
                .num("has_archive", archived ? 1 : 0);
        }
    }
    out += "]}";
    return out;
}

XmltvGenerator DemoCatalogue::xmltv() const
{
    return XmltvGenerator(*this);
}

void DemoCatalogue::writeXmltv(QIODevice *out) const
{
    XmltvGenerator generator(*this);
    while (!generator.atEnd()) {
        if (out->write(generator.next()) < 0)
            return;
    }
}
