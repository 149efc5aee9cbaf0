/*
 * Decides which panel base address is in force and derives the request addresses from it. Text
 * from the user or the settings is classified first, then reduced to a canonical form, and only
 * that form is stored. Each change ends in one recomputation that prefers the override, then the
 * stored value, then the default, and signals when the result differs. The address builders append
 * to that result and rely on its path having no trailing slash.
 */
#include "panelconfig.h"

#include "platform/settingsstore.h"

#include <utility>


PanelConfig::PanelConfig(SettingsStore &settings, const QUrl &overrideURL, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_override(overrideURL)
{
    // Gives m_effective an address before the first getter can be called.
    update();
}

namespace {

// The checks in parse() run in a fixed order and the first that fails names the problem.
enum class Problem { None, Empty, Scheme, Credentials, Invalid };

/// The parsed address and what, if anything, keeps it from being a panel address.
std::pair<QUrl, Problem> parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {{}, Problem::Empty};
    QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Text without a scheme, such as "panel.example.org", has an empty one and ends here, so the
    // user is told about the missing prefix.
    if (scheme != u"http" && scheme != u"https")
        return {url, Problem::Scheme};
    if (!url.userInfo().isEmpty())
        return {url, Problem::Credentials};
    if (!url.isValid() || url.host().isEmpty())
        return {url, Problem::Invalid};
    url.setScheme(scheme);
    return {url, Problem::None};
}

} // namespace

QString PanelConfig::problemWith(const QString &text)
{
    switch (parse(text).second) {
    case Problem::None:
        // An address can pass parse() and still fail once its path is rewritten; it then gets the
        // general message below. An empty string means no problem.
        if (normalized(text))
            return {};
        break;
    case Problem::Empty:
        return QStringLiteral("Bitte eine Panel-Adresse eingeben.");
    case Problem::Scheme:
        return QStringLiteral("Die Adresse muss mit http:// oder https:// beginnen.");
    case Problem::Credentials:
        return QStringLiteral("Die Adresse darf keinen Benutzernamen und kein Passwort enthalten.");
    case Problem::Invalid:
        break;
    }
    return QStringLiteral("Das ist keine gültige Adresse, zum Beispiel https://panel.example.org.");
}

std::optional<QUrl> PanelConfig::normalized(const QString &text)
{
    auto [url, problem] = parse(text);
    if (problem != Problem::None)
        return std::nullopt;
    url = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = url.path(QUrl::FullyEncoded);
    // Even a lone "/" is removed, because address() adds its own slash and would otherwise produce
    // two.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool PanelConfig::setBaseURL(const QString &text)
{
    const auto url = normalized(text);
    if (!url)
        return false;
    // Saved even while an override is in force; the stored value then has no effect on the current
    // address.
    m_settings.setString(settingsKey(), url->toString());
    update();
    return true;
}

void PanelConfig::resetBaseURL()
{
    m_settings.remove(settingsKey());
    update();
}

void PanelConfig::update()
{
    QUrl effective = m_override;
    if (!effective.isValid()) {
        // A stored value that no longer reads as an address falls back to the default.
        if (const auto stored = m_settings.stringValue(settingsKey()))
            effective = normalized(*stored).value_or(QUrl());
    }
    if (!effective.isValid())
        effective = *normalized(defaultBaseURL());
    if (effective == m_effective)
        return;
    // Assigned before the signal, so that listeners asking for an address already get the new one.
    m_effective = effective;
    Q_EMIT baseURLChanged();
}

// Expects path without a leading slash: base path "/sub" and "api/v1/pair" give
// "/sub/api/v1/pair". Reading the path fully encoded and setting it in strict mode keeps existing
// escapes as they are.
QUrl PanelConfig::address(const QString &path) const
{
    QUrl url = m_effective;
    url.setPath(url.path(QUrl::FullyEncoded) + u'/' + path, QUrl::StrictMode);
    return url;
}

QUrl PanelConfig::pairURL() const
{
    return address(QStringLiteral("api/v1/pair"));
}

QUrl PanelConfig::providersURL() const
{
    return address(QStringLiteral("api/v1/providers"));
}

QUrl PanelConfig::pairingPageURL(const QString &playerId, const QString &pairingPassword) const
{
    QUrl url = address(QStringLiteral("pair"));
    // QUrlQuery leaves "+" as it is, which a form reader takes for a blank.
    auto encode = [](const QString &value) {
        // Escapes every reserved character, the colon included: "00:1A" becomes "00%3A1A" and
        // "a+b" becomes "a%2Bb".
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    url.setQuery(QStringLiteral("mac=") + encode(playerId) + QStringLiteral("&pw=") + encode(pairingPassword),
                 QUrl::StrictMode);
    return url;
}

std::optional<QUrl> PanelConfig::tmdbMovieURL(const QString &tmdbId) const
{
    return withSegment(m_effective, QStringLiteral("api/v1/tmdb/movie"), tmdbId);
}

std::optional<QUrl> PanelConfig::ratingsURL(const QString &imdbId) const
{
    return withSegment(m_effective, QStringLiteral("api/v1/ratings"), imdbId);
}

// Appends segment as exactly one path step: the slash in "a/b" is escaped to "%2F" and cannot open
// another level.
std::optional<QUrl> PanelConfig::withSegment(const QUrl &base, const QString &path, const QString &segment)
{
    // Percent-encoding leaves dots alone, so "." and ".." would still work as path navigation and
    // must be refused. An empty segment would address the collection instead of an entry.
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return std::nullopt;
    QUrl url = base;
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    url.setPath(base.path(QUrl::FullyEncoded) + u'/' + path + u'/' + encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
