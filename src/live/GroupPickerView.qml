import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Live

// The group manager: hide, show, mark and reorder the groups of the live,
// film and series catalogues. Every change is stored in ChannelPrefs at once,
// so closing the sheet any way loses nothing.
//
// Opening it from a catalogue screen: the simplest way is GroupPickerSheet,
//     GroupPickerSheet { id: groups; appState: Shared.app; channelPrefs: Shared.channelPrefs }
//     ... onClicked: groups.openWith(ChannelPrefs.Vod)      // or .Live, .Series
// or place the view itself in a full-window popup or page:
//     GroupPickerView {
//         appState: Shared.app; channelPrefs: Shared.channelPrefs
//         startScope: ChannelPrefs.Series
//         onDismissRequested: sheet.close()
//     }
// The view fetches the film and series groups itself when it first shows; the
// live groups are whatever the session holds.
Page {
    id: root
    objectName: "groupPickerView"

    required property AppState appState
    required property ChannelPrefs channelPrefs
    /// The catalogue shown first: ChannelPrefs.Live, .Vod or .Series.
    property int startScope: ChannelPrefs.Live
    /// Drag handles shown (the "Sortieren" mode).
    property bool editMode: false
    /// A move was refused because a search narrows the rows.
    property bool reorderRefused: false
    readonly property alias model: groups

    /// "OK" or Esc: the order is stored and the sheet should close.
    signal dismissRequested()

    function confirm() {
        groups.saveOrder()
        root.dismissRequested()
    }

    /// Moves the group at `row` by `step` rows (keyboard and tests); false when refused.
    function moveBy(row, step) {
        if (!groups.canReorder) {
            root.reorderRefused = true
            return false
        }
        if (!groups.move(row, row + step))
            return false
        list.currentIndex = row + step
        return true
    }

    background: Rectangle { color: Theme.background }
    focus: true

    Component.onCompleted: {
        groups.scope = root.startScope
        groups.load()
        list.forceActiveFocus()
    }

    GroupPickerModel {
        id: groups
        appState: root.appState
        channelPrefs: root.channelPrefs
        onSearchChanged: {
            root.reorderRefused = false
            if (searchField.text !== search)
                searchField.text = search
        }
    }

    Keys.onEscapePressed: root.confirm()

    header: ColumnLayout {
        spacing: 6

        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Theme.background }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 12
                ToolButton {
                    id: selectionButton
                    objectName: "auswahlButton"
                    text: "Auswahl"
                    font.capitalization: Font.MixedCase
                    onClicked: selectionMenu.popup(selectionButton, 0, selectionButton.height)
                }
                Label {
                    text: "Gruppen"
                    color: Theme.textPrimary
                    font.pixelSize: Theme.headline
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "sortierenButton"
                    text: root.editMode ? "Fertig" : "Sortieren"
                    font.capitalization: Font.MixedCase
                    onClicked: root.editMode = !root.editMode
                }
                ToolButton {
                    objectName: "okButton"
                    text: "OK"
                    font.capitalization: Font.MixedCase
                    font.weight: Font.DemiBold
                    onClicked: root.confirm()
                }
            }
        }

        TextField {
            id: searchField
            objectName: "groupSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            placeholderText: "Gruppe suchen"
            onTextEdited: groups.search = text
            Keys.onDownPressed: list.forceActiveFocus()
            Keys.onEscapePressed: event => {
                if (text === "") {
                    event.accepted = false
                    return
                }
                clear()
                groups.search = ""
                list.forceActiveFocus()
            }
        }

        // The segmented control "Bereich".
        Rectangle {
            objectName: "bereichPicker"
            Accessible.role: Accessible.PageTabList
            Accessible.name: "Bereich"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            implicitHeight: 34
            radius: 9
            color: Theme.surface
            RowLayout {
                anchors.fill: parent
                anchors.margins: 2
                spacing: 2
                Repeater {
                    model: [
                        { title: "Live", scope: ChannelPrefs.Live },
                        { title: "Filme", scope: ChannelPrefs.Vod },
                        { title: "Serien", scope: ChannelPrefs.Series }
                    ]
                    delegate: AbstractButton {
                        id: segment
                        required property var modelData
                        readonly property bool selected: groups.scope === modelData.scope
                        objectName: "scope" + modelData.title
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        text: modelData.title
                        checkable: true
                        checked: selected
                        onClicked: groups.scope = modelData.scope
                        background: Rectangle {
                            radius: 7
                            color: segment.selected ? Theme.surfaceRaised : "transparent"
                        }
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: segment.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: segment.selected ? Theme.textPrimary : Theme.textSecondary
                            font.pixelSize: Theme.subheadline
                            font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }
    }

    Menu {
        id: selectionMenu
        objectName: "auswahlMenu"
        SymbolMenuItem {
            objectName: "markAllItem"
            text: "Alle markieren"
            symbol: "checkmark.circle"
            onTriggered: groups.markAll()
        }
        SymbolMenuItem {
            objectName: "clearMarksItem"
            text: "Markierung aufheben"
            symbol: "circle"
            onTriggered: groups.clearMarks()
        }
        SymbolMenuItem {
            objectName: "markOccupiedItem"
            text: "Nur belegte Gruppen"
            symbol: "line.3.horizontal.decrease.circle"
            visible: groups.scope === ChannelPrefs.Live
            height: visible ? implicitHeight : 0
            onTriggered: groups.markOccupied()
        }
        MenuSeparator {}
        SymbolMenuItem {
            objectName: "sortNameItem"
            text: "Nach Name sortieren"
            symbol: "textformat.abc"
            onTriggered: groups.sortByName()
        }
        SymbolMenuItem {
            objectName: "sortCountItem"
            text: "Nach Sendernzahl sortieren"
            symbol: "number"
            visible: groups.scope === ChannelPrefs.Live
            height: visible ? implicitHeight : 0
            onTriggered: groups.sortByCount()
        }
        MenuSeparator {}
        SymbolMenuItem {
            objectName: "resetOrderItem"
            text: "Reihenfolge zurücksetzen"
            symbol: "arrow.counterclockwise"
            tint: Theme.red
            onTriggered: groups.resetOrder()
        }
    }

    component SymbolMenuItem: MenuItem {
        id: item
        property string symbol
        property color tint: Theme.textPrimary
        contentItem: RowLayout {
            spacing: 12
            Icon { name: item.symbol; size: 20; color: item.tint }
            Label { textFormat: Text.PlainText; text: item.text; color: item.tint; Layout.fillWidth: true }
        }
    }

    ListView {
        id: list
        objectName: "groupList"
        anchors.fill: parent
        clip: true
        focus: true
        model: groups
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        ScrollBar.vertical: ScrollBar {}
        highlight: Rectangle { color: Theme.surfaceRaised; visible: list.activeFocus }

        header: Item {
            width: list.width
            height: groups.itemCount === 0 ? 84 : 34
            Label {
                textFormat: Text.PlainText
                objectName: "groupHeader"
                x: Theme.padding
                y: 10
                text: groups.headerText
                color: Theme.textSecondary
                font.pixelSize: Theme.footnote
                font.weight: Font.DemiBold
            }
            RowLayout {
                objectName: "loadingRow"
                visible: groups.itemCount === 0
                x: Theme.padding
                y: 38
                spacing: 8
                BusyIndicator {
                    visible: root.loading
                    running: visible
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "emptyText"
                    // A failed load says why; "Keine Gruppen" would claim the provider has none.
                    text: root.loading ? "Gruppen werden geladen …" : groups.errorText || "Keine Gruppen"
                    color: !root.loading && groups.errorText ? Theme.red : Theme.textSecondary
                    wrapMode: Text.Wrap
                    Layout.maximumWidth: list.width - 2 * Theme.padding - 36
                }
            }
        }

        footer: Label {
            textFormat: Text.PlainText
            objectName: "groupFooter"
            width: list.width
            leftPadding: Theme.padding
            rightPadding: Theme.padding
            topPadding: 8
            bottomPadding: 16
            wrapMode: Text.Wrap
            color: !groups.canReorder && (root.editMode || root.reorderRefused) ? Theme.yellow : Theme.textSecondary
            font.pixelSize: Theme.footnote
            text: !groups.canReorder && (root.editMode || root.reorderRefused)
                  ? "Während der Suche lässt sich die Reihenfolge nicht ändern. Suche leeren, um zu sortieren."
                  : root.editMode ? "Am Griff rechts ziehen, um die Reihenfolge zu ändern."
                                  : "Kreis links = markieren. Auge rechts oder Tippen auf den Namen = ein-/ausblenden."
        }

        delegate: groupRow

        Keys.onPressed: event => {
            if (event.modifiers & Qt.AltModifier && (event.key === Qt.Key_Up || event.key === Qt.Key_Down)) {
                root.moveBy(list.currentIndex, event.key === Qt.Key_Up ? -1 : 1)
                event.accepted = true
            } else if (event.key === Qt.Key_Space && list.currentItem) {
                groups.toggleMark(list.currentItem.categoryId)
                event.accepted = true
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && list.currentItem) {
                groups.toggleVisibility(list.currentItem.categoryId)
                event.accepted = true
            } else if (event.text.trim().length > 0
                       && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
                // Typing in the list searches.
                searchField.forceActiveFocus()
                searchField.insert(searchField.length, event.text)
                groups.search = searchField.text
                event.accepted = true
            }
        }

        // Where a dragged group would land (in content coordinates, as the
        // list puts its children into its content item).
        Rectangle {
            id: dropMarker
            objectName: "dropMarker"
            property int target: -1
            visible: target >= 0
            z: 5
            x: Theme.padding
            width: list.width - 2 * Theme.padding
            height: 2
            color: Theme.accent
        }
    }

    readonly property bool loading: groups.isLoading || (groups.scope === ChannelPrefs.Live && root.appState.isLoading)

    Component {
        id: groupRow
        Item {
            id: row
            required property int index
            required property string categoryId
            required property string categoryName
            required property bool isHidden
            required property bool isMarked
            required property int channelCount

            objectName: "group_" + categoryId
            width: ListView.view.width
            height: 48
            opacity: handleArea.pressed ? 0.5 : 1

            Rectangle {
                anchors.bottom: parent.bottom
                x: Theme.padding + 36
                width: parent.width - x
                height: 1
                color: Theme.separator
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.padding - 6
                anchors.rightMargin: Theme.padding - 6
                spacing: 12

                ToolButton {
                    objectName: "mark_" + row.categoryId
                    Accessible.name: row.isMarked ? "Markierung aufheben" : "Markieren"
                    focusPolicy: Qt.NoFocus
                    Layout.preferredWidth: 36
                    contentItem: Icon {
                        name: row.isMarked ? "checkmark.circle.fill" : "circle"
                        color: row.isMarked ? Theme.accent : Theme.textSecondary
                        size: 22
                    }
                    onClicked: {
                        list.currentIndex = row.index
                        groups.toggleMark(row.categoryId)
                    }
                }

                // The rest of the row shows or hides the group.
                AbstractButton {
                    objectName: "visibility_" + row.categoryId
                    Accessible.name: row.categoryName + (row.isHidden ? ", ausgeblendet" : "")
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onClicked: {
                        list.currentIndex = row.index
                        groups.toggleVisibility(row.categoryId)
                    }
                    background: Item {}
                    contentItem: RowLayout {
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            objectName: "groupName"
                            text: row.categoryName
                            font.pixelSize: Theme.body
                            font.strikeout: row.isHidden
                            color: row.isHidden ? Theme.textSecondary : Theme.textPrimary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "channelCount"
                            visible: groups.scope === ChannelPrefs.Live
                            text: row.channelCount
                            font.pixelSize: Theme.caption
                            color: Theme.textSecondary
                        }
                        Icon {
                            name: row.isHidden ? "eye.slash" : "eye"
                            color: row.isHidden ? Theme.textSecondary : Theme.accent
                            size: 20
                        }
                    }
                }

                Icon {
                    id: handle
                    objectName: "handle_" + row.categoryId
                    visible: root.editMode && groups.canReorder
                    name: "line.3.horizontal"
                    color: Theme.textSecondary
                    size: 22
                    Layout.preferredWidth: 32
                    Layout.fillHeight: true

                    MouseArea {
                        id: handleArea
                        anchors.fill: parent
                        cursorShape: Qt.SizeVerCursor
                        preventStealing: true
                        property int target: -1
                        onPressed: list.currentIndex = row.index
                        onPositionChanged: mouse => {
                            const p = mapToItem(list.contentItem, mouse.x, mouse.y)
                            let to = list.indexAt(10, p.y)
                            if (to < 0)
                                to = p.y < 0 ? 0 : list.count - 1
                            target = to
                            const over = list.itemAtIndex(to)
                            dropMarker.target = to
                            if (over)
                                dropMarker.y = over.y + (to > row.index ? over.height : 0) - 1
                        }
                        onReleased: {
                            const from = row.index
                            const to = target
                            target = -1
                            dropMarker.target = -1
                            if (to >= 0 && to !== from)
                                root.moveBy(from, to - from)
                        }
                        onCanceled: {
                            target = -1
                            dropMarker.target = -1
                        }
                    }
                }
            }
        }
    }

    // The bottom action bar.
    footer: Rectangle {
        objectName: "aktionsLeiste"
        implicitHeight: actionColumn.implicitHeight + 20
        color: Theme.surface
        ColumnLayout {
            id: actionColumn
            anchors.fill: parent
            anchors.leftMargin: Theme.padding
            anchors.rightMargin: Theme.padding
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8
            Label {
                textFormat: Text.PlainText
                objectName: "selectionLabel"
                text: groups.selectionText
                color: Theme.textSecondary
                font.pixelSize: Theme.footnote
            }
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                Button {
                    objectName: "ausblendenButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: groups.canHide
                    highlighted: true
                    Material.background: Theme.red
                    text: "Ausblenden"
                    icon.source: ""
                    font.capitalization: Font.MixedCase
                    contentItem: ActionLabel { symbol: "eye.slash"; text: "Ausblenden"; enabledLook: parent.enabled }
                    onClicked: groups.hideMarked()
                }
                Button {
                    objectName: "einblendenButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: groups.canShow
                    flat: false
                    text: "Einblenden"
                    font.capitalization: Font.MixedCase
                    contentItem: ActionLabel { symbol: "eye"; text: "Einblenden"; enabledLook: parent.enabled }
                    onClicked: groups.showMarked()
                }
            }
        }
    }

    component ActionLabel: RowLayout {
        property string symbol
        property string text
        property bool enabledLook: true
        spacing: 6
        Item { Layout.fillWidth: true }
        Icon {
            name: parent.symbol
            size: 18
            color: parent.enabledLook ? Theme.textPrimary : Theme.textSecondary
        }
        Label {
            textFormat: Text.PlainText
            text: parent.text
            color: parent.enabledLook ? Theme.textPrimary : Theme.textSecondary
        }
        Item { Layout.fillWidth: true }
    }
}
