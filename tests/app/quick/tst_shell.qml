import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Account
import Orvanta.App
import Orvanta.Offline
import Orvanta.Platform

// The shell at a phone's and at a desktop window's width: the bottom tab bar
// or the navigation rail (same tabs, same order), and sheets that fill the
// window or open as a bounded centred panel, and the Konto and Downloads
// forms at a readable width.
Item {
    id: window
    width: 1280
    height: 800

    // The session's objects under names the screens' own properties do not hide.
    readonly property var session: appState
    readonly property var downloadsOfSession: downloadsStore
    readonly property var panelOfSession: panelConfigStore

    Component {
        id: tabsComponent
        MainTabs {}
    }

    Component {
        id: formTabsComponent
        MainTabs {
            screens: ({ "Downloads": downloadsScreen, "Konto": accountScreen })
        }
    }
    Component {
        id: downloadsScreen
        DownloadsView {
            downloads: window.downloadsOfSession
        }
    }
    Component {
        id: accountScreen
        AccountView {
            appState: window.session
            parental: parentalControl
            epg: guideStore
            profiles: profileStore
            recorder: recorderStore
            downloads: window.downloadsOfSession
            panelConfig: window.panelOfSession
        }
    }

    Component {
        id: sheetComponent
        AdaptiveSheet {
            contentItem: Rectangle { objectName: "sheetContent"; implicitHeight: 200; color: "red" }
        }
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function init() {
            window.width = 1280
            window.height = 800
        }

        function shown(item) {
            return item !== null && item.visible && item.width > 0 && item.height > 0
        }

        function test_railOrTabBar_data() {
            return [
                { tag: "phone", width: 430, height: 900, rail: false },
                { tag: "just below the breakpoint", width: Theme.wideBreakpoint - 1, height: 800, rail: false },
                { tag: "desktop", width: 1280, height: 800, rail: true },
            ]
        }

        function test_railOrTabBar(data) {
            window.width = data.width
            window.height = data.height
            const tabs = createTemporaryObject(tabsComponent, window, { width: data.width, height: data.height })
            verify(tabs)
            waitForRendering(tabs)
            compare(shown(findChild(tabs, "navigationRail")), data.rail)
            compare(shown(findChild(tabs, "tabBar")), !data.rail)

            const titles = ["Live", "Filme", "Serien", "Downloads", "Konto"]
            const prefix = data.rail ? "railButton" : "tabButton"
            let lastY = -1, lastX = -1
            for (let i = 0; i < titles.length; ++i) {
                const button = findChild(tabs, prefix + titles[i])
                verify(shown(button), titles[i])
                const at = button.mapToItem(tabs, 0, 0)
                // The rail runs top to bottom, the bar left to right, in the tabs' order.
                if (data.rail) {
                    verify(at.y > lastY, titles[i])
                    lastY = at.y
                } else {
                    verify(at.x > lastX, titles[i])
                    lastX = at.x
                }
            }
            // The page of a tab sits beside the rail, not under it.
            const live = findChild(tabs, "tabLive")
            compare(live.mapToItem(tabs, 0, 0).x, data.rail ? findChild(tabs, "navigationRail").width : 0)

            mouseClick(findChild(tabs, prefix + "Serien"))
            compare(tabs.currentIndex, 2)
            tryVerify(() => shown(findChild(tabs, "tabSerien")))
            verify(!findChild(tabs, "tabLive").visible)
        }

        function test_layoutFollowsTheWindowAndKeepsTheTab() {
            const tabs = createTemporaryObject(tabsComponent, window, { width: 1280, height: 800 })
            tabs.showTab(3)
            tabs.width = 430
            waitForRendering(tabs)
            verify(shown(findChild(tabs, "tabBar")))
            verify(findChild(tabs, "tabButtonDownloads").checked)
            tabs.width = 1280
            waitForRendering(tabs)
            verify(shown(findChild(tabs, "navigationRail")))
            verify(findChild(tabs, "railButtonDownloads").checked)
            verify(shown(findChild(tabs, "tabDownloads")))
        }

        function test_keyboardSwitchesTabs() {
            const tabs = createTemporaryObject(tabsComponent, window, { width: 1280, height: 800 })
            tabs.forceActiveFocus()
            keyClick(Qt.Key_5, Qt.ControlModifier)
            compare(tabs.currentIndex, 4)
            keyClick(Qt.Key_1, Qt.ControlModifier)
            compare(tabs.currentIndex, 0)
        }

        // Konto and Downloads: a centred column of bounded width beside the
        // rail; below the breakpoint the phone's full-width form.
        function test_formsKeepAReadableWidth_data() {
            return [
                { tag: "phone", width: 430, height: 900, wide: false },
                { tag: "desktop", width: 1280, height: 800, wide: true },
            ]
        }

        function test_formsKeepAReadableWidth(data) {
            window.width = data.width
            window.height = data.height
            const tabs = createTemporaryObject(formTabsComponent, window, { width: data.width, height: data.height })
            const page = data.width - (data.wide ? findChild(tabs, "navigationRail").width : 0)

            tabs.showTab(4)
            tryVerify(() => shown(findChild(tabs, "accountView")))
            const account = findChild(tabs, "accountView")
            compare(account.width, page)
            compare(account.wideWindow, data.wide)
            const column = findChild(account, "accountColumn")
            waitForRendering(account)
            const formWidth = data.wide ? Theme.formMaxWidth : page - 2 * Theme.padding
            compare(column.width, formWidth)
            compare(column.mapToItem(account, 0, 0).x, (page - formWidth) / 2)
            verify(shown(findChild(account, "sectionSpeicher")))
            verify(shown(findChild(account, "panelUrlField")))

            tabs.showTab(3)
            tryVerify(() => shown(findChild(tabs, "downloadsView")))
            const downloads = findChild(tabs, "downloadsView")
            compare(downloads.wideWindow, data.wide)
            tryVerify(() => shown(findChild(downloads, "speicherSection")))
            const figures = findChild(downloads, "speicherSection")
            const columnWidth = data.wide ? Theme.formMaxWidth : page
            compare(figures.width, columnWidth - 2 * Theme.padding)
            compare(figures.mapToItem(downloads, 0, 0).x, (page - columnWidth) / 2 + Theme.padding)

            // Narrowing the window past the breakpoint gives the phone's form back.
            if (data.wide) {
                tabs.width = 800
                tabs.showTab(4)
                tryCompare(account, "wideWindow", false)
                tryCompare(column, "width", 800 - 2 * Theme.padding)
                compare(column.mapToItem(account, 0, 0).x, Theme.padding)
            }
        }

        function test_sheetFillsOrIsBounded_data() {
            return [
                { tag: "phone", width: 430, height: 900, panel: false },
                { tag: "desktop", width: 1280, height: 800, panel: true },
            ]
        }

        function test_sheetFillsOrIsBounded(data) {
            window.width = data.width
            window.height = data.height
            const sheet = createTemporaryObject(sheetComponent, window)
            sheet.open()
            tryVerify(() => sheet.opened)
            const overlay = sheet.parent
            compare(overlay.width, data.width)
            compare(sheet.wide, data.panel)
            if (data.panel) {
                compare(sheet.width, Theme.sheetMaxWidth)
                compare(sheet.height, data.height - 2 * Theme.sheetMargin)
                compare(sheet.x, (data.width - sheet.width) / 2)
                compare(sheet.y, Theme.sheetMargin)
                // A short question sizes the panel to itself.
                sheet.fitContent = true
                compare(sheet.height, 200)
                compare(sheet.y, (data.height - 200) / 2)
                // A click beside the panel closes it, as a desktop dialog does.
                mouseClick(overlay, 20, 20)
                tryVerify(() => !sheet.visible)
            } else {
                compare(sheet.width, data.width)
                compare(sheet.height, data.height)
                compare(sheet.x, 0)
                compare(sheet.y, 0)
                mouseClick(overlay, 20, 20)
                verify(sheet.visible)
                keyClick(Qt.Key_Escape)
                tryVerify(() => !sheet.visible)
            }
        }
    }
}
