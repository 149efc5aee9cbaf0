#include "demo-provider/demoquirks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DemoQuirks {

namespace {

// QJsonDocument writes only clean UTF-8: the two broken names are put in as placeholders and
// replaced byte for byte afterwards.
constexpr char kLatinPlaceholder[] = "\"@@latin1@@\"";
constexpr char kEscapePlaceholder[] = "\"@@escape@@\"";
constexpr char kLatinBytes[] = "\"Caf\xe9 Gr\xfcn\"";
constexpr char kEscapeBytes[] = "\"Sport \\ud83d Live\"";

QJsonValue number(const QJsonValue &text)
{
    bool ok = false;
    const qint64 n = text.toString().toLongLong(&ok);
    return ok ? QJsonValue(n) : text;
}

QJsonValue text(const QJsonValue &number)
{
    return number.isDouble() ? QJsonValue(QString::number(number.toInteger())) : number;
}

QByteArray compact(const QJsonDocument &doc) { return doc.toJson(QJsonDocument::Compact); }

QByteArray login(const QByteArray &body)
{
    QJsonObject root = QJsonDocument::fromJson(body).object();
    QJsonObject user = root.value(u"user_info").toObject();
    if (user.value(u"auth").toInteger() == 1)
        user.insert(u"auth", true);
    for (const char *key : {"exp_date", "max_connections", "active_cons", "created_at", "is_trial"})
        user.insert(QLatin1String(key), number(user.value(QLatin1String(key))));
    root.insert(u"user_info", user);
    QJsonObject server = root.value(u"server_info").toObject();
    for (const char *key : {"port", "https_port", "rtmp_port"})
        server.insert(QLatin1String(key), number(server.value(QLatin1String(key))));
    root.insert(u"server_info", server);
    return compact(QJsonDocument(root));
}

QByteArray categories(const QByteArray &body)
{
    QJsonArray list = QJsonDocument::fromJson(body).array();
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject c = it->toObject();
        c.insert(u"category_id", number(c.value(u"category_id")));
        c.insert(u"parent_id", 0);
        *it = c;
    }
    return compact(QJsonDocument(list));
}

QByteArray liveStreams(const QByteArray &body)
{
    QJsonArray list = QJsonDocument::fromJson(body).array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject s = list.at(i).toObject();
        s.insert(u"stream_id", text(s.value(u"stream_id")));
        if (i == 1)
            s.insert(u"name", QLatin1String("@@latin1@@"));
        else if (i == 2)
            s.insert(u"name", QLatin1String("@@escape@@"));
        list.replace(i, s);
    }
    return compact(QJsonDocument(list)).replace(kLatinPlaceholder, kLatinBytes).replace(kEscapePlaceholder, kEscapeBytes);
}

QByteArray vodStreams(const QByteArray &body)
{
    QJsonArray list = QJsonDocument::fromJson(body).array();
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject s = it->toObject();
        s.insert(u"rating", s.value(u"rating").toVariant().toDouble());
        s.insert(u"stream_id", text(s.value(u"stream_id")));
        *it = s;
    }
    return compact(QJsonDocument(list));
}

// Episodes as PHP writes a season map keyed 0, 1, 2 …: a list whose position 0 holds the
// specials; a season the panel lost is null.
QByteArray seriesInfo(const QByteArray &body, const QString &specialEpisodeId)
{
    QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonObject episodes = root.value(u"episodes").toObject();
    if (episodes.isEmpty())
        return body;
    QJsonArray seasons = root.value(u"seasons").toArray();
    for (auto it = seasons.begin(); it != seasons.end(); ++it) {
        QJsonObject s = it->toObject();
        s.insert(u"season_number", text(s.value(u"season_number")));
        *it = s;
    }
    seasons.prepend(QJsonObject{{QStringLiteral("season_number"), 0}, {QStringLiteral("name"), QStringLiteral("Specials")}});
    root.insert(u"seasons", seasons);

    auto quirky = [](QJsonObject e) {
        e.insert(u"id", number(e.value(u"id")));
        e.insert(u"episode_num", text(e.value(u"episode_num")));
        return e;
    };
    QJsonArray byPosition;
    QJsonObject special{{QStringLiteral("id"), specialEpisodeId}, {QStringLiteral("episode_num"), 1}, {QStringLiteral("title"), QStringLiteral("Hinter den Kulissen")},
                        {QStringLiteral("container_extension"), QStringLiteral("mp4")}};
    byPosition.append(QJsonArray{quirky(special)});
    int last = 0;
    for (auto it = episodes.begin(); it != episodes.end(); ++it)
        last = qMax(last, it.key().toInt());
    for (int s = 1; s <= last; ++s) {
        QJsonArray list;
        for (const QJsonValue &e : episodes.value(QString::number(s)).toArray())
            list.append(quirky(e.toObject()));
        byPosition.append(list);
    }
    byPosition.append(QJsonValue::Null);
    root.insert(u"episodes", byPosition);
    return compact(QJsonDocument(root));
}

QByteArray vodInfo(const QByteArray &body)
{
    QJsonObject root = QJsonDocument::fromJson(body).object();
    if (!root.value(u"info").isObject())
        return body;
    QJsonObject info = root.value(u"info").toObject();
    info.insert(u"backdrop_path", QStringLiteral(""));
    info.insert(u"rating", info.value(u"rating").toVariant().toDouble());
    root.insert(u"info", info);
    QJsonObject data = root.value(u"movie_data").toObject();
    data.insert(u"stream_id", text(data.value(u"stream_id")));
    root.insert(u"movie_data", data);
    return compact(QJsonDocument(root));
}

QByteArray shortEpg(const QByteArray &body)
{
    QJsonObject root = QJsonDocument::fromJson(body).object();
    QJsonArray listings = root.value(u"epg_listings").toArray();
    for (auto it = listings.begin(); it != listings.end(); ++it) {
        QJsonObject l = it->toObject();
        for (const char *key : {"id", "start_timestamp", "stop_timestamp"})
            l.insert(QLatin1String(key), number(l.value(QLatin1String(key))));
        *it = l;
    }
    root.insert(u"epg_listings", listings);
    return compact(QJsonDocument(root));
}

} // namespace

QByteArray apply(const QString &action, const QByteArray &body, const QString &specialEpisodeId)
{
    if (action == u"login")
        return login(body);
    if (action == u"get_live_categories" || action == u"get_vod_categories" || action == u"get_series_categories")
        return categories(body);
    if (action == u"get_live_streams")
        return liveStreams(body);
    if (action == u"get_vod_streams")
        return vodStreams(body);
    if (action == u"get_series_info")
        return seriesInfo(body, specialEpisodeId);
    if (action == u"get_vod_info")
        return vodInfo(body);
    if (action == u"get_short_epg")
        return shortEpg(body);
    return body;
}

QString latinChannelName() { return QStringLiteral("Café Grün"); }
QString brokenEscapeChannelName() { return QStringLiteral("Sport \uFFFD Live"); }

} // namespace DemoQuirks
