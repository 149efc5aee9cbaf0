import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Live

// The Live screen in a desktop window: the categories as a list beside the
// channels, the channels at a readable width, and the selected channel's
// programme in a pane beside them.
Item {
    id: window
    width: 1192
    height: 800

    Component {
        id: viewComponent
        ChannelListView {
            appState: testAppState
            channelPrefs: testPrefs
            epg: testEpg
            parental: testParental
        }
    }

    TestCase {
        name: "ChannelListWide"
        when: windowShown

        function init() {
            testAppState.selectedCategory = ""
            testPrefs.groupByCategory = true
            failOnWarning(/ReferenceError|TypeError|Component is not ready/)
        }

        function make(width) {
            const view = createTemporaryObject(viewComponent, window, { width: width, height: window.height })
            verify(view)
            tryVerify(() => view.model.visibleCount > 0, 10000)
            waitForRendering(view)
            return view
        }

        function shown(item) {
            return item !== null && item.visible && item.width > 0 && item.height > 0
        }

        function test_panesByWidth_data() {
            return [
                { tag: "phone", width: 430, categories: false, guide: false },
                { tag: "narrow desktop", width: 812, categories: true, guide: false },
                { tag: "desktop", width: 1192, categories: true, guide: true },
            ]
        }

        function test_panesByWidth(data) {
            const view = make(data.width)
            const list = findChild(view, "channelList")
            compare(shown(findChild(view, "categoryList")), data.categories)
            // The chip row stays the narrow layout's.
            compare(findChild(view, "categoryRow") !== null, !data.categories)
            compare(shown(findChild(view, "guidePane")), data.guide)
            const left = list.mapToItem(view, 0, 0).x
            if (data.categories) {
                verify(left >= 200, "the list starts beside the categories")
                verify(list.width <= 720, "rows keep a readable width")
            } else {
                compare(left, 0)
                compare(list.width, data.width)
            }
            if (data.guide)
                verify(findChild(view, "guidePane").mapToItem(view, 0, 0).x >= left + list.width)
        }

        function test_categoryListSelectsAndAlleClears() {
            const view = make(1192)
            const total = view.model.visibleCount
            const cat = view.model.categoryBar[1]
            let entry = null
            tryVerify(() => (entry = findChild(view, "category_" + cat.categoryId)) !== null, 2000)
            const all = findChild(view, "allChannelsButton")
            const clear = findChild(view, "clearCategoryButton")
            compare(all.font.weight, Font.DemiBold)
            verify(!clear.visible)
            // One entry per shown category, in the chip row's order.
            compare(findChild(view, "categoryList").count, view.model.categoryBar.length)

            mouseClick(entry)
            compare(testAppState.selectedCategory, cat.categoryId)
            compare(entry.font.weight, Font.DemiBold)
            verify(view.model.visibleCount > 0 && view.model.visibleCount < total)
            verify(clear.visible)
            mouseClick(clear)
            compare(testAppState.selectedCategory, "")
            mouseClick(entry)
            mouseClick(all)
            compare(testAppState.selectedCategory, "")
            compare(view.model.visibleCount, total)
        }

        function test_guidePaneFollowsTheSelectedRow() {
            const view = make(1192)
            const list = findChild(view, "channelList")
            const name = findChild(view, "guidePaneName")
            compare(name.text, view.model.streamAt(list.currentIndex).name)
            list.forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(name.text, view.model.streamAt(list.currentIndex).name)
            verify(list.currentIndex > 0)

            // Once the guide is there the pane lists what runs now and after.
            tryVerify(() => testEpg.isReady, 30000, "the guide loads")
            const programmes = findChild(view, "guidePaneList")
            tryVerify(() => programmes.count > 0, 5000)
            verify(!findChild(view, "guidePaneEmpty").visible)

            // "Abspielen" plays the selected channel, as a click on its row does.
            const spy = createTemporaryObject(signalSpyComponent, view, { target: view, signalName: "playRequested" })
            mouseClick(findChild(view, "guidePanePlay"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0].streamId, view.model.streamAt(list.currentIndex).streamId)
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
