#include "recordjson.h"

namespace {
void put(QJsonObject &o, const char *key, const std::optional<QString> &v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

void put(QJsonObject &o, const char *key, const std::optional<qint64> &v)
{
    if (v)
        o.insert(QLatin1String(key), *v);
}

void put(QJsonObject &o, const char *key, const std::optional<QStringList> &v)
{
    if (v)
        o.insert(QLatin1String(key), QJsonArray::fromStringList(*v));
}

QJsonObject episodeJson(const SeriesInfoResponse::Episode &e)
{
    QJsonObject o{{QStringLiteral("id"), e.id}};
    put(o, "episode_num", e.episode_num);
    put(o, "title", e.title);
    put(o, "container_extension", e.container_extension);
    if (e.info) {
        QJsonObject info;
        put(info, "plot", e.info->plot);
        put(info, "duration", e.info->duration);
        put(info, "movie_image", e.info->movie_image);
        o.insert(QStringLiteral("info"), info);
    }
    return o;
}
}

QJsonObject RecordJson::toJson(const Category &c)
{
    QJsonObject o{{QStringLiteral("category_id"), c.category_id}, {QStringLiteral("category_name"), c.category_name}};
    put(o, "parent_id", c.parent_id);
    return o;
}

QJsonObject RecordJson::toJson(const LiveStream &s)
{
    QJsonObject o{{QStringLiteral("stream_id"), s.stream_id}, {QStringLiteral("name"), s.name}};
    put(o, "num", s.num);
    put(o, "stream_icon", s.stream_icon);
    put(o, "epg_channel_id", s.epg_channel_id);
    put(o, "category_id", s.category_id);
    return o;
}

QJsonObject RecordJson::toJson(const VodStream &s)
{
    QJsonObject o{{QStringLiteral("stream_id"), s.stream_id}, {QStringLiteral("name"), s.name}};
    put(o, "stream_icon", s.stream_icon);
    put(o, "category_id", s.category_id);
    put(o, "container_extension", s.container_extension);
    put(o, "rating", s.rating);
    put(o, "year", s.year);
    put(o, "stream_type", s.stream_type);
    put(o, "trailer", s.trailer);
    put(o, "tmdb", s.tmdb);
    return o;
}

QJsonObject RecordJson::toJson(const SeriesStream &s)
{
    QJsonObject o{{QStringLiteral("series_id"), s.series_id}, {QStringLiteral("name"), s.name}};
    put(o, "cover", s.cover);
    put(o, "category_id", s.category_id);
    put(o, "plot", s.plot);
    put(o, "rating", s.rating);
    return o;
}

QJsonObject RecordJson::toJson(const LoginInfo &info)
{
    QJsonObject o;
    if (const auto &u = info.user_info) {
        QJsonObject user;
        put(user, "username", u->username);
        put(user, "status", u->status);
        put(user, "auth", u->auth);
        put(user, "exp_date", u->exp_date);
        put(user, "max_connections", u->max_connections);
        put(user, "active_cons", u->active_cons);
        put(user, "allowed_output_formats", u->allowed_output_formats);
        o.insert(QStringLiteral("user_info"), user);
    }
    if (const auto &s = info.server_info) {
        QJsonObject server;
        put(server, "url", s->url);
        put(server, "port", s->port);
        put(server, "https_port", s->https_port);
        o.insert(QStringLiteral("server_info"), server);
    }
    return o;
}

QJsonObject RecordJson::toJson(const EpgResponse &epg)
{
    QJsonObject o;
    if (epg.epg_listings) {
        QJsonArray listings;
        for (const EpgListing &l : *epg.epg_listings) {
            QJsonObject entry;
            put(entry, "id", l.idRaw);
            put(entry, "epg_id", l.epg_id);
            put(entry, "title", l.title);
            put(entry, "lang", l.lang);
            put(entry, "start", l.start);
            put(entry, "end", l.end);
            put(entry, "description", l.description);
            put(entry, "channel_id", l.channel_id);
            put(entry, "start_timestamp", l.start_timestamp);
            put(entry, "stop_timestamp", l.stop_timestamp);
            listings.append(entry);
        }
        o.insert(QStringLiteral("epg_listings"), listings);
    }
    return o;
}

QJsonObject RecordJson::toJson(const VodInfoResponse &info)
{
    QJsonObject o;
    if (const auto &i = info.info) {
        QJsonObject details;
        put(details, "movie_image", i->movie_image);
        put(details, "plot", i->plot);
        put(details, "genre", i->genre);
        put(details, "releasedate", i->releasedate);
        put(details, "duration", i->duration);
        put(details, "rating", i->rating);
        put(details, "trailer", i->trailer);
        put(details, "backdrop_path", i->backdrop_path);
        o.insert(QStringLiteral("info"), details);
    }
    if (const auto &d = info.movie_data) {
        QJsonObject data;
        put(data, "stream_id", d->stream_id);
        put(data, "name", d->name);
        put(data, "container_extension", d->container_extension);
        o.insert(QStringLiteral("movie_data"), data);
    }
    return o;
}

QJsonObject RecordJson::toJson(const SeriesInfoResponse &info)
{
    QJsonObject o;
    if (info.seasons) {
        QJsonArray seasons;
        for (const auto &s : *info.seasons) {
            QJsonObject season;
            put(season, "season_number", s.season_number);
            put(season, "name", s.name);
            seasons.append(season);
        }
        o.insert(QStringLiteral("seasons"), seasons);
    }
    if (info.episodes) {
        QJsonObject episodes;
        for (auto it = info.episodes->cbegin(); it != info.episodes->cend(); ++it) {
            QJsonArray list;
            for (const auto &e : it.value())
                list.append(episodeJson(e));
            episodes.insert(it.key(), list);
        }
        o.insert(QStringLiteral("episodes"), episodes);
    }
    return o;
}
