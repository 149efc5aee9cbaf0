import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Live
import Orvanta.Catalogue

// The Serien tab: a searchable grid of series covers that this screen loads for
// itself, a menu that loads one category or all series, the group manager, and
// the series detail as a sheet.
Page {
    id: root

    required property AppState appState
    required property ChannelPrefs channelPrefs
    /// DownloadsStore and ResumeStore for the detail sheet; either may be absent.
    property var downloads: null
    property var resume: null
    /// The full-screen player the detail sheet plays with.
    property Component playerComponent: null
    /// The group manager sheet, opened on the series groups; it closes itself
    /// through its `dismissRequested()` signal. The button shows only when given.
    property Component groupPickerComponent: Component {
        GroupPickerView {
            appState: root.appState
            channelPrefs: root.channelPrefs
            startScope: ChannelPrefs.Series
        }
    }

    property alias search: series.search
    readonly property alias model: series
    readonly property alias grid: grid
    /// The series whose detail sheet is open (a SeriesStream), or null.
    property var selected: null
    property bool showGroups: false
    /// The open detail screen, or null.
    readonly property var detail: detailLoader.item

    function open(row) {
        const s = series.seriesAt(row)
        if (s === undefined)
            return
        root.selected = s
    }

    function closeDetail() {
        root.selected = null
    }

    title: "Serien"
    background: Rectangle { color: Theme.background }

    // Each time the tab shows: whatever is still missing is fetched.
    Component.onCompleted: series.runStartUp()
    onVisibleChanged: if (visible) series.runStartUp()
    onSelectedChanged: selected !== null ? detailSheet.open() : detailSheet.close()
    onShowGroupsChanged: showGroups && groupPickerComponent ? groupsSheet.open() : groupsSheet.close()

    SeriesListModel {
        id: series
        appState: root.appState
        channelPrefs: root.channelPrefs
    }

    Shortcut {
        // One sequence only: Ctrl+F twice in one Shortcut makes it ambiguous and it never fires.
        sequence: StandardKey.Find
        enabled: root.visible && root.selected === null
        onActivated: searchField.forceActiveFocus()
    }
    Shortcut {
        sequence: StandardKey.Refresh
        enabled: root.visible && root.selected === null
        onActivated: series.reload()
    }

    header: ColumnLayout {
        spacing: 0

        ToolBar {
            Layout.fillWidth: true
            background: Rectangle { color: Theme.background }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.padding
                anchors.rightMargin: 4
                Label {
                    textFormat: Text.PlainText
                    objectName: "titleLabel"
                    text: root.title
                    color: Theme.textPrimary
                    font.pixelSize: Theme.largeTitle
                    font.weight: Font.Bold
                    Layout.fillWidth: true
                }
                ToolButton {
                    id: categoryButton
                    objectName: "categoryButton"
                    Accessible.name: "Kategorie"
                    ToolTip.text: "Kategorie"
                    ToolTip.visible: hovered
                    contentItem: Icon { name: "line.3.horizontal.decrease.circle"; size: 22; color: Theme.accent }
                    onClicked: categoryMenu.popup(categoryButton, 0, categoryButton.height)
                }
                ToolButton {
                    objectName: "gruppenButton"
                    visible: root.groupPickerComponent !== null
                    Accessible.name: "Gruppen verwalten"
                    ToolTip.text: "Gruppen verwalten"
                    ToolTip.visible: hovered
                    contentItem: Icon { name: "list.bullet.indent"; size: 22; color: Theme.accent }
                    onClicked: root.showGroups = true
                }
            }
        }

        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            Layout.bottomMargin: 4
            placeholderText: "Serie suchen"
            text: series.search
            onTextEdited: series.search = text
            Keys.onDownPressed: grid.forceActiveFocus()
            Keys.onEscapePressed: {
                searchField.clear()
                series.search = ""
                grid.forceActiveFocus()
            }
        }
    }

    Menu {
        id: categoryMenu
        objectName: "categoryMenu"
        MenuItem {
            objectName: "allCategories"
            text: "Alle Kategorien"
            onTriggered: series.chooseCategory("")
        }
        Instantiator {
            model: series.sichtbareKategorien
            delegate: MenuItem {
                required property var modelData
                text: modelData.categoryName
                // A provider's name as it stands: "Sport <HD>" keeps its "<HD>".
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: parent.text
                    font: parent.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onTriggered: series.chooseCategory(modelData.categoryId)
            }
            onObjectAdded: (index, object) => categoryMenu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => categoryMenu.removeItem(object)
        }
    }

    PosterGrid {
        id: grid
        anchors.fill: parent
        visible: series.count > 0
        model: series
        placeholderSymbol: "rectangle.stack"
        onActivated: index => root.open(index)
        // Arriving by keyboard (Down from the search field), Enter opens the first cover.
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        onRefreshRequested: series.reload()
        // Typing in the grid starts a search.
        Keys.onPressed: event => {
            if (event.text.length > 0 && event.text.trim().length > 0
                    && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
                searchField.forceActiveFocus()
                searchField.insert(searchField.length, event.text)
                series.search = searchField.text
                event.accepted = true
            }
        }
    }

    ColumnLayout {
        objectName: "loadingState"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        visible: series.loading && series.itemCount === 0
        spacing: 12
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Label { text: "Lade Serien …"; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 40
        visible: !(series.loading && series.itemCount === 0) && series.count === 0
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "rectangle.stack"
            size: 44
            color: Theme.textSecondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            objectName: "seriesEmptyText"
            text: root.appState.creds.isPlaylist ? "Diese Playlist enthält keine Serien." : "Keine Serien"
            color: Theme.textPrimary
            font.pixelSize: Theme.title3
            font.weight: Font.DemiBold
        }
    }

    AdaptiveSheet {
        id: detailSheet
        objectName: "detailSheet"
        // The player covers the window from the overlay; a modal sheet would keep its clicks.
        modal: !(root.detail && root.detail.player)
        // While an episode plays over the sheet, Esc and clicks belong to the player.
        closePolicy: root.detail && root.detail.player ? Popup.NoAutoClose
                   : detailSheet.wide ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape
        onClosed: {
            root.selected = null
            grid.forceActiveFocus()
        }
        contentItem: Loader {
            id: detailLoader
            active: root.selected !== null
            focus: true
            sourceComponent: SeriesDetailView {
                objectName: "seriesDetailView"
                focus: true
                show: root.selected
                appState: root.appState
                downloads: root.downloads
                resume: root.resume
                playerComponent: root.playerComponent
                playerHost: coverHost
                onClosed: root.selected = null
            }
        }
    }

    AdaptiveSheet {
        id: groupsSheet
        objectName: "groupsSheet"
        onClosed: root.showGroups = false
        contentItem: Loader {
            id: groupsLoader
            active: root.showGroups && root.groupPickerComponent !== null
            focus: true
            sourceComponent: root.groupPickerComponent
        }
        Connections {
            target: groupsLoader.item
            ignoreUnknownSignals: true
            function onDismissRequested() { root.showGroups = false }
        }
    }

    // Full-screen cover for the player, above the sheet.
    Item {
        id: coverHost
        objectName: "playerHost"
        parent: root.Overlay.overlay
        anchors.fill: parent
        visible: children.length > 0
        z: 10
    }
}
