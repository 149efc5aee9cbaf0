/*
 * Reduces channel ids and names to forms in which different spellings of one channel can be
 * compared. Names are normalised and case-folded, then lose country prefixes and quality marks,
 * then have their accents folded; keys() joins the rest into one string, while words() splits it
 * into letter and digit runs. signature() and close() work on such word lists and both ignore
 * filler words. The patterns know only lower-case letters, so case folding must come before any
 * stripping.
 */
#include "channelnames.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

QString withoutPrefixes(QString s)
{
    // Country or language marks in front, as providers group channels by them:
    // "DE:", "DE |", "|DE|", "[DE]", "(DE)", "GER:", "DE -". Only with a delimiter, so
    // a name that merely starts with the letters ("Delux Music") stays whole.
    static const QRegularExpression bracketed(
        QStringLiteral("^\\s*[\\[(|]\\s*([a-z]{2,4})\\s*[\\])|]\\s*[:|\\-–]?\\s*"));
    // A dash counts as a delimiter only with a space after it: "de - sat" loses its prefix,
    // "de-sat" keeps it.
    static const QRegularExpression bare(QStringLiteral("^\\s*([a-z]{2,4})\\s*(?::|\\||[-–](?=\\s))\\s*"));
    static const QSet<QString> countries{
        QStringLiteral("de"), QStringLiteral("at"), QStringLiteral("ch"), QStringLiteral("ger"), QStringLiteral("deu"),
        QStringLiteral("dach"), QStringLiteral("uk"), QStringLiteral("gb"), QStringLiteral("us"), QStringLiteral("usa"),
        QStringLiteral("fr"), QStringLiteral("fra"), QStringLiteral("it"), QStringLiteral("ita"), QStringLiteral("es"),
        QStringLiteral("esp"), QStringLiteral("nl"), QStringLiteral("pl"), QStringLiteral("pol"), QStringLiteral("tr"),
        QStringLiteral("tur"), QStringLiteral("en"), QStringLiteral("eng"), QStringLiteral("ru"), QStringLiteral("rus"),
        QStringLiteral("pt"), QStringLiteral("ar"), QStringLiteral("ex"), QStringLiteral("be"), QStringLiteral("dk"),
        QStringLiteral("se"), QStringLiteral("no"), QStringLiteral("fi"), QStringLiteral("gr"), QStringLiteral("hr"),
        QStringLiteral("rs"), QStringLiteral("ro"), QStringLiteral("hu"), QStringLiteral("cz"), QStringLiteral("sk"),
        QStringLiteral("al"), QStringLiteral("ba"), QStringLiteral("bg"), QStringLiteral("in"), QStringLiteral("ca"),
        QStringLiteral("au"), QStringLiteral("ie"), QStringLiteral("lu"), QStringLiteral("mk"), QStringLiteral("si")};
    // Prefixes can be stacked, so they are removed one by one: "|de| de: rtl" becomes "de: rtl"
    // and then "rtl".
    for (;;) {
        QRegularExpressionMatch m = bracketed.match(s);
        if (!m.hasMatch())
            m = bare.match(s);
        // Stops at a mark that is not in the list, so "zdf: info" stays whole, and at a prefix
        // that makes up the entire name, because removing it would leave nothing to compare.
        if (!m.hasMatch() || !countries.contains(m.captured(1)) || m.capturedLength() == s.size())
            break;
        s.remove(0, m.capturedLength());
    }
    return s;
}

QString stripped(QString s)
{
    s = withoutPrefixes(s);
    // Quality, codec and spare-feed marks say nothing about which channel it is.
    static const QRegularExpression tags(
        QStringLiteral("[\\[(]\\s*(?:backup|alt|bk|b)\\s*\\d*\\s*[\\])]"
                       "|(?<![\\p{L}\\p{N}])(?:hd\\+|sd|hd|fhd|uhd|qhd|4k|8k|hevc|h\\.?26[45]|x26[45]|hdr|"
                       "2160[pi]|1080[pi]|720p|576[pi]|480p|\\d{2,3}\\s?fps|backup)(?![\\p{L}\\p{N}])"),
        QRegularExpression::UseUnicodePropertiesOption);
    // A space takes the mark's place so that its neighbours do not grow together: "sky(alt)one"
    // becomes "sky one". Marks without brackets count only when no letter or digit touches them,
    // so "hdtv" stays.
    s.replace(tags, QStringLiteral(" "));
    return s;
}

// The name up to word splitting: NFKC (so "ᴴᴰ" becomes "HD"), case folded,
// prefixes and tags gone. Umlauts are folded by the caller.
QString prepared(const QString &name)
{
    return stripped(name.normalized(QString::NormalizationForm_KC).toCaseFolded());
}

