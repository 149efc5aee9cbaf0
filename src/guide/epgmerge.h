#pragma once

#include "epgdata.h"
#include "guidematcher.h"

#include <memory>
#include <vector>

/// One guide made of several sources in priority order: a channel's programmes
/// come from the first source that has that channel, whole; a later source never
/// adds to or mixes into a channel an earlier one holds.
namespace EpgMerge {

/// The merged programmes; the sources stay untouched (null ones are skipped).
std::shared_ptr<const EpgData> firstSourceWins(const std::vector<std::shared_ptr<const EpgData>> &sources);

/// The merged channel list, by the same rule: the first source's entry for an id stands.
QList<GuideChannelNames> channels(const QList<QList<GuideChannelNames>> &sources);

} // namespace EpgMerge
