import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.App
import Orvanta.Platform

// The tab screen: five tabs, the first shown first. A tab's screen is created
// the first time the tab is shown, so each screen starts its own loading then.
// On a window narrower than Theme.wideBreakpoint the tabs sit in a bar at the
// bottom, as on a phone; on a wider one in a navigation rail on the left.
// Ctrl+1 … Ctrl+5 switch tabs from the keyboard.
Page {
    id: tabs
    objectName: "tabScreen"

    /// Screens of the tabs by title; a tab without one shows an empty page with its title.
    property var screens: ({})
    property int currentIndex: 0
    /// The rail replaces the bottom bar.
    readonly property bool wide: width >= Theme.wideBreakpoint

    readonly property var tabList: [
        { title: "Live", symbol: "tv" },
        { title: "Filme", symbol: "film" },
        { title: "Serien", symbol: "rectangle.stack" },
        { title: "Downloads", symbol: "arrow.down.circle" },
        { title: "Konto", symbol: "person.crop.circle" }
    ]

    /// Shows tab `index` (the tour and tests use it; the user taps the bar or the rail).
    function showTab(index) {
        if (index >= 0 && index < tabList.length)
            currentIndex = index
    }

    /// Shows the Live tab and plays the channel named `sender` there.
    function spieleSender(sender) {
        showTab(0)
        const live = liveLoader.item
        if (live && live.spieleSender)
            live.spieleSender(sender)
    }

    readonly property var liveLoader: stackRepeater.itemAt(0)

    background: Rectangle { color: Theme.background }

    Repeater {
        model: tabs.tabList
        Item {
            id: tabKey
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (tabKey.index + 1)
                onActivated: tabs.showTab(tabKey.index)
            }
        }
    }

    Rectangle {
        id: rail
        objectName: "navigationRail"
        visible: tabs.wide
        width: visible ? 88 : 0
        height: parent.height
        color: Theme.surface

        Column {
            anchors.top: parent.top
            anchors.topMargin: 16
            width: parent.width
            spacing: 4

            Repeater {
                model: tabs.tabList

                ItemDelegate {
                    id: railButton
                    required property var modelData
                    required property int index
                    checked: tabs.currentIndex === index
                    objectName: "railButton" + modelData.title
                    width: rail.width
                    height: 64
                    padding: 0
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    Accessible.checked: checked
                    onClicked: tabs.showTab(index)
                    background: Item {}
                    contentItem: Column {
                        spacing: 4
                        topPadding: 4
                        // A pill behind the symbol marks the shown tab.
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 56
                            height: 32
                            radius: 16
                            color: railButton.checked ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.22)
                                 : railButton.hovered ? Theme.surfaceRaised : "transparent"
                            Icon {
                                anchors.centerIn: parent
                                name: railButton.modelData.symbol
                                color: railButton.checked ? Theme.accent : Theme.textSecondary
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: railButton.modelData.title
                            font.pixelSize: Theme.caption
                            font.weight: railButton.checked ? Font.DemiBold : Font.Normal
                            color: railButton.checked ? Theme.accent : Theme.textSecondary
                        }
                    }
                }
            }
        }
    }

    StackLayout {
        id: stack
        anchors.fill: parent
        anchors.leftMargin: rail.width
        currentIndex: tabs.currentIndex

        Repeater {
            id: stackRepeater
            model: tabs.tabList

            Loader {
                id: tabLoader
                required property var modelData
                required property int index
                // Once created a screen stays, keeping its scroll position and loaded data.
                property bool created: false
                objectName: "tab" + modelData.title
                active: StackLayout.isCurrentItem || created
                onLoaded: {
                    created = true
                    // A screen that declares `wideWindow` lays itself out for a desktop window.
                    if (item.wideWindow !== undefined)
                        item.wideWindow = Qt.binding(() => tabs.wide)
                }
                sourceComponent: tabs.screens[modelData.title] ?? placeholder

                Component {
                    id: placeholder
                    PlaceholderPage {
                        title: tabLoader.modelData.title
                    }
                }
            }
        }
    }

    footer: TabBar {
        id: bar
        objectName: "tabBar"
        visible: !tabs.wide
        position: TabBar.Footer
        currentIndex: tabs.currentIndex
        onCurrentIndexChanged: tabs.showTab(currentIndex)
        Material.background: Theme.surface

        Repeater {
            model: tabs.tabList

            TabButton {
                id: tabButton
                required property var modelData
                required property int index
                objectName: "tabButton" + modelData.title
                implicitHeight: 60
                contentItem: ColumnLayout {
                    spacing: 2
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: tabButton.modelData.symbol
                        color: tabButton.checked ? Theme.accent : Theme.textSecondary
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: tabButton.modelData.title
                        font.pixelSize: Theme.caption2
                        color: tabButton.checked ? Theme.accent : Theme.textSecondary
                    }
                }
            }
        }
    }
}
