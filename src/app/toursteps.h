#pragma once

#include "screenshottour.h"

class ChannelPrefs;
class DownloadsStore;
class LaunchOptions;
class ParentalControl;
class SettingsStore;

/// The state objects that tour steps change to reach a screen (a favourite,
/// the grouping, a PIN) and put back afterwards.
struct TourState
{
    SettingsStore *settings = nullptr;
    ChannelPrefs *channelPrefs = nullptr;
    ParentalControl *parental = nullptr;
    DownloadsStore *downloads = nullptr;
};

/// The screens of the screenshot tour, in the order they are shown. A new
/// screen joins by adding its steps to this list (see toursteps.cpp).
QList<TourStep> tourSteps(const LaunchOptions &launch, const TourState &state);

/// The on-demand player over the tabs: a film with its OSD and menus, the
/// error block, and the credits countdown of an episode (tourplayersteps.cpp).
void appendOnDemandPlayerSteps(QList<TourStep> &steps, const LaunchOptions &launch);
/// The Serien tab's screens: grid, a series with its marks, the move to the next episode.
void appendSeriesSteps(QList<TourStep> &steps, const LaunchOptions &launch);
/// Catch-up: the guide with archive marks, the channel's archive, a replayed programme and
/// "Von Anfang an" (catchuptoursteps.cpp).
void appendCatchupSteps(QList<TourStep> &steps);
