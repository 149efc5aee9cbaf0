pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Live
import Orvanta.Catalogue

// The Filme tab: a searchable poster grid of the films last loaded, a menu
// that loads one category or all films, the group manager button, and the
// film detail as a sheet.
//
// Keyboard: Ctrl+F searches, ↓ from the search moves into the grid, arrows
// move, Enter opens the detail, Esc closes it; F5 reloads.
Page {
    id: root

    required property AppState appState
    required property ChannelPrefs channelPrefs
    /// The film detail sheet's content, made with `movie` (VodStream); it asks
    /// to close with `dismissRequested()`. Without it, opening does nothing.
    property Component detailComponent: null
    /// The group manager sheet; the button shows only when given.
    property Component groupPickerComponent: null

    /// Whether a film's detail sheet is open.
    property bool detailOpen: false
    /// The film whose detail sheet is open.
    property var selected: null
    property bool showGroups: false
    property alias search: films.search
    readonly property alias model: films
    readonly property alias grid: grid

    function openFilm(row) {
        if (!root.detailComponent || row < 0 || row >= films.count)
            return
        root.selected = films.filmAt(row)
        root.detailOpen = true
    }

    function openCategoryMenu() {
        categoryMenu.popup(categoryButton, 0, categoryButton.height)
    }

    function closeFilm() {
        root.detailOpen = false
    }

    title: "Filme"
    background: Rectangle { color: Theme.background }

    onDetailOpenChanged: detailOpen ? detailSheet.open() : detailSheet.close()
    onShowGroupsChanged: showGroups && groupPickerComponent ? groupsSheet.open() : groupsSheet.close()

    VodListModel {
        id: films
        appState: root.appState
        channelPrefs: root.channelPrefs
        // Each time the tab shows, films still missing (after a line change, a failed load) are fetched.
        shown: root.visible
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: root.visible && !root.detailOpen
        onActivated: searchField.forceActiveFocus()
    }
    Shortcut {
        sequence: "F5"
        enabled: root.visible && !root.detailOpen
        onActivated: films.refresh()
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
                    Accessible.name: "Kategorien"
                    ToolTip.text: "Kategorien"
                    ToolTip.visible: hovered
                    contentItem: Icon { name: "line.3.horizontal.decrease.circle"; size: 22; color: Theme.accent }
                    onClicked: root.openCategoryMenu()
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
            objectName: "filmSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            Layout.bottomMargin: 4
            placeholderText: "Film suchen"
            text: films.search
            onTextEdited: films.search = text
            Keys.onDownPressed: grid.forceActiveFocus()
            Keys.onEscapePressed: {
                searchField.clear()
                films.search = ""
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
            onTriggered: films.chooseCategory("")
        }
    }
    // One entry per visible category, after "Alle Kategorien", in menu order.
    Instantiator {
        model: films.sichtbareKategorien
        delegate: MenuItem {
            required property var modelData
            objectName: "category_" + modelData.categoryId
            text: modelData.categoryName
            // A provider's name as it stands: "Sport <HD>" keeps its "<HD>".
            contentItem: Label {
                textFormat: Text.PlainText
                text: parent.text
                font: parent.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            onTriggered: films.chooseCategory(modelData.categoryId)
        }
        onObjectAdded: (index, object) => categoryMenu.insertItem(index + 1, object)
        onObjectRemoved: (index, object) => categoryMenu.removeItem(object)
    }

    ColumnLayout {
        objectName: "loadingIndicator"
        visible: films.showsProgress
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        spacing: Theme.spacing
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: films.showsProgress
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Lade Filme …"
            color: Theme.textSecondary
            font.pixelSize: Theme.subheadline
        }
    }

    Label {
        objectName: "playlistWithoutFilms"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        width: parent.width - 2 * Theme.padding
        visible: root.appState.creds.isPlaylist
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Diese Playlist enthält keine Filme."
        color: Theme.textSecondary
        font.pixelSize: Theme.title3
    }

    PosterGrid {
        id: grid
        anchors.fill: parent
        visible: !films.showsProgress && !root.appState.creds.isPlaylist
        model: films
        placeholderSymbol: "film"
        onActivated: index => root.openFilm(index)
        onRefreshRequested: films.refresh()
    }

    AdaptiveSheet {
        id: detailSheet
        objectName: "detailSheet"
        panelWidth: 720
        // The player covers the window from the overlay; a modal sheet would keep its clicks.
        modal: !(detailLoader.item && detailLoader.item.playing)
        // While a film plays over the sheet, Esc belongs to the player.
        closePolicy: detailLoader.item && detailLoader.item.playing ? Popup.NoAutoClose
                                                                     : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Theme.surface }
        onClosed: {
            root.detailOpen = false
            grid.forceActiveFocus()
        }
        contentItem: Loader {
            id: detailLoader
            active: root.detailOpen && root.selected !== null
            focus: true
            sourceComponent: root.detailComponent
            onLoaded: {
                item.movie = root.selected
                item.forceActiveFocus()
                item.dismissRequested.connect(root.closeFilm)
            }
        }
    }

    AdaptiveSheet {
        id: groupsSheet
        objectName: "groupsSheet"
        onClosed: root.showGroups = false
        contentItem: Loader {
            active: root.showGroups
            sourceComponent: root.groupPickerComponent
        }
    }
}