QString foldLetters(const QString &s, bool plain)
{
    QString out;
    out.reserve(s.size() + 4);
    // Umlauts are replaced before the decomposition below, which would otherwise strip their dots
    // and leave only the plain form. "süd" gives "sued", or "sud" with plain set.
    for (const QChar c : s) {
        switch (c.unicode()) {
        case 0xE4: out += plain ? QStringLiteral("a") : QStringLiteral("ae"); break;
        case 0xF6: out += plain ? QStringLiteral("o") : QStringLiteral("oe"); break;
        case 0xFC: out += plain ? QStringLiteral("u") : QStringLiteral("ue"); break;
        case 0xDF: out += QStringLiteral("ss"); break;
        default: out += c;
        }
    }
    // Other accents go: "é" -> "e".
    QString decomposed = out.normalized(QString::NormalizationForm_KD);
    decomposed.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return decomposed;
}

// A "+" before a number or at the end marks a time-shifted or extra channel ("RTL +1",
// "SPORT1+") and stays; between words it is an "and" ("Crime + Investigation").
bool meaningfulPlus(const QString &s, qsizetype at)
{
    // Skips spaces and punctuation up to the next letter, digit or plus. In "rtl +1" that is a
    // digit, so the plus stays; in "crime + investigation" it is a letter, so the plus goes.
    qsizetype i = at + 1;
    while (i < s.size() && !s[i].isLetterOrNumber() && s[i] != u'+')
        ++i;
    // The end is tested first, which keeps the index within the string.
    return i == s.size() || s[i].isDigit();
}

QString compact(const QString &folded)
{
    QString out;
    out.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        // Spelling the sign out gives "sport1+" and "sport1 plus" the same key, "sport1plus".
        if (c == u'+' && meaningfulPlus(folded, i))
            out += QStringLiteral("plus");
        else if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

bool isFiller(const QString &w)
{
    static const QSet<QString> filler{QStringLiteral("tv"), QStringLiteral("television"), QStringLiteral("channel"),
                                      QStringLiteral("kanal"), QStringLiteral("sender"), QStringLiteral("fernsehen"),
                                      QStringLiteral("the")};
    return filler.contains(w);
}

// The plus is treated as a number because it, too, tells channels apart and must match exactly in
// close().
bool isNumber(const QString &w) { return !w.isEmpty() && (w == u'+' || w.front().isDigit()); }

// Optimal string alignment distance, stopping early past 1.
int distanceUpTo1(const QString &a, const QString &b)
{
    // One edit changes the length by at most one, so a larger gap already settles it.
    if (std::abs(a.size() - b.size()) > 1)
        return 2;
    // Finds the first difference; a single edit must lie there, and everything after it has to
    // agree.
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return 0;
    const auto same = [](QStringView x, QStringView y) { return x == y; };
    if (a.size() == b.size()) {
        if (same(QStringView(a).mid(i + 1), QStringView(b).mid(i + 1)))
            return 1; // one letter replaced
        if (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && same(QStringView(a).mid(i + 2), QStringView(b).mid(i + 2)))
            return 1; // two letters swapped
        return 2;
    }
    const QString &longer = a.size() > b.size() ? a : b;
    const QString &shorter = a.size() > b.size() ? b : a;
    // Leaves out the longer word's extra letter and compares the rest: "premiere" and "premieren"
    // differ at position 8, after which both are at their end.
    return same(QStringView(longer).mid(i + 1), QStringView(shorter).mid(i)) ? 1 : 2;
}

bool nearWord(const QString &a, const QString &b)
{
    // Equal words are not near either, since the distance must be exactly 1. Below five letters a
    // single edit too easily leads to another name.
    if (a.size() < 5 || b.size() < 5 || distanceUpTo1(a, b) != 1)
        return false;
    // A longer word that begins with the other is another channel ("zdfinfo" and "zdfinf"
    // aside): only a single trailing letter on a long word passes ("premiere"/"premieren").
    const QString &longer = a.size() > b.size() ? a : b;
    const QString &shorter = a.size() > b.size() ? b : a;
    // "sport" and "sports" are therefore kept apart, as the shorter word has only five letters.
    if (longer.size() != shorter.size() && longer.startsWith(shorter) && shorter.size() < 7)
        return false;
    return true;
}

QStringList meaningful(const QStringList &words)
{
    QStringList out;
    for (const QString &w : words)
        if (!isFiller(w))
            out.append(w);
    return out;
}

} // namespace

