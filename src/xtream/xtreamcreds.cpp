#include "xtreamcreds.h"

#include "xtream/xtreamdecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString XtreamCreds::normalizedHost() const
{
    QString text = host.trimmed();
    // Only the letters are checked, so "HTTP://x" and "httpbin.org" both stay as typed.
    if (!text.toLower().startsWith(QLatin1String("http")))
        text.prepend(QLatin1String("http://"));
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QByteArray XtreamCreds::toJson() const
{
    QJsonObject o{{QStringLiteral("host"), host},
                  {QStringLiteral("username"), username},
                  {QStringLiteral("password"), password}};
    // Xtream lines without added guides keep the stored form they always had.
    if (!playlist.isEmpty())
        o.insert(QStringLiteral("playlist"), playlist);
    if (!guides.isEmpty())
        o.insert(QStringLiteral("guides"), QJsonArray::fromStringList(guides));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<XtreamCreds> XtreamCreds::fromJson(const QByteArray &json)
{
    auto decoded = XtreamDecoder::creds(json);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.value);
}
