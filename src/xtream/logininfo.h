#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The provider's answer to the account call.
struct LoginInfo
{
    /// The account as the provider sees it; `auth` 1 means accepted.
    struct UserInfo
    {
        std::optional<QString> username;
        std::optional<QString> status;
        std::optional<qint64> auth;
        std::optional<QString> exp_date;
        std::optional<QString> max_connections;
        std::optional<QString> active_cons;
        /// Stream containers the line may use for live channels ("m3u8", "ts", "rtmp").
        std::optional<QStringList> allowed_output_formats;

        bool operator==(const UserInfo &) const = default;
    };

    /// Where the provider says it can be reached.
    struct ServerInfo
    {
        std::optional<QString> url;
        std::optional<QString> port;
        std::optional<QString> https_port;
        /// The panel's zone as an IANA id ("Europe/Berlin"); panels also send home-made texts.
        std::optional<QString> timezone;
        /// The panel's wall clock at the answer, "yyyy-MM-dd HH:mm:ss".
        std::optional<QString> time_now;
        /// The same instant in seconds since 1970.
        std::optional<qint64> timestamp_now;

        bool operator==(const ServerInfo &) const = default;
    };

    std::optional<UserInfo> user_info;
    std::optional<ServerInfo> server_info;

    bool operator==(const LoginInfo &) const = default;
};
