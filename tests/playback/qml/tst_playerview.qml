import QtQuick
import QtTest
import Orvanta.Playback

Item {
    id: top
    width: 800
    height: 450

    Component {
        id: playerComponent
        PlayerView {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: closed
        signalName: "geschlossen"
    }

    TestCase {
        name: "PlayerView"
        when: windowShown

        function findText(item, text) {
            if (item.text === text && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        function test_missingAddressShowsTheErrorBlock() {
            const view = createTemporaryObject(playerComponent, top, { channelName: "Kanal A" })
            verify(view)
            verify(findText(view, "Ungültige Stream-Adresse.") !== null)
            verify(findText(view, "Kanal A") !== null)
            compare(findText(view, "VLC"), null)
        }

        function test_escapeCloses() {
            const view = createTemporaryObject(playerComponent, top, { channelName: "Kanal A" })
            closed.target = view
            closed.clear()
            view.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(closed.count, 1)
        }

        function test_libVlcTakeoverShowsVlc() {
            const view = createTemporaryObject(playerComponent, top,
                                               { channelName: "Kanal A", streamUrl: testLiveUrl })
            verify(view.controller.hatSystemPlayer)
            compare(findText(view, "Ungültige Stream-Adresse."), null)
            view.controller.aufVlcUmstellen()
            verify(view.controller.nutzeVlc)
            tryVerify(() => findText(view, "VLC") !== null, 2000)
            tryVerify(() => view.controller.vlc.position > 0.5, 20000)
            view.controller.beenden()
        }
    }
}
