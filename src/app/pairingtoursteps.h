#pragma once

#include "screenshottour.h"

class LaunchOptions;

/// The pairing sheet in the tour: its three steps, the panel's answer before a line is
/// assigned, the password section, a wrong password, and the Live tab after the unlock.
/// Taken only when the run was given a panel (`--panel-url`) and starts on the login screen.
void appendPairingSteps(QList<TourStep> &steps, const LaunchOptions &launch);
