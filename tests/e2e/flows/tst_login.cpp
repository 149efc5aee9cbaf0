/*
 * Starts the app with the demo provider's login arguments and checks that the prefilled form leads
 * to a filled channel list. Two flows share the check of the form and differ only in how they
 * submit it, by a click or by Enter. Each builds its own E2eApp, so neither relies on the other's
 * login.
 */
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

namespace {

/// The form shows what the three login options gave.
bool formFilledFromCommandLine(E2eApp &app)
{
    return app.waitFor(
        [&app] {
            // A field that does not exist yet reads as an empty string, which matches none of the
            // expected values, so the wait goes on instead of dereferencing null.
            const auto text = [&app](const char *field) {
                QQuickItem *item = app.item(QString::fromLatin1(field));
                return item ? item->property("text").toString() : QString();
            };
            return text("hostField") == app.provider().baseUrl().toString() && text("userField") == u"demo"
                && text("passwordField") == u"demo";
        },
        QStringLiteral("the form filled from the command line"));
}

} // namespace

/// Started with --server, --user and --password-file, the login form is
/// filled in and "Verbinden" opens the tabs.
class LoginFlow : public QObject
{
    Q_OBJECT

private slots:
    void prefilledFormConnectsByClick()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.waitShown(QStringLiteral("loginView")));
        QVERIFY(formFilledFromCommandLine(app));
        QVERIFY(app.clickText(QStringLiteral("Verbinden")));
        QVERIFY(app.waitShown(QStringLiteral("channelListView")));
        QVERIFY(app.waitFor([&] { return !app.items(QStringLiteral("row_")).isEmpty(); }, QStringLiteral("channels")));
    }
};

/// The same start, connected with Enter alone.
class LoginByEnterFlow : public QObject
{
    Q_OBJECT

private slots:
    void prefilledFormConnectsByEnter()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.waitShown(QStringLiteral("loginView")));
        QVERIFY(formFilledFromCommandLine(app));
        // No field is clicked beforehand, so Enter has to work with whatever focus the form has
        // after the start.
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitShown(QStringLiteral("channelListView")));
        QVERIFY(app.waitFor([&] { return !app.items(QStringLiteral("row_")).isEmpty(); }, QStringLiteral("channels")));
    }
};

E2E_FLOW("login", LoginFlow)
E2E_FLOW("login_enter", LoginByEnterFlow)
#include "tst_login.moc"
