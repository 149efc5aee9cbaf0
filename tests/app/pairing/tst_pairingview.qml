import QtQuick
import QtTest
import Orvanta.App
import Orvanta.Platform

Item {
    id: window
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

        function init() {
            window.width = 430
            window.height = 900
        }

        // A paired line from an earlier test leaves the login screen: back to it.
        function cleanup() {
            const login = findChild(root, "loginView")
            if (login)
                login.showPairing = false
            if (appState.hasCreds)
                appState.logout()
            tryVerify(() => findChild(root, "loginView") !== null, 5000)
            // The next test opens the sheet again only once it has finished closing.
            tryVerify(() => !findChild(root, "pairingSheet").visible, 5000)
        }

        function test_sheetAtBothSizes_data() {
            return [
                { tag: "phone", width: 430, height: 900, panel: false },
                { tag: "desktop", width: 1280, height: 800, panel: true },
            ]
        }

        // Full-window on a phone, a bounded centred panel on a desktop; the keyboard
        // alone gets through it: Enter asks the panel, Esc closes the sheet.
        function test_sheetAtBothSizes(data) {
            window.width = data.width
            window.height = data.height
            const view = openSheet()
            const sheet = findChild(root, "pairingSheet")
            tryVerify(() => sheet.opened, 5000)
            compare(sheet.wide, data.panel)
            if (data.panel) {
                compare(sheet.width, Theme.formMaxWidth)
                compare(sheet.x, (data.width - sheet.width) / 2)
                // As tall as its sections, centred, never beyond the window's margins.
                verify(sheet.height > 300 && sheet.height <= data.height - 2 * Theme.sheetMargin, sheet.height)
                compare(sheet.y, Math.round((data.height - sheet.height) / 2))
            } else {
                compare(sheet.width, data.width)
                compare(sheet.height, data.height)
            }
            // Lines left waiting from before: the cursor starts in the password entry.
            // Otherwise on "Jetzt koppeln", and Enter asks the panel.
            const field = findChild(view, "securityPasswordField")
            if (!appState.hasPendingUnlock) {
                tryVerify(() => findChild(view, "pairButton").activeFocus, 5000)
                keyClick(Qt.Key_Return)
                tryVerify(() => appState.hasError || appState.hasPendingUnlock, 10000)
            }
            if (appState.hasPendingUnlock)
                tryVerify(() => field.activeFocus, 5000)

            keyClick(Qt.Key_Escape)
            const login = findChild(root, "loginView")
            tryCompare(login, "showPairing", false, 5000)
            tryVerify(() => !sheet.visible, 5000)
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
            // The password entry takes the cursor as soon as it appears.
            tryVerify(() => field.activeFocus, 5000)
            field.text = "Gartenzwerg 8"
            // The sheet scrolls the new section into sight; click once it stands still.
            tryVerify(() => {
                const centre = unlock.mapToItem(root, unlock.width / 2, unlock.height / 2)
                return centre.x > 0 && centre.x < root.width && centre.y > 0 && centre.y < root.height
            }, 5000)
            wait(300)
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
