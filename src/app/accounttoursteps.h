#pragma once

#include "screenshottour.h"

struct TourState;

/// The group manager in each catalogue, opened from the Live list, with marks
/// and hidden groups; every hidden group it adds is shown again afterwards.
void appendGroupSteps(QList<TourStep> &steps, const TourState &state);

/// The Konto tab: protection on (only in a data folder of its own), two
/// profiles, and the guide status after "Jetzt aktualisieren". What the steps
/// change is put back by the last of them.
void appendAccountSteps(QList<TourStep> &steps, const TourState &state, bool ownDataFolder);
