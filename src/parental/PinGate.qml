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
    readonly property bool canSubmit: parental.characterCount(pin) >= 4

    signal success()
    signal cancel()

    function submit() {
        if (!canSubmit)
            return
        if (parental.verify(pin)) {
            pin = ""
            errorText = ""
            success()
        } else {
            errorText = "Falscher PIN"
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
            objectName: "pinGateError"
            Layout.alignment: Qt.AlignHCenter
            visible: root.errorText.length > 0
            text: root.errorText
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
            text: root.iconName === "lock.fill" ? "\u{1F512}" : ""
            font.pixelSize: 40
            color: root.palette.highlight
        }
    }
}
