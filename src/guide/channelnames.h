#pragma once

#include <QString>
#include <QStringList>

/// How channel names and guide ids are compared: the keys under which two spellings of
/// one channel meet, and the tokens that tell two different channels apart.
namespace ChannelNames {

/// A guide id folded for comparison: case folded, a trailing "@SD"-style variant and a
/// trailing country suffix (".de") dropped. "DasErste.de@SD" -> "daserste".
QString idKey(const QString &id);

/// The normalised forms of a channel name, for equality: case folded, country and
/// language prefixes ("DE:", "|DE|", "[DE]", "DE |", "GER:") and quality or codec tags
/// (HD, FHD, UHD, 4K, HEVC, 1080p, 50fps, "(backup)" …) removed, umlauts folded both as
/// "ae" and as the plain letter, a "+" before a number or at the end kept as "plus" (a
/// "+" between words is an "and"), then every space and punctuation
/// mark dropped. "DE: Köln TV HD" -> {"koelntv", "kolntv"}. Empty when nothing is left.
QStringList keys(const QString &name);

/// The name as spelled, for telling apart guide channels whose keys() agree ("ZDF" and
/// "ZDF HD"): case folded, country prefixes removed, every other letter and digit kept.
QString spellingKey(const QString &name);

/// The words of a name after the same prefix and tag removal, folded (umlauts as the
/// plain letter when `plainLetters`, else as "ae"), with letters and digits split
/// ("Sat.1" -> "sat", "1") and a kept "+" as its own word "+".
QStringList words(const QString &name, bool plainLetters);

/// Whether two names (given as words()) are close variants of one channel: the same
/// numbers and "+" marks in the same places, the same other words apart from filler
/// ("tv", "channel" …) and at most one word spelled a little differently. A word more
/// or less ("WDR" / "WDR Köln"), another number ("Sport 1" / "Sport 2") or a longer
/// word that starts with the other ("ZDF" / "ZDFneo") is never close.
bool close(const QStringList &a, const QStringList &b);

/// The words close() compares (filler removed); two names can only be close when
/// their signatures are equal, so a matcher buckets guide names by it.
QString signature(const QStringList &words);

} // namespace ChannelNames
