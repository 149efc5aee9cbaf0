#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

/// One provider line: server address, account name and password.
class XtreamCreds
{
    Q_GADGET
    QML_VALUE_TYPE(xtreamCreds)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString normalizedHost READ normalizedHost)
    Q_PROPERTY(bool isPlaylist READ isPlaylist)
    Q_PROPERTY(QStringList guides MEMBER guides)
    // The password and the playlist address are deliberately not properties: nothing on
    // screen shows them (a playlist address usually carries the account).

public:
    XtreamCreds() = default;
    XtreamCreds(QString host_, QString username_, QString password_)
        : host(std::move(host_)), username(std::move(username_)), password(std::move(password_))
    {
    }

    QString host;
    QString username;
    QString password;
    /// An M3U line: the playlist's http(s) address or local file; empty for an Xtream line.
    QString playlist;
    /// Guide (XMLTV) addresses the user added to the line, in priority order after the
    /// line's own guide.
    QStringList guides;

    bool isPlaylist() const { return !playlist.isEmpty(); }

    /// The base of every provider address: trimmed, with a scheme, without trailing slashes.
    QString normalizedHost() const;

    /// The stored form: a JSON object with the three string members, and "playlist"
    /// and "guides" (an array of strings) when set.
    QByteArray toJson() const;
    /// Reads the stored form strictly; absent unless all three members are strings and
    /// "playlist" and "guides", where present, have their types.
    static std::optional<XtreamCreds> fromJson(const QByteArray &json);

    bool operator==(const XtreamCreds &) const = default;
};
