import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Guide

Item {
    id: host
    width: 430
    height: 800

    Component {
        id: gridComponent
        EpgGrid {
            width: host.width
            height: host.height
            epg: testEpg
        }
    }

    TestCase {
        name: "EpgGrid"
        when: windowShown

        function channels(n) {
            let list = []
            for (let i = 0; i < n; ++i)
                list.push({ streamId: i + 1, num: i + 1, name: "Sender " + (i + 1), epgChannelId: "ch" + i })
            return list
        }

        function test_overlayShowsTheStoreStatus() {
            const grid = createTemporaryObject(gridComponent, host)
            const text = findChild(grid, "emptyStateText")
            verify(findChild(grid, "emptyState").visible)
            compare(text.text, "EPG wird noch geladen.")
            // "Jetzt laden" without a guide address does nothing.
            mouseClick(findChild(grid, "loadButton"))
            verify(!testEpg.isLoading)
            grid.epgSource = "http://exa mple.invalid/xmltv.php"
            mouseClick(findChild(grid, "loadButton"))
            tryCompare(text, "text", "EPG-Adresse ungültig")
            tryCompare(testEpg, "isLoading", false)
        }

        function test_jetztMovesTheAxis() {
            const grid = createTemporaryObject(gridComponent, host)
            const earlier = new Date(Date.now() - 5 * 3600 * 1000)
            grid.model.start = earlier
            const marks = grid.model.hourMarks
            compare(marks[0].text, Qt.formatTime(earlier, "HH:mm"))
            mouseClick(findChild(grid, "jetztButton"))
            const now = new Date()
            compare(grid.model.hourMarks[0].text, Qt.formatTime(now, "HH") + ":00")
            compare(grid.model.hourMarks.length, 7)
        }

        function test_toolbarButtonsCarryIcons_data() {
            return [
                { tag: "Jetzt", name: "jetztButton", icon: "clock.arrow.circlepath" },
                { tag: "Fertig", name: "fertigButton", icon: "checkmark" },
            ]
        }

        function test_toolbarButtonsCarryIcons(data) {
            const grid = createTemporaryObject(gridComponent, host)
            const button = findChild(grid, data.name)
            compare(button.text, data.tag)
            const icon = button.contentItem.children[0]
            compare(icon.name, data.icon)
            verify(icon.known, "the icon font has a glyph for " + data.icon)
            verify(icon.visible && icon.width > 0)
        }

        function test_rowsAreVirtualised() {
            const grid = createTemporaryObject(gridComponent, host)
            grid.streams = channels(3000)
            const view = findChild(grid, "gridView")
            compare(view.count, 3000)
            waitForRendering(view)
            verify(view.contentItem.children.length < 40, "created " + view.contentItem.children.length + " rows")
            view.positionViewAtEnd()
            waitForRendering(view)
            verify(view.contentItem.children.length < 40)
            // The grid also scrolls sideways along the time axis.
            verify(view.contentWidth > view.width)
        }
    }
}
