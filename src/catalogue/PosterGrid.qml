pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvanta.Platform
import Orvanta.Catalogue

// The poster grid of the film and series tabs: adaptive columns of at least
// 110 px with 12 px between them, 16 px between rows, 12 px side margins and
// an 8 px top margin; cells are made only for rows in view.
//
// The model needs two roles: `name` (the title under the poster) and
// `poster` (the picture's address as text, empty for none).
//
// Mouse: a click activates a cell. Keyboard: the arrows move the current cell,
// Enter or Space activates it, Home/End jump to the first/last one. Pulling the
// grid down past its top by 70 px (or F5 in the screen) asks for a refresh.
GridView {
    id: grid
    objectName: "posterGrid"

    /// The placeholder symbol for posters that have not loaded.
    property string placeholderSymbol: "film"
    /// The colour behind the posters (rounds their corners).
    property color maskColor: Theme.background

    /// A cell was clicked or Enter pressed on it.
    signal activated(int index)
    /// The user pulled the grid down past its top.
    signal refreshRequested()

    readonly property int columns: layout.columns
    readonly property int rowSpacing: 16

    PosterGridLayout {
        id: layout
        // Both side margins; the grid itself lays out width − leftMargin, which holds
        // exactly `columns` cells because each cell carries one spacing.
        availableWidth: grid.width - 2 * grid.leftMargin
        minimumWidth: 110
        spacing: 12
    }
    FontMetrics {
        id: captionMetrics
        font.pixelSize: Theme.caption
    }

    leftMargin: 12
    rightMargin: 0 // each cell carries its own 12 px spacing on the right
    topMargin: 8
    bottomMargin: 16
    // A hair narrower, so rounding never drops the last column.
    cellWidth: layout.cellWidth - 0.01
    cellHeight: 160 + 6 + Math.ceil(2 * captionMetrics.lineSpacing) + rowSpacing
    focus: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    boundsBehavior: Flickable.DragOverBounds
    cacheBuffer: cellHeight
    reuseItems: true
    clip: true
    ScrollBar.vertical: ScrollBar {}

    onDragEnded: {
        if (contentY < originY - topMargin - 70)
            grid.refreshRequested()
    }

    // Films arrive (and a search narrows them) after the grid was made, which
    // leaves no current cell: the keyboard then starts on the first one.
    onActiveFocusChanged: grid.ensureCurrent()
    onCountChanged: grid.ensureCurrent()
    function ensureCurrent() {
        if (activeFocus && count > 0 && (currentIndex < 0 || currentIndex >= count))
            currentIndex = 0
    }

    Keys.onReturnPressed: grid.activate(grid.currentIndex)
    Keys.onEnterPressed: grid.activate(grid.currentIndex)
    Keys.onSpacePressed: grid.activate(grid.currentIndex)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) {
            grid.currentIndex = 0
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            grid.currentIndex = grid.count - 1
            event.accepted = true
        }
    }

    function activate(index) {
        if (index < 0 || index >= count)
            return
        currentIndex = index
        activated(index)
    }

    delegate: Item {
        id: slot
        required property int index
        required property string name
        required property string poster

        width: grid.cellWidth
        height: grid.cellHeight

        PosterCell {
            // Centred in the column, spacing on the right excluded.
            x: Math.round((grid.cellWidth - 12 - width) / 2)
            name: slot.name
            poster: slot.poster
            placeholderSymbol: grid.placeholderSymbol
            maskColor: grid.maskColor
            current: grid.activeFocus && grid.currentIndex === slot.index
            onClicked: {
                grid.forceActiveFocus()
                grid.activate(slot.index)
            }
        }
    }
}
