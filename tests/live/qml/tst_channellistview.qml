import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Live

// What a user does on the Live screen: mark channels by swipe or right-click,
// pick a category, and start a protected channel with the PIN.
Item {
    id: window
    width: 430
    height: 900

    Component {
        id: viewComponent
        ChannelListView {
            anchors.fill: parent
            appState: testAppState
            channelPrefs: testPrefs
            epg: testEpg
            parental: testParental
        }
    }

    Component {
        id: logoComponent
        ChannelLogo {}
    }

    Component {
        id: playerStub
        Rectangle {
            property var channel
            property url url
            property var zapper
            signal closed()
            color: "black"
        }
    }

    TestCase {
        id: tc
        name: "ChannelListView"
        when: windowShown

        property var view: null
        property SignalSpy playSpy: SignalSpy { signalName: "playRequested" }

        function init() {
            testAppState.selectedCategory = ""
            testPrefs.groupByCategory = true
            view = createTemporaryObject(viewComponent, window)
            verify(view)
            playSpy.target = view
            playSpy.clear()
            failOnWarning(/ReferenceError|TypeError|Component is not ready/)
            waitForRendering(view)
        }

        function cleanup() {
            for (const id of testPrefs.favorites)
                testPrefs.toggleFavorite(id)
            for (const id of testParental.lockedChannels)
                testParental.toggleLock(id)
        }

        function list() {
            return findChild(view, "channelList")
        }

        // The row of channel `id` as it is on screen now (a change of
        // favourite moves it and makes a new one).
        function row(id) {
            const index = view.model.rowOf(id)
            verify(index >= 0, "channel " + id + " is listed")
            list().positionViewAtIndex(index, ListView.Contain)
            let found = null
            tryVerify(() => {
                found = list().itemAtIndex(index)
                return found !== null && found.visible && found.objectName === "row_" + id
            }, 3000, "row of channel " + id)
            return found
        }

        function openMenuOn(r) {
            const menu = findChild(view, "rowMenu")
            mouseClick(r, r.width / 2, r.height / 2, Qt.RightButton)
            tryVerify(() => menu.opened)
            return menu
        }

        function gate() {
            const sheet = findChild(view, "pinSheet")
            tryVerify(() => sheet.opened && sheet.contentItem.item !== null)
            return sheet.contentItem.item
        }

        // Types the PIN into the open PIN question and confirms it.
        function enterPin(pin) {
            const g = gate()
            const field = findChild(g, "pinField")
            tryVerify(() => field.activeFocus)
            for (const c of pin)
                keySequence(c)
            mouseClick(findChild(g, "unlockButton"))
        }

        function firstStream() {
            return view.model.streamAt(0)
        }

        function mark(r, name) {
            return findChild(r, name)
        }

        function contains(list, value) {
            for (const v of list)
                if (Number(v) === Number(value))
                    return true
            return false
        }

        // A real drag on row `r`, `dx` pixels sideways from near its right edge.
        function drag(r, dx) {
            const y = r.height / 2
            const x0 = r.width - 20
            mousePress(r, x0, y)
            for (let i = 1; i <= 12; ++i)
                mouseMove(r, x0 + dx * i / 12, y, 5, Qt.LeftButton)
            mouseRelease(r, x0 + dx, y, Qt.LeftButton, Qt.NoModifier, 5)
        }

        function test_fullSwipeRunsTheFirstAction() {
            const s = firstStream()
            let r = row(s.streamId)
            drag(r, -(r.width - 60))
            tryVerify(() => testPrefs.isFavorite(s.streamId), 2000, "a full swipe marks the favourite")
            verify(contains(testStore.numbers("live.favorites"), s.streamId), "the favourite is stored")
            r = row(s.streamId)
            compare(view.model.sectionTitle(r.ListView.section), "Favoriten")
            tryVerify(() => mark(r, "favoriteMark").visible)
            tryCompare(r.swipe, "position", 0)

            drag(r, -(r.width - 60))
            tryVerify(() => !testPrefs.isFavorite(s.streamId), 2000, "a second full swipe is \"Kein Favorit\"")
            tryVerify(() => !mark(row(s.streamId), "favoriteMark").visible)
            compare(testStore.numbers("live.favorites").length, 0)
            compare(playSpy.count, 0, "a swipe never plays")
        }

        function test_partialSwipeShowsActions_data() {
            return [
                { tag: "Sperren", button: "swipeLock", before: "Sperren", after: "Entsperren", pinToUndo: true,
                  isOn: id => testParental.isLocked(id), key: "parental.lockedChannels", markName: "lockMark" },
                { tag: "Favorit", button: "swipeFavorite", before: "Favorit", after: "Kein Favorit", pinToUndo: false,
                  isOn: id => testPrefs.isFavorite(id), key: "live.favorites", markName: "favoriteMark" },
            ]
        }

        function test_partialSwipeShowsActions(data) {
            const s = view.model.streamAt(1)
            for (const on of [true, false]) {
                let r = row(s.streamId)
                drag(r, -110)
                tryVerify(() => r.swipe.complete, 2000, "a short swipe opens the row to its actions")
                compare(r.swipe.position, -1)
                const button = findChild(r, data.button)
                compare(button.text, on ? data.before : data.after)
                compare(data.isOn(s.streamId), !on, "opening alone changes nothing")
                mouseClick(button)
                if (!on && data.pinToUndo) {
                    // While protection is on, a lock comes off only with the PIN.
                    verify(data.isOn(s.streamId))
                    enterPin("1234")
                }
                tryVerify(() => data.isOn(s.streamId) === on, 2000, "the action runs")
                compare(contains(testStore.numbers(data.key), s.streamId), on, "the change is stored")
                r = row(s.streamId)
                tryVerify(() => r.swipe.position === 0 && !r.swipe.complete, 2000, "the row closes")
                tryCompare(mark(r, data.markName), "visible", on)
            }
            compare(playSpy.count, 0)
        }

        // Right-clicking the same channel again and again, as a user marks
        // and unmarks it: the menu works every time and never plays the
        // channel (which, once locked, put the PIN question over the menu).
        function test_contextMenuActions() {
            const s = firstStream()
            const pinSheet = findChild(view, "pinSheet")
            let menu = openMenuOn(row(s.streamId))
            compare(menu.itemAt(0).text, "Favorit")
            compare(menu.itemAt(1).text, "Sperren")
            mouseClick(menu.itemAt(0))
            verify(testPrefs.isFavorite(s.streamId))
            tryVerify(() => !menu.visible)

            menu = openMenuOn(row(s.streamId))
            compare(menu.itemAt(0).text, "Kein Favorit")
            mouseClick(menu.itemAt(1))
            verify(testParental.isLocked(s.streamId))
            tryVerify(() => !menu.visible)

            menu = openMenuOn(row(s.streamId))
            verify(!pinSheet.visible, "a right-click on a locked channel asks for no PIN")
            compare(menu.itemAt(1).text, "Entsperren")
            compare(menu.itemAt(0).text, "Kein Favorit")
            mouseClick(menu.itemAt(0))
            verify(!testPrefs.isFavorite(s.streamId), "Kein Favorit removes the mark")
            compare(testStore.numbers("live.favorites").length, 0)
            tryVerify(() => !menu.visible)
            tryVerify(() => !mark(row(s.streamId), "favoriteMark").visible)

            menu = openMenuOn(row(s.streamId))
            mouseClick(menu.itemAt(1))
            verify(testParental.isLocked(s.streamId), "Entsperren first asks for the PIN")
            compare(gate().title, "Sperre aufheben")
            enterPin("9999")
            verify(testParental.isLocked(s.streamId), "a wrong PIN keeps the lock")
            enterPin("1234")
            tryVerify(() => !pinSheet.visible)
            verify(!testParental.isLocked(s.streamId), "Entsperren with the PIN removes the lock")
            compare(testStore.numbers("parental.lockedChannels").length, 0)
            compare(playSpy.count, 0, "a right-click never plays")
        }

        function test_categoryRowSelectsAndAlleClears() {
            const total = view.model.visibleCount
            const cat = view.model.categoryBar[1]
            let chip = null
            tryVerify(() => (chip = findChild(view, "category_" + cat.categoryId)) !== null, 2000, "a chip per category")
            compare(chip.text, cat.categoryName)
            const clear = findChild(view, "clearCategoryButton")
            verify(!clear.visible)
            const all = findChild(view, "allChannelsButton")
            compare(all.font.weight, Font.DemiBold)

            mouseClick(chip)
            compare(testAppState.selectedCategory, cat.categoryId)
            compare(chip.font.weight, Font.DemiBold)
            compare(all.font.weight, Font.Normal)
            verify(view.model.visibleCount > 0 && view.model.visibleCount < total)
            for (let i = 0; i < list().count; ++i)
                compare(view.model.streamAt(i).categoryId, cat.categoryId)
            verify(clear.visible)
            compare(clear.text, "Alle")

            mouseClick(clear)
            compare(testAppState.selectedCategory, "")
            compare(view.model.visibleCount, total)
            verify(!clear.visible)

            mouseClick(chip)
            mouseClick(all)
            compare(testAppState.selectedCategory, "")
        }

        function test_lockedChannelAsksForPin() {
            view.playerComponent = playerStub
            const s = firstStream()
            testParental.toggleLock(s.streamId)
            verify(testParental.isEnabled)

            mouseClick(row(s.streamId))
            const sheet = findChild(view, "pinSheet")
            const g = gate()
            compare(g.title, "\u201E" + s.name + "\u201C ist gesperrt")
            compare(g.subtitle, "PIN eingeben")
            compare(playSpy.count, 0)

            const field = findChild(g, "pinField")
            tryVerify(() => field.activeFocus)
            for (const c of "9999")
                keySequence(c)
            mouseClick(findChild(g, "unlockButton"))
            compare(findChild(g, "pinGateError").text, "Falscher PIN")
            compare(playSpy.count, 0)
            verify(sheet.opened)

            for (const c of "1234")
                keySequence(c)
            mouseClick(findChild(g, "unlockButton"))
            // The channel starts once the sheet has gone, so the player keeps the keyboard.
            tryCompare(playSpy, "count", 1)
            verify(!sheet.visible)
            compare(playSpy.signalArguments[0][0].streamId, s.streamId)
            verify(playSpy.signalArguments[0][1].toString().indexOf("/live/") >= 0)
            compare(view.playing.streamId, s.streamId)
            const host = findChild(view, "playerHost")
            compare(host.children.length, 1)
            compare(host.children[0].channel.streamId, s.streamId)
            verify(host.children[0].activeFocus, "the player, not the list behind the sheet, has the keyboard")

            // Closing the player ends the cover; the channel now plays for the rest of the run.
            host.children[0].closed()
            compare(view.playing, null)
            mouseClick(row(s.streamId))
            compare(playSpy.count, 2)
            verify(!sheet.opened)
        }

        function test_cancelKeepsChannelShut() {
            const s = view.model.streamAt(1)
            testParental.toggleLock(s.streamId)
            mouseClick(row(s.streamId))
            const sheet = findChild(view, "pinSheet")
            mouseClick(findChild(gate(), "cancelButton"))
            tryVerify(() => !sheet.visible)
            compare(playSpy.count, 0)
            compare(view.playing, null)
        }

        function test_typingInListSearches() {
            list().forceActiveFocus()
            keyClick(Qt.Key_F, Qt.ControlModifier)
            verify(findChild(view, "searchField").activeFocus)
            list().forceActiveFocus()
            keyClick(Qt.Key_Down)
            keySequence("z")
            const field = findChild(view, "searchField")
            compare(field.text, "z")
            verify(field.activeFocus)
            compare(view.search, "z")
            keyClick(Qt.Key_Escape)
            compare(view.search, "")
        }

        function test_filteredToNothingStillCountsSender() {
            testPrefs.groupByCategory = false
            const header = findChild(list().headerItem, "emptyCountHeader")
            verify(header)
            verify(!header.parent.visible)
            view.model.search = "kein Sender heißt so"
            tryVerify(() => header.parent.visible)
            compare(header.text, "0 Sender")
            testPrefs.groupByCategory = true
            verify(!header.parent.visible)
            view.model.search = ""
        }

        function test_programmOpensTheGuideForTheVisibleChannels() {
            view.model.selectCategory(view.model.categoryBar[1].categoryId)
            const visible = view.model.visibleStreamsVariant()
            verify(visible.length > 0 && visible.length < testAppState.streamCount)

            mouseClick(findChild(view, "programmButton"))
            const sheet = findChild(view, "epgSheet")
            tryVerify(() => sheet.opened && sheet.contentItem.item !== null, 2000, "the guide sheet opens")
            verify(view.showEpg)
            const grid = sheet.contentItem.item
            compare(grid.title, "Programm")
            compare(grid.epg, testEpg)
            compare(grid.epgSource, testAppState.xmltvURLString)
            verify(grid.epgSource !== "")
            compare(grid.streams.length, visible.length)
            for (let i = 0; i < visible.length; ++i)
                compare(grid.streams[i].streamId, visible[i].streamId, "row " + i + " in list order")
            compare(grid.model.pxPerMinute, 3.2)
            compare(grid.model.rowHeight, 62)
            compare(grid.model.nameWidth, 132)
            compare(grid.model.windowHours, 6)
            compare(grid.model.hourMarks[0].text, Qt.formatTime(new Date(), "HH") + ":00", "the axis starts at this hour")
            const ruler = findChild(grid, "ruler")
            verify(ruler && ruler.visible, "the hour axis shows")
            compare(ruler.children[0].text, grid.model.hourMarks[0].text)

            mouseClick(findChild(grid, "fertigButton"))
            tryVerify(() => !sheet.visible, 2000, "\"Fertig\" closes the sheet")
            verify(!view.showEpg)
        }

        function test_logo_data() {
            return [
                { tag: "picture", source: Qt.resolvedUrl("wide-logo.svg"), ready: true },
                { tag: "dead link", source: Qt.resolvedUrl("no-such-logo.png"), ready: false },
                { tag: "none", source: "", ready: false },
            ]
        }

        function test_logo(data) {
            const logo = createTemporaryObject(logoComponent, window, { source: data.source })
            const placeholder = findChild(logo, "logoPlaceholder")
            if (!data.ready) {
                wait(50)
                verify(placeholder.visible, "the \"tv\" placeholder stays")
                verify(!findChild(logo, "logoCanvas").visible)
                return
            }
            tryVerify(() => logo.ready, 3000)
            verify(!placeholder.visible)
            waitForRendering(logo)
            const img = grabImage(logo)
            const isLogo = (x, y) => img.red(x, y) > 200 && img.green(x, y) < 60 && img.blue(x, y) > 200
            for (const p of [[26, 16], [26, 0], [0, 16], [51, 16], [26, 31]])
                verify(isLogo(p[0], p[1]), "the picture fills the box at " + p)
            for (const p of [[0, 0], [51, 0], [0, 31], [51, 31]])
                verify(!isLogo(p[0], p[1]), "the corner " + p + " is cut round")
        }

        function test_zz_grab() {
            if (grabPath === "")
                skip("set ORVANTA_GRAB to a PNG path to look at the screen")
            testPrefs.toggleFavorite(view.model.streamAt(2).streamId)
            testParental.toggleLock(view.model.streamAt(4).streamId)
            wait(1500)
            let done = false
            window.grabToImage(result => { result.saveToFile(grabPath); done = true })
            tryVerify(() => done, 5000)
        }
    }
}
