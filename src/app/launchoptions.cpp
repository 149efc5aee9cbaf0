#include "launchoptions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<LaunchOptions> g_instance;
}

LaunchOptions::LaunchOptions(QObject *parent)
    : QObject(parent)
{
}

void LaunchOptions::setInstance(LaunchOptions *options)
{
    g_instance = options;
}

LaunchOptions *LaunchOptions::instance()
{
    // A QML test without a composition root still gets an (empty) instance.
    if (!g_instance)
        g_instance = new LaunchOptions(QCoreApplication::instance());
    return g_instance;
}

LaunchOptions *LaunchSingleton::create(QQmlEngine *, QJSEngine *)
{
    LaunchOptions *options = LaunchOptions::instance();
    QQmlEngine::setObjectOwnership(options, QQmlEngine::CppOwnership);
    return options;
}
