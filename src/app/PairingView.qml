pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.App
import Orvanta.Platform
import Orvanta.Session

// Pairing with the panel in three steps: show the device's values, open the
// panel's page with them, fetch the line; then the security password unlocks
// it. The flow itself is AppState's; this sheet shows its state and closes
// itself once a line is active.
Page {
    id: pairing
    objectName: "pairingView"

    required property AppState app
    /// The security password as typed; never stored.
    property alias securityPassword: securityField.text

    /// The sheet is done: "Fertig" or a line became active.
    signal dismissed()

    readonly property url pairURL: app.panelPairURL
    readonly property bool hasPairURL: pairURL.toString().length > 0
    readonly property bool canUnlock: securityPassword.length > 0 && !app.isUnlocking

    function unlock() {
        if (canUnlock)
            app.startUnlock(securityPassword)
    }

    /// Enter anywhere on the sheet: the step that is due next. A press while a
    /// request or the key derivation runs does nothing.
    function submit() {
        if (app.hasPendingUnlock) {
            if (securityPassword.length > 0)
                unlock()
            else
                securityField.forceActiveFocus()
        } else if (!app.isLoading) {
            app.startPairWithPanel()
        }
    }

    // The cursor starts where the next step is: the password entry when lines
    // wait to be unlocked, otherwise "Jetzt koppeln".
    // A refused login on the screen below is no message of this sheet.
    Component.onCompleted: {
        if (!app.isLoading && !app.isUnlocking)
            app.clearError()
        const first = app.hasPendingUnlock ? securityField : pairButton
        first.focus = true
    }

    /// On a wide window the sheet is as tall as its sections (up to the window).
    contentHeight: form.implicitHeight + 2 * Theme.padding

    // What just appeared at the bottom (the password entry, a message) is scrolled into sight.
    function revealEnd() {
        Qt.callLater(() => flick.contentY = Math.max(0, flick.contentHeight - flick.height))
    }

    Keys.onReturnPressed: submit()
    Keys.onEnterPressed: submit()

    property bool hadLine: app.hasCreds
    Connections {
        target: pairing.app
        // The password entry appears: the cursor goes there.
        function onPendingUnlockChanged() {
            if (pairing.app.hasPendingUnlock) {
                Qt.callLater(securityField.forceActiveFocus)
                pairing.revealEnd()
            }
        }
        // A refused password stays selected, so typing replaces it.
        function onErrorTextChanged() {
            if (!pairing.app.hasError)
                return
            pairing.revealEnd()
            if (pairing.app.hasPendingUnlock && securityField.activeFocus)
                securityField.selectAll()
        }
        function onCredsChanged() {
            if (pairing.app.hasCreds && !pairing.hadLine) {
                pairing.securityPassword = ""
                pairing.dismissed()
            }
            pairing.hadLine = pairing.app.hasCreds
        }
    }

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        Material.background: Theme.surface
        RowLayout {
            anchors.fill: parent
            Item { Layout.preferredWidth: doneButton.implicitWidth }
            Label {
                Layout.fillWidth: true
                text: "Panel-Kopplung"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            ToolButton {
                id: doneButton
                objectName: "doneButton"
                text: "Fertig"
                font.weight: Font.DemiBold
                Material.foreground: Theme.accent
                onClicked: pairing.dismissed()
            }
        }
    }

    // One device value: a label and a selectable monospaced text with a copy button.
    component ValueRow: RowLayout {
        id: valueRow
        required property string label
        required property string value
        required property string valueName
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.spacing
        Layout.minimumHeight: Theme.rowHeight
        spacing: Theme.spacing
        Label {
            textFormat: Text.PlainText
            text: valueRow.label
            font.pixelSize: Theme.body
            color: Theme.textPrimary
        }
        TextEdit {
            objectName: valueRow.valueName
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: valueRow.value
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            font.family: "monospace"
            font.pixelSize: Theme.footnote
            color: Theme.textSecondary
            selectionColor: Theme.accent
        }
        ToolButton {
            objectName: valueRow.valueName + "Copy"
            icon.width: 18
            enabled: valueRow.value.length > 0
            onClicked: Clipboard.setText(valueRow.value)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            contentItem: Icon { name: "doc.on.doc"; size: 18; color: Theme.accent }
            ToolTip.visible: hovered
            ToolTip.text: "Kopieren"
        }
    }

    component ActionRow: ItemDelegate {
        id: actionRow
        property string symbol
        property string label
        Layout.fillWidth: true
        implicitHeight: Theme.rowHeight
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: RowLayout {
            spacing: Theme.spacing
            Icon { name: actionRow.symbol; size: 20; color: Theme.accent }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: actionRow.label
                font.pixelSize: Theme.body
                color: actionRow.enabled ? Theme.accent : Theme.textSecondary
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 2 * Theme.padding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            x: Theme.padding
            y: Theme.padding
            width: flick.width - 2 * Theme.padding
            spacing: Theme.spacing

            FormSection {
                header: "Schritt 1 — Gerätedaten"
                footer: "Diese beiden Werte identifizieren das Gerät am Panel. Die Player-ID bindet die verschlüsselte Line an dieses Gerät."
                ValueRow {
                    label: "Player-ID"
                    value: pairing.app.panelPlayerId
                    valueName: "playerIdValue"
                }
                FormSeparator {}
                ValueRow {
                    label: "Pairing-Passwort"
                    value: pairing.app.panelPairingPassword
                    valueName: "pairingPasswordValue"
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "identityError"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.margins: Theme.padding
                    text: pairing.app.panelIdentityError
                    wrapMode: Text.Wrap
                    color: Theme.red
                    font.pixelSize: Theme.body
                }
            }

            FormSection {
                header: "Schritt 2 — Line im Panel anlegen"
                footer: "Öffnet " + pairing.app.panelHost + " mit Player-ID und Pairing-Passwort. Dort einloggen, Sicherheits-Passwort setzen und die Line für dieses Gerät anlegen."
                visible: pairing.hasPairURL
                ActionRow {
                    objectName: "openPanelButton"
                    symbol: "safari"
                    label: "Panel öffnen — Daten vorausgefüllt"
                    onClicked: Qt.openUrlExternally(pairing.pairURL)
                }
                FormSeparator {}
                ActionRow {
                    objectName: "copyLinkButton"
                    symbol: "doc.on.doc"
                    label: "Link kopieren"
                    onClicked: Clipboard.setText(pairing.pairURL.toString())
                }
            }

            FormSection {
                header: "Schritt 3 — Line ins Gerät holen"
                footer: "Erst nach Schritt 2 sinnvoll: holt die verschlüsselte Line vom Panel."
                ItemDelegate {
                    id: pairButton
                    objectName: "pairButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    enabled: !pairing.app.isLoading
                    onClicked: pairing.app.startPairWithPanel()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Item {
                        BusyIndicator {
                            objectName: "pairBusy"
                            anchors.centerIn: parent
                            height: parent.height
                            width: height
                            running: pairing.app.isLoading
                            visible: running
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: !pairing.app.isLoading
                            text: "Jetzt koppeln"
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                            color: pairButton.enabled ? Theme.accent : Theme.textSecondary
                        }
                    }
                }
            }

            FormSection {
                objectName: "unlockSection"
                header: "Verschlüsselte Lines"
                footer: "Die Line ist mit AES-256-GCM geschützt (PBKDF2-SHA256, 310.000 Runden). Ohne das richtige Passwort bleibt sie unlesbar."
                visible: pairing.app.hasPendingUnlock
                TextField {
                    id: securityField
                    objectName: "securityPasswordField"
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.padding
                    Layout.rightMargin: Theme.padding
                    placeholderText: "Sicherheits-Passwort"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    font.pixelSize: Theme.body
                    color: Theme.textPrimary
                    placeholderTextColor: Theme.textSecondary
                    background: Item {}
                    onAccepted: pairing.unlock()
                }
                FormSeparator {}
                ItemDelegate {
                    id: unlockButton
                    objectName: "unlockButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    enabled: pairing.canUnlock
                    onClicked: pairing.unlock()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Item {
                        // The key derivation takes a moment; the window keeps drawing meanwhile.
                        BusyIndicator {
                            objectName: "unlockBusy"
                            anchors.centerIn: parent
                            height: parent.height
                            width: height
                            running: pairing.app.isUnlocking
                            visible: running
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: !pairing.app.isUnlocking
                            text: "Lines entsperren"
                            font.pixelSize: Theme.body
                            color: unlockButton.enabled ? Theme.accent : Theme.textSecondary
                        }
                    }
                }
                // A panel may ask for millions of rounds; the wait is the user's to end.
                ItemDelegate {
                    objectName: "cancelUnlockButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    visible: pairing.app.isUnlocking
                    onClicked: pairing.app.cancelUnlock()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Label {
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: "Abbrechen"
                        font.pixelSize: Theme.body
                        color: Theme.red
                    }
                }
            }

            FormSection {
                objectName: "pairingErrorSection"
                visible: pairing.app.hasError
                Label {
                    textFormat: Text.PlainText
                    objectName: "pairingErrorLabel"
                    Layout.fillWidth: true
                    Layout.margins: Theme.padding
                    text: pairing.app.errorText
                    wrapMode: Text.Wrap
                    color: Theme.red
                    font.pixelSize: Theme.body
                }
            }
        }
    }
}
