import QtQuick
import QtTest
import Orvanta.App
import Orvanta.Platform

Item {
    width: 430
    height: 900

    RootView {
        id: root
        anchors.fill: parent
        app: appState
        parental: parentalControl
    }

    TestCase {
        name: "PairingView"
        when: windowShown

        function openSheet() {
            mouseClick(findChild(root, "pairingButton"))
            tryVerify(() => findChild(root, "pairingView") !== null, 5000)
            const view = findChild(root, "pairingView")
            tryVerify(() => view.visible && view.height > 0, 5000)
            return view
        }

        function test_doneClosesTheSheet() {
            const view = openSheet()
            mouseClick(findChild(view, "doneButton"))
            const login = findChild(root, "loginView")
            tryCompare(login, "showPairing", false, 5000)
            tryVerify(() => findChild(root, "pairingView") === null, 5000)
        }

        // From the login screen through the panel's page to an active line: the sheet
        // closes itself and the channels load.
        function test_pairUnlockAndLand() {
            const view = openSheet()
            const playerId = findChild(view, "playerIdValue").text
            const password = findChild(view, "pairingPasswordValue").text
            verify(/^([0-9A-F]{2}:){5}[0-9A-F]{2}$/.test(playerId), playerId)
            verify(/^[A-HJ-NP-Z2-9]{12}$/.test(password), password)
            compare(decodeURIComponent(appState.panelPairURL.toString()),
                    panelUrl + "/pair?mac=" + playerId + "&pw=" + password)
            verify(findChild(view, "openPanelButton").visible)

            const pairButton = findChild(view, "pairButton")
            const error = findChild(view, "pairingErrorLabel")
            mouseClick(pairButton)
            tryCompare(error, "text", "Das Panel hat dieser Player-ID noch keine Line zugewiesen. Kopple sie auf 127.0.0.1.", 10000)
            verify(!findChild(view, "unlockSection").visible)

            compare(panelPage.assignLine(playerId, password, "Gartenzwerg 7"), 200)
            mouseClick(pairButton)
            tryVerify(() => findChild(view, "unlockSection").visible, 10000)
            verify(!findChild(view, "pairingErrorSection").visible)

            const field = findChild(view, "securityPasswordField")
            const unlock = findChild(view, "unlockButton")
            verify(!unlock.enabled)
            field.text = "Gartenzwerg 8"
            mouseClick(unlock)
            tryCompare(error, "text", "Entschlüsselung fehlgeschlagen. Entweder ist das Sicherheits-Passwort falsch, oder die Line wurde für eine andere Player-ID (" + playerId + ") verschlüsselt.", 20000)
            verify(findChild(view, "unlockSection").visible)
            verify(!appState.hasCreds)

            field.text = "Gartenzwerg 7"
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => appState.hasCreds, 20000)
            tryVerify(() => findChild(root, "pairingView") === null, 5000)
            tryCompare(root, "screen", "tabs", 5000)
            tryVerify(() => appState.streamCount > 0, 20000)
            verify(!appState.hasPendingUnlock)
        }
    }
}
