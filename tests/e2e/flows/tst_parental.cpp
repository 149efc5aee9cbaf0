#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// Parental control: with protection on, a locked channel plays only after
/// the PIN, and its lock comes off only with the PIN.
class ParentalFlow : public QObject
{
    Q_OBJECT

    static constexpr char kPin[] = "2468";

    static QQuickItem *firstRow(E2eApp &app)
    {
        const QList<QQuickItem *> rows = app.items(QStringLiteral("row_"));
        return rows.isEmpty() ? nullptr : rows.first();
    }

    // The first row's lock symbol is shown (or not).
    static bool lockShown(E2eApp &app, bool shown)
    {
        return app.waitFor([&] {
            QQuickItem *row = firstRow(app);
            return row && (app.item(QStringLiteral("lockMark"), row) != nullptr) == shown;
        }, shown ? QStringLiteral("the lock symbol on the first channel") : QStringLiteral("no lock symbol"));
    }

    // Opens the first row's menu from the keyboard; it shows `entry`.
    static bool openRowMenu(E2eApp &app, const QString &entry)
    {
        if (!app.clickItem(QStringLiteral("searchField")))
            return false;
        app.pressKey(Qt::Key_Down);
        app.pressKey(Qt::Key_Menu);
        return app.waitText(entry);
    }

    // Opens the first row's menu and picks `entry`.
    static bool rowMenu(E2eApp &app, const QString &entry)
    {
        return openRowMenu(app, entry) && app.clickText(entry);
    }

    // Types a PIN into the PIN question `gate` and presses "Entsperren".
    static bool enterPin(E2eApp &app, const QString &gate, const QString &pin)
    {
        if (!app.waitShown(gate))
            return false;
        QQuickItem *shown = app.item(gate);
        if (!app.click(app.item(QStringLiteral("pinField"), shown)))
            return false;
        app.typeText(pin);
        return app.click(app.item(QStringLiteral("unlockButton"), shown));
    }

private slots:
    void lockedChannelNeedsThePinToPlayAndToUnlock()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        // The first channel by number, as the list shows it first once loaded.
        const QString name = app.provider().catalogue().channel(0).name;
        QVERIFY(app.waitFor([&] { return firstRow(app) && app.textOf(QStringLiteral("nameLabel"), firstRow(app)) == name; },
                            QStringLiteral("“%1” first in the list").arg(name)));

        // Without protection a lock goes on without a PIN. The row shows its
        // lock symbol only while protection is on; the menu tells it is locked.
        QVERIFY(rowMenu(app, QStringLiteral("Sperren")));
        QVERIFY(app.waitTextGone(QStringLiteral("Sperren")));
        QVERIFY(openRowMenu(app, QStringLiteral("Entsperren")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitTextGone(QStringLiteral("Entsperren")));
        QVERIFY(lockShown(app, false));

        // A PIN switches protection on; the app asks for it at once.
        QVERIFY(app.clickItem(QStringLiteral("railButtonKonto")));
        QVERIFY(app.scrollTo(QStringLiteral("newPinField")));
        QVERIFY(app.clickItem(QStringLiteral("newPinField")));
        app.typeText(QString::fromLatin1(kPin));
        QVERIFY(app.clickItem(QStringLiteral("confirmPinField")));
        app.typeText(QString::fromLatin1(kPin));
        QVERIFY(app.clickItem(QStringLiteral("savePinButton")));
        QVERIFY(enterPin(app, QStringLiteral("startGate"), QString::fromLatin1(kPin)));
        QVERIFY(app.waitShown(QStringLiteral("tabScreen")));

        // The locked channel asks first; a wrong PIN keeps it shut.
        QVERIFY(app.clickItem(QStringLiteral("railButtonLive")));
        QVERIFY(app.waitFor([&] { return firstRow(app) != nullptr; }, QStringLiteral("channel rows")));
        QVERIFY(app.click(firstRow(app)));
        QVERIFY(app.waitText(QStringLiteral("„%1“ ist gesperrt").arg(name)));
        QVERIFY(enterPin(app, QStringLiteral("channelPinGate"), QStringLiteral("1111")));
        QVERIFY(app.waitText(QStringLiteral("Falscher PIN")));
        QVERIFY(!app.item(QStringLiteral("playerView")));
        QVERIFY(enterPin(app, QStringLiteral("channelPinGate"), QString::fromLatin1(kPin)));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));

        // "Entsperren" asks for the PIN too; the lock stays until it is given.
        QVERIFY(rowMenu(app, QStringLiteral("Entsperren")));
        QVERIFY(app.waitText(QStringLiteral("Sperre aufheben")));
        QVERIFY(lockShown(app, true));
        QVERIFY(enterPin(app, QStringLiteral("channelPinGate"), QStringLiteral("1111")));
        QVERIFY(app.waitText(QStringLiteral("Falscher PIN")));
        QVERIFY(lockShown(app, true));
        QVERIFY(enterPin(app, QStringLiteral("channelPinGate"), QString::fromLatin1(kPin)));
        QVERIFY(app.waitGone(QStringLiteral("channelPinGate")));
        QVERIFY(lockShown(app, false));
    }
};

E2E_FLOW("parental", ParentalFlow)
#include "tst_parental.moc"
