pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Playback
import Orvanta.Catalogue

// One film as a sheet: poster and head, plot, TMDB vote, rating badges,
// IMDb and Filmstarts links, facts, and the actions play / continue, start
// over, trailer and save offline. Playing covers the window with the
// on-demand player; its closing report becomes the film's resume position.
//
// Keyboard: Tab walks the buttons, Enter/Space presses, Esc closes the sheet
// (or, while a film plays, the player).
FocusScope {
    id: root
    objectName: "vodDetailView"

    property var movie
    property AppState appState: null
    property TmdbService tmdb: null
    property RatingsService ratings: null
    property ResumeStore resume: null
    property QtObject downloads: null
    /// The host item of the player cover; the window's overlay when not set.
    property Item playerHost: null

    /// The player currently covering the window, or null.
    property Item player: null
    readonly property bool playing: player !== null
    readonly property alias model: detail

    /// The user asked to close the sheet ("Fertig" or Esc).
    signal dismissRequested()

    function play() {
        const url = detail.playURL()
        if (url.toString() === "")
            return
        const host = root.playerHost ?? Overlay.overlay
        root.player = playerComponent.createObject(host, {
            url: url,
            title: detail.title,
            startAt: detail.savedPosition,
            onClose: (position, length) => detail.playerClosed(position, length),
            naechsteFolge: null
        })
        root.player.z = 1000
        root.player.geschlossen.connect(() => {
            root.player = null
            playButton.forceActiveFocus()
        })
    }

    /// "Von vorn beginnen".
    function startOver() {
        detail.startOver()
    }

    Keys.onEscapePressed: root.dismissRequested()

    onMovieChanged: {
        if (movie)
            detail.movie = movie
        detail.startLoad()
    }

    VodDetailModel {
        id: detail
        appState: root.appState
        tmdb: root.tmdb
        ratings: root.ratings
        resume: root.resume
        downloads: root.downloads
    }

    Component {
        id: playerComponent
        SimplePlayerView {}
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    ToolBar {
        id: bar
        width: parent.width
        height: 48
        background: Rectangle { color: Theme.surface }
        Label {
            anchors.centerIn: parent
            text: "Film"
            color: Theme.textPrimary
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "fertigButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            text: "Fertig"
            font.capitalization: Font.MixedCase
            font.weight: Font.DemiBold
            Material.foreground: Theme.accent
            onClicked: root.dismissRequested()
        }
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            // Head
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                PosterImage {
                    objectName: "detailPoster"
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 148
                    Layout.alignment: Qt.AlignTop
                    source: detail.posterURL
                    crop: false
                    placeholderSymbol: ""
                    maskColor: Theme.surface
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 6
                    Label {
                        textFormat: Text.PlainText
                        objectName: "detailTitle"
                        Layout.fillWidth: true
                        text: detail.title
                        color: Theme.textPrimary
                        font.pixelSize: Theme.headline
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: detail.year !== ""
                        text: detail.year
                        color: Theme.textSecondary
                        font.pixelSize: Theme.subheadline
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "detailGenre"
                        Layout.fillWidth: true
                        visible: detail.genre !== ""
                        text: detail.genre
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "containerBadge"
                        text: detail.containerBadge
                        color: Theme.textPrimary
                        font.pixelSize: Theme.caption2
                        font.weight: Font.DemiBold
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.15)
                        }
                    }
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "detailPlot"
                Layout.fillWidth: true
                visible: detail.plot !== ""
                text: detail.plot
                color: Theme.textPrimary
                font.pixelSize: Theme.body - 1
                wrapMode: Text.Wrap
            }

            RowLayout {
                objectName: "voteRow"
                visible: detail.hasVote
                spacing: 6
                Icon { name: "star.fill"; size: Theme.caption; color: root.orange }
                Label {
                    textFormat: Text.PlainText
                    objectName: "voteText"
                    text: detail.voteText
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                }
                Label { text: "/ 10"; color: Theme.textSecondary; font.pixelSize: Theme.caption2 }
                Label {
                    textFormat: Text.PlainText
                    objectName: "votesText"
                    visible: detail.votesText !== ""
                    text: detail.votesText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.caption2
                }
            }

            // A Row, not a RowLayout: these Repeaters rebuild when ratings or links
            // arrive, and a Qt 6.4 layout can read a destroyed delegate mid-resize.
            Row {
                objectName: "badgeRow"
                visible: detail.badges.length > 0
                spacing: 8
                Repeater {
                    model: detail.badges
                    delegate: Label {
                        id: badge
                        required property var modelData
                        readonly property color tint: modelData.label === "IMDb" ? Theme.yellow
                                                    : modelData.label === "RT" ? Theme.red : root.teal
                        objectName: "badge" + modelData.label
                        textFormat: Text.StyledText
                        text: "<b><font color=\"" + tint + "\">" + modelData.label + "</font></b>&nbsp;"
                              + modelData.value.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.caption
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.12)
                        }
                    }
                }
            }

            Row {
                objectName: "linkRow"
                spacing: 14
                Repeater {
                    model: [
                        { label: "IMDb", url: detail.imdbURL },
                        { label: "Filmstarts", url: detail.filmstartsURL }
                    ]
                    delegate: AbstractButton {
                        id: link
                        required property var modelData
                        objectName: "link" + modelData.label
                        visible: modelData.url.toString() !== ""
                        hoverEnabled: true
                        Accessible.name: modelData.label
                        contentItem: Row {
                            spacing: 4
                            Label {
                                textFormat: Text.PlainText
                                text: link.modelData.label
                                color: Theme.accent
                                font.pixelSize: Theme.caption
                                font.underline: link.hovered || link.visualFocus
                            }
                            Icon { name: "arrow.up.right.square"; size: Theme.caption; color: Theme.accent }
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        onClicked: Qt.openUrlExternally(modelData.url)
                    }
                }
            }

            RowLayout {
                objectName: "factsRow"
                visible: detail.hasMeta && (detail.runtimeText !== "" || detail.genreText !== "")
                spacing: 10
                Row {
                    visible: detail.runtimeText !== ""
                    spacing: 4
                    Icon { name: "clock"; size: Theme.caption; color: Theme.textSecondary }
                    Label { textFormat: Text.PlainText; objectName: "runtimeText"; text: detail.runtimeText; color: Theme.textSecondary; font.pixelSize: Theme.caption }
                }
                Row {
                    visible: detail.genreText !== ""
                    spacing: 4
                    Icon { name: "theatermasks"; size: Theme.caption; color: Theme.textSecondary }
                    Label { textFormat: Text.PlainText; objectName: "genreText"; text: detail.genreText; color: Theme.textSecondary; font.pixelSize: Theme.caption }
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "noticeLabel"
                Layout.fillWidth: true
                visible: detail.notice !== ""
                text: detail.notice
                color: root.orange
                font.pixelSize: Theme.caption
                wrapMode: Text.Wrap
            }

            DetailButton {
                id: playButton
                objectName: "playButton"
                prominent: true
                focus: true
                label: detail.playLabel
                symbol: detail.playSymbol
                onClicked: root.play()
            }
            DetailButton {
                objectName: "startOverButton"
                visible: detail.canResume
                label: "Von vorn beginnen"
                symbol: "gobackward"
                font.pixelSize: Theme.caption
                onClicked: detail.startOver()
            }
            DetailButton {
                objectName: "trailerButton"
                visible: detail.trailerURL.toString() !== ""
                label: "Trailer"
                symbol: "play.rectangle"
                onClicked: Qt.openUrlExternally(detail.trailerURL)
            }
            DetailButton {
                objectName: "offlineButton"
                label: "Offline speichern"
                symbol: "arrow.down.circle"
                onClicked: detail.saveOffline()
            }
        }
    }

    readonly property color orange: "#ff9f0a"
    readonly property color teal: "#40c8e0"
}
