import QtQuick
import QtTest
import Orvanta.App
import Orvanta.Platform

Item {
    width: 430
    height: 900

    LoginView {
        id: view
        anchors.fill: parent
        app: appState
    }

    TestCase {
        name: "LoginView"
        when: windowShown

        function init() {
            appState.logout()
            view.fill("", "", "")
            view.fillPlaylist("", "")
            view.playlistMode = false
        }

        function button() { return findChild(view, "connectButton") }

        function test_connectButtonNeedsAllThreeFields_data() {
            return [
                { tag: "all empty", host: "", user: "", pass: "", enabled: false },
                { tag: "no server", host: "", user: "demo", pass: "demo", enabled: false },
                { tag: "no user", host: "http://h:8080", user: "", pass: "demo", enabled: false },
                { tag: "no password", host: "http://h:8080", user: "demo", pass: "", enabled: false },
                { tag: "blanks count as typed", host: " ", user: " ", pass: " ", enabled: true },
                { tag: "all filled", host: "http://h:8080", user: "demo", pass: "demo", enabled: true }
            ]
        }

        function test_connectButtonNeedsAllThreeFields(data) {
            view.fill(data.host, data.user, data.pass)
            compare(button().enabled, data.enabled)
        }

        function test_refusedLoginShowsRedErrorAfterEnter() {
            verify(!findChild(view, "errorSection").visible)
            view.fill(demoUrl, "demo", "falsch")
            const password = findChild(view, "passwordField")
            password.forceActiveFocus()
            keyClick(Qt.Key_Return)
            const error = findChild(view, "errorLabel")
            tryCompare(error, "text", "Login abgelehnt — Zugangsdaten prüfen.", 10000)
            verify(findChild(view, "errorSection").visible)
            compare(Qt.colorEqual(error.color, Theme.red), true)
            verify(button().enabled)
        }

        function test_buttonBusyAndDisabledWhileChannelsLoad() {
            demo.setFault("get_live_streams", "stall:1500*1")
            view.fill(demoUrl, "demo", "demo")
            mouseClick(button())
            tryCompare(appState, "isLoading", true, 10000)
            verify(!button().enabled)
            verify(findChild(view, "connectBusy").visible)
            tryCompare(appState, "isLoading", false, 10000)
            verify(appState.hasCreds)
        }

        // The playlist mode: chosen by mouse, needs only the address, and logs in
        // to the demo provider's playlist with Enter.
        function test_playlistModeLogsInWithTheAddressOnly() {
            mouseClick(findChild(view, "modeM3u"))
            verify(view.playlistMode)
            verify(findChild(view, "playlistSection").visible)
            verify(!findChild(view, "hostField").visible)
            verify(!button().enabled)
            const field = findChild(view, "playlistField")
            tryCompare(field, "activeFocus", true)
            view.playlist = demoUrl + "/get.php?username=demo&password=demo&type=m3u_plus"
            verify(button().enabled)
            keyClick(Qt.Key_Return)
            tryCompare(appState, "hasCreds", true, 10000)
            verify(appState.creds.isPlaylist)
            tryCompare(appState, "isLoading", false, 10000)
            verify(appState.streamCount > 0)
            // The address is not shown once the field is left.
            mouseClick(findChild(view, "guidesField"))
            compare(field.echoMode, TextInput.Password)
        }

        function test_playlistThatDoesNotReadShowsWhy() {
            view.fillPlaylist(demoUrl + "/get.php?username=demo&password=falsch", "")
            mouseClick(button())
            tryCompare(findChild(view, "errorLabel"), "text", "Playlist nicht erreichbar.", 10000)
            verify(!appState.hasCreds)
            // The other form starts without the message about this one.
            mouseClick(findChild(view, "modeXtream"))
            verify(!findChild(view, "errorSection").visible)
            tryCompare(findChild(view, "hostField"), "activeFocus", true)
        }
    }
}
