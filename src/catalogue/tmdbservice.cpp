/*
 * Fetches film metadata by TMDB id through the panel, sharing one memory of answers and failures
 * between all calls and clearing it when the panel's address changes.
 */
#include "tmdbservice.h"

#include "panel/panelconfig.h"

TmdbService::TmdbService(QNetworkAccessManager *network, const PanelConfig *panel, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_panel(panel)
{
    // Answers and failures belong to the panel that gave them; another
    // address is asked afresh.
    connect(panel, &PanelConfig::baseURLChanged, this, [this] { m_memory.forget(); });
}

QCoro::Task<std::optional<TmdbMovie>> TmdbService::movie(std::optional<QString> id)
{
    const std::optional<QString> key = PanelLookup::trimmedId(id);
    if (!key)
        return []() -> QCoro::Task<std::optional<TmdbMovie>> { co_return std::nullopt; }();
    // The same key names both the memory entry and the address, so a cached answer matches its
    // request.
    return PanelLookup::lookUp<TmdbMovie>(this, &m_memory, m_network, *key, m_panel->tmdbMovieURL(*key), kTimeoutMs,
                                          &TmdbMovie::fromJson);
}
