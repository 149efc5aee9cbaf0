import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Playback

Item {
    id: top
    width: 900
    height: 520

    Component {
        id: playerComponent
        SimplePlayerView {}
    }

    SignalSpy {
        id: closed
        signalName: "geschlossen"
    }

    TestCase {
        name: "SimplePlayerView"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name)
                return item
            // Menus are no visual children; they sit in the item's data.
            const kids = item.data || item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = find(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function findText(item, text) {
            if (item.text === text && item.visible)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = findText(kids[i], text)
                if (found)
                    return found
            }
            return null
        }

        function open(properties) {
            const view = playerComponent.createObject(top, properties)
            verify(view)
            closed.target = view
            closed.clear()
            return view
        }

        function menuTexts(menu) {
            const texts = []
            for (let i = 0; i < menu.count; ++i)
                texts.push(menu.itemAt(i).text)
            return texts
        }

        function test_escapeReportsPositionAndLengthOnce() {
            const reports = []
            const view = open({ url: testFilmUrl, title: "Demo-Film", startAt: 20,
                                onClose: (position, length) => reports.push([position, length]) })
            const playback = view.playback
            tryVerify(() => playback.position > 20.5 && playback.hatLaufzeit, 20000)
            verify(findText(view, "Demo-Film") !== null)
            keyClick(Qt.Key_Escape)
            compare(reports.length, 1)
            verify(reports[0][0] > 20 && reports[0][0] < 40, String(reports[0][0]))
            fuzzyCompare(reports[0][1], 90, 1)
            compare(closed.count, 1)
        }

        function test_keysDriveThePlayer() {
            const view = open({ url: testFilmUrl, title: "Demo-Film", startAt: 10 })
            const playback = view.playback
            tryVerify(() => playback.position > 10.2 && playback.hatLaufzeit, 20000)
            keyClick(Qt.Key_Right)
            verify(playback.position > 24, String(playback.position))
            keyClick(Qt.Key_Left)
            verify(playback.position < 20, String(playback.position))
            keyClick(Qt.Key_Down)
            compare(view.controller.lautstaerke, 95)
            keyClick(Qt.Key_Up)
            compare(view.controller.lautstaerke, 100)
            tryVerify(() => playback.isPlaying, 10000)
            keyClick(Qt.Key_Space)
            verify(!playback.isPlaying)
            view.schliessen()
        }

        function test_menusListTheTracks() {
            const view = open({ url: testMultiTrackUrl, title: "Mehrspurig" })
            const playback = view.playback
            const ton = find(view, "tonKnopf")
            const untertitel = find(view, "untertitelKnopf")
            tryVerify(() => ton.visible && untertitel.visible, 20000)
            waitForRendering(view)

            view.controller.zeigen()
            mouseClick(ton)
            const tonMenu = find(view, "tonMenu")
            tryVerify(() => tonMenu.opened)
            compare(tonMenu.count, 2)
            const names = menuTexts(tonMenu)
            verify(names[1].indexOf("English") >= 0, names.join("|"))
            const before = playback.selectedAudio
            mouseClick(tonMenu.itemAt(1))
            tryVerify(() => !tonMenu.visible)
            verify(playback.selectedAudio !== before)
            verify(tonMenu.itemAt(1).gewaehlt)

            view.controller.zeigen()
            mouseClick(untertitel)
            const untertitelMenu = find(view, "untertitelMenu")
            tryVerify(() => untertitelMenu.opened)
            compare(untertitelMenu.count, 2)
            compare(untertitelMenu.itemAt(0).text, "Aus")
            mouseClick(untertitelMenu.itemAt(1))
            tryVerify(() => !untertitelMenu.visible)
            verify(playback.selectedSubtitle >= 0)

            view.controller.zeigen()
            mouseClick(find(view, "bildKnopf"))
            const bildMenu = find(view, "bildMenu")
            tryVerify(() => bildMenu.opened)
            compare(menuTexts(bildMenu), ["Original", "Füllen", "16:9 erzwingen", "4:3 erzwingen"])
            verify(bildMenu.itemAt(0).gewaehlt)
            mouseClick(bildMenu.itemAt(3))
            compare(playback.bildmodus, VlcPlayback.VierDrei)
            view.schliessen()
        }

        function test_deadAddressShowsTheErrorAndStillCloses() {
            const reports = []
            const view = open({ url: testMissingUrl, title: "Weg", startAt: 12,
                                onClose: (position, length) => reports.push([position, length]) })
            tryVerify(() => findText(view, "Dieser Stream lässt sich nicht wiedergeben.") !== null, 20000)
            mouseClick(find(view, "schliessen"))
            compare(closed.count, 1)
            compare(reports, [[12, 0]])
        }

        // A replayed programme on a phone-wide window: the title wraps to two lines and
        // must leave the way back to live uncovered.
        function test_liveButtonBesideALongTitleOnANarrowWindow() {
            const narrow = Qt.createQmlObject("import QtQuick; Item { width: 430; height: 900 }", top)
            const view = playerComponent.createObject(narrow, { url: testFilmUrl, liveZurueck: true,
                                                                title: "Wetter für die Region · Das Erste HD" })
            verify(view)
            const live = find(view, "liveZurueck")
            const kasten = find(view, "titelKasten")
            tryVerify(() => live.width > 0 && kasten.width > 0)
            const a = live.mapToItem(view, 0, 0, live.width, live.height)
            const b = kasten.mapToItem(view, 0, 0, kasten.width, kasten.height)
            verify(a.x + a.width <= b.x || b.x + b.width <= a.x, JSON.stringify([a, b]))
            verify(b.x + b.width <= view.width)
            view.schliessen()
            narrow.destroy()
        }
    }
}
