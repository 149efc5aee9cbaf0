import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Parental

// The PIN entry screen: the start-up gate and the question before a locked
// channel plays. It only checks the PIN; what success unlocks is up to the
// handler of `success`.
Control {
    id: root

    required property ParentalControl parental
    property string title
    /// Empty for none.
    property string subtitle
    /// Shows "Abbrechen", which emits `cancel`.
    property bool cancelable: false
    /// Symbol name of the icon; `iconComponent` draws it when the app gives one.
    property string iconName: "lock.fill"
    property Component iconComponent: null

    property alias pin: field.text
    property string errorText
    /// What a PIN opens; by default only the check. Takes the PIN, returns
    /// whether it was right (e.g. removing a channel lock with it).
    property var accept: pin => root.parental.tryPin(pin)
    readonly property bool pausing: parental.lockoutSeconds > 0
    readonly property bool canSubmit: parental.characterCount(pin) >= 4 && !pausing

    signal success()
    signal cancel()

    function submit() {
        if (!canSubmit)
            return
        if (root.accept(pin)) {
            pin = ""
            errorText = ""
            success()
        } else {
            errorText = root.pausing ? "" : "Falscher PIN"
            pin = ""
            // Ready for the next try without reaching for the field again.
            field.forceActiveFocus()
        }
    }

    topPadding: 60
    leftPadding: 24
    rightPadding: 24
    bottomPadding: 24
    focusPolicy: Qt.NoFocus

    // The keyboard goes to the PIN field as soon as the gate appears.
    Component.onCompleted: if (visible) field.forceActiveFocus()
    onVisibleChanged: if (visible) field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 18

        Loader {
            objectName: "pinGateIcon"
            Layout.alignment: Qt.AlignHCenter
            sourceComponent: root.iconComponent ? root.iconComponent : fallbackIcon
        }

        Label {
            textFormat: Text.PlainText
            objectName: "pinGateTitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }

        Label {
            textFormat: Text.PlainText
            objectName: "pinGateSubtitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: root.subtitle.length > 0
            text: root.subtitle
            font.pixelSize: 12
            opacity: 0.7
        }

        TextField {
            id: field
            objectName: "pinField"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 220
            echoMode: TextInput.Password
            placeholderText: "PIN"
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 22
            font.family: "DejaVu Sans Mono"
            background: Rectangle {
                radius: 10
                color: Qt.rgba(root.palette.placeholderText.r, root.palette.placeholderText.g,
                               root.palette.placeholderText.b, 0.12)
            }
        }

        Label {
            textFormat: Text.PlainText
            objectName: "pinGateError"
            Layout.alignment: Qt.AlignHCenter
            // After too many wrong PINs the pause and its countdown replace "Falscher PIN".
            visible: text.length > 0
            text: root.pausing ? root.parental.lockoutText : root.errorText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            font.pixelSize: 12
            color: "#e5484d"
        }

        Button {
            objectName: "unlockButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 220
            text: "Entsperren"
            highlighted: true
            enabled: root.canSubmit
            onClicked: root.submit()
        }

        Button {
            objectName: "cancelButton"
            Layout.alignment: Qt.AlignHCenter
            visible: root.cancelable
            flat: true
            text: "Abbrechen"
            onClicked: root.cancel()
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Component {
        id: fallbackIcon
        // Stand-in until the app hands over its icon component.
        Label {
            textFormat: Text.PlainText
            text: root.iconName === "lock.fill" ? "\u{1F512}" : ""
            font.pixelSize: 40
            color: root.palette.highlight
        }
    }
}
