/*
 * Trims and checks a film's id, then leaves caching and the request to PanelLookup::lookUp().
 */
#include "ratingsservice.h"

#include "panel/panelconfig.h"

RatingsService::RatingsService(QNetworkAccessManager *network, const PanelConfig *panel, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_panel(panel)
{
    // Answers and failures belong to the panel that gave them; another
    // address is asked afresh.
    connect(panel, &PanelConfig::baseURLChanged, this, [this] { m_memory.forget(); });
}

QCoro::Task<std::optional<OmdbRatings>> RatingsService::ratings(std::optional<QString> imdbId)
{
    const std::optional<QString> key = PanelLookup::trimmedId(imdbId);
    // Refused ids cause no request and are not remembered as failed.
    if (!key || !key->startsWith(u"tt") || key->size() <= 2)
        return []() -> QCoro::Task<std::optional<OmdbRatings>> { co_return std::nullopt; }();
    // The memory is keyed by the trimmed id, so isCached() and hasFailed() need that form too.
    return PanelLookup::lookUp<OmdbRatings>(this, &m_memory, m_network, *key, m_panel->ratingsURL(*key), kTimeoutMs,
                                            &OmdbRatings::fromJson);
}
