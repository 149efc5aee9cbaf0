import QtQuick
import Orvanta.Platform

// A symbol drawn from the bundled icon font: Icon { name: "play.circle.fill" }.
// Unknown names show a question mark so a missing mapping is seen, not hidden.
Text {
    id: icon
    textFormat: Text.PlainText

    property string name
    property real size: Theme.iconSize
    readonly property bool known: IconGlyphs.isKnown(name)

    text: known ? IconGlyphs.glyph(name) : IconGlyphs.fallbackGlyph
    color: Theme.textPrimary
    font.family: IconGlyphs.fontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
