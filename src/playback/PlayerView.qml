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
    /// The zapping of the channel list (a ZapModel: nachbar, ziffer, zurueck,
    /// waehle, eingabe, the group's rows); optional, without it no zapping.
    property var zapper: null
    readonly property LivePlayer controller: live
    /// The mini-guide over the picture is open.
    property bool miniGuideOffen: false
    /// What the desktop sees of this player (media keys, its media controls, screen blanking).
    readonly property var mediaSession: MediaSession
    property bool beendet: false
    /// The channel's logo, shown by the desktop's media controls.
    property url logo

    // What the desktop's media controls show and may do.
    readonly property var mediaZustand: ({
        title: live.channelName,
        artist: live.jetztTitel,
        artUrl: root.zapper ? root.zapper.aktuellesLogo : root.logo,
        playing: true,
        paused: live.pausiert,
        video: live.nutzeVlc ? (live.vlc.isPlaying && live.vlc.errorText === "") : live.hatSystemPlayer,
        canSeek: false,
        canGoNext: root.zapper !== null,
        canGoPrevious: root.zapper !== null
    })
    onMediaZustandChanged: if (!root.beendet) root.mediaSession.update(root, root.mediaZustand)

    Connections {
        target: root.mediaSession
        enabled: root.mediaSession.owner === root
        function onPlayRequested() { live.fortsetzen() }
        function onPauseRequested() { live.pausieren() }
        function onPlayPauseRequested() { live.pausiert ? live.fortsetzen() : live.pausieren() }
        function onStopRequested() { root.schliessen() }
        function onNextRequested() { if (root.zapper) root.zapper.nachbar(1) }
        function onPreviousRequested() { if (root.zapper) root.zapper.nachbar(-1) }
    }

    /// The channel keeps an archive: the running programme can restart from its beginning.
    property bool archiv: false
    /// "Von Anfang an" is offered: archive, and a running programme with known times.
    readonly property bool vonAnfangMoeglich: root.archiv && live.hatJetzt && !isNaN(live.jetztBeginn.getTime())

    /// The user closed the player (close button or Esc).
    signal geschlossen()
    /// The user asked to watch the running programme from its beginning (through the archive).
    signal vonAnfangAn(date beginn, date ende, string titel)

    function vonAnfangAnSehen() {
        if (root.vonAnfangMoeglich)
            root.vonAnfangAn(live.jetztBeginn, live.jetztEnde, live.jetztTitel)
    }

    function schliessen() {
        root.beendet = true
        live.beenden()
        root.mediaSession.release(root)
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

    function miniGuideOeffnen() {
        if (!root.zapper)
            return
        root.miniGuideOffen = true
        miniGuideListe.currentIndex = Math.max(0, root.zapper.aktuelleZeile)
        miniGuideListe.positionViewAtIndex(miniGuideListe.currentIndex, ListView.Center)
        miniGuideListe.forceActiveFocus()
    }

    /// Opens the "Mehr" menu (external player, copy the link) as a click on its button would.
    function mehrMenuOeffnen() {
        mehrMenu.popup(mehrKnopf, 0, mehrKnopf.height + 4)
    }

    function mehrMenuSchliessen() {
        mehrMenu.close()
    }

    function miniGuideSchliessen() {
        root.miniGuideOffen = false
        // The list keeps its focus inside this scope otherwise, and the
        // scope's keys (Esc, zapping) would still reach the hidden list.
        miniGuideListe.focus = false
        root.forceActiveFocus()
    }

    focus: true
    Keys.onEscapePressed: {
        if (root.zapper && root.zapper.eingabe !== "")
            root.zapper.eingabeVerwerfen()
        else
            root.schliessen()
    }
    Keys.onPressed: event => {
        const zap = root.zapper
        if (event.key === Qt.Key_F) {
            root.vollbildUmschalten()
        } else if (zap && (event.key === Qt.Key_Up || event.key === Qt.Key_PageUp)) {
            zap.nachbar(-1)
        } else if (zap && (event.key === Qt.Key_Down || event.key === Qt.Key_PageDown)) {
            zap.nachbar(1)
        } else if (zap && event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
            zap.ziffer(event.key - Qt.Key_0)
        } else if (zap && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && zap.eingabe !== "") {
            zap.eingabeAbschliessen()
        } else if (zap && event.key === Qt.Key_Backspace) {
            zap.zurueck()
        } else if (zap && (event.key === Qt.Key_Left || event.key === Qt.Key_G)) {
            root.miniGuideOeffnen()
        } else if (event.key === Qt.Key_A && root.vonAnfangMoeglich) {
            root.vonAnfangAnSehen()
        } else {
            return
        }
        event.accepted = true
    }

    Connections {
        target: root.zapper
        ignoreUnknownSignals: true
        function onUmschalten(name, adresse, streamId, vorschau) {
            live.wechsleZu(name, adresse, streamId, vorschau)
        }
    }

    LivePlayer {
        id: live
        videoOutput: systemVideo
        lautstaerke: root.mediaSession.volume
    }

    Component.onCompleted: {
        // The buttons' shared tooltip is a popup like the menu: above the player's cover.
        ToolTip.toolTip.z = 100
        live.start()
        root.mediaSession.update(root, root.mediaZustand)
    }
    Component.onDestruction: {
        root.beendet = true
        live.beenden()
        root.mediaSession.release(root)
    }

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
        running: !live.verbindungUnterbrochen && !live.aufgegeben
                 && (live.nutzeVlc ? live.vlc.isBuffering
                                   : (!live.hatSystemPlayer && live.errorText === ""))
        visible: running
    }

    // Over the last picture while the player reconnects by itself.
    Rectangle {
        objectName: "unterbrochen"
        anchors.centerIn: parent
        visible: live.verbindungUnterbrochen
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.6)
        width: unterbrochenText.width + 32
        height: unterbrochenText.height + 24
        Column {
            id: unterbrochenText
            anchors.centerIn: parent
            spacing: 4
            Text {
                objectName: "unterbrochenText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Verbindung unterbrochen – neuer Versuch …"
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "versuchText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Versuch %1".arg(live.versuch)
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: 12
            }
        }
    }

    Column {
        id: fehler
        readonly property string text: live.verbindungUnterbrochen ? ""
                                       : live.aufgegeben ? live.errorText
                                       : live.nutzeVlc ? live.vlc.errorText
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
            textFormat: Text.PlainText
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

    // After the tries ran out; above the picture's mouse area so it takes the click.
    Button {
        objectName: "erneutVersuchen"
        anchors.top: fehler.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        visible: live.aufgegeben
        text: "Erneut versuchen"
        onClicked: live.erneutVersuchen()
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
                id: anfangKnopf
                objectName: "vonAnfangAn"
                visible: root.vonAnfangMoeglich
                symbol: "gobackward"
                Accessible.name: "Von Anfang an"
                ToolTip.visible: hovered
                ToolTip.text: "Von Anfang an"
                onClicked: root.vonAnfangAnSehen()
            }
            RundKnopf {
                id: zurueckKnopf
                objectName: "zurueck"
                visible: root.zapper !== null && root.zapper.hatVorherigen === true
                symbol: "arrow.counterclockwise"
                Accessible.name: "Zurück"
                ToolTip.text: "Zurück"
                ToolTip.visible: hovered
                onClicked: root.zapper.zurueck()
            }
            RundKnopf {
                id: senderKnopf
                objectName: "senderliste"
                visible: root.zapper !== null
                symbol: "list.bullet.indent"
                Accessible.name: "Senderliste"
                ToolTip.text: "Senderliste"
                ToolTip.visible: hovered
                onClicked: root.miniGuideOffen ? root.miniGuideSchliessen() : root.miniGuideOeffnen()
            }
            RundKnopf {
                id: mehrKnopf
                objectName: "mehr"
                symbol: "ellipsis.circle"
                Accessible.name: "Mehr"
                ToolTip.text: "Mehr"
                ToolTip.visible: hovered
                onClicked: mehrMenu.popup(mehrKnopf, 0, mehrKnopf.height + 4)
                Menu {
                    id: mehrMenu
                    objectName: "mehrMenu"
                    // The player covers the window from the overlay (z 10); its menu opens above it.
                    z: 100
                    // Wide enough for "In externem Player öffnen" uncut.
                    width: 280
                    MenuItem {
                        objectName: "externOeffnen"
                        text: "In externem Player öffnen"
                        onTriggered: {
                            if (ExternalPlayer.oeffnen(live.streamUrl, live.channelName))
                                live.pausieren()
                        }
                    }
                    MenuItem {
                        objectName: "linkKopieren"
                        text: "Link kopieren"
                        onTriggered: {
                            Clipboard.setText(live.streamUrl.toString())
                            hinweis.zeige("Link kopiert")
                        }
                    }
                    onClosed: root.forceActiveFocus()
                }
            }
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
                id: banner
                objectName: "senderBanner"
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.35)
                width: info.width + 16
                height: info.height + 16
                // The wheel over the channel's banner zaps, as the arrow keys do.
                WheelHandler {
                    enabled: root.zapper !== null
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    property real rest: 0
                    onWheel: event => {
                        rest += event.angleDelta.y
                        while (Math.abs(rest) >= 120) {
                            root.zapper.nachbar(rest > 0 ? -1 : 1)
                            rest -= rest > 0 ? 120 : -120
                        }
                    }
                }
                Column {
                    id: info
                    objectName: "infoPanel"
                    // Whatever the titles, the panel leaves room for the buttons
                    // on its left and the close button; longer texts elide.
                    // The row's width less the close button, the other buttons, the
                    // gaps between them and the panel's own padding.
                    readonly property real maxTextWidth: Math.max(60, leiste.width - 44 - 8 - 8
                                                                   - (aufnahmeKnopf.width + 8)
                                                                   - (mehrKnopf.width + 8)
                                                                   - (zurueckKnopf.visible ? zurueckKnopf.width + 8 : 0)
                                                                   - (senderKnopf.visible ? senderKnopf.width + 8 : 0)
                                                                   - (glockeKnopf.visible ? glockeKnopf.width + 8 : 0)
                                                                   - (anfangKnopf.visible ? anfangKnopf.width + 8 : 0)
                                                                   - 16)
                    x: 8
                    y: 8
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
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
                        textFormat: Text.PlainText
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
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            text: "noch %1 Min".arg(live.restMinuten)
                            color: Qt.rgba(1, 1, 1, 0.7)
                            font.pixelSize: 11
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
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

    // The channel number being typed, large over the picture.
    Rectangle {
        objectName: "nummernEingabe"
        visible: root.zapper !== null && root.zapper.eingabe !== ""
        anchors.left: parent.left
        anchors.top: leiste.bottom
        anchors.leftMargin: 24
        anchors.topMargin: 16
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.55)
        width: eingabeText.implicitWidth + 32
        height: eingabeText.implicitHeight + 16
        Text {
            id: eingabeText
            objectName: "nummernEingabeText"
            anchors.centerIn: parent
            text: root.zapper ? root.zapper.eingabe : ""
            color: "white"
            font.pixelSize: 40
            font.weight: Font.Bold
        }
    }

    // The mini-guide: the group's channels with now/next over the running
    // picture; moving through it does not touch playback, Enter or a click switches.
    Rectangle {
        id: miniGuide
        objectName: "miniGuide"
        visible: root.miniGuideOffen && root.zapper !== null
        anchors.left: parent.left
        anchors.top: leiste.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        anchors.bottomMargin: 12
        anchors.leftMargin: 12
        width: Math.min(380, parent.width - 24)
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.72)

        Text {
            id: miniGuideTitel
            objectName: "miniGuideTitel"
            x: 12
            y: 10
            width: parent.width - 24
            text: root.zapper ? root.zapper.gruppe : ""
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        ListView {
            id: miniGuideListe
            objectName: "miniGuideListe"
            anchors.fill: parent
            anchors.topMargin: miniGuideTitel.height + 18
            anchors.bottomMargin: 6
            clip: true
            model: root.miniGuideOffen ? root.zapper : null
            keyNavigationWraps: true
            highlightMoveDuration: 0
            Keys.onReturnPressed: root.zapper.waehle(currentIndex)
            Keys.onEnterPressed: root.zapper.waehle(currentIndex)
            Keys.onEscapePressed: root.miniGuideSchliessen()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Left || event.key === Qt.Key_G || event.key === Qt.Key_Right) {
                    root.miniGuideSchliessen()
                    event.accepted = true
                }
            }
            delegate: ItemDelegate {
                id: zeile
                required property int index
                required property string name
                required property string nummer
                required property string jetzt
                required property string danach
                required property bool aktuell
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                padding: 8
                onClicked: {
                    miniGuideListe.currentIndex = index
                    root.zapper.waehle(index)
                }
                background: Rectangle {
                    color: zeile.highlighted ? Qt.rgba(1, 1, 1, 0.18) : (zeile.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
                }
                contentItem: Row {
                    spacing: 10
                    Text {
                        width: 36
                        text: zeile.nummer
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignRight
                    }
                    Column {
                        width: zeile.availableWidth - 46
                        spacing: 1
                        Text {
                            width: parent.width
                            text: zeile.name
                            color: zeile.aktuell ? "yellow" : "white"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: zeile.jetzt
                            color: Qt.rgba(1, 1, 1, 0.85)
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            visible: zeile.danach !== ""
                            text: "danach: " + zeile.danach
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font.pixelSize: 11
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: ExternalPlayer
        function onFehler(text) { hinweis.zeige(text) }
    }

    // A short message over the picture ("Link kopiert", why nothing opened).
    Rectangle {
        id: hinweis
        objectName: "hinweis"
        function zeige(text) {
            hinweisText.text = text
            hinweis.visible = true
            hinweisTimer.restart()
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: Math.min(hinweisText.implicitWidth, root.width - 64) + 24
        height: hinweisText.height + 16
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.7)
        Text {
            id: hinweisText
            objectName: "hinweisText"
            x: 12
            y: 8
            width: parent.width - 24
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Timer {
            id: hinweisTimer
            interval: 4000
            onTriggered: hinweis.visible = false
        }
    }
}
