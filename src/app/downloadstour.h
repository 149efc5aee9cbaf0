#pragma once

#include "screenshottour.h"

class DownloadsStore;
class LaunchOptions;

/// The Downloads tab with a running, a finished and a failed download and its
/// storage block, then the low-storage warning. Only in a data folder of its
/// own and with a login given: the steps add downloads from the provider and
/// remove them again at the end.
void appendDownloadsSteps(QList<TourStep> &steps, const LaunchOptions &launch, DownloadsStore *store);
