#include "accountstatus.h"

#include <QLocale>

namespace {

std::optional<qint64> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 n = text->trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

} // namespace

AccountStatus::AccountStatus(const LoginInfo::UserInfo &info)
{
    m_status = info.status.value_or(QString()).trimmed();
    // Panels write the state in any letter case; no state at all is taken as active, as the
    // login itself was accepted.
    const QString state = m_status.toLower();
    if (state.isEmpty() || state == u"active")
        m_state = State::Active;
    else if (state == u"expired")
        m_state = State::Expired;
    else if (state == u"banned")
        m_state = State::Banned;
    else if (state == u"disabled")
        m_state = State::Disabled;
    else
        m_state = State::Other;

    m_expText = info.exp_date;
    const auto secs = wholeNumber(info.exp_date);
    // Providers write nothing, null or 0 for an account without an end.
    m_unlimited = !info.exp_date || info.exp_date->trimmed().isEmpty() || (secs && *secs == 0)
        || info.exp_date->trimmed().compare(u"null", Qt::CaseInsensitive) == 0;
    constexpr qint64 kLastSecondOfYear9999 = 253402300799;
    if (secs && *secs > 0 && *secs <= kLastSecondOfYear9999)
        m_expiry = QDateTime::fromSecsSinceEpoch(*secs);

    m_active = wholeNumber(info.active_cons);
    m_max = wholeNumber(info.max_connections);
}

std::optional<QString> AccountStatus::refusalText() const
{
    switch (m_state) {
    case State::Active:
        return std::nullopt;
    case State::Expired:
        if (m_expiry)
            return QStringLiteral("Das Abo ist abgelaufen (seit %1).").arg(german().toString(m_expiry->toLocalTime(), QStringLiteral("dd.MM.yyyy")));
        return QStringLiteral("Das Abo ist abgelaufen.");
    case State::Banned:
        return QStringLiteral("Der Zugang ist gesperrt.");
    case State::Disabled:
        return QStringLiteral("Der Zugang ist deaktiviert.");
    case State::Other:
        break;
    }
    return QStringLiteral("Der Zugang ist nicht aktiv (Status beim Anbieter: „%1“).").arg(m_status);
}

QString AccountStatus::expiryText() const
{
    if (m_unlimited)
        return QStringLiteral("unbegrenzt");
    if (m_expiry)
        return german().toString(m_expiry->toLocalTime(), QStringLiteral("dd.MM.yyyy, HH:mm 'Uhr'"));
    return m_expText.value_or(QString());
}

bool AccountStatus::connectionLimitReached() const
{
    return m_max && *m_max > 0 && m_active && *m_active >= *m_max;
}

QString AccountStatus::connectionLimitText() const
{
    return QStringLiteral("Die Verbindungsgrenze des Zugangs ist erreicht (%1 von %2 Verbindungen belegt). Beende die "
                          "Wiedergabe auf einem anderen Gerät und versuche es erneut.")
        .arg(m_active.value_or(0))
        .arg(m_max.value_or(0));
}
