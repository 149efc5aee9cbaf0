#pragma once

#include <QString>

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

        bool operator==(const UserInfo &) const = default;
    };

    /// Where the provider says it can be reached.
    struct ServerInfo
    {
        std::optional<QString> url;
        std::optional<QString> port;
        std::optional<QString> https_port;

        bool operator==(const ServerInfo &) const = default;
    };

    std::optional<UserInfo> user_info;
    std::optional<ServerInfo> server_info;

    bool operator==(const LoginInfo &) const = default;
};
