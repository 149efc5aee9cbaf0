#include "demo-provider/demoschedule.h"

#include <QStringList>

namespace {

const char *const kGenres[] = {
    "Deutschland", "Nachrichten", "Sport", "Kinder", "Filme HD", "Dokumentation",
    "Musik", "Österreich", "Schweiz", "Regional", "Unterhaltung", "Serien",
};

// Titles per genre, same order as kGenres; the general channels mix all of them.
const char *const kNews[] = {
    "Nachrichten", "Tagesthemen am Abend", "Wetter – Aussichten für morgen", "Börse & Wirtschaft",
    "Politik direkt", "Weltspiegel kompakt", "Das Interview", "Brennpunkt: Hochwasser an der Oder",
};
const char *const kSport[] = {
    "Fußball: 2. Liga – Spieltag", "Handball-Bundesliga", "Sport am Sonntag", "Tor des Tages",
    "Tennis: Grand-Slam-Rückblick", "Wintersport live", "Boxen: Titelkampf in Köln",
    "Radsport – Die Königsetappe", "Fußball: Länderspiel Deutschland – Österreich",
};
const char *const kKids[] = {
    "Die Abenteuer von Fuchs & Elster", "Kleine Forscher", "Bärenstark", "Im Zauberwald",
    "Käpt'n Möwe", "Trickfilm-Zeit", "Gute Nacht, kleiner Stern", "Max & Moritz – neu erzählt",
};
const char *const kFilms[] = {
    "Der letzte Sommer", "Die dunkle Stadt", "Das Geheimnis von Lübeck", "Spätlese",
    "Drei Tage in München", "Die Rückkehr der Wölfe", "Grüße aus Görlitz", "Nachtzug nach Zürich",
};
const char *const kDocs[] = {
    "Expedition Nordsee", "Die Alpen von oben", "Geheimnisse der Tiefsee", "Zeitreise: Das Mittelalter",
    "Wilde Wälder Europas", "Städte am Fluss: Köln", "Mythos Zugspitze", "Die Brücken der Römer",
};
const char *const kMusic[] = {
    "Hits der 80er", "Schlager-Parade", "Klassik am Abend", "Live aus dem Club",
    "Charts – Die Top 40", "Jazz & Blues", "Volksmusik aus Tirol",
};
const char *const kRegional[] = {
    "Landesschau", "Lokalzeit", "Regionalnachrichten", "Wetter für die Region",
    "Zu Gast in Graz", "Stadtgespräch Zürich", "Hallo Niederbayern", "Unterwegs im Allgäu",
};
const char *const kShows[] = {
    "Wer weiß es?", "Die große Samstagsshow", "Quiz um Elf", "Kochduell: Grünkohl gegen Spätzle",
    "Talk am Abend", "Gute Laune & Co.", "Der \"große\" Preis", "Schätze vom Dachboden",
};
const char *const kSeries[] = {
    "Die Klinik am See", "Kommissarin Berger", "Hafenkrankenhaus", "Unter Nachbarn",
    "Revier Süd", "Die Fallers vom Hof", "Küstenwache Rügen", "Familie Özdemir",
};
const char *const kSeriesGenres[] = {"Serie", "Krimi", "Drama", "Komödie"};

const char *const kSentences[] = {
    "Ein Blick hinter die Kulissen zeigt, wie viel Arbeit in jeder Minute steckt.",
    "Die Moderatorin begrüßt Gäste aus Köln, Düsseldorf und dem Münsterland.",
    "Nach dem Streit um das Erbe müssen die Geschwister zusammenhalten – ob sie wollen oder nicht.",
    "Die Reporter begleiten eine Försterin durch den Winter im Bayerischen Wald.",
    "Zwischen Tradition und Moderne: Handwerker zeigen, was heute noch von Hand entsteht.",
    "Am Ende bleibt die Frage, wem man in dieser Stadt noch trauen kann.",
    "Mit Beiträgen über Verkehr, Wetter & Kultur aus der ganzen Region.",
    "Überraschende Bilder aus 800 Metern Tiefe zeigen Tiere, die kaum jemand kennt.",
    "Kommissarin Berger ermittelt im Fall eines verschwundenen Bootsbauers.",
    "Die Kandidaten treten in fünf Runden gegeneinander an; der Gewinner darf zum Finale.",
    "Live-Übertragung mit Vorberichten, Analysen und Stimmen nach dem Spiel.",
    "Für Kinder ab 4 Jahren: Fuchs & Elster bauen ein Floß und stechen in See.",
    "Musik, die Generationen verbindet – präsentiert mit Geschichten über die Künstler.",
    "Eine Familie wagt den Neuanfang auf einem Hof in der Uckermark.",
    "Die Sendung fragt nach: Was bedeuten die neuen Regeln für Mieter und Vermieter?",
    "Spektakuläre Luftaufnahmen von Gletschern, Seen und Almen im Wechsel der Jahreszeiten.",
    "Im Studio: Gäste aus Politik, Wirtschaft und Gesellschaft im Gespräch.",
    "Ein alter Fall holt den Ermittler ein, als ein Brief ohne Absender auftaucht.",
    "Der Küchenchef verrät, warum Spätzle niemals aus der Packung kommen dürfen.",
    "Historiker rekonstruieren das Leben in einer Stadt um das Jahr 1350.",
    "Die Bilanz der Woche: Gewinner, Verlierer und die größten Überraschungen.",
    "Wiederholung vom Vormittag.",
    "Anschließend: Wetter und Verkehrsinfos für Österreich und die Schweiz.",
    "Mit Untertiteln für Hörgeschädigte < Videotext-Seite 150 >.",
};

template <std::size_t N>
QString pick(DemoRandom &rng, const char *const (&items)[N])
{
    return QString::fromUtf8(items[rng.next() % N]);
}

const int kDurations[] = {15, 15, 20, 25, 30, 30, 30, 45, 45, 50, 60, 60, 60, 90, 90, 105, 120};

} // namespace

