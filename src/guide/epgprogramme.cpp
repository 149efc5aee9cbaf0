#include "epgprogramme.h"

#include <QHash>

#include <charconv>

QString EpgProgramme::secondsText(double seconds)
{
    char buf[64];
    // Fixed notation keeps a time readable ("1700000000.5", never "1.7e+09");
    // to_chars still picks the shortest digits that round-trip.
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString EpgProgramme::identity() const
{
    return channelId + QLatin1Char('|') + secondsText(start.toMSecsSinceEpoch() / 1000.0);
}

size_t qHash(const EpgProgramme &p, size_t seed)
{
    return qHashMulti(seed, p.channelId, p.start, p.stop, p.title, p.desc.value_or(QString()), p.desc.has_value());
}
