pragma Singleton
import QtQuick

// Colours, sizes and spacing shared by every screen (dark appearance).
QtObject {
    readonly property color background: "#121214"
    readonly property color surface: "#1c1c1f"
    readonly property color surfaceRaised: "#26262a"
    readonly property color separator: "#33333a"
    readonly property color accent: "#3d8bfd"
    readonly property color textPrimary: "#f2f2f7"
    readonly property color textSecondary: "#9a9aa2"
    readonly property color red: "#ff453a"
    readonly property color yellow: "#ffd60a"
    readonly property color green: "#32d74b"

    // Type scale, in pixels.
    readonly property int largeTitle: 30
    readonly property int title: 24
    readonly property int title2: 20
    readonly property int title3: 18
    readonly property int headline: 16
    readonly property int body: 16
    readonly property int subheadline: 14
    readonly property int footnote: 13
    readonly property int caption: 12
    readonly property int caption2: 11

    readonly property int spacing: 8
    readonly property int padding: 16
    readonly property int radius: 10
    readonly property int rowHeight: 48
    readonly property int iconSize: 24

    // Window widths from which screens use a desktop layout: a navigation
    // rail instead of the bottom tab bar, panes side by side, sheets as
    // centred panels (AdaptiveSheet). Below it the phone layout stays.
    readonly property int wideBreakpoint: 900
    /// Widest a form or a text column gets on a wide window; it is centred.
    readonly property int formMaxWidth: 720
    /// Widest a sheet's panel gets on a wide window, and its gap to the window edge.
    readonly property int sheetMaxWidth: 760
    readonly property int sheetMargin: 32
}
