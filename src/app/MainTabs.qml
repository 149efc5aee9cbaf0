import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta.App
import Orvanta.Platform

// The tab screen: five tabs, the first shown first. A tab's screen is created
// the first time the tab is shown, so each screen starts its own loading then.
Page {
    id: tabs
    objectName: "tabScreen"

    /// Screens of the tabs by title; a tab without one shows an empty page with its title.
    property var screens: ({})
    readonly property alias currentIndex: bar.currentIndex

    readonly property var tabList: [
        { title: "Live", symbol: "tv" },
        { title: "Filme", symbol: "film" },
        { title: "Serien", symbol: "rectangle.stack" },
        { title: "Downloads", symbol: "arrow.down.circle" },
        { title: "Konto", symbol: "person.crop.circle" }
    ]

    /// Shows tab `index` (the tour and tests use it; the user taps the bar).
    function showTab(index) {
        bar.currentIndex = index
    }

    background: Rectangle { color: Theme.background }

    StackLayout {
        anchors.fill: parent
        currentIndex: bar.currentIndex

        Repeater {
            model: tabs.tabList

            Loader {
                id: tabLoader
                required property var modelData
                required property int index
                // Once created a screen stays, keeping its scroll position and loaded data.
                property bool created: false
                objectName: "tab" + modelData.title
                active: StackLayout.isCurrentItem || created
                onLoaded: created = true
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
        position: TabBar.Footer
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
