#include "guide/xmltvepg.h"
#include "quicktestfixture.h"

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_GuidePlugin)

/// Hands each QML test file a guide store of its own.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override { expose(QStringLiteral("grabPath"), qEnvironmentVariable("ORVANTA_GRAB")); }
    void engineAvailable(QQmlEngine *engine) override
    {
        engine->rootContext()->setContextProperty(QStringLiteral("testEpg"), new XmltvEpg(nullptr, engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_epggrid, Setup)
#include "tst_epggrid.moc"
