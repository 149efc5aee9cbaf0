#include "toursteps.h"

#include "launchoptions.h"

#include <QQuickWindow>

// Steps find the screens by objectName; each screen's root item carries the
// name used here. Steps that cannot run in this start (a screen behind a login
// that was not given) leave themselves out through `applies`.
QList<TourStep> tourSteps(const LaunchOptions &launch)
{
    Q_UNUSED(launch);
    QList<TourStep> steps;

    steps.append({
        .name = QStringLiteral("start"),
        .applies = {},
        .enter = {},
        .ready = [](const TourContext &c) { return c.window()->isExposed(); },
    });

    return steps;
}
