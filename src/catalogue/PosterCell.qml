pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvanta.Platform

// One grid cell: the poster (110 × 160) and the title below it, at most two
// lines. Shows a ring while it is the keyboard's current cell or hovered.
Item {
    id: cell

    required property string name
    required property string poster
    property string placeholderSymbol: "film"
    property bool current: false
    property color maskColor: Theme.background
    readonly property alias hovered: hover.hovered
    readonly property alias posterImage: image

    signal clicked()

    implicitWidth: 110
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: 110
        spacing: 6

        PosterImage {
            id: image
            width: 110
            height: 160
            source: cell.poster
            placeholderSymbol: cell.placeholderSymbol
            maskColor: cell.maskColor
        }

        Label {
            textFormat: Text.PlainText
            objectName: "posterTitle"
            width: 110
            text: cell.name
            color: Theme.textPrimary
            font.pixelSize: Theme.caption
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Rectangle {
        objectName: "posterRing"
        x: -3
        y: -3
        width: 116
        height: 166
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: cell.current ? Theme.accent : Theme.textSecondary
        visible: cell.current || hover.hovered
        opacity: cell.current ? 1 : 0.5
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: cell.clicked()
    }
}
