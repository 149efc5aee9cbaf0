pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Orvanta.Platform
import Orvanta.Playback

// Full-screen player for one live channel: system player first, libVLC when
// that fails or stalls; close, record and reminder buttons over the picture
// and an information panel with now/next and the programme's progress.
FocusScope {
    id: root

    property alias channelName: live.channelName
    property alias streamUrl: live.streamUrl
    property alias erinnerungen: live.erinnerungen
    /// The session and channel whose short guide fills the info panel.
    property alias session: live.session
    property alias channelId: live.channelId
    /// The shared Recorder (isRecording, start(url, title), stop()); optional.
    property var recorder: null
    readonly property LivePlayer controller: live

    /// The user closed the player (close button or Esc).
    signal geschlossen()

    function schliessen() {
        live.beenden()
        root.geschlossen()
    }

    function aufnahmeUmschalten() {
        if (!root.recorder)
            return
        if (root.recorder.isRecording)
            root.recorder.stop()
        else if (live.streamUrl.toString() !== "")
            root.recorder.start(live.streamUrl, live.channelName)
    }

    // Held as a plain value: qmlcachegen 6.4 crashes on a local taken from Window.window.
    property var fenster: Window.window

    function vollbildUmschalten() {
        if (root.fenster)
            root.fenster.visibility = root.fenster.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }

    focus: true
    Keys.onEscapePressed: root.schliessen()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F) {
            root.vollbildUmschalten()
            event.accepted = true
        }
    }

    LivePlayer {
        id: live
        videoOutput: systemVideo
    }

    Component.onCompleted: live.start()
    Component.onDestruction: live.beenden()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoOutput {
        id: systemVideo
        objectName: "systemVideo"
        anchors.fill: parent
        visible: live.hatSystemPlayer && !live.nutzeVlc
    }

    VlcVideoView {
        id: vlcView
        objectName: "vlcVideo"
        anchors.fill: parent
        visible: live.nutzeVlc
        playback: live.nutzeVlc ? live.vlc : null
    }

    BusyIndicator {
        anchors.centerIn: parent
        // Material colours its controls from the accent, other styles from the palette.
        Material.accent: "white"
        palette.dark: "white"
        running: live.nutzeVlc ? live.vlc.isBuffering
                               : (!live.hatSystemPlayer && live.errorText === "")
        visible: running
    }

    Column {
        id: fehler
        readonly property string text: live.nutzeVlc ? live.vlc.errorText
                                                     : (live.hatSystemPlayer ? "" : live.errorText)
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        visible: text !== ""
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: 34
            color: "white"
        }
        Text {
            width: parent.width
            text: fehler.text
            color: "white"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    MouseArea {
        anchors.fill: parent
        onDoubleClicked: root.vollbildUmschalten()
    }

    component RundKnopf: AbstractButton {
        id: knopf
        property string symbol
        property color farbe: "white"
        implicitWidth: 44
        implicitHeight: 44
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        contentItem: Icon {
            name: knopf.symbol
            size: 20
            font.weight: Font.DemiBold
            color: knopf.farbe
        }
    }

    Row {
        id: leiste
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        RundKnopf {
            objectName: "schliessen"
            symbol: "xmark"
            Accessible.name: "Schließen"
            onClicked: root.schliessen()
        }
        Item {
            width: leiste.width - x - rechts.width
            height: 1
        }
        Row {
            id: rechts
            spacing: 8
            RundKnopf {
                id: aufnahmeKnopf
                objectName: "aufnahme"
                readonly property bool nimmtAuf: root.recorder !== null && root.recorder.isRecording === true
                symbol: nimmtAuf ? "stop.circle.fill" : "record.circle"
                farbe: nimmtAuf ? "red" : "white"
                Accessible.name: nimmtAuf ? "Aufnahme beenden" : "Aufnehmen"
                onClicked: root.aufnahmeUmschalten()
            }
            RundKnopf {
                id: glockeKnopf
                objectName: "glocke"
                visible: live.glockeSichtbar
                symbol: live.erinnerungGeplant ? "bell.fill" : "bell"
                farbe: live.erinnerungGeplant ? "yellow" : "white"
                Accessible.name: "Erinnerung"
                onClicked: live.glockeAntippen()
            }
            Rectangle {
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.35)
                width: info.width + 16
                height: info.height + 16
                Column {
                    id: info
                    objectName: "infoPanel"
                    // Whatever the titles, the panel leaves room for the buttons
                    // on its left and the close button; longer texts elide.
                    // The row's width less the close button, the other buttons, the
                    // gaps between them and the panel's own padding.
                    readonly property real maxTextWidth: Math.max(60, leiste.width - 44 - 8 - 8
                                                                   - (aufnahmeKnopf.width + 8)
                                                                   - (glockeKnopf.visible ? glockeKnopf.width + 8 : 0)
                                                                   - 16)
                    x: 8
                    y: 8
                    spacing: 2
                    Text {
                        objectName: "infoSender"
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, info.maxTextWidth)
                        text: live.channelName
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "infoJetzt"
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, info.maxTextWidth)
                        visible: live.hatJetzt
                        text: live.jetztTitel
                        color: "yellow"
                        font.pixelSize: 12
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Column {
                        anchors.right: parent.right
                        visible: live.hatFortschritt
                        topPadding: 2
                        spacing: 2
                        ProgressBar {
                            anchors.right: parent.right
                            width: 110
                            from: 0
                            to: 1.0
                            value: live.anteil
                            Material.accent: "yellow"
                            palette.highlight: "yellow"
                        }
                        Text {
                            anchors.right: parent.right
                            text: "noch %1 Min".arg(live.restMinuten)
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 11
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, info.maxTextWidth)
                        visible: live.hatDanach
                        text: "danach: " + live.danachTitel
                        color: Qt.rgba(1, 1, 1, 0.75)
                        font.pixelSize: 11
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "infoVlc"
                        anchors.right: parent.right
                        visible: live.nutzeVlc
                        text: "VLC"
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
