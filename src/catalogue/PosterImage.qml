import QtQuick
import QtQuick.Window
import Orvanta.Platform

// A poster or cover picture in a rounded frame, loaded lazily: decoded on the
// image thread at the size shown (never full size), fetched through the app's
// network factory, whose disk cache keeps the download for the next start.
// Until the picture is there, and when it fails (no address, a dead link),
// a tinted placeholder with `placeholderSymbol` shows instead.
//
// The corners are rounded by a frame in `maskColor` (the colour the poster
// sits on) drawn over the picture's corners, because Qt 6.4 cannot clip to a
// rounded shape without a compiled shader; keep `maskColor` equal to the
// background behind the poster.
Item {
    id: poster

    property url source
    /// The symbol on the placeholder; empty for none.
    property string placeholderSymbol: "film"
    /// true: fill the frame and crop; false: fit inside it.
    property bool crop: true
    property real radius: 8
    property color maskColor: Theme.background
    readonly property bool ready: image.status === Image.Ready
    readonly property alias status: image.status
    /// Device pixels per layout pixel of the decoded picture's requested size.
    /// Bitmaps are asked at the screen's density; for SVG and PDF (recognised
    /// by the address's ending, as Qt does) Qt itself multiplies the size by
    /// the density, so they are asked at the layout's size.
    readonly property real decodeRatio: /(svgz?|pdf)$/.test(poster.source.toString().split(/[?#]/)[0])
                                        ? 1 : Screen.devicePixelRatio

    implicitWidth: 110
    implicitHeight: 160

    Rectangle {
        objectName: "posterPlaceholder"
        anchors.fill: parent
        visible: !poster.ready
        radius: poster.radius
        color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.15)
        Icon {
            anchors.centerIn: parent
            visible: poster.placeholderSymbol !== ""
            name: poster.placeholderSymbol || "film"
            size: Math.min(32, poster.width / 3)
            color: Theme.textSecondary
        }
    }

    Image {
        id: image
        objectName: "posterPicture"
        anchors.fill: parent
        source: poster.source
        asynchronous: true
        visible: poster.ready
        clip: poster.crop
        fillMode: poster.crop ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        sourceSize: Qt.size(Math.ceil(poster.width * poster.decodeRatio),
                            Math.ceil(poster.height * poster.decodeRatio))
        smooth: true
        mipmap: false
    }

    // A ring `radius` wide around the picture's bounds whose inner edge is
    // the rounded outline: it paints the four corners away.
    Rectangle {
        visible: poster.ready && poster.radius > 0
        x: (poster.width - image.paintedWidth) / 2 - poster.radius
        y: (poster.height - image.paintedHeight) / 2 - poster.radius
        width: Math.min(poster.width, image.paintedWidth) + 2 * poster.radius
        height: Math.min(poster.height, image.paintedHeight) + 2 * poster.radius
        radius: 2 * poster.radius
        color: "transparent"
        border.width: poster.radius
        border.color: poster.maskColor
        antialiasing: true
    }
}
