#include "streamaddresses.h"

namespace StreamAddresses {

namespace {

// Parsed leniently like the platform's own address parser: a blank in a password becomes %20
// instead of costing the line every stream address. Characters that end a path ("?", "#")
// still act as such, since the parts go in verbatim.
std::optional<QUrl> parsed(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString prefix(const XtreamCreds &creds, QLatin1String kind)
{
    return creds.normalizedHost() + QLatin1Char('/') + kind + QLatin1Char('/') + creds.username + QLatin1Char('/')
        + creds.password + QLatin1Char('/');
}

} // namespace

std::optional<QUrl> live(const XtreamCreds &creds, qint64 streamId, const QString &format)
{
    if (!isLiveFormat(format))
        return std::nullopt;
    return parsed(prefix(creds, QLatin1String("live")) + QString::number(streamId) + QLatin1Char('.') + format);
}

bool isLiveFormat(const QString &format)
{
    return format == hlsFormat() || format == tsFormat();
}

std::optional<QString> preferredLiveFormat(const std::optional<QStringList> &allowed)
{
    if (!allowed)
        return std::nullopt;
    // Panels write the names in either case and sometimes with blanks.
    bool ts = false;
    for (const QString &name : *allowed) {
        const QString format = name.trimmed().toLower();
        if (format == hlsFormat())
            return hlsFormat();
        ts = ts || format == tsFormat();
    }
    if (ts)
        return tsFormat();
    return std::nullopt;
}

std::optional<QUrl> movie(const XtreamCreds &creds, qint64 streamId, const std::optional<QString> &containerExtension)
{
    return parsed(prefix(creds, QLatin1String("movie")) + QString::number(streamId) + QLatin1Char('.')
                  + containerExtension.value_or(QStringLiteral("mp4")));
}

std::optional<QUrl> episode(const XtreamCreds &creds, const QString &episodeId, const QString &ext)
{
    return parsed(prefix(creds, QLatin1String("series")) + episodeId + QLatin1Char('.') + ext);
}

QString encodedQuery(const QList<std::pair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

std::optional<QString> xmltv(const XtreamCreds &creds)
{
    QUrl url(creds.normalizedHost(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    url.setPath(QStringLiteral("/xmltv.php"));
    url.setQuery(encodedQuery({{QStringLiteral("username"), creds.username}, {QStringLiteral("password"), creds.password}}),
                 QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

} // namespace StreamAddresses
