import QtQuick
import QtQuick.Controls
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Live

// The group manager as a full-window sheet. A catalogue screen keeps one and
// opens it with its own catalogue:
//     GroupPickerSheet { id: groups; appState: Shared.app; channelPrefs: Shared.channelPrefs }
//     ToolButton { Accessible.name: "Gruppen"; onClicked: groups.openWith(ChannelPrefs.Series) }
// The view inside is made afresh for every opening, so marks and search start empty.
Popup {
    id: sheet
    objectName: "groupPickerSheet"

    required property AppState appState
    required property ChannelPrefs channelPrefs
    property int scope: ChannelPrefs.Live

    function openWith(startScope) {
        sheet.scope = startScope
        sheet.open()
    }

    parent: Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    background: Rectangle { color: Theme.background }

    contentItem: Loader {
        active: sheet.visible
        focus: true
        sourceComponent: GroupPickerView {
            appState: sheet.appState
            channelPrefs: sheet.channelPrefs
            startScope: sheet.scope
            onDismissRequested: sheet.close()
        }
    }
}
