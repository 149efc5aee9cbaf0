#include "demostreams.h"
#include "quicktestfixture.h"

#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Orvanta_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Orvanta_PlaybackPlugin)

/// Hands the QML tests the demo provider's film addresses.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        QVERIFY(m_streams.start());
        expose(QStringLiteral("testFilmUrl"), m_streams.film());
        expose(QStringLiteral("testMultiTrackUrl"), m_streams.multiTrack());
        expose(QStringLiteral("testMissingUrl"), m_streams.missing());
    }

private:
    DemoStreams m_streams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_simpleplayerview, Setup)
#include "tst_simpleplayerview_main.moc"
