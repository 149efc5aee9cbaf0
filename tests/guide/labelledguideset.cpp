/*
 * Builds a guide and a playlist in which the right guide channel of each entry is known.
 * generate() turns the table rows that have an id into guide channels, then makes copies of the
 * rows that have spellings into playlist entries, distorting title, tvg-name and tvg-id separately
 * and keeping the true id in Entry::truth. toM3u() and toXmltv() print the two halves as text
 * without that truth. The draws come from one seeded Random passed by reference, so adding,
 * dropping or moving a draw changes the entries after it.
 */
#include "labelledguideset.h"

#include <QStringList>

#include <random>

namespace {

/// One true channel: its guide id (empty: the guide lacks it), the names the guide
/// lists, and how playlists spell it (the first spelling is the usual one).
struct TrueChannel
{
    // Must not be null even when the guide lacks the channel: generate() reads its first character
    // to decide.
    const char *id;
    const char *guideNames; // '|' between names
    // Listing a spelling twice raises its share. For "Das Erste|Das Erste|ARD Das Erste" the usual
    // one comes up in 60% of cases outright and in two thirds of the other 40%, so about 87% in
    // all.
    const char *spellings; // '|' between spellings
};

// Channels the guide lacks stand beside siblings it has: the matcher must leave them
// unmatched rather than hand them a sibling's programme.
constexpr TrueChannel kChannels[] = {
    {"DasErste.de", "Das Erste|ARD", "Das Erste|Das Erste|ARD Das Erste"},
    {"ZDF.de", "ZDF", "ZDF"},
    {"ZDFneo.de", "ZDFneo", "ZDFneo|ZDF neo"},
    {"", "", "ZDFinfo|ZDF info"},
    {"3sat.de", "3sat", "3sat|3Sat"},
    {"arte.de", "arte", "arte|ARTE"},
    {"KiKA.de", "KiKA", "KiKA|Kika|KI.KA"},
    {"phoenix.de", "phoenix", "phoenix|Phoenix"},
    {"ONE.de", "ONE", "ONE|One"},
    {"tagesschau24.de", "tagesschau24", "tagesschau24|Tagesschau 24"},
    {"ARDalpha.de", "ARD alpha", "ARD alpha|ARD-alpha"},
    {"BRFernsehenSued.de", "BR Fernsehen Süd", "BR Fernsehen Süd|BR Süd|BR Fernsehen Sued"},
    {"", "", "BR Fernsehen Nord|BR Nord"},
    {"hrfernsehen.de", "hr-fernsehen", "hr-fernsehen|HR Fernsehen|hr fernsehen"},
    {"MDRSachsen.de", "MDR Sachsen", "MDR Sachsen"},
    {"MDRSachsenAnhalt.de", "MDR Sachsen-Anhalt", "MDR Sachsen-Anhalt|MDR Sachsen Anhalt"},
    {"", "", "MDR Thüringen|MDR Thueringen"},
    {"NDRNiedersachsen.de", "NDR Niedersachsen", "NDR Niedersachsen|NDR NDS"},
    {"NDRHamburg.de", "NDR Hamburg", "NDR Hamburg"},
    {"", "", "NDR Schleswig-Holstein|NDR SH"},
    {"RadioBremenTV.de", "Radio Bremen TV", "Radio Bremen TV|Radio Bremen"},
    {"rbbBerlin.de", "rbb Berlin", "rbb Berlin|RBB Berlin"},
    {"rbbBrandenburg.de", "rbb Brandenburg", "rbb Brandenburg|RBB Brandenburg"},
    {"SRFernsehen.de", "SR Fernsehen", "SR Fernsehen|SR"},
    {"SWRBW.de", "SWR Baden-Württemberg", "SWR Baden-Württemberg|SWR BW|SWR Baden-Wuerttemberg"},
    {"SWRRP.de", "SWR Rheinland-Pfalz", "SWR Rheinland-Pfalz|SWR RP"},
    {"WDRKoeln.de", "WDR Köln", "WDR Köln|WDR Koeln|WDR Koln"},
    {"WDRDuesseldorf.de", "WDR Düsseldorf", "WDR Düsseldorf|WDR Duesseldorf"},
    {"WDRDortmund.de", "WDR Dortmund", "WDR Dortmund"},
    {"", "", "WDR Aachen"},
    {"", "", "WDR Bielefeld"},
    {"RTL.de", "RTL|RTL Television", "RTL|RTL Television|RTL Deutschland"},
    {"", "", "RTL +1|RTL+1"},
    {"RTLZwei.de", "RTLZWEI|RTL Zwei", "RTL Zwei|RTL II|RTL 2"},
    {"RTLup.de", "RTLup", "RTLup|RTL up"},
    {"", "", "RTL Crime"},
    {"", "", "RTL Passion"},
    {"VOX.de", "VOX", "VOX|Vox"},
    {"", "", "VOXup|VOX up"},
    {"ntv.de", "n-tv", "n-tv|ntv|NTV"},
    {"SuperRTL.de", "Super RTL", "Super RTL|SUPER RTL|Toggo"},
    {"NITRO.de", "NITRO", "NITRO|Nitro|RTL Nitro"},
    {"ProSieben.de", "ProSieben", "ProSieben|Pro Sieben|Pro7"},
    {"ProSiebenMAXX.de", "ProSieben MAXX", "ProSieben MAXX|Pro Sieben Maxx"},
    {"", "", "ProSieben Fun|Pro7 Fun"},
    {"SAT1.de", "SAT.1", "SAT.1|Sat 1|SAT1|Sat.1"},
    {"SAT1Gold.de", "SAT.1 Gold", "SAT.1 Gold|Sat1 Gold"},
    {"", "", "SAT.1 Emotions|Sat1 Emotions"},
    {"kabeleins.de", "kabel eins", "kabel eins|Kabel Eins|Kabel 1"},
    {"kabeleinsDoku.de", "kabel eins Doku", "kabel eins Doku|Kabel Eins Doku"},
    {"", "", "kabel eins classics|Kabel Eins Classics"},
    {"sixx.de", "sixx", "sixx|SIXX"},
    {"Tele5.de", "TELE 5", "Tele 5|TELE 5|Tele5"},
    {"DMAX.de", "DMAX", "DMAX|Dmax"},
    {"TLC.de", "TLC", "TLC"},
    {"SPORT1.de", "SPORT1", "SPORT1|Sport 1"},
    {"", "", "SPORT1+|Sport 1 Plus"},
    {"Eurosport1.de", "Eurosport 1", "Eurosport 1|Eurosport1"},
    {"Eurosport2.de", "Eurosport 2", "Eurosport 2|Eurosport2"},
    {"WELT.de", "WELT", "WELT|Welt|N24 WELT"},
    {"WELTDrama.de", "WELT Drama", "WELT Drama"},
    {"", "", "Welt der Wunder"},
    {"N24Doku.de", "N24 Doku", "N24 Doku|N24 DOKU"},
    {"ComedyCentral.de", "Comedy Central", "Comedy Central"},
    {"Nickelodeon.de", "Nickelodeon", "Nickelodeon|Nick"},
    {"MTV.de", "MTV", "MTV|MTV Germany"},
    {"DeluxeMusic.de", "DELUXE MUSIC", "DELUXE MUSIC|Deluxe Music"},
    {"BibelTV.de", "Bibel TV", "Bibel TV"},
    {"QVC.de", "QVC", "QVC|QVC Deutschland"},
    {"HSE.de", "HSE", "HSE|HSE24"},
    {"DisneyChannel.de", "Disney Channel", "Disney Channel"},
    {"Kinowelt.de", "Kinowelt TV", "Kinowelt TV|Kinowelt"},
    {"SkyOne.de", "Sky One", "Sky One"},
    {"SkyAtlantic.de", "Sky Atlantic", "Sky Atlantic"},
    {"SkyCinemaPremieren.de", "Sky Cinema Premieren", "Sky Cinema Premieren|Sky Cinema Premiere"},
    {"", "", "Sky Cinema Premieren +24|Sky Cinema Premiere +24"},
    {"SkyCinemaAction.de", "Sky Cinema Action", "Sky Cinema Action"},
    {"SkyCinemaFamily.de", "Sky Cinema Family", "Sky Cinema Family"},
    {"SkyKrimi.de", "Sky Krimi", "Sky Krimi"},
    {"SkySport1.de", "Sky Sport 1", "Sky Sport 1"},
    {"SkySport2.de", "Sky Sport 2", "Sky Sport 2"},
    {"", "", "Sky Sport 3"},
    {"SkySportBundesliga1.de", "Sky Sport Bundesliga 1", "Sky Sport Bundesliga 1|Sky Bundesliga 1"},
    {"SkySportBundesliga2.de", "Sky Sport Bundesliga 2", "Sky Sport Bundesliga 2"},
    {"SkySportNews.de", "Sky Sport News", "Sky Sport News|Sky Sport News HD"},
    {"", "", "Sky Sport Austria 1"},
    {"ORF1.at", "ORF 1|ORF eins", "ORF 1|ORF1|ORF eins"},
    {"ORF2.at", "ORF 2", "ORF 2|ORF2"},
    {"", "", "ORF 2 Europe"},
    {"ORFIII.at", "ORF III", "ORF III|ORF 3"},
    {"ServusTV.at", "ServusTV", "ServusTV|Servus TV"},
    {"", "", "ServusTV Deutschland"},
    {"Puls4.at", "PULS 4", "PULS 4|Puls 4"},
    {"ATV.at", "ATV", "ATV"},
    {"SRF1.ch", "SRF 1", "SRF 1|SRF1"},
    {"SRFzwei.ch", "SRF zwei", "SRF zwei|SRF 2"},
    {"SRFinfo.ch", "SRF info", "SRF info"},
    {"3plus.ch", "3+", "3+|3 Plus"},
    {"BBCOne.uk", "BBC One", "BBC One|BBC 1"},
    {"BBCTwo.uk", "BBC Two", "BBC Two"},
    {"CNNInternational.us", "CNN International", "CNN International|CNN"},
    {"AlJazeeraEnglish.qa", "Al Jazeera English", "Al Jazeera English|Al Jazeera"},
    {"TV5Monde.fr", "TV5MONDE Europe", "TV5MONDE Europe|TV5 Monde Europe"},
    {"France24.fr", "France 24", "France 24|France24"},
    {"Euronews.fr", "Euronews", "Euronews|euronews"},
    {"AnixeSerie.de", "Anixe Serie", "Anixe Serie|ANIXE Serie"},
    {"Heimatkanal.de", "Heimatkanal", "Heimatkanal"},
    {"Romance.de", "Romance TV", "Romance TV"},
    {"CrimeInvestigation.de", "Crime + Investigation", "Crime + Investigation|Crime & Investigation"},
    {"NationalGeographic.de", "National Geographic", "National Geographic|Nat Geo"},
    {"", "", "National Geographic Wild|Nat Geo Wild"},
    {"Spiegel.de", "Spiegel TV Wissen", "Spiegel TV Wissen|SPIEGEL TV Wissen"},
    {"", "", "Spiegel Geschichte"},
    // Only in the guide: siblings the playlist's channels must not fall to.
    {"WDR.de", "WDR", ""},
    {"SkySportAustria.at", "Sky Sport Austria", ""},
    {"ZDFinfo.at", "ZDFinfo Österreich", ""},
};

// One entry is drawn evenly from each of these two tables, so repeating an entry doubles its
// weight. The spaces belong to the entries, since decorate() adds none of its own.
const char *const kPrefixes[] = {"", "", "DE: ", "|DE| ", "[DE] ", "DE | ", "GER: ", "DE - ", "DE:", "[GER] "};
const char *const kSuffixes[] = {"", "", " HD", " FHD", " UHD", " 4K", " HEVC", " H265", " 1080p", " 720p", " 50fps",
                                 " (backup)", " HD (Backup)", " SD", " ᴴᴰ", " HD+", " HD ◉", " (DE)", " [Multi-Audio]",
                                 " VIP", " HD 1080p 50fps", " HD/HEVC"};

// Skipping empty parts makes an empty text give an empty list instead of a list with one empty
// name. generate() relies on this to leave guide-only channels out of the playlist.
QStringList split(const char *s)
{
    return QString::fromUtf8(s).split(u'|', Qt::SkipEmptyParts);
}

// Each call to below() takes exactly one number from the generator and gives 0 to n - 1, so n must
// be greater than zero.
class Random
{
public:
    explicit Random(quint32 seed) : m_gen(seed) {}
    // Unbiased enough for a test set, and the same on every standard library.
    int below(int n) { return int(m_gen() % quint32(n)); }
    // True for the draws 0 to percent - 1: chance(25) accepts 0 to 24, chance(0) never holds and
    // chance(100) always does.
    bool chance(int percent) { return below(100) < percent; }

private:
    // The standard fixes the numbers this engine yields for a seed, but not those of its
    // distributions, hence the plain remainder in below().
    std::mt19937 m_gen;
};

// Spells umlauts without their dots, in one manner for the whole name: "WDR Köln" becomes "WDR
// Koeln" or "WDR Koln", never a mixture. A name without umlauts comes back unchanged but still
// uses up one draw.
QString umlautVariant(QString s, Random &r)
{
    const bool plain = r.chance(50);
    const struct { QChar from; const char *ae; const char *a; } map[] = {
        {u'ä', "ae", "a"}, {u'ö', "oe", "o"}, {u'ü', "ue", "u"}, {u'Ä', "Ae", "A"}, {u'Ö', "Oe", "O"},
        {u'Ü', "Ue", "U"}};
    for (const auto &m : map)
        s.replace(m.from, QLatin1String(plain ? m.a : m.ae));
    s.replace(u'ß', QLatin1String("ss"));
    return s;
}

// A one-letter slip in the longest word of at least six letters, as a hand-made list has them.
QString typo(const QString &s, Random &r)
{
    // Words end only at spaces, so "Schleswig-Holstein" counts as one word and its hyphen can be
    // hit like a letter.
    const QStringList words = s.split(u' ');
    qsizetype best = -1;
    // The strict comparison keeps the first of several equally long words.
    for (qsizetype i = 0; i < words.size(); ++i)
        if (words[i].size() >= 6 && (best < 0 || words[i].size() > words[best].size()))
            best = i;
    // Short names such as "Sky Krimi" leave here untouched and without a draw.
    if (best < 0)
        return s;
    QString w = words[best];
    // Runs from 1 to size - 2, which keeps the first letter in place and at + 1 inside the word:
    // "Hamburg" has seven letters, so 1 to 5. The minimum of six letters keeps the range passed to
    // below() positive.
    const qsizetype at = 1 + r.below(int(w.size() - 2));
    switch (r.below(3)) {
    case 0: w.remove(at, 1); break; // a letter missing
    // Swapping two equal letters, as in the middle of "Passion", leaves the name as it was, so not
    // every slip shows.
    case 1: std::swap(w[at], w[at + 1 < w.size() ? at + 1 : at - 1]); break; // two swapped
    default: w.insert(at, w[at]); break; // a letter doubled
    }
    QStringList out = words;
    out[best] = w;
    return out.join(u' ');
}

// The steps build on each other: umlauts are respelled first, so a slip can also hit the letters
// that replaced them, and the case changes before number, prefix and suffix are added, so those
// keep their own.
QString decorate(const QString &spelling, Random &r)
{
    QString name = spelling;
    if (r.chance(25))
        name = umlautVariant(name, r);
    if (r.chance(8))
        name = typo(name, r);
    // The second chance is only tried when the first fails, so 10% of names are upper case and
    // 4.5% (5% of the other 90%) lower case.
    if (r.chance(10))
        name = name.toUpper();
    else if (r.chance(5))
        name = name.toLower();
    // Some providers number their list in the name itself.
    if (r.chance(4))
        name = QString::number(100 + r.below(900)) + QStringLiteral(" | ") + name;
    return QString::fromUtf8(kPrefixes[r.below(int(std::size(kPrefixes)))]) + name
        + QString::fromUtf8(kSuffixes[r.below(int(std::size(kSuffixes)))]);
}

// One roll from 0 to 99 picks the form by rising limits: 30% missing, 35% exact, 10% lower case,
// 7% without the ending, 6% with "@HD" and the last 12% wrong. Moving one limit changes the share
// on both sides of it.
QString idVariant(const QString &id, Random &r)
{
    // Drawn before the test for an empty id, so a channel the guide lacks uses up this draw too.
    const int roll = r.below(100);
    if (id.isEmpty() || roll < 30)
        return {}; // missing
    if (roll < 65)
        return id;
    // Ids already in lower case, such as "sixx.de", come out exact here as well.
    if (roll < 75)
        return id.toLower();
    if (roll < 82) {
        // Cuts at the last dot, "DasErste.de" to "DasErste". An id without a dot would end up
        // empty, so ids in the table need one.
        QString bare = id;
        bare.truncate(id.lastIndexOf(u'.'));
        return bare;
    }
    if (roll < 88)
        return id + QStringLiteral("@HD");
    // Wrong: another naming scheme's id, or a provider's internal number.
    switch (r.below(3)) {
    // Gives 10000 to 99999 before the ending, so always five digits.
    case 0: return QStringLiteral("%1.%2").arg(r.below(90000) + 10000).arg(QStringLiteral("tv"));
    // Several channels can share such an id: "SkyOne.de" and "SkyKrimi.de" both become
    // "sky.old.de". None of the wrong forms equals an id in the table.
    case 1: return id.left(3).toLower() + QStringLiteral(".old.de");
    default: return QStringLiteral("none");
    }
}

} // namespace

