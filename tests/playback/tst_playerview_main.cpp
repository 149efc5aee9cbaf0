/*
 * Runs the QML player view tests after starting the demo provider, whose live address they receive
 * as testLiveUrl.
 */
#include "demostreams.h"
#include "quicktestfixture.h"

#include <QtQml/qqmlextensionplugin.h>
// Static QML plugins must be imported by name to be linked in.
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

/// Hands the QML tests the demo provider's live address.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        QVERIFY(m_streams.start());
        expose(QStringLiteral("testLiveUrl"), m_streams.live());
    }

private:
    DemoStreams m_streams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_playerview, Setup)
#include "tst_playerview_main.moc"
