#pragma once

#include "screenshottour.h"

class LaunchOptions;

/// The screens of the screenshot tour, in the order they are shown. A new
/// screen joins by adding its steps to this list (see toursteps.cpp).
QList<TourStep> tourSteps(const LaunchOptions &launch);
