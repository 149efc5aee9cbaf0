import QtQuick
import QtQuick.Controls
import Orvanta.Platform

// A sheet that suits the window it opens in: below Theme.wideBreakpoint it
// covers the whole window, as on a phone; on a wider window it is a centred
// panel of bounded width with rounded corners over the dimmed screen, as a
// desktop dialog is. Use it for every sheet a screen presents (details,
// pickers, questions); full-screen players are not sheets.
//
//     AdaptiveSheet {
//         id: detailSheet
//         objectName: "filmDetailSheet"
//         panelWidth: 820                 // optional: widest the panel gets
//         contentItem: Loader {           // made while shown, so it starts fresh
//             active: detailSheet.visible
//             sourceComponent: FilmDetailView { onDismissRequested: detailSheet.close() }
//         }
//     }
//     …  detailSheet.open()
//
// - `wide` says which form the sheet has, so content can adjust (e.g. a
//   close button in its own header instead of a drag handle).
// - `fitContent`: on a wide window the panel is as tall as its content's
//   implicit height (a short question) instead of using the window's height.
// - Escape closes it; on a wide window so does a click beside the panel.
//   Set `closePolicy` for a sheet that must not be dismissed that way.
// - It parents itself to the window's overlay, so it may be declared anywhere.
Popup {
    id: sheet

    /// Widest the panel gets on a wide window.
    property real panelWidth: Theme.sheetMaxWidth
    /// Tallest the panel gets on a wide window.
    property real panelMaxHeight: 1000
    /// On a wide window, size the panel to its content's implicit height.
    property bool fitContent: false
    readonly property bool wide: parent !== null && parent.width >= Theme.wideBreakpoint

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: wide ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape

    width: !parent ? 0 : wide ? Math.min(panelWidth, parent.width - 2 * Theme.sheetMargin) : parent.width
    height: !parent ? 0
          : !wide ? parent.height
          : Math.min(fitContent ? implicitHeight : panelMaxHeight, parent.height - 2 * Theme.sheetMargin)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    // Darkens the screen behind the panel (Material's own dim lightens a dark theme).
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    background: Rectangle {
        color: Theme.background
        radius: sheet.wide ? 14 : 0
        border.width: sheet.wide ? 1 : 0
        border.color: Theme.separator
    }
}
