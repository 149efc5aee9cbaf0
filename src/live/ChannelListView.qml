import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Guide
import Orvanta.Parental
import Orvanta.Live

// The live-TV screen: category row, favourites, channels by group or counted,
// search, sort menu, guide sheet, and the start of playback (behind the PIN
// when the channel is protected).
Page {
    id: root

    required property AppState appState
    required property ChannelPrefs channelPrefs
    required property XmltvEpg epg
    required property ParentalControl parental
    /// Matches a playlist line's channels to the guide; "EPG zuordnen …" needs it.
    property GuideLinker guideLinker: null
    /// The full-screen player, made with `channel` (LiveStream) and `url`; it
    /// ends the cover by emitting `closed()` or `geschlossen()`.
    property Component playerComponent: null
    /// The group manager sheet, opened on the live groups; it closes itself
    /// through its `dismissRequested()` signal.
    property Component groupPickerComponent: Component {
        GroupPickerView {
            appState: root.appState
            channelPrefs: root.channelPrefs
            startScope: ChannelPrefs.Live
        }
    }

    /// Catch-up: the CatchupService, the ResumeStore and the on-demand player
    /// (SimplePlayerView) that replays archived programmes; without them nothing replays.
    property var catchup: null
    property var resume: null
    property Component archivePlayerComponent: null
    /// The archive request being answered, and its channel (for the way back to live).
    property int archiveTicket: 0
    property var archiveStream: null
    property bool archiveFromLive: false
    /// Why the last programme could not be replayed; empty otherwise.
    property string archiveError: ""
    readonly property bool replayable: root.catchup !== null && root.archivePlayerComponent !== null

    /// The channel in the player cover, or null.
    property var playing: null
    property alias search: channels.search
    property bool showEpg: false
    property bool showGroups: false
    readonly property alias model: channels
    /// Wide windows: the categories as a list beside the channels …
    readonly property bool wide: width >= 700
    /// … and, with room to spare, the selected channel's programme beside them.
    readonly property bool showGuidePane: width >= 1000
    /// The channel the guide pane shows: the list's current row.
    readonly property var selectedStream: {
        channels.visibleCount
        channels.favoriteCount
        // Another line may hold as many channels: its list still is a new one.
        root.appState.streamCount
        return list.currentIndex >= 0 ? channels.streamAt(list.currentIndex) : undefined
    }

    /// A channel starts playing (after the PIN where one is needed).
    signal playRequested(var stream, url url)

    function play(row) {
        const stream = channels.streamAt(row)
        if (stream === undefined)
            return
        if (channels.needsPin(row)) {
            pinSheet.stream = stream
            pinSheet.open()
            return
        }
        startPlaying(stream)
    }

    /// "EPG zuordnen …" for a channel, as its menu opens it.
    function openGuidePicker(streamId) {
        guidePicker.openFor(streamId)
    }
    function closeGuidePicker() {
        guidePicker.close()
    }

    function openRowMenu(row, x, y) {
        rowMenu.streamId = row.streamId
        rowMenu.isFavorite = row.isFavorite
        rowMenu.isMarkedLocked = row.isMarkedLocked
        rowMenu.canAssign = root.guideLinker !== null && root.guideLinker.canAssign(row.streamId)
        rowMenu.popup(row, x, y)
    }

    /// Locks a channel, or removes its lock; while protection is on, removing asks for the PIN.
    function toggleLock(streamId) {
        if (root.parental.isLocked(streamId) && root.parental.unlockNeedsPin()) {
            pinSheet.stream = null
            pinSheet.unlockId = streamId
            pinSheet.open()
            return
        }
        root.parental.setLocked(streamId, !root.parental.isLocked(streamId))
    }

    function startPlaying(stream) {
        const address = root.appState.liveAddress(stream)
        root.playing = stream
        root.playRequested(stream, address)
        if (!root.playerComponent)
            return
        zapper.setzeAktuell(stream.streamId)
        const player = root.playerComponent.createObject(playerHost, { channel: stream, url: address, zapper: zapper })
        if (!player)
            return
        player.anchors.fill = playerHost
        player.forceActiveFocus()
        // Zapping changes the channel inside this player: "Von Anfang an" follows the channel
        // shown now, not the one the player was opened with.
        if ("archiv" in player)
            player.archiv = Qt.binding(() => root.playing !== null && root.playing.hasArchive === true)
        if (player.vonAnfangAn)
            player.vonAnfangAn.connect((beginn, ende, titel) => root.playArchive(root.playing, beginn, ende, titel, true))
        for (const name of ["closed", "geschlossen"]) {
            if (player[name])
                player[name].connect(root.closePlayer)
        }
    }

    /// Plays the channel named `name` as soon as the list holds it (a
    /// reminder's "Jetzt ansehen"; the channels may still be loading).
    function spieleSender(name) {
        root.wartenderSender = name
        root.wartendenSenderSpielen()
    }
    property string wartenderSender: ""
    function wartendenSenderSpielen() {
        if (root.wartenderSender === "")
            return
        const row = channels.rowOfName(root.wartenderSender)
        if (row < 0)
            return
        root.wartenderSender = ""
        if (root.playing !== null)
            root.closePlayer()
        list.currentIndex = row
        root.play(row)
    }
    Connections {
        target: channels
        function onLayoutRecomputed() { root.wartendenSenderSpielen() }
    }

    /// Replays a programme of `stream`'s archive from its start (after the PIN where one is
    /// needed); `fromLive`: asked in the live player, whose way back leads to live again.
    function playArchive(stream, start, stop, title, fromLive) {
        if (!root.catchup || !stream)
            return
        const go = () => {
            root.archiveError = ""
            root.archiveStream = stream
            root.archiveFromLive = fromLive === true
            root.archiveTicket = root.catchup.request(stream, start, stop, title)
        }
        const row = channels.rowOf(stream.streamId)
        if (row >= 0 && channels.needsPin(row)) {
            pinSheet.stream = stream
            pinSheet.then = go
            pinSheet.open()
            return
        }
        go()
    }

    /// The same with the programme as a map {start, stop, title}.
    function playArchiveEntry(stream, entry) {
        root.playArchive(stream, entry.start, entry.stop, entry.title, false)
    }

    function openArchivePlayer(url, title, key) {
        if (!root.archivePlayerComponent)
            return
        root.showEpg = false
        const stream = root.archiveStream
        const fromLive = root.archiveFromLive
        root.closePlayer()
        root.playing = stream
        const resume = root.resume
        const player = root.archivePlayerComponent.createObject(playerHost, {
            url: url,
            title: title,
            startAt: resume ? resume.position(key) : 0,
            liveZurueck: fromLive,
            onClose: (position, length) => { if (resume) resume.save(key, position, length) }
        })
        if (!player)
            return
        player.anchors.fill = playerHost
        player.forceActiveFocus()
        // Opened from the guide: the guide sheet hands the focus back to the list when its
        // closing ends, after this; the keys belong to the player.
        if (epgSheet.visible) {
            const refocus = () => {
                epgSheet.closed.disconnect(refocus)
                if (player)
                    player.forceActiveFocus()
            }
            epgSheet.closed.connect(refocus)
        }
        // The player destroys itself; the cover only forgets it.
        player.geschlossen.connect(() => {
            if (root.playing === stream)
                root.playing = null
            list.forceActiveFocus()
        })
        player.zurueckZuLive.connect(() => Qt.callLater(() => root.startPlaying(stream)))
    }

    Connections {
        target: root.catchup
        ignoreUnknownSignals: true
        function onReady(ticket, url, title, key) {
            if (ticket === root.archiveTicket)
                root.openArchivePlayer(url, title, key)
        }
        function onFailed(ticket, text) {
            if (ticket === root.archiveTicket)
                root.archiveError = text
        }
    }

    function closePlayer() {
        for (let i = 0; i < playerHost.children.length; ++i)
            playerHost.children[i].destroy()
        root.playing = null
        list.forceActiveFocus()
    }

    function refresh() {
        root.appState.startLoad()
    }

    title: "Live"
    background: Rectangle { color: Theme.background }

    Component.onCompleted: channels.runStartUp()
    onShowEpgChanged: showEpg ? epgSheet.open() : epgSheet.close()
    onShowGroupsChanged: showGroups && groupPickerComponent ? groupsSheet.open() : groupsSheet.close()

    ChannelListModel {
        id: channels
        appState: root.appState
        channelPrefs: root.channelPrefs
        epg: root.epg
        parental: root.parental
    }

    // Zapping in the player walks the rows of this list; the list follows it,
    // so closing the player leaves the last channel selected.
    ZapModel {
        id: zapper
        objectName: "zapper"
        liste: channels
        onUmschalten: (name, adresse, streamId) => {
            const row = channels.rowOf(streamId)
            if (row < 0)
                return
            root.playing = channels.streamAt(row)
            list.currentIndex = row
        }
    }

    // Every tab stays made once shown: a hidden tab's keys must not compete
    // with the shown one's, or Qt fires neither.
    Shortcut {
        sequence: StandardKey.Find
        enabled: root.visible
        onActivated: searchField.forceActiveFocus()
    }
    Shortcut {
        sequence: "F5"
        enabled: root.visible
        onActivated: root.refresh()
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
                    objectName: "programmButton"
                    Accessible.name: "Programm"
                    ToolTip.text: "Programm"
                    ToolTip.visible: hovered
                    contentItem: Icon { name: "calendar"; size: 22; color: Theme.accent }
                    onClicked: root.showEpg = true
                }
                ToolButton {
                    objectName: "gruppenButton"
                    visible: root.groupPickerComponent !== null
                    Accessible.name: "Gruppen"
                    ToolTip.text: "Gruppen"
                    ToolTip.visible: hovered
                    contentItem: Icon { name: "list.bullet.indent"; size: 22; color: Theme.accent }
                    onClicked: root.showGroups = true
                }
                ToolButton {
                    id: menuButton
                    objectName: "menuButton"
                    Accessible.name: "Mehr"
                    contentItem: Icon { name: "ellipsis.circle"; size: 22; color: Theme.accent }
                    onClicked: optionsMenu.popup(menuButton, 0, menuButton.height)
                }
            }
        }

        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.maximumWidth: root.wide ? 520 : Number.POSITIVE_INFINITY
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            Layout.bottomMargin: 4
            placeholderText: "Sender suchen"
            text: channels.search
            onTextEdited: channels.search = text
            Keys.onDownPressed: list.forceActiveFocus()
            Keys.onEscapePressed: {
                searchField.clear()
                channels.search = ""
                list.forceActiveFocus()
            }
        }

        // A playlist is read even when some of its entries are broken; the user learns how many were left out.
        Label {
            textFormat: Text.PlainText
            objectName: "playlistSkippedLabel"
            visible: text !== ""
            text: root.appState.playlistSkippedText
            color: Theme.textSecondary
            font.pixelSize: Theme.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            Layout.bottomMargin: 4
        }
    }

    Menu {
        id: optionsMenu
        objectName: "optionsMenu"
        Menu {
            title: "Sortieren nach"
            MenuItem {
                objectName: "sortNumber"
                text: "Sendernummer"
                checkable: true
                checked: root.channelPrefs.sortMode === ChannelPrefs.Number
                onTriggered: root.channelPrefs.sortMode = ChannelPrefs.Number
            }
            MenuItem {
                objectName: "sortName"
                text: "Name"
                checkable: true
                checked: root.channelPrefs.sortMode === ChannelPrefs.Name
                onTriggered: root.channelPrefs.sortMode = ChannelPrefs.Name
            }
        }
        MenuItem {
            objectName: "ascendingItem"
            text: "Aufsteigend"
            checkable: true
            checked: root.channelPrefs.ascending
            onTriggered: root.channelPrefs.ascending = !root.channelPrefs.ascending
        }
        MenuSeparator {}
        MenuItem {
            objectName: "groupItem"
            text: "Nach Kategorie gruppieren"
            checkable: true
            checked: root.channelPrefs.groupByCategory
            onTriggered: root.channelPrefs.groupByCategory = !root.channelPrefs.groupByCategory
        }
        MenuSeparator {}
        MenuItem {
            objectName: "logoutItem"
            text: "Abmelden"
            contentItem: Label { text: "Abmelden"; color: Theme.red; leftPadding: 16 }
            onTriggered: root.appState.logout()
        }
    }

    // One menu for every row, so rows stay cheap.
    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property double streamId: -1
        property bool isFavorite: false
        property bool isMarkedLocked: false
        property bool canAssign: false
        MenuItem {
            objectName: "rowMenuFavorite"
            text: rowMenu.isFavorite ? "Kein Favorit" : "Favorit"
            onTriggered: root.channelPrefs.toggleFavorite(rowMenu.streamId)
        }
        MenuItem {
            objectName: "rowMenuLock"
            text: rowMenu.isMarkedLocked ? "Entsperren" : "Sperren"
            onTriggered: root.toggleLock(rowMenu.streamId)
        }
        MenuItem {
            objectName: "rowMenuGuide"
            text: "EPG zuordnen …"
            // Only a playlist line's channels are matched here; a panel names its ids itself.
            enabled: root.guideLinker !== null && rowMenu.canAssign
            height: enabled ? implicitHeight : 0
            visible: enabled
            onTriggered: guidePicker.openFor(rowMenu.streamId)
        }
    }

    GuideChannelPicker {
        id: guidePicker
        linker: root.guideLinker
    }

    // Wide: categories | channels (at a readable width) | guide pane.
    readonly property int categoryPaneWidth: wide ? 232 : 0
    readonly property int guidePaneWidth: showGuidePane ? Math.max(340, width - categoryPaneWidth - 720) : 0

    ListView {
        id: list
        objectName: "channelList"
        x: root.categoryPaneWidth
        width: root.width - root.categoryPaneWidth - root.guidePaneWidth
        height: parent.height
        clip: true
        focus: true
        model: channels
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        section.property: "section"
        section.criteria: ViewSection.FullString
        section.delegate: Rectangle {
            id: sectionHeader
            required property string section
            objectName: "sectionHeader"
            width: ListView.view.width
            height: 30
            color: Theme.background
            Label {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.leftMargin: Theme.padding
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                text: channels.sectionTitle(sectionHeader.section)
                color: Theme.textSecondary
                font.pixelSize: Theme.footnote
                font.weight: Font.DemiBold
            }
        }

        header: root.wide ? null : categorySection

        highlight: Rectangle { color: Theme.surfaceRaised }

        delegate: channelRow

        // Pull to refresh.
        onDragEnded: if (verticalOvershoot < -80) root.refresh()
        // The guide pane shows the current row: keep one once rows are there
        // (a reload of the list can leave none).
        onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0

        Keys.onReturnPressed: root.play(currentIndex)
        Keys.onEnterPressed: root.play(currentIndex)
        // The menu key (or Shift+F10) opens the current row's menu, as a right-click does.
        // Typing in the list starts a search.
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)))
                    && currentItem) {
                root.openRowMenu(currentItem, currentItem.width / 2, currentItem.height / 2)
                event.accepted = true
                return
            }
            if (event.text.length > 0 && event.text.trim().length > 0
                    && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
                searchField.forceActiveFocus()
                searchField.insert(searchField.length, event.text)
                channels.search = searchField.text
                event.accepted = true
            }
        }
    }

    Component {
        id: categorySection
        Column {
            // Ungrouped and filtered to nothing: the count section still stands, as "0 Sender".
            readonly property bool showsEmptyCount: root.channelPrefs !== null && !root.channelPrefs.groupByCategory
                                                    && root.appState.streamCount > 0
                                                    && channels.visibleCount - channels.favoriteCount === 0
            width: list.width
            // A fixed height, so the list places its first rows below the whole row at once.
            height: showsEmptyCount ? 108 : 78
            topPadding: 4
            bottomPadding: 4
            RowLayout {
                width: parent.width
                height: 30
                Label {
                    Layout.leftMargin: Theme.padding
                    text: "Kategorie"
                    color: Theme.textSecondary
                    font.pixelSize: Theme.footnote
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "clearCategoryButton"
                    visible: channels.selectedCategory !== ""
                    flat: true
                    text: "Alle"
                    font.pixelSize: Theme.caption
                    font.capitalization: Font.MixedCase
                    Layout.rightMargin: 8
                    Layout.preferredHeight: 30
                    topInset: 0
                    bottomInset: 0
                    onClicked: channels.selectCategory("")
                }
            }
            ListView {
                id: categoryRow
                objectName: "categoryRow"
                width: parent.width
                height: 40
                orientation: ListView.Horizontal
                spacing: 6
                leftMargin: Theme.padding
                rightMargin: Theme.padding
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: channels.categoryBar
                header: Item {
                    width: allButton.width + 6
                    height: 40
                    CategoryChip {
                        id: allButton
                        objectName: "allChannelsButton"
                        text: "Alle Sender"
                        selected: channels.selectedCategory === ""
                        onClicked: channels.selectCategory("")
                    }
                }
                delegate: CategoryChip {
                    required property var modelData
                    objectName: "category_" + modelData.categoryId
                    text: modelData.categoryName
                    selected: channels.selectedCategory === modelData.categoryId
                    onClicked: channels.selectCategory(modelData.categoryId)
                }
            }
            Item {
                width: parent.width
                height: 30
                visible: parent.showsEmptyCount
                Label {
                    objectName: "emptyCountHeader"
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.padding
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    text: "0 Sender"
                    color: Theme.textSecondary
                    font.pixelSize: Theme.footnote
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    // Wide: the categories as a list of their own, with the entries, order
    // and rules of the chip row above a narrow list.
    Loader {
        objectName: "categoryPane"
        active: root.wide
        width: root.categoryPaneWidth
        height: parent.height
        sourceComponent: Rectangle {
            color: Theme.background
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.separator
            }
            ListView {
                id: categoryList
                objectName: "categoryList"
                anchors.fill: parent
                anchors.rightMargin: 1
                clip: true
                model: channels.categoryBar
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                header: Column {
                    width: categoryList.width
                    RowLayout {
                        width: parent.width
                        height: 36
                        Label {
                            Layout.leftMargin: Theme.padding
                            text: "Kategorie"
                            color: Theme.textSecondary
                            font.pixelSize: Theme.footnote
                            font.weight: Font.DemiBold
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "clearCategoryButton"
                            visible: channels.selectedCategory !== ""
                            flat: true
                            text: "Alle"
                            font.pixelSize: Theme.caption
                            font.capitalization: Font.MixedCase
                            Layout.rightMargin: 8
                            Layout.preferredHeight: 30
                            topInset: 0
                            bottomInset: 0
                            onClicked: channels.selectCategory("")
                        }
                    }
                    CategoryEntry {
                        objectName: "allChannelsButton"
                        width: parent.width
                        text: "Alle Sender"
                        selected: channels.selectedCategory === ""
                        onClicked: channels.selectCategory("")
                    }
                }
                delegate: CategoryEntry {
                    required property var modelData
                    objectName: "category_" + modelData.categoryId
                    width: ListView.view.width
                    text: modelData.categoryName
                    selected: channels.selectedCategory === modelData.categoryId
                    onClicked: channels.selectCategory(modelData.categoryId)
                }
            }
        }
    }

    // Wide and roomy: the selected channel's programme beside the list.
    Loader {
        id: guidePaneLoader
        objectName: "guidePaneHost"
        active: root.showGuidePane
        x: root.width - root.guidePaneWidth
        width: root.guidePaneWidth
        height: parent.height
        sourceComponent: ChannelGuidePane {
            epg: root.epg
            stream: root.selectedStream
            isFavorite: list.currentItem ? list.currentItem.isFavorite : false
            isLocked: list.currentItem ? list.currentItem.isLocked : false
            onPlayClicked: root.play(list.currentIndex)
            replayable: root.replayable
            onArchiveClicked: (start, stop, title) => root.playArchive(root.selectedStream, start, stop, title, false)
            onPanelGuideWanted: if (root.catchup) root.catchup.loadPanelGuide(root.selectedStream)
        }
    }

    Connections {
        target: root.catchup
        ignoreUnknownSignals: true
        function onPanelGuideReady(streamId, rows) {
            const pane = guidePaneLoader.item
            if (pane)
                pane.setPanelRows(streamId, rows)
        }
    }

    component CategoryEntry: ItemDelegate {
        id: entry
        property bool selected: false
        height: 40
        leftPadding: Theme.padding
        rightPadding: Theme.padding
        font.pixelSize: Theme.subheadline
        font.weight: selected ? Font.DemiBold : Font.Normal
        contentItem: Label {
            textFormat: Text.PlainText
            text: entry.text
            font: entry.font
            color: entry.selected ? Theme.textPrimary : Theme.textSecondary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            anchors.topMargin: 2
            anchors.bottomMargin: 2
            radius: 8
            color: entry.selected ? Theme.surfaceRaised : entry.hovered ? Theme.surface : "transparent"
        }
    }

    component CategoryChip: Button {
        property bool selected: false
        flat: true
        height: 36
        topInset: 2
        bottomInset: 2
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: Theme.subheadline
        font.capitalization: Font.MixedCase
        font.weight: selected ? Font.DemiBold : Font.Normal
        contentItem: Label {
            textFormat: Text.PlainText
            text: parent.text
            font: parent.font
            color: parent.selected ? Theme.textPrimary : Theme.textSecondary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: parent.selected ? Theme.surfaceRaised : Theme.surface
        }
    }

    // Not a button: the swipe hands presses on its revealed items only to
    // items that use its attached signals (an AbstractButton there never
    // sees the press in Qt 6.4; the row takes it instead).
    component SwipeAction: Rectangle {
        id: action
        property string text
        property string iconName
        property color tint
        signal clicked()
        width: 84
        height: parent?.height ?? 56
        color: action.SwipeDelegate.pressed ? Qt.darker(action.tint, 1.15) : action.tint
        // Run after the release has been handled: closing the swipe while
        // it still handles the release leaves it half open in Qt 6.4.
        SwipeDelegate.onClicked: Qt.callLater(action.clicked)
        Accessible.role: Accessible.Button
        Accessible.name: action.text
        Accessible.onPressAction: action.clicked()
        Column {
            anchors.centerIn: parent
            spacing: 2
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: action.iconName
                size: 20
                color: "black"
            }
            Label {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: action.text
                font.pixelSize: Theme.caption2
                color: "black"
            }
        }
    }

    Component {
        id: channelRow
        SwipeDelegate {
            id: row
            required property int index
            required property var streamId
            required property string name
            required property string logo
            required property string subtitle
            required property bool isFavorite
            required property bool isLocked
            required property bool isMarkedLocked
            required property bool hasArchive

            objectName: "row_" + streamId
            width: ListView.view.width
            height: 56
            leftPadding: Theme.padding
            rightPadding: Theme.padding
            focusPolicy: Qt.NoFocus
            onClicked: {
                ListView.view.currentIndex = index
                root.play(index)
            }

            background: Rectangle {
                color: row.down ? Theme.surfaceRaised : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: Theme.padding + 60
                    width: parent.width - x
                    height: 1
                    color: Theme.separator
                }
            }

            // Trailing actions, the first one at the edge as on a phone; a
            // drag well past them runs that first one (full swipe).
            swipe.right: Item {
                id: actions
                // The swipe parents this item only after creating it.
                anchors.right: parent?.right
                width: 2 * 84
                height: parent?.height ?? 56
                SwipeAction {
                    objectName: "swipeLock"
                    text: row.isMarkedLocked ? "Entsperren" : "Sperren"
                    iconName: row.isMarkedLocked ? "lock.open" : "lock"
                    tint: Theme.red
                    onClicked: row.toggleLock()
                }
                SwipeAction {
                    objectName: "swipeFavorite"
                    z: 1
                    // Grows over the other action while a full swipe is armed.
                    x: row.fullSwipeArmed ? 0 : actions.width - width
                    width: row.fullSwipeArmed ? actions.width : 84
                    Behavior on x { NumberAnimation { duration: 120 } }
                    Behavior on width { NumberAnimation { duration: 120 } }
                    text: row.isFavorite ? "Kein Favorit" : "Favorit"
                    iconName: row.isFavorite ? "star.slash" : "star"
                    tint: Theme.yellow
                    onClicked: row.toggleFavorite()
                }
            }

            /// Letting go now runs the first action: the finger has gone this
            /// far left of where it was pressed.
            readonly property real fullSwipeDistance: Math.max(2 * 84 + 64, width * 0.6)
            property bool fullSwipeArmed: false

            // The toggles change the model, which may drop this delegate at
            // once (a favourite moves to its own section), so the swipe is
            // closed and the id read before, and nothing of the row is used after.
            function toggleFavorite() {
                const id = row.streamId
                row.swipe.close()
                root.channelPrefs.toggleFavorite(id)
            }
            function toggleLock() {
                const id = row.streamId
                row.swipe.close()
                root.toggleLock(id)
            }

            // SwipeDelegate stops its content at the actions' width and does
            // not say how far the finger went, so the drag is watched here
            // (a passive grab: the swipe itself keeps the mouse).
            PointHandler {
                id: dragWatch
                acceptedButtons: Qt.LeftButton
                onPointChanged: {
                    if (active)
                        row.fullSwipeArmed = row.swipe.position < 0
                                && dragWatch.point.position.x - dragWatch.point.pressPosition.x < -row.fullSwipeDistance
                }
                onActiveChanged: {
                    if (active || !row.fullSwipeArmed)
                        return
                    row.fullSwipeArmed = false
                    // After the release has been delivered: the swipe does
                    // not close while it is still pressed.
                    Qt.callLater(row.toggleFavorite)
                }
            }

            // Qt 6.4 recurses without end (and crashes) when a press lands on
            // the actions in the moment between a closing swipe reaching 0
            // and the end of its transition; this takes such a press instead.
            MouseArea {
                z: 100
                anchors.fill: parent
                enabled: row.swipe.complete && row.swipe.position === 0
                visible: enabled
            }

            contentItem: RowLayout {
                spacing: 8

                ChannelLogo {
                    objectName: "logoBox"
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 32
                    source: row.logo
                }

                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        textFormat: Text.PlainText
                        objectName: "nameLabel"
                        text: row.name
                        color: Theme.textPrimary
                        font.pixelSize: Theme.body
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "subtitleLabel"
                        visible: text !== ""
                        text: row.subtitle
                        color: Theme.textSecondary
                        font.pixelSize: Theme.caption2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                }

                Icon {
                    objectName: "archiveMark"
                    visible: row.hasArchive
                    name: "clock.arrow.circlepath"
                    size: Theme.caption
                    color: Theme.textSecondary
                    Accessible.name: "Mit Archiv"
                }
                Icon {
                    objectName: "favoriteMark"
                    visible: row.isFavorite
                    name: "star.fill"
                    size: Theme.caption
                    color: Theme.yellow
                }
                Icon {
                    objectName: "lockMark"
                    visible: row.isLocked
                    name: "lock.fill"
                    size: Theme.caption
                    color: Theme.red
                }
                Icon {
                    name: "play.circle.fill"
                    size: Theme.title3 + 6
                    color: Theme.accent
                }
            }

            // A MouseArea, not a TapHandler: the row, as a button, also takes
            // the right button and would play the channel (or ask for its PIN
            // over the menu); the area keeps that press from ever reaching it.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: (mouse) => root.openRowMenu(row, mouse.x, mouse.y)
            }
        }
    }

    // Centred states while there are no channels at all.
    ColumnLayout {
        objectName: "loadingOverlay"
        anchors.centerIn: parent
        visible: root.appState.isLoading && root.appState.streamCount === 0
        spacing: 12
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Label { text: "Lade Sender …"; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
    }

    ColumnLayout {
        objectName: "emptyOverlay"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        visible: !root.appState.isLoading && root.appState.streamCount === 0 && root.appState.hasError
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "antenna.radiowaves.left.and.right.slash"
            size: 44
            color: Theme.textSecondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Keine Sender"
            color: Theme.textPrimary
            font.pixelSize: Theme.title2
            font.weight: Font.Bold
        }
        Label {
            textFormat: Text.PlainText
            objectName: "emptyOverlayText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.appState.errorText
            color: Theme.textSecondary
        }
    }

    // Guide sheet over the visible channels.
    Popup {
        id: epgSheet
        objectName: "epgSheet"
        parent: Overlay.overlay
        width: parent ? parent.width : root.width
        height: parent ? parent.height : root.height
        modal: true
        padding: 0
        onClosed: root.showEpg = false
        contentItem: Loader {
            active: root.showEpg
            sourceComponent: EpgGrid {
                epg: root.epg
                streams: channels.visibleStreamsVariant()
                epgSource: root.appState.xmltvURLString
                onDismissRequested: root.showEpg = false
                replayable: root.replayable
                onArchiveRequested: (stream, start, stop, title) => root.playArchive(stream, start, stop, title, false)
            }
        }
    }

    AdaptiveSheet {
        id: groupsSheet
        objectName: "groupsSheet"
        onClosed: root.showGroups = false
        contentItem: Loader {
            id: groupsLoader
            active: root.showGroups
            focus: true
            sourceComponent: root.groupPickerComponent
        }
        Connections {
            target: groupsLoader.item
            ignoreUnknownSignals: true
            function onDismissRequested() { root.showGroups = false }
        }
    }

    // The question before a protected channel plays, or before its lock comes off.
    AdaptiveSheet {
        id: pinSheet
        objectName: "pinSheet"
        /// The channel to play after the PIN; null when a lock is to be removed.
        property var stream: null
        /// The channel whose lock the PIN removes (when `stream` is null).
        property double unlockId: -1
        /// The channel the right PIN opened: it starts once the sheet has closed,
        /// as a closing sheet hands the keyboard back to the list at its end
        /// and would take it from a player started before.
        property var playAfterClose: null
        /// What follows the right PIN instead of playing the channel live
        /// (a programme from its archive); run once the sheet has closed.
        property var then: null
        property var thenAfterClose: null
        panelWidth: 480
        panelMaxHeight: 520
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            stream = null
            unlockId = -1
            then = null
            const next = playAfterClose
            const go = thenAfterClose
            playAfterClose = null
            thenAfterClose = null
            if (go)
                go()
            else if (next)
                root.startPlaying(next)
        }
        // Made afresh for every question, so no old PIN or error shows.
        contentItem: Loader {
            active: pinSheet.opened
            sourceComponent: PinGate {
                objectName: "channelPinGate"
                parental: root.parental
                title: pinSheet.stream ? "\u201E" + pinSheet.stream.name + "\u201C ist gesperrt" : "Sperre aufheben"
                subtitle: "PIN eingeben"
                cancelable: true
                iconComponent: Qt.createComponent("PinLockIcon.qml")
                accept: pin => pinSheet.stream ? root.parental.tryPin(pin)
                                               : root.parental.setLocked(pinSheet.unlockId, false, pin)
                onSuccess: {
                    const stream = pinSheet.stream
                    if (stream) {
                        root.parental.unlockChannelForSession(stream.streamId)
                        if (pinSheet.then)
                            pinSheet.thenAfterClose = pinSheet.then
                        else
                            pinSheet.playAfterClose = stream
                    }
                    pinSheet.close()
                }
                onCancel: pinSheet.close()
            }
        }
    }

    // Catch-up feedback over everything: the address is being looked for, or none was found.
    Rectangle {
        objectName: "archiveStatus"
        parent: root.Overlay.overlay
        visible: (root.catchup !== null && root.catchup.isResolving) || root.archiveError !== ""
        z: 20
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        anchors.bottomMargin: 24
        width: statusRow.implicitWidth + 32
        height: statusRow.implicitHeight + 20
        radius: 10
        color: Theme.surfaceRaised
        RowLayout {
            id: statusRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                visible: root.archiveError === ""
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Label {
                objectName: "archiveStatusText"
                text: root.archiveError !== "" ? root.archiveError : "Archiv wird geöffnet …"
                color: Theme.textPrimary
            }
        }
        Timer {
            running: root.archiveError !== ""
            interval: 5000
            onTriggered: root.archiveError = ""
        }
    }

    // Full-screen cover for the player.
    Item {
        id: playerHost
        objectName: "playerHost"
        parent: root.Overlay.overlay
        anchors.fill: parent
        visible: root.playing !== null && root.playerComponent !== null
        z: 10
    }

    // The screenshot tour shows a row's swipe actions without a pointer drag.
    function showSwipeActions(streamId, shown) {
        const row = list.itemAtIndex(channels.rowOf(streamId))
        if (!row)
            return false
        if (shown)
            row.swipe.open(SwipeDelegate.Right)
        else
            row.swipe.close()
        return true
    }
}
