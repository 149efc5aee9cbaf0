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

LaunchOptions *LaunchOptions::create(QQmlEngine *, QJSEngine *)
{
    // A QML test without a composition root still gets an (empty) instance.
    if (!g_instance)
        g_instance = new LaunchOptions(QCoreApplication::instance());
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}
