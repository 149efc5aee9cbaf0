#include "logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "orvanta.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcXtream, "orvanta.xtream", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "orvanta.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPanel, "orvanta.panel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLive, "orvanta.live", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGuide, "orvanta.guide", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlayback, "orvanta.playback", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOffline, "orvanta.offline", QtWarningMsg)
Q_LOGGING_CATEGORY(lcParental, "orvanta.parental", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCatalogue, "orvanta.catalogue", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAccount, "orvanta.account", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "orvanta.app", QtWarningMsg)
