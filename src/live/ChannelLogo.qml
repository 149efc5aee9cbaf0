import QtQuick
import Orvanta.Platform

// A channel logo in a 52 × 32 box with rounded corners, or the "tv"
// placeholder while there is none. Painted at the screen's pixel density. The picture is painted through a
// rounded mask on a Canvas: Qt 6.4 has no way to clip an Image to a rounded
// rectangle without a compiled shader or an extra module.
Item {
    id: logo
    property url source
    /// The picture has arrived and is shown.
    readonly property bool ready: mask.loaded === logo.source.toString() && mask.loaded !== ""
    implicitWidth: 52
    implicitHeight: 32

    onSourceChanged: mask.fetch()
    Component.onCompleted: mask.fetch()

    Rectangle {
        objectName: "logoPlaceholder"
        anchors.fill: parent
        visible: !logo.ready
        radius: 4
        color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.15)
        Icon {
            anchors.centerIn: parent
            name: "tv"
            size: Theme.caption
            color: Theme.textSecondary
        }
    }

    // The Canvas loads the picture itself (asynchronously, through Qt's
    // picture cache), so it is fetched once and drawn from what was loaded.
    Canvas {
        id: mask
        objectName: "logoCanvas"
        /// The address whose picture is loaded and drawn, or "".
        property string loaded: ""
        property string requested: ""
        anchors.fill: parent
        visible: logo.ready

        function fetch() {
            const url = logo.source.toString()
            if (url === requested)
                return
            if (requested !== "")
                unloadImage(requested)
            requested = url
            loaded = ""
            if (url === "")
                return
            loadImage(url)
            settle()
        }
        function settle() {
            if (requested !== "" && isImageLoaded(requested) && !isImageError(requested)) {
                loaded = requested
                requestPaint()
            }
        }

        onImageLoaded: settle()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (loaded === "")
                return
            const size = ctx.createImageData(loaded)
            if (!size || size.width <= 0 || size.height <= 0)
                return
            // Canvas clips with antialiased edges, so the corners come out smooth.
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 4, 4)
            ctx.clip()
            // Scaled to fit, centred. The picture is drawn at its own size
            // under a scaling transform: given a smaller size, Canvas would
            // first shrink it without smoothing to the layout's size, which
            // loses detail and leaves it blurred on a high-density screen.
            // The transform is resolved at the device's pixels, smoothly.
            const scale = Math.min(width / size.width, height / size.height)
            ctx.translate((width - size.width * scale) / 2, (height - size.height * scale) / 2)
            ctx.scale(scale, scale)
            ctx.drawImage(loaded, 0, 0, size.width, size.height)
        }
    }
}
