#pragma once

#include "xtream/xtreamcreds.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// Playable and guide addresses of a line. User name and password go into stream paths verbatim,
/// as providers expect them; the guide address carries them as encoded query items.
namespace StreamAddresses {

/// The two live containers the app plays.
inline QString hlsFormat() { return QStringLiteral("m3u8"); }
inline QString tsFormat() { return QStringLiteral("ts"); }
bool isLiveFormat(const QString &format);
/// The live container to use given the login's `allowed_output_formats`: m3u8 when allowed,
/// else ts when allowed; absent when the list is missing or names neither (then try m3u8 first).
std::optional<QString> preferredLiveFormat(const std::optional<QStringList> &allowed);

/// base/live/user/pass/<id>.<format>; the format is "m3u8" (HLS) or "ts" (one MPEG-TS stream).
std::optional<QUrl> live(const XtreamCreds &creds, qint64 streamId, const QString &format = hlsFormat());
/// base/movie/user/pass/<id>.<ext>, "mp4" when the film names no container.
std::optional<QUrl> movie(const XtreamCreds &creds, qint64 streamId, const std::optional<QString> &containerExtension);
/// base/series/user/pass/<episodeId>.<ext>
std::optional<QUrl> episode(const XtreamCreds &creds, const QString &episodeId, const QString &ext);
/// base/xmltv.php?username=…&password=…, as address text.
std::optional<QString> xmltv(const XtreamCreds &creds);

/// Query text with every name and value percent-encoded (also "+", "&" and "=").
QString encodedQuery(const QList<std::pair<QString, QString>> &items);

} // namespace StreamAddresses
