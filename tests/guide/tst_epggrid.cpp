#include "guide/xmltvepg.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)

/// Hands the QML tests a guide store of their own.
class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testEpg"), new XmltvEpg(nullptr, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("grabPath"), qEnvironmentVariable("ORVANTA_GRAB"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_epggrid, Setup)
#include "tst_epggrid.moc"
