pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvanta.Platform
import Orvanta.Playback

// The full-window player for films, episodes and downloaded files.
//
// How a screen presents it
// ------------------------
//   import Orvanta.Playback
//
//   Component { id: playerComponent; SimplePlayerView {} }
//
//   function play(address, name, key) {
//       playerComponent.createObject(Overlay.overlay, {      // covers the whole window
//           url: address,                                    // url or string: remote stream or file:// URL
//           title: name,
//           startAt: Shared.resume.position(key),            // seconds; 5 or less plays from the start
//           onClose: (position, length) => Shared.resume.save(key, position, length),
//           naechsteFolge: null                              // films and downloads: no next item
//       })
//   }
//
// - The player fills its parent, takes the keyboard focus and starts playing at
//   once. It closes itself (close button, Esc, or no next item) and destroys
//   itself afterwards when it was made with createObject(); a Loader may host it
//   too: set `destroyOnClose: false` and switch the Loader off on `geschlossen()`.
// - onClose(position, length): both in seconds and always finite numbers. It is
//   called once when the player closes (with what was reached: the start
//   position and length 0 when nothing played), and in addition once for each
//   item that ends by moving on to the next one, before the next item is asked for.
// - naechsteFolge: a function returning the next item as { url, title } or
//   null when there is none. Only when it is set does the player watch for end
//   credits and offer "Nächste Folge" with a five-second countdown; the next
//   item always starts at its beginning. A series screen keeps track of the
//   episode now playing: it answers onClose for that episode, and advances it
//   when naechsteFolge is asked (which always comes after that episode's report).
// - Destroying the player early (the caller's screen goes away) reports too.
FocusScope {
    id: root
    objectName: "simplePlayerView"

    /// Address of the first item.
    property url url
    /// Title of the first item.
    property string title
    /// Start position of the first item in seconds.
    property real startAt: 0
    /// function(position, length), both finite seconds; null = nothing is reported.
    property var onClose: null
    /// function() → { url, title } or null; null = no next item and no credits detection.
    property var naechsteFolge: null
    /// Whether the player destroys itself after closing (false when a Loader owns it).
    property bool destroyOnClose: true

    readonly property SimplePlayer controller: player
    readonly property VlcPlayback playback: player.playback
    /// For the desktop's media controls: the series of an episode, and a poster.
    property string kuenstler
    property url bild

    // What the desktop sees of this player (media keys, its media controls, screen blanking).
    readonly property var mediaSession: MediaSession
    property bool beendet: false
    readonly property var mediaZustand: ({
        title: player.aktuellerTitel,
        artist: root.kuenstler,
        artUrl: root.bild,
        lengthUs: Math.round(root.playback.duration * 1000000),
        positionUs: Math.round(root.playback.position * 1000000),
        playing: true,
        paused: !root.playback.isPlaying,
        video: root.playback.isPlaying && root.playback.errorText === "",
        canSeek: root.playback.hatLaufzeit,
        canGoNext: root.naechsteFolge !== null,
        canGoPrevious: false
    })
    onMediaZustandChanged: if (!root.beendet) root.mediaSession.update(root, root.mediaZustand)

    function mediaSpringen(sekunden) {
        root.playback.springe(sekunden)
        root.mediaSession.reportSeeked(root, Math.round(root.playback.position * 1000000))
    }

    Connections {
        target: root.mediaSession
        enabled: root.mediaSession.owner === root
        function onPlayRequested() { if (!root.playback.isPlaying) player.togglePlay() }
        function onPauseRequested() { if (root.playback.isPlaying) player.togglePlay() }
        function onPlayPauseRequested() { player.togglePlay() }
        function onStopRequested() { player.finish() }
        function onNextRequested() { if (root.naechsteFolge !== null) player.naechsteStarten() }
        function onSeekRequested(offsetUs) { root.mediaSpringen(root.playback.position + offsetUs / 1000000) }
        function onSetPositionRequested(positionUs) { root.mediaSpringen(positionUs / 1000000) }
        function onVolumeChanged() { player.lautstaerke = Math.round(root.mediaSession.volume * 100) }
    }

    /// A programme replayed from a live channel's archive: a "Live" button leads back to the
    /// channel's live picture.
    property bool liveZurueck: false

    /// The player has closed; the position and length were reported before.
    signal geschlossen()
    /// The user wants the live picture again; the player closes itself as well.
    signal zurueckZuLive()

    function liveSehen() {
        root.zurueckZuLive()
        player.finish()
    }

    /// Closes the player: stops playback, reports once, then `geschlossen()`.
    function schliessen() {
        player.finish()
    }

    /// Opens the "Bild", "Ton" or "Untertitel" menu as a click on its button would.
    function zeigeMenu(name) {
        const knopf = { "Bild": bildKnopf, "Ton": tonKnopf, "Untertitel": untertitelKnopf }[name]
        player.zeigen()
        if (knopf && knopf.visible)
            knopf.clicked()
        return knopf !== undefined && knopf.visible
    }

    // Held as a plain value: qmlcachegen 6.4 crashes on a local taken from Window.window.
    property var fenster: Window.window

    function vollbildUmschalten() {
        if (root.fenster)
            root.fenster.visibility = root.fenster.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }

    anchors.fill: parent
    focus: true

    SimplePlayer {
        id: player
        naechsteFolge: root.naechsteFolge
        onBericht: (position, length) => {
            if (typeof root.onClose === "function")
                root.onClose(position, length)
        }
        onGeschlossen: {
            root.beendet = true
            root.mediaSession.release(root)
            root.geschlossen()
            if (root.destroyOnClose)
                root.destroy()
        }
    }

    Component.onCompleted: {
        root.forceActiveFocus()
        player.start(root.url, root.title, root.startAt)
    }
    Component.onDestruction: {
        root.beendet = true
        player.finish()
        root.mediaSession.release(root)
    }

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Space:
            player.togglePlay()
            player.zeigen()
            break
        case Qt.Key_Left:
            player.springeZurueck()
            player.zeigen()
            break
        case Qt.Key_Right:
            player.springeVor()
            player.zeigen()
            break
        case Qt.Key_Up:
            player.lauter()
            break
        case Qt.Key_Down:
            player.leiser()
            break
        case Qt.Key_Escape:
            player.finish()
            break
        case Qt.Key_F:
            root.vollbildUmschalten()
            break
        case Qt.Key_L:
            if (!root.liveZurueck)
                return
            root.liveSehen()
            break
        default:
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VlcVideoView {
        objectName: "video"
        anchors.fill: parent
        playback: root.playback
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        palette.dark: "white"
        running: root.playback.isBuffering && !player.verbindungUnterbrochen
        visible: running
    }

    // Over the last picture while the player reconnects to continue where it was.
    Rectangle {
        objectName: "unterbrochen"
        anchors.centerIn: parent
        visible: player.verbindungUnterbrochen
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
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Versuch %1".arg(player.versuch)
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: Theme.caption
            }
        }
    }

    Column {
        id: fehler
        objectName: "fehler"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 10
        visible: player.aufgegeben || (root.playback.errorText !== "" && !player.verbindungUnterbrochen)
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: Theme.largeTitle + 4
            color: "white"
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.playback.errorText !== "" ? root.playback.errorText
                                                 : "Dieser Stream lässt sich nicht wiedergeben."
            color: "white"
            font.pixelSize: Theme.body
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // Taps toggle the controls; the mouse shows them, the wheel sets the volume.
    MouseArea {
        id: tapLayer
        objectName: "tapLayer"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: player.showControls || player.abspannErkannt ? Qt.ArrowCursor : Qt.BlankCursor
        property point last: Qt.point(-1, -1)
        onClicked: player.tippen()
        onDoubleClicked: root.vollbildUmschalten()
        onPositionChanged: mouse => {
            // Hover delivers a position on enter too; only a real move counts.
            if (last.x >= 0 && (Math.abs(mouse.x - last.x) > 2 || Math.abs(mouse.y - last.y) > 2))
                player.zeigen()
            last = Qt.point(mouse.x, mouse.y)
        }
        onWheel: wheel => {
            if (wheel.angleDelta.y > 0)
                player.lauter()
            else if (wheel.angleDelta.y < 0)
                player.leiser()
        }
    }

    component RundKnopf: AbstractButton {
        id: knopf
        property string symbol
        property int symbolSize: Theme.title3
        implicitWidth: symbolSize + 24
        implicitHeight: symbolSize + 24
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, knopf.hovered ? 0.6 : 0.45)
        }
        contentItem: Icon {
            name: knopf.symbol
            size: knopf.symbolSize
            font.weight: Font.DemiBold
            color: "white"
        }
    }

    component SteuerKnopf: AbstractButton {
        id: steuer
        property string symbol
        property int symbolSize: Theme.title2
        implicitWidth: symbolSize + 16
        implicitHeight: symbolSize + 16
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: width / 2
            color: steuer.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
        contentItem: Icon {
            name: steuer.symbol
            size: steuer.symbolSize
            color: "white"
        }
    }

    component MenuKnopf: AbstractButton {
        id: menuKnopf
        property string symbol
        property AuswahlMenu menu
        focusPolicy: Qt.NoFocus
        padding: 6
        background: Rectangle {
            radius: 8
            color: menuKnopf.hovered || (menuKnopf.menu && menuKnopf.menu.visible) ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
        contentItem: Row {
            spacing: 4
            Icon {
                name: menuKnopf.symbol
                size: Theme.caption + 4
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: menuKnopf.text
                color: "white"
                font.pixelSize: Theme.caption
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        onClicked: {
            // Laid out before it opens, so it appears at its full height above the button.
            menu.contentItem.forceLayout()
            const at = menuKnopf.mapToItem(root, 0, 0)
            menu.x = Math.max(8, Math.min(at.x, root.width - menu.width - 8))
            menu.ankerY = at.y
            menu.open()
            player.ausblendenAbbrechen()
        }
    }

    // A menu of choices that opens above its button; the current choice carries a mark.
    component AuswahlMenu: Popup {
        id: auswahl
        /// Entries as { name, wert, gewaehlt }; choosing one emits ausgewaehlt(wert).
        property var eintraege: []
        property real ankerY: 0
        readonly property int count: liste.count
        signal ausgewaehlt(var wert)
        function itemAt(index) {
            return liste.itemAt(index)
        }

        y: ankerY - height - 4
        z: root.z + 1
        width: Math.min(300, root.width - 16)
        padding: 0
        topPadding: 6
        bottomPadding: 6
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Appears at once, like a desktop menu.
        enter: null
        exit: null
        background: Rectangle {
            color: Theme.surfaceRaised
            radius: 8
        }
        onClosed: {
            player.planeAusblenden()
            root.forceActiveFocus()
        }
        contentItem: Column {
            Repeater {
                id: liste
                model: auswahl.eintraege
                ItemDelegate {
                    id: eintrag
                    required property var modelData
                    readonly property bool gewaehlt: modelData.gewaehlt
                    width: auswahl.availableWidth
                    text: modelData.name
                    focusPolicy: Qt.NoFocus
                    contentItem: Row {
                        spacing: 8
                        Icon {
                            name: "checkmark"
                            size: Theme.body
                            color: Theme.textPrimary
                            opacity: eintrag.gewaehlt ? 1 : 0
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: eintrag.text
                            color: Theme.textPrimary
                            font.pixelSize: Theme.body
                            elide: Text.ElideRight
                            width: eintrag.availableWidth - 32
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: {
                        auswahl.ausgewaehlt(modelData.wert)
                        auswahl.close()
                    }
                }
            }
        }
    }

    // After the tries ran out; above the tap layer so it takes the click.
    Button {
        objectName: "erneutVersuchen"
        anchors.top: fehler.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        visible: player.aufgegeben
        text: "Erneut versuchen"
        onClicked: player.erneutVersuchen()
    }

    Item {
        id: osd
        objectName: "osd"
        anchors.fill: parent
        opacity: player.showControls && !player.abspannErkannt ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }

        RundKnopf {
            id: schliessenKnopf
            objectName: "schliessen"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 8
            anchors.leftMargin: 12
            symbol: "xmark"
            Accessible.name: "Schließen"
            onClicked: player.finish()
        }

        // Beside the close button: the title on the right may take two lines on a narrow window.
        Button {
            id: liveKnopf
            objectName: "liveZurueck"
            visible: root.liveZurueck
            anchors.verticalCenter: schliessenKnopf.verticalCenter
            anchors.left: schliessenKnopf.right
            anchors.leftMargin: 12
            focusPolicy: Qt.NoFocus
            text: "Live"
            icon.source: ""
            font.pixelSize: Theme.subheadline
            font.weight: Font.DemiBold
            Accessible.name: "Zurück zu Live"
            onClicked: root.liveSehen()
        }

        Rectangle {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 8
            anchors.rightMargin: 12
            objectName: "titelKasten"
            // Never over the buttons on the left.
            readonly property real links: liveKnopf.visible ? liveKnopf.x + liveKnopf.width : schliessenKnopf.x + schliessenKnopf.width
            width: Math.min(titel.implicitWidth, osd.width * 0.6, osd.width - links - 12 - 12 - 16) + 16
            height: titel.height + 16
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.45)
            Text {
                id: titel
                textFormat: Text.PlainText
                objectName: "titel"
                x: 8
                y: 8
                width: parent.width - 16
                text: player.aktuellerTitel
                color: "white"
                font.pixelSize: Theme.subheadline
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Rectangle {
            id: panel
            objectName: "panel"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 16
            width: Math.min(parent.width - 24, 720)
            height: panelInhalt.implicitHeight + 24
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.45)

            // Clicks on the panel stay on the panel instead of toggling the OSD.
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onPositionChanged: player.zeigen()
            }

            Column {
                id: panelInhalt
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 10

                Column {
                    width: parent.width
                    spacing: 4
                    visible: root.playback.hatLaufzeit
                    Slider {
                        id: seek
                        objectName: "seek"
                        width: parent.width
                        from: 0
                        to: Math.max(root.playback.duration, 1)
                        focusPolicy: Qt.NoFocus
                        palette.dark: "white"
                        Binding on value {
                            value: player.fortschritt
                            when: !seek.pressed
                            restoreMode: Binding.RestoreNone
                        }
                        onMoved: player.fortschritt = value
                        onPressedChanged: pressed ? player.ausblendenAbbrechen() : player.planeAusblenden()
                    }
                    Item {
                        width: parent.width
                        height: positionZeit.height
                        Text {
                            id: positionZeit
                            textFormat: Text.PlainText
                            objectName: "positionZeit"
                            text: player.positionText
                            color: "white"
                            font.pixelSize: Theme.caption
                            font.family: "monospace"
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "dauerZeit"
                            anchors.right: parent.right
                            text: player.dauerText
                            color: "white"
                            font.pixelSize: Theme.caption
                            font.family: "monospace"
                        }
                    }
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 28
                    SteuerKnopf {
                        objectName: "zurueck"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "gobackward.15"
                        Accessible.name: "15 Sekunden zurück"
                        onClicked: player.springeZurueck()
                    }
                    SteuerKnopf {
                        objectName: "playPause"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: root.playback.isPlaying ? "pause.fill" : "play.fill"
                        symbolSize: Theme.title
                        Accessible.name: root.playback.isPlaying ? "Pause" : "Abspielen"
                        onClicked: player.togglePlay()
                    }
                    SteuerKnopf {
                        objectName: "vor"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "goforward.15"
                        Accessible.name: "15 Sekunden vor"
                        onClicked: player.springeVor()
                    }
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 22
                    MenuKnopf {
                        id: bildKnopf
                        objectName: "bildKnopf"
                        text: "Bild"
                        symbol: "aspectratio"
                        menu: bildMenu
                    }
                    MenuKnopf {
                        id: tonKnopf
                        objectName: "tonKnopf"
                        text: "Ton"
                        symbol: "waveform"
                        menu: tonMenu
                        visible: player.tonMenuSichtbar
                    }
                    MenuKnopf {
                        id: mehrKnopf
                        objectName: "mehrKnopf"
                        text: "Mehr"
                        symbol: "ellipsis.circle"
                        menu: mehrMenu
                    }
                    MenuKnopf {
                        id: untertitelKnopf
                        objectName: "untertitelKnopf"
                        text: "Untertitel"
                        symbol: "captions.bubble"
                        menu: untertitelMenu
                        visible: player.untertitelMenuSichtbar
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "lautstaerke"
                        anchors.verticalCenter: parent.verticalCenter
                        text: player.lautstaerke + " %"
                        color: Qt.rgba(1, 1, 1, 0.8)
                        font.pixelSize: Theme.caption
                        font.family: "monospace"
                        Accessible.name: "Lautstärke " + player.lautstaerke + " Prozent"
                    }
                }
            }
        }
    }

    AuswahlMenu {
        id: mehrMenu
        objectName: "mehrMenu"
        eintraege: [
            { name: "In externem Player öffnen", wert: "extern", gewaehlt: false },
            { name: "Link kopieren", wert: "kopieren", gewaehlt: false }
        ]
        onAusgewaehlt: wert => {
            if (wert === "extern") {
                if (ExternalPlayer.oeffnen(player.aktuelleAdresse, player.aktuellerTitel) && root.playback.isPlaying)
                    player.togglePlay()
            } else {
                Clipboard.setText(player.aktuelleAdresse.toString())
                hinweis.zeige("Link kopiert")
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
        property alias text: hinweisText.text
        function zeige(text) {
            hinweisText.text = text
            hinweis.visible = true
            hinweisTimer.restart()
        }
        visible: false
        z: 5
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 64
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
            font.pixelSize: Theme.body
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Timer {
            id: hinweisTimer
            interval: 4000
            onTriggered: hinweis.visible = false
        }
    }

    AuswahlMenu {
        id: bildMenu
        objectName: "bildMenu"
        eintraege: root.playback.bildmodusNamen.map((name, index) => ({ name: name, wert: index, gewaehlt: index === root.playback.bildmodus }))
        onAusgewaehlt: wert => player.waehleBildmodus(wert)
    }

    AuswahlMenu {
        id: tonMenu
        objectName: "tonMenu"
        eintraege: player.tonEintraege.map(e => ({ name: e.name, wert: e.position, gewaehlt: e.id === root.playback.selectedAudio }))
        onAusgewaehlt: wert => player.waehleAudio(wert)
    }

    AuswahlMenu {
        id: untertitelMenu
        objectName: "untertitelMenu"
        eintraege: player.untertitelEintraege.map(e => ({ name: e.name, wert: e.position, gewaehlt: e.id === root.playback.selectedSubtitle }))
        onAusgewaehlt: wert => player.waehleUntertitel(wert)
    }

    Rectangle {
        id: abspann
        objectName: "abspann"
        anchors.centerIn: parent
        width: abspannInhalt.implicitWidth + 40
        height: abspannInhalt.implicitHeight + 40
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.85)
        opacity: player.abspannErkannt ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }

        Column {
            id: abspannInhalt
            anchors.centerIn: parent
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Abspann erkannt"
                color: "white"
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "countdown"
                anchors.horizontalCenter: parent.horizontalCenter
                text: player.countdownText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: Theme.subheadline
                font.family: "monospace"
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Button {
                    objectName: "bleiben"
                    text: "Bleiben"
                    flat: false
                    focusPolicy: Qt.NoFocus
                    onClicked: player.bleiben()
                }
                Button {
                    objectName: "jetztWeiter"
                    text: "Jetzt weiter"
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    onClicked: player.naechsteStarten()
                }
            }
        }
    }
}
