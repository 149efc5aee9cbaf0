#pragma once

#include "xtream/xtreamcreds.h"

#include <QString>
#include <QUrl>

#include <optional>

/// Playable and guide addresses of a line. User name and password go into stream paths verbatim,
/// as providers expect them; the guide address carries them as encoded query items.
namespace StreamAddresses {

/// base/live/user/pass/<id>.m3u8
std::optional<QUrl> live(const XtreamCreds &creds, qint64 streamId);
/// base/movie/user/pass/<id>.<ext>, "mp4" when the film names no container.
std::optional<QUrl> movie(const XtreamCreds &creds, qint64 streamId, const std::optional<QString> &containerExtension);
/// base/series/user/pass/<episodeId>.<ext>
std::optional<QUrl> episode(const XtreamCreds &creds, const QString &episodeId, const QString &ext);
/// base/xmltv.php?username=…&password=…, as address text.
std::optional<QString> xmltv(const XtreamCreds &creds);

/// Query text with every name and value percent-encoded (also "+", "&" and "=").
QString encodedQuery(const QList<std::pair<QString, QString>> &items);

} // namespace StreamAddresses
