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

        // Where `item` lies in the view's own coordinates.
        function inView(view, item) {
            return item.mapToItem(view, 0, 0)
        }

        function test_rulerStaysAboveTheRows_data() {
            return [
                { tag: "start", contentX: 0, contentY: null },
                { tag: "scrolled down", contentX: 0, contentY: 1500 },
                { tag: "scrolled sideways", contentX: 400, contentY: null },
                { tag: "both", contentX: 700, contentY: 900 },
                { tag: "after Jetzt", contentX: 300, contentY: 600, jetzt: true },
            ]
        }

        function test_rulerStaysAboveTheRows(data) {
            const grid = createTemporaryObject(gridComponent, host)
            grid.streams = channels(60)
            const view = findChild(grid, "gridView")
            waitForRendering(view)
            view.contentX = data.contentX
            if (data.contentY !== null)
                view.contentY = data.contentY
            if (data.jetzt)
                mouseClick(findChild(grid, "jetztButton"))
            waitForRendering(view)

            const ruler = findChild(grid, "ruler")
            const corner = findChild(grid, "rulerCorner")
            verify(ruler.visible && ruler.width > 0 && ruler.height === 28)
            // Pinned to the top of the view, whatever the rows' scroll position.
            compare(inView(view, ruler).y, 0)
            compare(inView(view, corner).x, 0)
            compare(corner.width, grid.model.nameWidth)

            // The rows start under the ruler, and the ruler's left edge is the timeline's.
            const topRow = view.itemAt(view.contentX + 200, view.contentY + ruler.height + 1)
            verify(topRow, "a row right under the ruler")
            const timeline = findChild(topRow, "timeline")
            compare(inView(view, ruler).x, inView(view, timeline).x)
            if (data.contentY === null)
                compare(inView(view, view.itemAtIndex(0)).y, ruler.height)
            // The channel names stay at the left edge.
            compare(inView(view, findChild(topRow, "nameColumn")).x, 0)

            const marks = grid.model.hourMarks
            const first = findChild(ruler, "hourMark0")
            compare(first.text, marks[0].text)
            compare(first.mapToItem(timeline, 0, 0).x, marks[0].x + 4)
            compare(findChild(ruler, "hourMark6").mapToItem(timeline, 0, 0).x, marks[6].x + 4)

            // The label's pixels are really drawn on top of everything: somewhere
            // in its box the secondary text colour stands out from the dark
            // background that the empty box in front of the ruler shows.
            const visibleMark = [first, findChild(ruler, "hourMark1"), findChild(ruler, "hourMark2"),
                                 findChild(ruler, "hourMark3"), findChild(ruler, "hourMark4")]
                .find(m => { const p = inView(view, m); return p.x >= grid.model.nameWidth && p.x + m.width <= view.width })
            verify(visibleMark, "an hour mark in view")
            const img = grabImage(grid)
            const p = visibleMark.mapToItem(grid, 0, 0)
            const c = corner.mapToItem(grid, 0, 0)
            verify(img.red(c.x + 10, c.y + 14) < 0x30, "the box before the ruler is dark")
            let lit = 0
            for (let x = Math.ceil(p.x); x < p.x + visibleMark.width; ++x)
                for (let y = Math.ceil(p.y); y < p.y + visibleMark.height; ++y)
                    if (img.red(x, y) > 0x60)
                        ++lit
            verify(lit > 10, "the hour mark " + visibleMark.text + " is drawn (" + lit + " lit pixels)")
        }

        function test_zz_grab() {
            if (grabPath === "")
                skip("set ORVANTA_GRAB to a PNG path to look at the screen")
            const grid = createTemporaryObject(gridComponent, host)
            grid.streams = channels(30)
            findChild(grid, "emptyState").visible = false
            const view = findChild(grid, "gridView")
            view.contentX = 250
            view.contentY = 200
            waitForRendering(view)
            let done = false
            grid.grabToImage(result => { result.saveToFile(grabPath); done = true })
            tryVerify(() => done, 5000)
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
