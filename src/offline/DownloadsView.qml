import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.Offline
import Orvanta.Platform

// The Downloads tab: storage figures with a low-storage warning, every
// download with its progress, size or error, and the finished files played
// in the on-demand player (title "Download", no resume, no next episode).
// On a wide window the figures and rows keep a readable width, centred.
Page {
    id: root
    objectName: "downloadsView"

    required property DownloadsStore downloads
    /// Creates the full-screen player; it gets `url` and `title` and signals `geschlossen()`.
    property Component playerComponent: null
    /// The file being played; empty while none is.
    property url playing: ""
    /// The window is past Theme.wideBreakpoint (set by the tab screen).
    property bool wideWindow: false
    /// The column the figures and rows are laid out in.
    readonly property real columnWidth: wideWindow ? Math.min(width, Theme.formMaxWidth) : width
    readonly property real columnX: (width - columnWidth) / 2

    readonly property alias model: rows

    title: "Downloads"
    background: Rectangle { color: Theme.background }

    DownloadsListModel {
        id: rows
        store: root.downloads
    }

    // First shown: the figures are read once the page is on screen.
    Component.onCompleted: Qt.callLater(rows.refreshSpeicher)

    /// Reads the storage figures again (pull-to-refresh does the same).
    function refreshSpeicher() {
        rows.refreshSpeicher()
    }

    function play(url) {
        if (root.playerComponent)
            root.playing = url
    }

    Shortcut {
        sequence: "F5"
        enabled: root.visible && root.playing.toString() === ""
        onActivated: rows.refreshSpeicher()
    }

    header: ToolBar {
        // The large title keeps clear of the window's top edge.
        topPadding: 12
        background: Rectangle { color: Theme.background }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.columnX + Theme.padding
            anchors.rightMargin: root.columnX + 4
            Label {
                textFormat: Text.PlainText
                objectName: "titleLabel"
                text: root.title
                color: Theme.textPrimary
                font.pixelSize: Theme.largeTitle
                font.weight: Font.Bold
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "fehlgeschlageneLoeschen"
                visible: root.downloads && root.downloads.hatFehlgeschlagene
                Accessible.name: "Fehlgeschlagene löschen"
                contentItem: RowLayout {
                    spacing: 4
                    Icon { name: "trash.slash"; size: 20; color: Theme.red }
                    Label {
                        text: "Fehlgeschlagene löschen"
                        color: Theme.red
                        font.pixelSize: Theme.subheadline
                    }
                }
                onClicked: rows.removeFailed()
            }
        }
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.fill: parent
        model: rows
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        // Pull down past the top and let go: the figures are read again.
        onDragEnded: if (contentY < originY - 70) rows.refreshSpeicher()

        header: Column {
            width: list.width
            topPadding: 8
            bottomPadding: 8
            spacing: 0
            Label {
                textFormat: Text.PlainText
                objectName: "downloadsHinweis"
                visible: text !== ""
                text: root.downloads ? root.downloads.hinweis : ""
                wrapMode: Text.WordWrap
                color: Theme.textSecondary
                font.pixelSize: Theme.subheadline
                width: parent.width - 2 * Theme.padding
                x: Theme.padding
                bottomPadding: Theme.spacing
            }
            Rectangle {
                objectName: "speicherSection"
                visible: rows.hatSpeicher
                color: Theme.surface
                height: speicherColumn.implicitHeight + 2 * Theme.padding
                radius: Theme.radius
                // Inset like a grouped list section.
                width: root.columnWidth - 2 * Theme.padding
                x: root.columnX + Theme.padding

                ColumnLayout {
                    id: speicherColumn
                    anchors.fill: parent
                    anchors.margins: Theme.padding
                    spacing: 6

                    Label {
                        text: "Speicher"
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption
                        font.capitalization: Font.AllUppercase
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Icon { name: "internaldrive"; size: Theme.subheadline + 2; color: Theme.textPrimary }
                        Label { text: "Frei"; color: Theme.textPrimary; font.pixelSize: Theme.subheadline }
                        Item { Layout.fillWidth: true }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "freiText"
                            text: rows.freiText
                            color: rows.speicherWenig ? Theme.red : Theme.textSecondary
                            font.pixelSize: Theme.subheadline
                        }
                    }
                    ProgressBar {
                        objectName: "speicherBar"
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: rows.belegtAnteil
                        Material.accent: rows.speicherWenig ? Theme.red : Theme.accent
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: "Belegt"; color: Theme.textSecondary; font.pixelSize: Theme.caption }
                        Item { Layout.fillWidth: true }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "belegtText"
                            text: rows.belegtText
                            color: Theme.textSecondary
                            font.pixelSize: Theme.caption
                        }
                    }
                    RowLayout {
                        objectName: "downloadsBelegtRow"
                        Layout.fillWidth: true
                        visible: rows.downloadsBelegtText.length > 0
                        Icon { name: "arrow.down.circle"; size: Theme.caption + 2; color: Theme.textSecondary }
                        Label { text: "Davon Downloads"; color: Theme.textSecondary; font.pixelSize: Theme.caption }
                        Item { Layout.fillWidth: true }
                        Label {
                            textFormat: Text.PlainText
                            text: rows.downloadsBelegtText
                            color: Theme.textSecondary
                            font.pixelSize: Theme.caption
                        }
                    }
                    RowLayout {
                        objectName: "speicherWarnung"
                        Layout.fillWidth: true
                        visible: rows.speicherWenig
                        Icon { name: "exclamationmark.triangle.fill"; size: Theme.caption2 + 2; color: "orange"; Layout.alignment: Qt.AlignTop }
                        Label {
                            text: "Wenig Speicher — weitere Downloads können fehlschlagen. Alte Einträge löschen hilft."
                            color: "orange"
                            font.pixelSize: Theme.caption2
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            Item {
                objectName: "emptyState"
                visible: rows.count === 0
                width: parent.width
                height: visible ? Math.max(260, list.height - y - 16) : 0
                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 2 * Theme.padding, 360)
                    spacing: Theme.spacing
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "arrow.down.circle"
                        size: 48
                        color: Theme.textSecondary
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Keine Downloads"
                        color: Theme.textPrimary
                        font.pixelSize: Theme.title2
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "Filme im Film-Detail über 'Offline speichern', Serien über den Pfeil an der Folge oder 'Staffel laden'."
                        color: Theme.textSecondary
                        font.pixelSize: Theme.subheadline
                    }
                }
            }
        }

        delegate: downloadRow
    }



    Component {
        id: downloadRow
        SwipeDelegate {
            id: row
            required property int index
            required property string entryId
            required property string title
            required property bool fileExists
            required property string errorText
            required property string sizeText
            required property real progress
            required property url localUrl

            objectName: "row_" + index
            // A vertical list leaves its rows' x alone.
            x: root.columnX
            width: root.columnWidth
            leftPadding: Theme.padding
            rightPadding: 8
            topPadding: 8
            bottomPadding: 8
            focusPolicy: Qt.NoFocus
            Accessible.name: title
            onClicked: if (fileExists) root.play(localUrl)

            background: Rectangle {
                color: row.down && row.fileExists ? Theme.surfaceRaised : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: Theme.padding
                    width: parent.width - x
                    height: 1
                    color: Theme.separator
                }
            }

            function removeEntry() {
                const r = row.index
                row.swipe.close()
                rows.removeRow(r)
            }

            // One trailing action; a drag well past it runs it (full swipe).
            swipe.right: Rectangle {
                objectName: "swipeLoeschen"
                // The swipe parents this item only after creating it.
                anchors.right: parent?.right
                width: row.fullSwipeArmed ? row.width : 96
                height: parent?.height ?? 56
                Behavior on width { NumberAnimation { duration: 120 } }
                color: SwipeDelegate.pressed ? Qt.darker(Theme.red, 1.15) : Theme.red
                // After the release: closing the swipe while it still handles
                // the release leaves it half open in Qt 6.4.
                SwipeDelegate.onClicked: Qt.callLater(row.removeEntry)
                Accessible.role: Accessible.Button
                Accessible.name: "Löschen"
                Accessible.onPressAction: row.removeEntry()
                Column {
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "trash"; size: 20; color: "white" }
                    Label { text: "Löschen"; font.pixelSize: Theme.caption2; color: "white" }
                }
            }

            /// Letting go now deletes: the finger has gone this far left of where it was pressed.
            readonly property real fullSwipeDistance: Math.max(96 + 64, width * 0.6)
            property bool fullSwipeArmed: false

            // SwipeDelegate stops its content at the action's width and does
            // not say how far the finger went, so the drag is watched here.
            PointHandler {
                id: dragWatch
                acceptedButtons: Qt.LeftButton
                onPointChanged: {
                    if (active)
                        row.fullSwipeArmed = row.swipe.position < 0
                                && dragWatch.point.position.x - dragWatch.point.pressPosition.x < -row.fullSwipeDistance
                }
                onActiveChanged: {
                    if (active || !row.fullSwipeArmed)
                        return
                    row.fullSwipeArmed = false
                    Qt.callLater(row.removeEntry)
                }
            }

            // Qt 6.4 recurses without end when a press lands on the action in
            // the moment a closing swipe reaches 0; this takes such a press.
            MouseArea {
                z: 100
                anchors.fill: parent
                enabled: row.swipe.complete && row.swipe.position === 0
                visible: enabled
            }

            contentItem: RowLayout {
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            textFormat: Text.PlainText
                            objectName: "titleLabel"
                            text: row.title
                            color: Theme.textPrimary
                            font.pixelSize: Theme.body
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        Icon {
                            objectName: "fertigIcon"
                            visible: row.fileExists
                            name: "checkmark.circle.fill"
                            size: 20
                            color: Theme.green
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "errorLabel"
                        visible: row.errorText.length > 0
                        text: row.errorText
                        color: Theme.red
                        font.pixelSize: Theme.caption2
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    ProgressBar {
                        objectName: "progressBar"
                        visible: row.errorText.length === 0 && !row.fileExists
                        from: 0
                        to: 1
                        value: row.progress
                        Layout.fillWidth: true
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "sizeLabel"
                        visible: row.errorText.length === 0
                        text: row.sizeText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2
                    }
                }
                ToolButton {
                    objectName: "retryButton"
                    visible: row.errorText.length > 0 && !row.fileExists
                    Accessible.name: "Erneut versuchen"
                    ToolTip.text: "Erneut versuchen"
                    ToolTip.visible: hovered
                    implicitWidth: 34
                    implicitHeight: 34
                    contentItem: Icon { name: "arrow.clockwise.circle"; size: 22; color: Theme.accent }
                    onClicked: rows.retry(row.index)
                }
                ToolButton {
                    objectName: "trashButton"
                    Accessible.name: "Löschen"
                    ToolTip.text: "Löschen"
                    ToolTip.visible: hovered
                    implicitWidth: 34
                    implicitHeight: 34
                    contentItem: Icon { name: "trash"; size: 22; color: Theme.red }
                    onClicked: rows.removeRow(row.index)
                }
            }
        }
    }

    // Full-screen cover for the player. The player is made with its address
    // and title: it starts playing as it is completed, so values handed over
    // afterwards (as a Loader's onLoaded would) come too late.
    Item {
        id: playerHost
        objectName: "playerHost"
        /// The player now covering the window, or null.
        property Item item: null
        parent: root.Overlay.overlay
        anchors.fill: parent
        z: 10
        visible: item !== null
    }

    onPlayingChanged: {
        if (playerHost.item) {
            const old = playerHost.item
            playerHost.item = null
            old.destroy()
        }
        if (root.playing.toString() === "" || !root.playerComponent)
            return
        const player = root.playerComponent.createObject(playerHost, { url: root.playing, title: "Download" })
        if (!player)
            return
        playerHost.item = player
        player.geschlossen.connect(() => {
            if (playerHost.item === player)
                root.playing = ""
        })
    }
}
