#include "seriesinforesponse.h"

#include <QHashFunctions>

QString SeriesInfoResponse::Episode::displayTitle() const
{
    const QString text = title.value_or(QStringLiteral("Episode"));
    if (!episode_num)
        return text;
    return QString::number(*episode_num) + QStringLiteral(". ") + text;
}

size_t qHash(const SeriesInfoResponse::Episode &e, size_t seed)
{
    return qHash(e.id, seed);
}