DemoSchedule::DemoSchedule(quint32 seed, int channelIndex, int genre, qint64 anchorSecs)
    : m_rng(seed, 0x5C4E, quint64(channelIndex))
    , m_channel(channelIndex)
    , m_genre(genre)
{
    // Channels start at staggered times so the guide grid does not look like a table.
    m_time = anchorSecs - qint64(m_rng.range(0, 11)) * 300;
}

QString DemoSchedule::genreName(int genre)
{
    return QString::fromUtf8(kGenres[genre % genreCount()]);
}

int DemoSchedule::genreCount()
{
    return int(std::size(kGenres));
}

DemoProgramme DemoSchedule::next()
{
    DemoProgramme p;
    p.serial = (quint64(m_channel) << 24) | m_serial++;
    p.start = m_time;
    p.stop = m_time + qint64(m_rng.pick(kDurations)) * 60;
    m_time = p.stop;

    int genre = m_genre;
    if (genre == 0)
        genre = m_rng.range(1, 11);
    switch (genre) {
    case 1: p.title = pick(m_rng, kNews); p.category = QStringLiteral("Nachrichten"); break;
    case 2: p.title = pick(m_rng, kSport); p.category = QStringLiteral("Sport"); break;
    case 3: p.title = pick(m_rng, kKids); p.category = QStringLiteral("Kinder"); break;
    case 4: p.title = pick(m_rng, kFilms); p.category = QStringLiteral("Spielfilm"); break;
    case 5: p.title = pick(m_rng, kDocs); p.category = QStringLiteral("Dokumentation"); break;
    case 6: p.title = pick(m_rng, kMusic); p.category = QStringLiteral("Musik"); break;
    case 7: case 8: case 9: p.title = pick(m_rng, kRegional); p.category = QStringLiteral("Regional"); break;
    case 10: p.title = pick(m_rng, kShows); p.category = QStringLiteral("Unterhaltung"); break;
    default:
        p.title = pick(m_rng, kSeries);
        p.category = pick(m_rng, kSeriesGenres);
        p.season = m_rng.range(1, 9);
        p.episode = m_rng.range(1, 26);
        p.subTitle = QStringLiteral("Folge %1").arg(p.episode);
        break;
    }
    if (m_rng.chance(0.02))
        p.secondTitle = QStringLiteral("Evening Programme");
    if (!m_rng.chance(0.03)) {
        const int sentences = m_rng.range(1, 3);
        QStringList parts;
        for (int i = 0; i < sentences; ++i)
            parts << pick(m_rng, kSentences);
        p.desc = parts.join(QLatin1Char(' '));
    }
    return p;
}

namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian), after H. Hinnant.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 yy = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m > 2 ? m - 3 : m + 9) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// Last Sunday of a month at 01:00 UTC, when the EU switches.
qint64 lastSundaySwitch(int year, int month)
{
    const qint64 last = daysFromCivil(year, month, 31);
    const int weekday = int((last + 4) % 7); // 1970-01-01 was a Thursday; 0 = Sunday
    return (last - weekday) * 86400 + 3600;
}

void appendDigits(QByteArray &out, int value, int width)
{
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buf, width);
}

} // namespace

int DemoSchedule::berlinOffsetSecs(qint64 utcSecs)
{
    int y, m, d;
    civilFromDays(utcSecs >= 0 ? utcSecs / 86400 : (utcSecs - 86399) / 86400, y, m, d);
    const bool summer = utcSecs >= lastSundaySwitch(y, 3) && utcSecs < lastSundaySwitch(y, 10);
    return summer ? 7200 : 3600;
}

void DemoSchedule::appendCompactTime(QByteArray &out, qint64 wallSecs)
{
    const qint64 days = wallSecs >= 0 ? wallSecs / 86400 : (wallSecs - 86399) / 86400;
    const int secs = int(wallSecs - days * 86400);
    int y, m, d;
    civilFromDays(days, y, m, d);
    appendDigits(out, y, 4);
    appendDigits(out, m, 2);
    appendDigits(out, d, 2);
    appendDigits(out, secs / 3600, 2);
    appendDigits(out, secs / 60 % 60, 2);
    appendDigits(out, secs % 60, 2);
}

QByteArray DemoSchedule::isoTime(qint64 wallSecs)
{
    QByteArray compact;
    appendCompactTime(compact, wallSecs);
    QByteArray out;
    out.reserve(19);
    out += compact.mid(0, 4) + '-' + compact.mid(4, 2) + '-' + compact.mid(6, 2) + ' '
        + compact.mid(8, 2) + ':' + compact.mid(10, 2) + ':' + compact.mid(12, 2);
    return out;
}
