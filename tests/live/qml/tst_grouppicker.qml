import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Live

// What a user does in the group manager: open it from the Live list, hide and
// show a group, reorder by keyboard and by the drag handle, and search.
Item {
    id: window
    width: 430
    height: 900

    Component {
        id: listComponent
        ChannelListView {
            anchors.fill: parent
            appState: testAppState
            channelPrefs: testPrefs
            epg: testEpg
            parental: testParental
        }
    }

    Component {
        id: pickerComponent
        GroupPickerView {
            anchors.fill: parent
            appState: testAppState
            channelPrefs: testPrefs
        }
    }

    TestCase {
        name: "GroupPicker"
        when: windowShown

        function init() {
            failOnWarning(/ReferenceError|TypeError|Component is not ready/)
        }

        function cleanup() {
            testPrefs.saveOrder([], ChannelPrefs.Live)
        }

        function idAt(picker, row) {
            return picker.model.data(picker.model.index(row, 0), Qt.UserRole + 1)
        }

        function test_openFromLiveHideShowAndClose() {
            const view = createTemporaryObject(listComponent, window)
            const button = findChild(view, "gruppenButton")
            verify(button.visible)
            mouseClick(button)
            tryVerify(() => findChild(view.Overlay.overlay, "groupPickerView") !== null)
            const picker = findChild(view.Overlay.overlay, "groupPickerView")
            tryVerify(() => picker.model.itemCount > 0)
            verify(findChild(picker, "scopeLive").checked)
            const total = picker.model.itemCount
            compare(findChild(picker, "groupHeader").text, total + " von " + total + " Gruppen sichtbar")

            const id = idAt(picker, 0)
            tryVerify(() => findChild(picker, "visibility_" + id) !== null)
            mouseClick(findChild(picker, "visibility_" + id))
            verify(testPrefs.hiddenCategories.indexOf(id) >= 0)
            compare(findChild(picker, "groupHeader").text, (total - 1) + " von " + total + " Gruppen sichtbar")
            // The Live list's category row follows at once.
            verify(!view.model.categoryBar.some(c => c.categoryId === id))

            mouseClick(findChild(picker, "visibility_" + id))
            verify(testPrefs.hiddenCategories.indexOf(id) < 0)
            compare(testPrefs.hiddenGroupNames.length, 0)

            mouseClick(findChild(picker, "okButton"))
            tryVerify(() => !view.showGroups)
            tryVerify(() => findChild(view.Overlay.overlay, "groupPickerView") === null)
        }

        function test_keyboardAndHandleReorder() {
            const picker = createTemporaryObject(pickerComponent, window)
            tryVerify(() => picker.model.itemCount > 3)
            const list = findChild(picker, "groupList")
            const first = idAt(picker, 0)
            const second = idAt(picker, 1)
            list.forceActiveFocus()
            list.currentIndex = 0
            keyClick(Qt.Key_Down, Qt.AltModifier)
            compare(idAt(picker, 1), first)
            compare(list.currentIndex, 1)
            compare(testPrefs.categoryOrder[0], second)
            compare(testPrefs.categoryOrder[1], first)

            // The handle shows in the sort mode and drops the group where it is let go.
            mouseClick(findChild(picker, "sortierenButton"))
            const handle = findChild(picker, "handle_" + second)
            tryVerify(() => handle.visible)
            const target = list.itemAtIndex(2)
            const to = target.mapToItem(handle, 0, target.height / 2)
            mousePress(handle, handle.width / 2, handle.height / 2)
            mouseMove(handle, handle.width / 2, to.y / 2)
            mouseMove(handle, handle.width / 2, to.y)
            mouseRelease(handle, handle.width / 2, to.y)
            compare(idAt(picker, 2), second)
            compare(testPrefs.categoryOrder[2], second)
        }

        function test_noReorderWhileSearching() {
            const picker = createTemporaryObject(pickerComponent, window)
            tryVerify(() => picker.model.itemCount > 3)
            picker.editMode = true
            const field = findChild(picker, "groupSearchField")
            mouseClick(field)
            keyClick("e")
            tryVerify(() => picker.model.rowCount() > 1)
            const id = idAt(picker, 0)
            // The handles hide and a hint says why.
            verify(!findChild(picker, "handle_" + id).visible)
            verify(findChild(picker, "groupFooter").text.startsWith("Während der Suche"))
            verify(!picker.moveBy(0, 1))
            compare(idAt(picker, 0), id)
            compare(testPrefs.categoryOrder.length, 0)
        }

        function test_startsInTheGivenCatalogue() {
            const picker = createTemporaryObject(pickerComponent, window, { startScope: ChannelPrefs.Vod })
            verify(findChild(picker, "scopeFilme").checked)
            tryVerify(() => picker.model.itemCount > 0, 10000)
            // No channel counts outside the live catalogue.
            const id = idAt(picker, 0)
            tryVerify(() => findChild(picker, "group_" + id) !== null)
            verify(!findChild(findChild(picker, "group_" + id), "channelCount").visible)
            mouseClick(findChild(picker, "scopeSerien"))
            tryVerify(() => picker.model.itemCount > 0, 10000)
        }
    }
}
