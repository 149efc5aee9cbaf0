#pragma once

#include "panellookup.h"
#include "tmdbmovie.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PanelConfig;
class QNetworkAccessManager;

/// Film metadata (description, runtime, genres, vote, IMDb id) by TMDB id,
/// through the panel. Each id is asked at most once per run: answers are
/// kept, and so are failures (time-out, error status, bad JSON).
class TmdbService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app.")

public:
    static constexpr int kTimeoutMs = 6000;

    TmdbService(QNetworkAccessManager *network, const PanelConfig *panel, QObject *parent = nullptr);

    /// None without an id, for an id that failed before, or on any failure.
    QCoro::Task<std::optional<TmdbMovie>> movie(std::optional<QString> id);

    bool isCached(const QString &id) const { return m_memory.cache.contains(id); }
    bool hasFailed(const QString &id) const { return m_memory.failed.contains(id); }

private:
    QNetworkAccessManager *m_network;
    const PanelConfig *m_panel;
    PanelLookup::Memory<TmdbMovie> m_memory;
};
