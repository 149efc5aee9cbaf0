import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Account
import Orvanta.Platform

Item {
    width: 430
    height: 1400

    AccountView {
        id: view
        anchors.fill: parent
        appState: testAppState
        parental: testParental
        epg: testEpg
        profiles: testProfiles
        recorder: testRecorder
        downloads: testDownloads
        resume: testResume
        panelConfig: testPanel
    }

    TestCase {
        name: "AccountView"
        when: windowShown

        function child(name) {
            const item = findChild(view, name)
            verify(item !== null, name)
            return item
        }

        // Rows that just appeared move the ones below at the next polish;
        // a click before it would land on whatever was there before.
        function settled(item) {
            for (let p = item; p; p = p.parent)
                waitForItemPolished(p)
            return item
        }

        function press(name) {
            mouseClick(settled(child(name)))
        }

        function typeInto(name, text) {
            const field = settled(child(name))
            mouseClick(field)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_End)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function cleanup() {
            if (testParental.isEnabled)
                testParental.disable("2468")
        }

        function test_titleKeepsClearOfTheTopEdge() {
            const title = findChild(view.header, "titleLabel")
            verify(title.mapToItem(view, 0, 0).y >= 8, "title at " + title.mapToItem(view, 0, 0).y)
        }

        function test_panelShowsTheLine() {
            compare(findChild(child("adresseRow"), "value").text, testAppState.creds.normalizedHost)
            compare(findChild(child("benutzerRow"), "value").text, "demo")
        }

        // The eight sections from top to bottom, the storage counts following their stores.
        function test_sectionsInOrderWithStorageCounts() {
            const names = ["sectionPanel", "sectionKindersicherung", "sectionEpg", "sectionProfile",
                           "sectionAufnahmen", "sectionSpeicher", "sectionAbmelden", "versionLine"]
            let lastY = -1
            for (const name of names) {
                const y = settled(child(name)).y
                verify(y > lastY, name)
                lastY = y
            }
            compare(findChild(child("downloadsRow"), "value").text, "0 gespeichert")
            compare(findChild(child("resumeRow"), "value").text, "0 Titel")
            testResume.save("movie:7", 600, 6000)
            tryCompare(findChild(child("resumeRow"), "value"), "text", "1 Titel")
            testResume.remove("movie:7")
            tryCompare(findChild(child("resumeRow"), "value"), "text", "0 Titel")
        }

        // The panel server: a wrong address is refused with the reason and
        // changes nothing; a right one is used from then on.
        function test_panelServerAddress() {
            const field = child("panelUrlField")
            const message = child("panelUrlMessage")
            compare(field.text, "https://panel.orvanta.app")
            verify(!child("panelUrlDefaultButton").visible)

            typeInto("panelUrlField", "panel.example.org")
            keyClick(Qt.Key_Return)
            tryCompare(message, "text", "Die Adresse muss mit http:// oder https:// beginnen.")
            verify(message.visible)
            verify(Qt.colorEqual(message.textColor, Theme.red))
            compare(testPanel.baseURL, "https://panel.orvanta.app")
            compare(field.text, "panel.example.org")

            typeInto("panelUrlField", "https://mein-panel.example/")
            press("panelUrlApplyButton")
            tryCompare(testPanel, "baseURL", "https://mein-panel.example")
            compare(message.text, "Gespeichert.")
            verify(!Qt.colorEqual(message.textColor, Theme.red))
            // The field shows the address as it is used.
            compare(field.text, "https://mein-panel.example")
            verify(!child("panelUrlApplyButton").enabled)

            press("panelUrlDefaultButton")
            tryCompare(testPanel, "baseURL", "https://panel.orvanta.app")
            compare(field.text, "https://panel.orvanta.app")
        }

        function test_pinMessages_data() {
            return [
                { tag: "too short", pin: "246", confirm: "999", message: "PIN braucht mindestens 4 Ziffern", on: false },
                { tag: "mismatch", pin: "2468", confirm: "2469", message: "Die PINs stimmen nicht überein", on: false },
                { tag: "set", pin: "2468", confirm: "2468", message: "Kindersicherung aktiv", on: true },
            ]
        }

        function test_pinMessages(data) {
            typeInto("newPinField", data.pin)
            typeInto("confirmPinField", data.confirm)
            press("savePinButton")
            tryCompare(child("pinMessage"), "text", data.message)
            compare(testParental.isEnabled, data.on)
            if (data.on) {
                // Both fields are emptied and the section shows the switched-on layout.
                compare(view.pinInput, "")
                compare(view.pinConfirm, "")
                tryVerify(() => child("statusRow").visible && child("disablePinField").visible)
                verify(!child("newPinField").visible)
            } else {
                compare(view.pinInput, data.pin)
            }
        }

        function test_switchOffAndLockedChannels() {
            verify(testParental.setPin("2468"))
            testParental.toggleLock(999999)
            tryVerify(() => findChild(view, "locked_999999") !== null)
            // A channel not in the list is named by its number.
            compare(findChild(child("locked_999999"), "lockedLabel").text, "Sender 999999")
            // The lock comes off only with the PIN.
            press("unlock_999999")
            const sheet = child("unlockSheet")
            tryVerify(() => sheet.opened)
            const gate = sheet.contentItem
            verify(testParental.isLocked(999999))
            const pinField = findChild(gate, "pinField")
            tryVerify(() => pinField.activeFocus)
            for (const c of "2468")
                keyClick(c)
            mouseClick(findChild(gate, "unlockButton"))
            tryVerify(() => findChild(view, "locked_999999") === null)
            tryVerify(() => !sheet.visible)
            verify(testParental.isEnabled)

            typeInto("disablePinField", "1111")
            press("disableButton")
            tryCompare(child("pinMessage"), "text", "PIN falsch")
            verify(testParental.isEnabled)
            compare(view.disablePin, "1111")
            typeInto("disablePinField", "2468")
            press("disableButton")
            tryCompare(child("pinMessage"), "text", "Kindersicherung ausgeschaltet")
            verify(!testParental.isEnabled)
            compare(view.disablePin, "")
        }

        function test_refreshLoadsTheGuideAgain() {
            const status = findChild(child("epgStatusRow"), "value")
            compare(status.text, "nicht geladen")
            press("refreshEpgButton")
            tryCompare(status, "text", "geladen", 20000)
            const asked = demo.guideRequests()
            // A loaded guide is downloaded again, not taken from the cache.
            press("refreshEpgButton")
            tryVerify(() => demo.guideRequests() === asked + 1, 10000)
            tryCompare(status, "text", "geladen", 20000)
            press("clearEpgButton")
            tryCompare(status, "text", "nicht geladen")
        }

        function test_profilesCreateChooseDelete() {
            typeInto("newProfileField", "  Kinder ")
            press("createProfileButton")
            tryVerify(() => findChild(view, "profile_Kinder") !== null)
            compare(view.newProfileName, "")
            const row = settled(child("profile_Kinder"))
            verify(!findChild(row, "activeMark").visible)
            // Made with the session's line, so no "ohne Line".
            verify(!findChild(row, "noLineLabel").visible)
            mouseClick(row, 40, row.height / 2)
            tryVerify(() => findChild(child("profile_Kinder"), "activeMark").visible)

            typeInto("newProfileField", "   ")
            press("createProfileButton")
            compare(testProfiles.profiles.length, 1)
            compare(view.newProfileName, "   ")

            view.model.deleteProfile(testProfiles.activeId)
            tryVerify(() => findChild(view, "profile_Kinder") === null)
            verify(testAppState.hasCreds)
        }
    }
}
