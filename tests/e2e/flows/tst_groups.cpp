/*
 * Drags the first group of the picker to third place, confirms, and checks that reopening the
 * picker shows the same order. Both orders are read from the rows on screen, and the one seen
 * after the drag is what the second opening has to match in full.
 */
#include "e2eapp.h"

#include <QQuickItem>
#include <QTest>

/// The group manager: a group dragged to another place keeps it after "OK"
/// and when the manager opens again.
class GroupsFlow : public QObject
{
    Q_OBJECT

private slots:
    void reorderedGroupsKeepTheirOrder()
    {
        E2eApp app;
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.waitFor([&] { return !app.items(QStringLiteral("row_")).isEmpty(); }, QStringLiteral("channels")));
        QVERIFY(app.clickItem(QStringLiteral("gruppenButton")));
        QVERIFY(app.waitShown(QStringLiteral("groupPickerView")));
        // Reads the rows anew on each call, so the waits below can poll it; a name's index stands
        // for its place.
        const auto order = [&app] {
            QStringList names;
            const auto rows = app.items(QStringLiteral("group_"));
            for (QQuickItem *row : rows)
                names.append(app.textOf(QStringLiteral("groupName"), row));
            return names;
        };
        // The drag takes indexes 0 and 2, so with fewer than three rows at(2) would be out of
        // range.
        QVERIFY(app.waitFor([&] { return order().size() >= 3; }, QStringLiteral("three groups")));
        const QStringList before = order();

        QVERIFY(app.clickItem(QStringLiteral("sortierenButton")));
        QVERIFY(app.waitFor([&] { return app.items(QStringLiteral("handle_")).size() >= 3; },
                            QStringLiteral("drag handles")));
        // The first group dragged by its handle onto the third.
        QVERIFY(app.drag(app.items(QStringLiteral("handle_")).at(0), app.items(QStringLiteral("group_")).at(2)));
        // Starting from A, B, C, the name A has to reach index 2, as in B, C, A, before the order
        // is kept for the later comparison.
        QVERIFY(app.waitFor([&] { return order().indexOf(before.at(0)) == 2; },
                            QStringLiteral("“%1” in third place").arg(before.at(0))));
        const QStringList moved = order();

        QVERIFY(app.clickItem(QStringLiteral("okButton")));
        QVERIFY(app.waitGone(QStringLiteral("groupPickerView")));
        QVERIFY(app.clickItem(QStringLiteral("gruppenButton")));
        QVERIFY(app.waitShown(QStringLiteral("groupPickerView")));
        QVERIFY(app.waitFor([&] { return order() == moved; },
                            QStringLiteral("the order %1").arg(moved.join(QStringLiteral(", ")))));
    }
};

E2E_FLOW("groups", GroupsFlow)
#include "tst_groups.moc"
