#pragma once

#include "omdbratings.h"
#include "panellookup.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PanelConfig;
class QNetworkAccessManager;

/// Review ratings of a film by its IMDb id ("tt…"), through the panel. Like
/// TmdbService, each id is asked at most once per run.
class RatingsService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created once by the app.")

public:
    static constexpr int kTimeoutMs = 8000;

    RatingsService(QNetworkAccessManager *network, const PanelConfig *panel, QObject *parent = nullptr);

    /// None without an id, for one that does not begin with "tt" and go on
    /// after it, for an id that failed before, or on any failure.
    QCoro::Task<std::optional<OmdbRatings>> ratings(std::optional<QString> imdbId);

    bool isCached(const QString &id) const { return m_memory.cache.contains(id); }
    bool hasFailed(const QString &id) const { return m_memory.failed.contains(id); }

private:
    QNetworkAccessManager *m_network;
    const PanelConfig *m_panel;
    PanelLookup::Memory<OmdbRatings> m_memory;
};
