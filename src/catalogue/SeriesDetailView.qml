import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Catalogue

// One series, shown as a sheet over the Serien tab: cover, name, rating and plot,
// then each season with its episodes. An episode plays (from where it was left,
// from its finished download when there is one, and on into the next one), downloads
// alone or with its season, and shows the state of its download.
FocusScope {
    id: root

    /// The series (a SeriesStream).
    required property var show
    required property AppState appState
    /// DownloadsStore and ResumeStore; either may be absent.
    property var downloads: null
    property var resume: null
    /// The full-screen player; made with url, title, startAt, onClose and naechsteFolge.
    property Component playerComponent: null
    /// Where the player goes: an item covering the window.
    property Item playerHost: null

    readonly property alias model: detail
    readonly property alias list: list
    /// The player on screen, or null.
    property var player: null

    /// "Fertig", Esc or the sheet's own dismissal.
    signal closed()

    function abspielen(episodeId) {
        if (root.player || !root.playerComponent)
            return
        const start = detail.abspielen(episodeId)
        if (start.url === undefined)
            return
        // The player fills its host, takes the focus and destroys itself when it closes.
        root.player = root.playerComponent.createObject(root.playerHost ?? root, {
            url: start.url,
            title: start.title,
            startAt: start.startAt,
            onClose: (position, duration) => detail.positionMelden(position, duration),
            naechsteFolge: () => detail.naechsteEpisode() ?? null
        })
        if (root.player)
            root.player.geschlossen.connect(root.playerClosed)
    }

    function playerClosed() {
        root.player = null
        detail.wiedergabeBeendet()
        list.forceActiveFocus()
    }

    Component.onCompleted: detail.reload()
    // The sheet goes while an episode plays: the player reports and stops first.
    Component.onDestruction: {
        const p = root.player
        root.player = null
        if (p) {
            p.geschlossen.disconnect(root.playerClosed)
            p.schliessen()
        }
    }

    SeriesDetailModel {
        id: detail
        appState: root.appState
        show: root.show
        downloads: root.downloads
        resume: root.resume
    }

    Keys.onEscapePressed: root.closed()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Inline title with the one trailing button.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Label {
                anchors.centerIn: parent
                text: "Serie"
                color: Theme.textPrimary
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
            }
            Button {
                objectName: "fertigButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Fertig"
                flat: true
                font.weight: Font.DemiBold
                onClicked: root.closed()
            }
        }

        ListView {
            id: list
            objectName: "seasonList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            model: detail
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            currentIndex: -1
            highlightMoveDuration: 0
            highlight: Rectangle { color: Theme.surfaceRaised; radius: 6 }

            Keys.onReturnPressed: list.activate()
            Keys.onEnterPressed: list.activate()
            function activate() {
                const row = list.currentItem
                if (row && row.episodeId)
                    root.abspielen(row.episodeId)
            }

            header: Column {
                width: ListView.view.width
                spacing: 0

                RowLayout {
                    width: parent.width
                    spacing: 14
                    Item { Layout.preferredWidth: 2 }
                    Rectangle {
                        objectName: "coverBox"
                        Layout.preferredWidth: 88
                        Layout.preferredHeight: 128
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        Layout.alignment: Qt.AlignTop
                        radius: 8
                        clip: true
                        color: Qt.rgba(0.6, 0.6, 0.63, 0.15)
                        Image {
                            anchors.fill: parent
                            source: root.show?.cover ?? ""
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize: Qt.size(176, 256)
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 4
                        spacing: 6
                        Label {
                            textFormat: Text.PlainText
                            objectName: "nameLabel"
                            Layout.fillWidth: true
                            text: root.show?.name ?? ""
                            color: Theme.textPrimary
                            font.pixelSize: Theme.headline
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "ratingLabel"
                            visible: text !== ""
                            text: detail.ratingLine
                            color: Theme.textSecondary
                            font.pixelSize: Theme.caption
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "plotLabel"
                            Layout.fillWidth: true
                            Layout.rightMargin: Theme.padding
                            visible: text !== ""
                            text: root.show?.plot ?? ""
                            color: Theme.textPrimary
                            font.pixelSize: Theme.caption
                            wrapMode: Text.Wrap
                            maximumLineCount: 6
                            elide: Text.ElideRight
                        }
                    }
                }

                // While the details are on their way, and when they could not be had.
                ColumnLayout {
                    objectName: "loadState"
                    width: parent.width
                    visible: detail.status !== SeriesDetailModel.Ready
                    spacing: 10
                    Item { Layout.preferredHeight: 12 }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        visible: detail.status === SeriesDetailModel.Loading
                        spacing: 10
                        BusyIndicator { running: parent.visible; implicitWidth: 28; implicitHeight: 28 }
                        Label {
                            objectName: "loadingLabel"
                            text: "Lade Staffeln …"
                            color: Theme.textSecondary
                            font.pixelSize: Theme.subheadline
                        }
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "errorLabel"
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.padding
                        Layout.rightMargin: Theme.padding
                        visible: detail.status === SeriesDetailModel.Error
                        text: detail.errorText
                        color: Theme.red
                        font.pixelSize: Theme.subheadline
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "retryButton"
                        Layout.alignment: Qt.AlignHCenter
                        visible: detail.status === SeriesDetailModel.Error
                        text: "Erneut versuchen"
                        onClicked: detail.reload()
                    }
                    Item { Layout.preferredHeight: 12 }
                }
                Label {
                    objectName: "noEpisodesLabel"
                    width: parent.width
                    visible: detail.status === SeriesDetailModel.Ready && detail.seasonKeys.length === 0
                    topPadding: 24
                    text: "Keine Folgen"
                    color: Theme.textSecondary
                    font.pixelSize: Theme.subheadline
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            delegate: Loader {
                id: rowLoader
                required property int index
                required property int kind
                required property string seasonKey
                required property bool hasEpisodes
                required property var episodeId
                required property var title
                required property var plot
                required property var hasResume
                required property var downloadState
                required property var downloadProgress
                required property var isLocal
                width: ListView.view.width
                sourceComponent: kind === SeriesDetailModel.Season ? seasonHeader : episodeRow
            }
        }
    }

    Component {
        id: seasonHeader
        Item {
            id: header
            readonly property Loader row: parent as Loader
            objectName: "season_" + row.seasonKey
            height: 44
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.padding
                anchors.rightMargin: Theme.padding
                Label {
                    textFormat: Text.PlainText
                    text: header.row.seasonKey === "0" ? "Specials" : "Staffel " + header.row.seasonKey
                    color: Theme.textSecondary
                    font.pixelSize: Theme.footnote
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "staffelLadenButton"
                    visible: header.row.hasEpisodes
                    flat: true
                    font.pixelSize: Theme.caption
                    font.capitalization: Font.MixedCase
                    focusPolicy: Qt.NoFocus
                    icon.width: 0
                    contentItem: RowLayout {
                        spacing: 4
                        Icon { name: "arrow.down.to.line"; size: 14; color: Theme.accent }
                        Label { text: "Staffel laden"; color: Theme.accent; font.pixelSize: Theme.caption }
                    }
                    onClicked: detail.ladeStaffel(header.row.seasonKey)
                }
            }
        }
    }

    Component {
        id: episodeRow
        SwipeDelegate {
            id: ep
            readonly property Loader row: parent as Loader
            readonly property string episodeId: row.episodeId
            objectName: "episode_" + episodeId
            topPadding: 10
            bottomPadding: 10
            leftPadding: Theme.padding
            rightPadding: Theme.padding
            focusPolicy: Qt.NoFocus
            onClicked: {
                list.currentIndex = row.index
                root.abspielen(episodeId)
            }
            background: Rectangle {
                color: ep.down ? Theme.surfaceRaised : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: Theme.padding
                    width: parent.width - x
                    height: 1
                    color: Theme.separator
                }
            }

            swipe.right: Rectangle {
                objectName: "swipeLaden"
                anchors.right: parent?.right
                width: 84
                height: parent?.height ?? 52
                color: ladenArea.SwipeDelegate.pressed ? Qt.darker(Theme.accent, 1.15) : Theme.accent
                Item {
                    id: ladenArea
                    anchors.fill: parent
                    SwipeDelegate.onClicked: Qt.callLater(() => { ep.swipe.close(); detail.lade(ep.episodeId) })
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "arrow.down.circle"; size: 20; color: "white" }
                    Label { anchors.horizontalCenter: parent.horizontalCenter; text: "Laden"; font.pixelSize: Theme.caption2; color: "white" }
                }
            }

            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        textFormat: Text.PlainText
                        objectName: "episodeTitle"
                        Layout.fillWidth: true
                        text: ep.row.title
                        color: Theme.textPrimary
                        font.pixelSize: Theme.subheadline
                        wrapMode: Text.Wrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "episodePlot"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: ep.row.plot
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "localHint"
                        visible: ep.row.isLocal
                        text: "Heruntergeladen – spielt ohne Netz"
                        color: Theme.green
                        font.pixelSize: Theme.caption2
                    }
                }
                Icon {
                    objectName: "resumeMark"
                    visible: ep.row.hasResume
                    name: "arrow.clockwise.circle"
                    color: Theme.textSecondary
                    size: 20
                }
                Icon {
                    name: "play.circle"
                    color: Theme.accent
                    size: 24
                }
                SeriesDownloadButton {
                    objectName: "downloadButton"
                    state: ep.row.downloadState
                    progress: ep.row.downloadProgress
                    onClicked: detail.lade(ep.episodeId)
                }
            }
        }
    }
}
