pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvanta.App
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Platform

// The login screen: the provider's address and account, typed or prefilled
// from the command line, or an M3U playlist (an address or a file) with
// optional guide addresses. Logging in is AppState's work; this screen only
// enables the button, shows the progress and the error.
Page {
    id: login
    objectName: "loginView"

    required property AppState app
    /// Pairing screen shown as a sheet; the pairing button stays hidden while there is none.
    property Component pairingView: null

    property alias host: hostField.text
    property alias username: userField.text
    property alias password: passwordField.text
    /// "M3U-Playlist" chosen instead of an Xtream account.
    property bool playlistMode: false
    property alias playlist: playlistField.text
    property alias guideAddresses: guidesField.text
    property bool showPairing: false
    /// The form keeps a readable width on a wide window, centred.
    readonly property real formWidth: Math.min(width - 2 * Theme.padding, Theme.formMaxWidth)

    // The text as typed counts: a field holding only a blank is filled.
    readonly property bool canConnect: !app.isLoading
                                       && (playlistMode ? playlist.trim().length > 0
                                                        : host.length > 0 && username.length > 0 && password.length > 0)

    /// Fills the form (the tour and tests use it).
    function fill(newHost, newUser, newPassword) {
        playlistMode = false
        host = newHost
        username = newUser
        password = newPassword
    }

    /// Fills the playlist form and shows it (the tour and tests use it).
    function fillPlaylist(address, guides) {
        if (!playlistMode)
            app.clearError()
        playlistMode = true
        playlist = address
        guideAddresses = guides
    }

    function submit() {
        if (!canConnect)
            return
        if (playlistMode)
            app.startLoginPlaylist(playlist, guideAddresses)
        else
            app.startLogin(host, username, password)
    }

    function setPlaylistMode(on) {
        // A message about the other form's attempt does not belong to this one.
        if (on !== playlistMode)
            app.clearError()
        playlistMode = on
        if (on)
            playlistField.forceActiveFocus()
        else
            hostField.forceActiveFocus()
    }

    Component.onCompleted: {
        fill(Launch.server, Launch.user, Launch.password)
        // The keyboard starts in the form: Enter connects a prefilled one at once.
        hostField.forceActiveFocus()
    }

    background: Rectangle { color: Theme.background }

    header: Label {
        text: "Orvanta Player"
        font.pixelSize: Theme.largeTitle
        font.weight: Font.Bold
        color: Theme.textPrimary
        leftPadding: Math.max(Theme.padding, (login.width - login.formWidth) / 2)
        topPadding: 24
        bottomPadding: Theme.spacing
    }

    component SectionBox: Rectangle {
        default property alias content: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight
        radius: Theme.radius
        color: Theme.surface
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }

    component FormField: TextField {
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        font.pixelSize: Theme.body
        color: Theme.textPrimary
        placeholderTextColor: Theme.textSecondary
        background: Item {}
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        implicitHeight: 1
        color: Theme.separator
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 2 * Theme.padding
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            x: (parent.width - width) / 2
            y: Theme.padding
            width: login.formWidth
            spacing: Theme.spacing

            TabBar {
                id: modeBar
                objectName: "loginModeBar"
                Layout.fillWidth: true
                currentIndex: login.playlistMode ? 1 : 0
                background: Rectangle { color: Theme.background }
                TabButton {
                    objectName: "modeXtream"
                    text: "Xtream-Zugang"
                    onClicked: login.setPlaylistMode(false)
                }
                TabButton {
                    objectName: "modeM3u"
                    text: "M3U-Playlist"
                    onClicked: login.setPlaylistMode(true)
                }
            }

            Label {
                text: login.playlistMode ? "Playlist" : "Panel-Zugang"
                font.pixelSize: Theme.footnote
                color: Theme.textSecondary
                leftPadding: Theme.padding
            }

            SectionBox {
                objectName: "playlistSection"
                visible: login.playlistMode
                FormField {
                    id: playlistField
                    objectName: "playlistField"
                    onAccepted: login.submit()
                    placeholderText: "http://anbieter.de/get.php?… oder Pfad"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    // The address usually carries the account: it is not shown to onlookers.
                    echoMode: activeFocus || text.length === 0 ? TextInput.Normal : TextInput.Password
                }
                Separator {}
                ItemDelegate {
                    id: chooseFileButton
                    objectName: "chooseFileButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    onClicked: fileDialog.open()
                    contentItem: Label {
                        text: "Datei wählen …"
                        font.pixelSize: Theme.body
                        color: Theme.accent
                        leftPadding: Theme.padding
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Separator {}
                FormField {
                    id: guidesField
                    objectName: "guidesField"
                    onAccepted: login.submit()
                    placeholderText: "EPG-Adressen (optional)"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }
            }

            SectionBox {
                visible: !login.playlistMode
                FormField {
                    id: hostField
                    objectName: "hostField"
                    onAccepted: login.submit()
                    placeholderText: "http://mein-anbieter.de:8080"
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    focus: true
                }
                Separator {}
                FormField {
                    id: userField
                    objectName: "userField"
                    onAccepted: login.submit()
                    placeholderText: "Benutzername"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }
                Separator {}
                FormField {
                    id: passwordField
                    objectName: "passwordField"
                    onAccepted: login.submit()
                    placeholderText: "Passwort"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }
            }

            Label {
                Layout.fillWidth: true
                text: login.playlistMode
                      ? "Mehrere EPG-Adressen durch Leerzeichen oder Komma trennen. Die Adresse der Playlist wird wie ein Passwort im Schlüsselbund gespeichert."
                      : "Der Player enthält keine Senderliste. Er verbindet sich ausschließlich mit dem Panel, dessen Zugang du hier einträgst."
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnote
                color: Theme.textSecondary
                leftPadding: Theme.padding
                rightPadding: Theme.padding
            }

            Label {
                textFormat: Text.PlainText
                objectName: "keychainWarning"
                Layout.fillWidth: true
                visible: !login.app.keychainAvailable
                text: login.app.keychainUnavailableText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnote
                color: Theme.yellow
                leftPadding: Theme.padding
                rightPadding: Theme.padding
            }

            SectionBox {
                objectName: "errorSection"
                Layout.topMargin: Theme.spacing
                visible: login.app.hasError
                Label {
                    textFormat: Text.PlainText
                    objectName: "errorLabel"
                    Layout.fillWidth: true
                    Layout.margins: Theme.padding
                    text: login.app.errorText
                    wrapMode: Text.Wrap
                    color: Theme.red
                    font.pixelSize: Theme.body
                }
            }

            SectionBox {
                Layout.topMargin: Theme.spacing

                ItemDelegate {
                    id: connectButton
                    objectName: "connectButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    enabled: login.canConnect
                    onClicked: login.submit()
                    contentItem: Item {
                        BusyIndicator {
                            objectName: "connectBusy"
                            anchors.centerIn: parent
                            height: parent.height
                            width: height
                            running: login.app.isLoading
                            visible: running
                        }
                        Label {
                            anchors.centerIn: parent
                            visible: !login.app.isLoading
                            text: "Verbinden"
                            font.pixelSize: Theme.body
                            font.weight: Font.DemiBold
                            color: connectButton.enabled ? Theme.accent : Theme.textSecondary
                        }
                    }
                }

                Separator { visible: pairingButton.visible }

                ItemDelegate {
                    id: pairingButton
                    objectName: "pairingButton"
                    Layout.fillWidth: true
                    implicitHeight: Theme.rowHeight
                    visible: login.pairingView !== null
                    onClicked: login.showPairing = true
                    contentItem: RowLayout {
                        spacing: Theme.spacing
                        Icon {
                            name: "qrcode"
                            size: 20
                            color: Theme.accent
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Stattdessen mit Panel koppeln"
                            font.pixelSize: Theme.body
                            color: Theme.accent
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "playlistFileDialog"
        title: "Playlist wählen"
        nameFilters: ["M3U-Playlists (*.m3u *.m3u8 *.m3u.gz *.txt)", "Alle Dateien (*)"]
        onAccepted: {
            login.playlist = decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, ""))
            playlistField.forceActiveFocus()
        }
    }

    onShowPairingChanged: showPairing ? pairingSheet.open() : pairingSheet.close()

    // Phone-sized: the whole window; on a wide window a centred panel of a form's width.
    AdaptiveSheet {
        id: pairingSheet
        objectName: "pairingSheet"
        panelWidth: Theme.formMaxWidth
        fitContent: true
        onClosed: {
            login.showPairing = false
            pairingButton.forceActiveFocus()
        }
        contentItem: Loader {
            id: pairingLoader
            active: login.showPairing
            focus: true
            sourceComponent: login.pairingView
            onLoaded: item.forceActiveFocus()
        }
        Connections {
            target: pairingLoader.item
            ignoreUnknownSignals: true
            function onDismissed() { login.showPairing = false }
        }
    }
}
