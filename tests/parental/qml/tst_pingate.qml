import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Parental

// What a user does at the PIN gate: type, press "Entsperren", read the result.
Item {
    id: window
    width: 430
    height: 900

    Component {
        id: gateComponent
        PinGate {
            anchors.fill: parent
            parental: testParental
            title: "PIN eingeben"
            subtitle: "Kindersicherung ist aktiv"
        }
    }

    TestCase {
        name: "PinGate"
        when: windowShown

        property var gate: null
        property SignalSpy successSpy: SignalSpy { signalName: "success" }
        property SignalSpy cancelSpy: SignalSpy { signalName: "cancel" }

        function init() {
            gate = createTemporaryObject(gateComponent, window)
            verify(gate)
            successSpy.target = gate
            successSpy.clear()
            cancelSpy.target = gate
            cancelSpy.clear()
        }

        function child(name) {
            const item = findChild(gate, name)
            verify(item, name)
            return item
        }

        function typePin(text) {
            const field = child("pinField")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            for (const c of text)
                keySequence(c)
        }

        function test_layout() {
            compare(child("pinGateTitle").text, "PIN eingeben")
            compare(child("pinGateSubtitle").text, "Kindersicherung ist aktiv")
            const field = child("pinField")
            compare(field.placeholderText, "PIN")
            compare(field.echoMode, TextInput.Password)
            compare(child("unlockButton").text, "Entsperren")
            verify(!child("cancelButton").visible)
            verify(!child("pinGateError").visible)
            verify(field.activeFocus, "the PIN field has the focus when shown")
        }

        function test_buttonNeedsFourCharacters() {
            const button = child("unlockButton")
            verify(!button.enabled)
            typePin("123")
            compare(gate.pin, "123")
            verify(!button.enabled)
            keySequence("9")
            verify(button.enabled)
            keyClick(Qt.Key_Backspace)
            verify(!button.enabled)
        }

        function test_wrongPin() {
            typePin("9999")
            mouseClick(child("unlockButton"))
            compare(child("pinGateError").text, "Falscher PIN")
            verify(child("pinGateError").visible)
            compare(gate.pin, "")
            compare(successSpy.count, 0)
            verify(!child("unlockButton").enabled)
        }

        function test_rightPinAfterWrongOne() {
            typePin("0000")
            mouseClick(child("unlockButton"))
            compare(child("pinGateError").text, "Falscher PIN")
            typePin(" 1234")
            mouseClick(child("unlockButton"))
            compare(successSpy.count, 1)
            compare(gate.pin, "")
            verify(!child("pinGateError").visible)
            verify(!testParental.unlockedThisSession, "the gate itself unlocks nothing")
        }

        function test_enterInFieldDoesNotSubmit() {
            typePin("1234")
            keyClick(Qt.Key_Return)
            compare(successSpy.count, 0)
        }

        function test_cancel() {
            gate.cancelable = true
            const cancel = child("cancelButton")
            verify(cancel.visible)
            compare(cancel.text, "Abbrechen")
            mouseClick(cancel)
            compare(cancelSpy.count, 1)
            compare(successSpy.count, 0)
        }

        function test_iconComponentFromApp() {
            compare(gate.iconName, "lock.fill")
            gate.iconComponent = iconStub
            compare(child("pinGateIcon").item.objectName, "iconStub")
        }

        Component {
            id: iconStub
            Rectangle { objectName: "iconStub"; width: 40; height: 40 }
        }
    }
}
