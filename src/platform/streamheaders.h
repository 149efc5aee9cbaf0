#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>

#include <optional>

/// The HTTP headers a stream asks to be opened with (a playlist's `#EXTVLCOPT`
/// user agent and referrer), by address. The session fills it when a line's
/// channels are read; every reader of streams (libVLC, the recorder, external
/// players) asks it when it opens an address. Shared by the process because
/// the readers sit in different areas and threads and only ever hold the address.
class StreamHeaders
{
public:
    struct Headers
    {
        QByteArray userAgent;
        QByteArray referrer;
        bool operator==(const Headers &) const = default;
    };

    /// Replaces the whole book (a new line, or the same line read again).
    static void replace(QHash<QUrl, Headers> book);
    static void clear() { replace({}); }
    /// Adds one address (a replay of a channel that has headers).
    static void insert(const QUrl &url, const Headers &headers);
    /// What `url` asks for; none when it asks for nothing beyond the app's own defaults.
    static std::optional<Headers> forUrl(const QUrl &url);

    /// A header value as it may go out: control characters (a line break would
    /// start a header of the playlist's choosing) make it unusable, so it is dropped.
    static QByteArray clean(const QByteArray &value);
};
