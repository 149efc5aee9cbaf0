pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Guide
import Orvanta.Live

// The side pane of the wide channel list: the selected channel with what
// runs now (and how far it has run) and what comes after, from the guide.
Pane {
    id: pane
    objectName: "guidePane"

    required property XmltvEpg epg
    /// The selected channel (a LiveStream), or undefined.
    property var stream
    property bool isFavorite: false
    property bool isLocked: false
    /// Whether the host can replay archived programmes; only then is the archive listed.
    property bool replayable: false

    signal playClicked()
    /// A programme of the archive was chosen: replay it from its start.
    signal archiveClicked(date start, date stop, string title)
    /// The guide has nothing for the channel: the panel's own table is wanted.
    signal panelGuideWanted()

    /// Rows of the panel's own table for `stream` (see ChannelScheduleModel.panelRows).
    function setPanelRows(streamId, rows) {
        if (pane.hasStream && pane.stream.streamId === streamId)
            schedule.panelRows = rows
    }

    readonly property bool hasStream: stream !== undefined && stream !== null
    /// The channel whose panel table was last asked for; asked once per channel shown.
    property var panelAskedFor: null
    onStreamChanged: schedule.panelRows = []

    padding: Theme.padding
    background: Rectangle { color: Theme.surface }

    ChannelScheduleModel {
        id: schedule
        epg: pane.epg
        channelId: pane.hasStream ? pane.stream.epgChannelId : ""
        channelName: pane.hasStream ? pane.stream.name : ""
        shiftMinutes: pane.hasStream ? pane.stream.guideShiftMinutes : 0
        archiveDays: pane.hasStream && pane.replayable ? pane.stream.archiveDays : 0
        limit: 8
        // Opens at what runs now; the archive lies above it.
        onRowsRefreshed: {
            programmes.positionViewAtIndex(presentRow, ListView.Beginning)
            if (rowCount() === 0 && pane.replayable && pane.hasStream && pane.stream.hasArchive && pane.epg.isReady
                    && pane.panelAskedFor !== pane.stream.streamId) {
                pane.panelAskedFor = pane.stream.streamId
                pane.panelGuideWanted()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: pane.hasStream

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ChannelLogo {
                Layout.preferredWidth: 78
                Layout.preferredHeight: 48
                source: pane.hasStream ? pane.stream.streamIcon : ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    objectName: "guidePaneName"
                    Layout.fillWidth: true
                    text: pane.hasStream ? pane.stream.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.title3
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                RowLayout {
                    spacing: 6
                    Label {
                        textFormat: Text.PlainText
                        visible: pane.hasStream && pane.stream.hasNum
                        text: pane.hasStream ? "Nr. " + pane.stream.num : ""
                        color: Theme.textSecondary
                        font.pixelSize: Theme.footnote
                    }
                    Icon {
                        visible: pane.isFavorite
                        name: "star.fill"
                        size: Theme.caption
                        color: Theme.yellow
                    }
                    Icon {
                        visible: pane.isLocked
                        name: "lock.fill"
                        size: Theme.caption
                        color: Theme.red
                    }
                }
            }
        }

        Button {
            objectName: "guidePanePlay"
            Layout.fillWidth: true
            highlighted: true
            text: "Abspielen"
            icon.width: 0
            font.capitalization: Font.MixedCase
            onClicked: pane.playClicked()
        }

        Label {
            textFormat: Text.PlainText
            objectName: "guidePaneEmpty"
            Layout.fillWidth: true
            visible: programmes.count === 0
            wrapMode: Text.Wrap
            text: pane.epg.isLoading ? "Lade Programm …"
                : pane.epg.isReady ? "Keine Programmdaten für diesen Sender."
                : "Kein Programm geladen."
            color: Theme.textSecondary
            font.pixelSize: Theme.subheadline
        }

        ListView {
            id: programmes
            objectName: "guidePaneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            model: schedule
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: ColumnLayout {
                id: programme
                required property int index
                required property string title
                required property string description
                required property string timeText
                required property bool isCurrent
                required property real progress
                required property bool isArchived
                required property var start
                required property var stop
                function play() {
                    if (programme.isArchived)
                        pane.archiveClicked(programme.start, programme.stop, programme.title)
                }
                objectName: isArchived ? "archivEintrag" : "eintrag"
                width: ListView.view.width
                spacing: 3
                activeFocusOnTab: isArchived
                Keys.onReturnPressed: play()
                Keys.onEnterPressed: play()
                Accessible.role: isArchived ? Accessible.Button : Accessible.StaticText
                Accessible.name: title

                // Handlers, not a MouseArea: the column would lay an item out as one more row
                // of no height, and a click on the entry would reach nothing.
                TapHandler {
                    enabled: programme.isArchived
                    onTapped: programme.play()
                }
                HoverHandler {
                    enabled: programme.isArchived
                    cursorShape: Qt.PointingHandCursor
                }

                Label {
                    textFormat: Text.PlainText
                    // Headings over the archive, the current programme and the first one after it.
                    visible: text !== ""
                    text: programme.isArchived && programme.index === 0 ? "Archiv"
                        : programme.isCurrent ? "Jetzt"
                        : programme.index === schedule.presentRow + (schedule.hasCurrent ? 1 : 0) ? "Danach" : ""
                    color: Theme.accent
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        objectName: "archivMarke"
                        visible: programme.isArchived
                        name: "clock.arrow.circlepath"
                        size: Theme.footnote
                        color: Theme.accent
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: programme.timeText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.footnote
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "guidePaneTitle"
                        Layout.fillWidth: true
                        text: programme.title
                        color: Theme.textPrimary
                        font.pixelSize: programme.isCurrent ? Theme.headline : Theme.subheadline
                        font.weight: programme.isCurrent ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                    }
                }
                ProgressBar {
                    visible: programme.isCurrent
                    Layout.fillWidth: true
                    value: programme.progress
                }
                Label {
                    textFormat: Text.PlainText
                    visible: programme.isCurrent && programme.description !== ""
                    Layout.fillWidth: true
                    text: programme.description
                    color: Theme.textSecondary
                    font.pixelSize: Theme.footnote
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                }
            }
        }
    }
}
