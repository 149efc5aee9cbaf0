import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Catalogue

// The Filme tab by keyboard: arrows move the current poster, Enter opens the
// film's sheet, Esc closes it, Ctrl+F goes to the search field, and typing
// there narrows the grid.
Item {
    id: window
    width: 430
    height: 900

    Component {
        id: viewComponent
        VodListView {
            anchors.fill: parent
            appState: testAppState
            channelPrefs: testPrefs
            // The sheet's content only has to take the focus; the real detail
            // has tests of its own.
            detailComponent: Component {
                FocusScope {
                    objectName: "detailStub"
                    property var movie
                    readonly property bool playing: false
                    signal dismissRequested()
                    implicitHeight: 400
                }
            }
        }
    }

    Component {
        id: cellComponent
        PosterCell { poster: "" }
    }
    Text {
        id: plainReference
        textFormat: Text.PlainText
        font.pixelSize: 12
    }

    TestCase {
        name: "VodListView"
        when: windowShown

        property var view: null

        function init() {
            failOnWarning(/ReferenceError|TypeError|Component is not ready/)
            view = createTemporaryObject(viewComponent, window)
            verify(view)
            tryVerify(() => view.model.count > 0, 15000, "films loaded")
            tryVerify(() => view.grid.count === view.model.count)
            waitForRendering(view)
        }

        function names() {
            const out = []
            for (let i = 0; i < view.model.count; ++i)
                out.push(view.model.filmAt(i).name)
            return out
        }

        // A provider's name is shown as it stands: markup in it is neither
        // dropped ("Sport <HD>") nor followed (an image address).
        function test_namesAreShownAsTyped_data() {
            return [
                { tag: "angle brackets", name: "Sport <HD>" },
                { tag: "image tag", name: "<img src=x>" },
            ]
        }
        function test_namesAreShownAsTyped(data) {
            const cell = createTemporaryObject(cellComponent, window, { name: data.name })
            const title = findChild(cell, "posterTitle")
            plainReference.font = title.font
            plainReference.text = data.name
            // The laid-out text is as wide as the name written out plainly.
            verify(title.contentWidth >= Math.min(plainReference.implicitWidth, title.width) - 1)
        }

        function test_arrowsEnterAndEscape() {
            const grid = view.grid
            grid.forceActiveFocus()
            compare(grid.currentIndex, 0)
            const cols = grid.columns
            verify(cols >= 2, "columns: " + cols)

            keyClick(Qt.Key_Right)
            compare(grid.currentIndex, 1)
            keyClick(Qt.Key_Down)
            compare(grid.currentIndex, 1 + cols)
            keyClick(Qt.Key_Left)
            compare(grid.currentIndex, cols)
            keyClick(Qt.Key_Up)
            compare(grid.currentIndex, 0)
            keyClick(Qt.Key_Left)
            compare(grid.currentIndex, 0)
            keyClick(Qt.Key_End)
            compare(grid.currentIndex, grid.count - 1)
            keyClick(Qt.Key_Home)
            compare(grid.currentIndex, 0)

            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            const chosen = cols + 1
            keyClick(Qt.Key_Return)
            verify(view.detailOpen)
            compare(view.selected.streamId, view.model.filmAt(chosen).streamId)
            const sheet = findChild(view, "detailSheet")
            tryVerify(() => sheet.opened)
            tryVerify(() => sheet.contentItem.item !== null && sheet.contentItem.item.activeFocus)
            compare(sheet.contentItem.item.movie.streamId, view.selected.streamId)

            // While the sheet is open, Ctrl+F is not the grid's.
            keyClick(Qt.Key_F, Qt.ControlModifier)
            verify(!findChild(view, "filmSearchField").activeFocus)

            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
            verify(!view.detailOpen)
            tryVerify(() => grid.activeFocus)
            compare(grid.currentIndex, chosen)

            // Enter on the numeric keypad opens too.
            keyClick(Qt.Key_Enter)
            verify(view.detailOpen)
            tryVerify(() => sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
        }

        function test_mouseOpensTheClickedPoster() {
            const grid = view.grid
            tryVerify(() => grid.itemAtIndex(2) !== null)
            mouseClick(grid.itemAtIndex(2))
            verify(view.detailOpen)
            compare(view.selected.streamId, view.model.filmAt(2).streamId)
            compare(grid.currentIndex, 2)
            const sheet = findChild(view, "detailSheet")
            tryVerify(() => sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !sheet.visible)
        }

        // Typed text narrows the grid case-insensitively; the data rows say
        // how the text is picked from the titles shown.
        function test_search_data() {
            return [
                { tag: "part of a title, other case", pick: all => {
                    const word = all.map(n => n.match(/[A-Za-z]{4,}/)).find(m => m !== null)[0]
                    return word.substring(1, 4).toUpperCase()
                } },
                { tag: "whole title", pick: all => all[all.length - 1] },
                { tag: "nothing matches", pick: () => "qxzj" },
            ]
        }
        function test_search(data) {
            const all = names()
            const text = data.pick(all)
            const expected = all.filter(n => n.toLowerCase().indexOf(text.toLowerCase()) >= 0)

            // A tab made earlier and hidden now keeps its shortcuts to itself.
            createTemporaryObject(viewComponent, window, { visible: false })
            view.grid.forceActiveFocus()
            keyClick(Qt.Key_F, Qt.ControlModifier)
            const field = findChild(view, "filmSearchField")
            verify(field.activeFocus)
            for (const c of text)
                keyClick(c)
            compare(field.text, text)
            compare(view.search, text)
            compare(view.model.count, expected.length)
            compare(names(), expected)
            tryCompare(view.grid, "count", expected.length)

            // ↓ goes into the narrowed grid, on its first poster; back in the
            // field, Esc empties it.
            keyClick(Qt.Key_Down)
            verify(view.grid.activeFocus)
            if (expected.length > 0) {
                compare(view.grid.currentIndex, 0)
                keyClick(Qt.Key_Return)
                compare(view.selected.name, expected[0])
                const sheet = findChild(view, "detailSheet")
                tryVerify(() => sheet.opened)
                keyClick(Qt.Key_Escape)
                tryVerify(() => !sheet.visible)
            }
            keyClick(Qt.Key_F, Qt.ControlModifier)
            verify(field.activeFocus)
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            compare(view.search, "")
            compare(view.model.count, all.length)
            verify(view.grid.activeFocus)
        }
    }
}
