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

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_longNameElidesLeftOfTheCloseButton() {
            const name = "Ein sehr langer Sendername, der nie in eine Zeile passt, ".repeat(4)
            const view = createTemporaryObject(playerComponent, top, { channelName: name })
            const sender = findNamed(view, "infoSender")
            const close = findNamed(view, "schliessen")
            verify(sender && close)
            tryVerify(() => sender.truncated)
            const closeRight = close.mapToItem(view, close.width, 0).x
            // The row lays its buttons out when it is next polished.
            tryVerify(() => sender.parent.parent.mapToItem(view, 0, 0).x >= closeRight, 2000,
                      "the info panel stays right of the close button")
            compare(sender.lineCount, 1)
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