namespace LabelledGuideSet {

// The outer loop runs over the copies, so the playlist walks the whole table once per copy. With
// the same seed, a larger copiesPerChannel therefore begins with the same entries as a smaller one
// and adds more behind them. Zero copies give the full guide and an empty playlist.
Set generate(quint32 seed, int copiesPerChannel)
{
    Random r(seed);
    Set set;
    for (const TrueChannel &c : kChannels) {
        // The guide is filled without any draw, so it is the same for every seed.
        if (*c.id)
            set.guide.append(GuideChannelNames{QString::fromUtf8(c.id), split(c.guideNames)});
    }
    for (int copy = 0; copy < copiesPerChannel; ++copy) {
        for (const TrueChannel &c : kChannels) {
            const QStringList spellings = split(c.spellings);
            if (spellings.isEmpty())
                continue;
            // The usual spelling most of the time, another now and then.
            const QString spelling = r.chance(60) ? spellings.first() : spellings[r.below(int(spellings.size()))];
            Entry e;
            e.truth = QString::fromUtf8(c.id);
            e.title = decorate(spelling, r);
            // The tvg-name is missing in 60% of entries. When present it is either the bare
            // spelling or decorated afresh, so it can differ from the title in prefix, suffix and
            // slips.
            if (r.chance(40))
                e.tvgName = r.chance(50) ? spelling : decorate(spelling, r);
            e.tvgId = idVariant(e.truth, r);
            // idVariant() leaves the id empty for a channel the guide lacks, so a fifth of these
            // get one that matches no guide id; otherwise a filled tvg-id would give away that the
            // channel is in the guide.
            if (e.truth.isEmpty() && r.chance(20))
                e.tvgId = QStringLiteral("%1.unknown").arg(r.below(1000));
            set.playlist.append(e);
        }
    }
    return set;
}

// Values go between the quotes as they are, so the tables must stay free of double quotes.
QByteArray toM3u(const Set &set)
{
    QByteArray out("#EXTM3U\n");
    int n = 0;
    for (const Entry &e : set.playlist) {
        out += "#EXTINF:-1";
        if (!e.tvgId.isEmpty())
            out += " tvg-id=\"" + e.tvgId.toUtf8() + '"';
        if (!e.tvgName.isEmpty())
            out += " tvg-name=\"" + e.tvgName.toUtf8() + '"';
        // The number in the address counts from 1 in playlist order: playlist[0] becomes 1.ts,
        // which leads a parsed channel back to its entry and truth.
        out += " group-title=\"Test\"," + e.title.toUtf8() + "\nhttp://tv.example/live/" + QByteArray::number(++n) + ".ts\n";
    }
    return out;
}

// Writes channels only, no programmes. Names are escaped but ids are not, so an id in the table
// must not contain a quote, an ampersand or an angle bracket.
QByteArray toXmltv(const Set &set)
{
    QByteArray out("<tv>\n");
    for (const GuideChannelNames &c : set.guide) {
        out += "<channel id=\"" + c.id.toUtf8() + "\">";
        for (const QString &n : c.names)
            out += "<display-name>" + n.toHtmlEscaped().toUtf8() + "</display-name>";
        out += "</channel>\n";
    }
    return out + "</tv>\n";
}

} // namespace LabelledGuideSet
