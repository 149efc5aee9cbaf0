#include "parental/parentalcontrol.h"
#include "platform/settingsstore.h"
#include "quicktestfixture.h"

#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Orvanta_ParentalPlugin)

/// Hands the QML tests a ParentalControl whose PIN is "1234", on a settings
/// file of its own.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void prepare() override
    {
        m_settings = std::make_unique<SettingsStore>(filePath(QStringLiteral("settings.json")));
        m_parental = std::make_unique<ParentalControl>(*m_settings);
        m_parental->setPin(QStringLiteral("1234"));
        expose(QStringLiteral("testParental"), m_parental.get());
    }

    void release() override
    {
        m_parental.reset();
        m_settings.reset();
    }

private:
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ParentalControl> m_parental;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_pingate, Setup)
#include "tst_pingate_main.moc"
