pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Guide

// The programme guide as a time grid: one row per channel, a six-hour axis.
Page {
    id: root

    required property XmltvEpg epg
    /// Rows: LiveStream values (or maps with streamId, num, name, epgChannelId).
    property alias streams: gridModel.streams
    /// Guide address for "Jetzt laden".
    property alias epgSource: gridModel.epgSource
    readonly property alias model: gridModel
    /// Bumped whenever the grid should redraw, so "running" is judged afresh.
    property int redraws: 0

    signal dismissRequested()
    /// Whether the host can replay archived programmes; only then do they carry the archive
    /// mark and play on click.
    property bool replayable: false

    /// A past programme that the channel's archive holds was chosen: play it from its start.
    signal archiveRequested(var stream, date start, date stop, string title)

    title: "Programm"
    // The pinned name column and header box paint this colour; the page matches it.
    background: Rectangle { color: Theme.background }

    EpgGridModel {
        id: gridModel
        epg: root.epg
        onStartChanged: root.redraws++
    }

    Connections {
        target: root.epg
        function onIndexChanged() { root.redraws++ }
        function onIsReadyChanged() { root.redraws++ }
    }

    header: ToolBar {
        background: Rectangle { color: Theme.background }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            GridToolButton {
                objectName: "frueherButton"
                text: "Früher"
                iconName: "chevron.left"
                onClicked: gridModel.shiftHours(-3)
            }
            GridToolButton {
                objectName: "jetztButton"
                text: "Jetzt"
                iconName: "clock.arrow.circlepath"
                onClicked: gridModel.goToNow()
            }
            GridToolButton {
                objectName: "spaeterButton"
                text: "Später"
                iconName: "chevron.right"
                onClicked: gridModel.shiftHours(3)
            }
            Label {
                textFormat: Text.PlainText
                text: root.title
                // On a phone the three ways through time take the room; the sheet is the guide.
                opacity: root.width >= 560 ? 1 : 0
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: root.width >= 560 ? implicitWidth : 0
            }
            GridToolButton {
                objectName: "fertigButton"
                text: "Fertig"
                iconName: "checkmark"
                font.weight: Font.DemiBold
                onClicked: root.dismissRequested()
            }
        }
    }

    // Icon and text in the accent colour, as on the Live toolbar.
    component GridToolButton: ToolButton {
        id: button
        property string iconName
        Accessible.name: text
        font.pixelSize: Theme.body
        font.capitalization: Font.MixedCase
        contentItem: Row {
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.iconName
                size: 20
                color: Theme.accent
            }
            Label {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: Theme.accent
            }
        }
    }

    ListView {
        id: grid
        objectName: "gridView"
        anchors.fill: parent
        clip: true
        model: gridModel
        contentWidth: gridModel.nameWidth + gridModel.timelineWidth
        flickableDirection: Flickable.HorizontalAndVerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Room for the hour axis, which lies over the list.
        topMargin: 28
        /// Horizontal scroll distance: where the view's left edge lies in a row.
        readonly property real stickyX: Math.max(0, contentX - originX)
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        delegate: Item {
            id: row
            required property int index
            required property string name
            required property string numberText
            required property var blocks
            width: grid.contentWidth
            height: gridModel.rowHeight + 1

            Item {
                objectName: "timeline"
                x: gridModel.nameWidth
                width: gridModel.timelineWidth
                height: gridModel.rowHeight
                Repeater {
                    model: gridModel.hourMarks
                    delegate: Rectangle {
                        required property var modelData
                        x: modelData.x
                        width: 1
                        height: gridModel.rowHeight
                        color: Theme.textSecondary
                        opacity: 0.12
                    }
                }
                Repeater {
                    model: row.blocks
                    delegate: Rectangle {
                        id: block
                        required property var modelData
                        readonly property bool archived: root.replayable && modelData.archived
                        readonly property bool running: {
                            root.redraws
                            const now = Date.now()
                            return modelData.startMs <= now && now < modelData.stopMs
                        }
                        function play() {
                            root.archiveRequested(gridModel.streamAt(row.index), new Date(modelData.startMs),
                                                  new Date(modelData.stopMs), modelData.title)
                        }
                        objectName: archived ? "archivBlock" : "block"
                        x: modelData.left
                        width: modelData.width
                        height: gridModel.rowHeight
                        radius: 5
                        clip: true
                        // What ran and cannot be replayed stays in the background.
                        opacity: modelData.past && !archived ? 0.5 : 1
                        border.width: activeFocus ? 2 : 0
                        border.color: Theme.accent
                        activeFocusOnTab: archived
                        Accessible.role: archived ? Accessible.Button : Accessible.StaticText
                        Accessible.name: modelData.title
                        Keys.onReturnPressed: play()
                        Keys.onEnterPressed: play()
                        Keys.onSpacePressed: play()
                        MouseArea {
                            anchors.fill: parent
                            enabled: block.archived
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: block.play()
                        }
                        Icon {
                            objectName: "archivMarke"
                            visible: block.archived
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 3
                            name: "clock.arrow.circlepath"
                            size: 12
                            color: Theme.accent
                        }
                        // Material leaves the palette at its defaults: the theme's colours are the ones on screen.
                        color: running ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                                       : Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.1)
                        Column {
                            x: 4
                            y: 3
                            width: parent.width - 8
                            spacing: 1
                            Label {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: block.modelData.title
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                            }
                            Label {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: block.modelData.timeText
                                font.pixelSize: 9
                                color: Theme.textSecondary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            // Drawn after the timeline and kept at the view's left edge, so the
            // programmes slide under the channel names instead of taking them along.
            Rectangle {
                objectName: "nameColumn"
                x: grid.stickyX
                width: gridModel.nameWidth
                height: gridModel.rowHeight
                color: Theme.background
                ColumnLayout {
                    x: 6
                    width: gridModel.nameWidth - 12
                    height: parent.height
                    spacing: 2
                    Item { Layout.fillHeight: true }
                    Label {
                        textFormat: Text.PlainText
                        text: row.name
                        color: Theme.textPrimary
                        font.pixelSize: Theme.caption
                        font.weight: Font.DemiBold
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: row.numberText !== ""
                        text: row.numberText
                        font.pixelSize: Theme.caption2
                        color: Theme.textSecondary
                    }
                    Item { Layout.fillHeight: true }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: root.palette.text
                opacity: 0.12
            }
        }
    }

    // The hour axis stays above the rows and moves sideways with the timelines.
    // It is not the list's header: Qt 6.4 does not create a header component
    // of a file with bound components ("Component is not ready"), so the axis
    // never showed.
    Item {
        objectName: "headerRow"
        anchors.left: grid.left
        anchors.right: grid.right
        anchors.top: grid.top
        height: grid.topMargin
        clip: true
        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }
        Item {
            objectName: "ruler"
            x: gridModel.nameWidth - grid.stickyX
            width: gridModel.timelineWidth
            height: parent.height
            Repeater {
                model: gridModel.hourMarks
                delegate: Label {
                    textFormat: Text.PlainText
                    required property var modelData
                    required property int index
                    objectName: "hourMark" + index
                    x: modelData.x + 4
                    text: modelData.text
                    font.pixelSize: Theme.caption2
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
            }
        }
        // The empty box in front of the ruler, pinned like the name column.
        Rectangle {
            objectName: "rulerCorner"
            width: gridModel.nameWidth
            height: parent.height
            color: Theme.background
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: !root.epg.isReady
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 8
        Icon {
            objectName: "emptyStateIcon"
            Layout.alignment: Qt.AlignHCenter
            name: "calendar.badge.clock"
            size: 44
            color: Theme.textSecondary
        }
        Label {
            text: "Kein Programm"
            font.pixelSize: 20
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyStateText"
            text: root.epg.status !== "" ? root.epg.status : "EPG wird noch geladen."
            opacity: 0.7
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            objectName: "loadButton"
            text: "Jetzt laden"
            Layout.alignment: Qt.AlignHCenter
            onClicked: gridModel.loadGuide()
        }
    }
}
