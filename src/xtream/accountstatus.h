#pragma once

#include "xtream/logininfo.h"

#include <QDateTime>
#include <QString>

#include <optional>

/// What an accepted login answer (`auth` 1) says about the account: whether it may be used
/// now, until when, and whether all its connections are taken.
class AccountStatus
{
public:
    enum class State { Active, Expired, Banned, Disabled, Other };

    explicit AccountStatus(const LoginInfo::UserInfo &info);

    State state() const { return m_state; }
    /// Why the app cannot use the account, in German; absent while it is active.
    std::optional<QString> refusalText() const;
    /// "unbegrenzt", the end as "dd.MM.yyyy, HH:mm Uhr", or the provider's text when it is no date.
    QString expiryText() const;
    /// The end of the account; absent when it has none or the provider wrote no date.
    std::optional<QDateTime> expiry() const { return m_expiry; }
    std::optional<qint64> activeConnections() const { return m_active; }
    /// Absent or 0 means no limit.
    std::optional<qint64> maxConnections() const { return m_max; }
    /// Every connection the account may open is in use.
    bool connectionLimitReached() const;
    /// The playback error shown when the limit is reached.
    QString connectionLimitText() const;

private:
    State m_state = State::Active;
    QString m_status;
    std::optional<QString> m_expText;
    std::optional<QDateTime> m_expiry;
    bool m_unlimited = false;
    std::optional<qint64> m_active;
    std::optional<qint64> m_max;
};