namespace ChannelNames {

QString idKey(const QString &id)
{
    QString s = id.trimmed().toCaseFolded();
    static const QRegularExpression variant(QStringLiteral("@[^@.]*$"));
    // The variant goes first, because the country pattern below matches only at the very end:
    // "rtl.de@hd" becomes "rtl.de" and then "rtl".
    s.remove(variant);
    static const QRegularExpression country(QStringLiteral("\\.[a-z]{2,3}$"));
    const QRegularExpressionMatch m = country.match(s);
    // An id that consists of nothing but such an ending is kept, so it does not become empty.
    if (m.hasMatch() && m.capturedStart() > 0)
        s.truncate(m.capturedStart());
    return s;
}

QString spellingKey(const QString &name)
{
    // Goes around prepared() on purpose of the result: quality marks, umlauts and every plus
    // survive, so "DE: RTL HD" gives "rtlhd" here but "rtl" from keys().
    const QString p = withoutPrefixes(name.normalized(QString::NormalizationForm_KC).toCaseFolded());
    QString out;
    for (const QChar c : p)
        if (c.isLetterOrNumber() || c == u'+')
            out += c;
    return out;
}

QStringList keys(const QString &name)
{
    const QString p = prepared(name);
    QStringList out;
    // Umlauts yield two keys, "ue" spelling first: "Süd TV" gives "suedtv" and "sudtv". Other
    // names give the same key twice and keep one; a name made only of marks gives none.
    for (const bool plain : {false, true}) {
        const QString key = compact(foldLetters(p, plain));
        if (!key.isEmpty() && !out.contains(key))
            out.append(key);
    }
    return out;
}

QStringList words(const QString &name, bool plainLetters)
{
    const QString folded = foldLetters(prepared(name), plainLetters);
    QStringList out;
    QString word;
    int kind = 0; // 1 letters, 2 digits
    const auto flush = [&] {
        if (!word.isEmpty())
            out.append(word);
        word.clear();
        kind = 0;
    };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        // Tested before the other cases, so a meaningful plus becomes a word of its own; any other
        // plus falls through to the last branch and merely separates.
        if (c == u'+' && meaningfulPlus(folded, i)) {
            flush();
            out.append(QStringLiteral("+"));
        } else if (c.isDigit()) {
            // A change between letters and digits ends the word even without a space: "sport1+"
            // gives "sport", "1" and "+", the same as "sport 1 +".
            if (kind != 2)
                flush();
            kind = 2;
            word += c;
        } else if (c.isLetter()) {
            if (kind != 1)
                flush();
            kind = 1;
            word += c;
        } else {
            flush();
        }
    }
    // The last word has no separator behind it and would be lost without this.
    flush();
    return out;
}

// Lists that close() accepts always share a signature, since it demands equal counts and equal
// numbers in equal places. The signature can therefore sort out candidates before the costlier
// comparison. "sport", "1", "+" gives "w|1|+|3".
QString signature(const QStringList &words)
{
    // The numbers and "+" marks in order, and how many words there are.
    QString s;
    qsizetype count = 0;
    for (const QString &w : words) {
        if (isFiller(w))
            continue;
        ++count;
        if (isNumber(w))
            s += w + u'|';
        else
            s += QStringLiteral("w|");
    }
    return s + QString::number(count);
}

bool close(const QStringList &a, const QStringList &b)
{
    const QStringList x = meaningful(a);
    const QStringList y = meaningful(b);
    // Words are compared place by place, so the counts must agree. A name made only of filler
    // words matches nothing, not even itself.
    if (x.size() != y.size() || x.isEmpty())
        return false;
    int near = 0;
    int equalWords = 0;
    qsizetype nearLength = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) {
            // Equal numbers are required but prove nothing by themselves; only equal words count
            // as evidence.
            if (!isNumber(x[i]))
                ++equalWords;
            continue;
        }
        // Numbers get no tolerance, as "sport 1" and "sport 2" are one letter apart yet different
        // channels.
        if (isNumber(x[i]) || isNumber(y[i]) || !nearWord(x[i], y[i]))
            return false;
        ++near;
        // Overwriting is enough, because a second near pair makes the whole comparison fail below.
        nearLength = std::max(x[i].size(), y[i].size());
    }
    if (near > 1)
        return false;
    // One word alone spelled differently needs to be long to be trusted.
    if (near == 1 && equalWords == 0 && nearLength < 7)
        return false;
    // "kabel eins" and "kabal eins" pass on one near and one equal word, whereas two lists holding
    // only the same numbers fail.
    return near == 1 || equalWords > 0;
}

} // namespace ChannelNames
