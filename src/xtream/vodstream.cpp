#include "vodstream.h"

#include <QHashFunctions>

std::optional<QUrl> VodStream::youtubeURL(const std::optional<QString> &trailer)
{
    if (!trailer)
        return std::nullopt;
    const QString text = trailer->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Providers send either a whole address or just the video id.
    const QString address = text.toLower().startsWith(QLatin1String("http"))
        ? text
        : QStringLiteral("https://www.youtube.com/watch?v=") + text;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

size_t qHash(const VodStream &s, size_t seed)
{
    const auto t = [](const std::optional<QString> &o) { return o.value_or(QString()); };
    return qHashMulti(seed, s.stream_id, s.name, t(s.stream_icon), t(s.category_id), t(s.container_extension),
                      t(s.rating), t(s.year), t(s.stream_type), t(s.trailer), t(s.tmdb));
}
