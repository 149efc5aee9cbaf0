#include "demostreams.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

/// Hands the QML tests the demo provider's film addresses.
class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_streams.start();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("testFilmUrl"), m_streams.film());
        context->setContextProperty(QStringLiteral("testMultiTrackUrl"), m_streams.multiTrack());
        context->setContextProperty(QStringLiteral("testMissingUrl"), m_streams.missing());
    }

private:
    DemoStreams m_streams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_simpleplayerview, Setup)
#include "tst_simpleplayerview_main.moc"
