#include "demostreams.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

/// Hands the QML tests the demo provider's live address.
class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_streams.start();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testLiveUrl"), m_streams.live());
    }

private:
    DemoStreams m_streams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_playerview, Setup)
#include "tst_playerview_main.moc"
