#pragma once

#include "xtream/epglisting.h"

#include <QList>

#include <optional>

/// The provider's answer to the short-guide call.
struct EpgResponse
{
    std::optional<QList<EpgListing>> epg_listings;
};
