import QtQuick
import QtTest
import Orvanta.Account
import Orvanta.App

Item {
    width: 430
    height: 900

    RootView {
        id: root
        anchors.fill: parent
        app: appState
        parental: parentalControl
    }

    Component {
        id: kontoScreen
        AccountView {
            appState: root.app
            parental: parentalControl
            epg: guideStore
            profiles: profileStore
            recorder: recorderStore
        }
    }

    TestCase {
        name: "RootView"
        when: windowShown

        function test_loginThenTabsThenLoginAgain() {
            appState.logout()
            tryVerify(() => findChild(root, "loginView") !== null)
            compare(findChild(root, "tabScreen"), null)

            findChild(root, "loginView").fill(demoUrl, "demo", "demo")
            findChild(root, "loginView").submit()
            tryVerify(() => findChild(root, "tabScreen") !== null, 10000)
            const tabs = findChild(root, "tabScreen")
            compare(tabs.currentIndex, 0)
            verify(findChild(root, "tabLive").visible)
            // The tab's page is really there, not just its slot.
            tryVerify(() => findChild(findChild(root, "tabLive"), "placeholderPage") !== null)
            const titles = ["Live", "Filme", "Serien", "Downloads", "Konto"]
            for (let i = 0; i < titles.length; ++i)
                verify(findChild(root, "tabButton" + titles[i]) !== null, titles[i])

            tabs.showTab(2)
            tryVerify(() => findChild(root, "tabSerien").visible)

            appState.logout()
            tryVerify(() => findChild(root, "loginView") !== null)
        }

        function test_pinGateBeforeTabsUntilRestart() {
            appState.logout()
            verify(parentalControl.setPin("2468"))
            // Without a line the login comes first, even with protection on.
            tryVerify(() => findChild(root, "loginView") !== null)
            compare(findChild(root, "startGate"), null)

            // A load left running by an earlier login keeps the button busy.
            tryVerify(() => !appState.isLoading, 15000)
            findChild(root, "loginView").fill(demoUrl, "demo", "demo")
            findChild(root, "loginView").submit()
            tryVerify(() => findChild(root, "startGate") !== null, 10000)
            compare(findChild(root, "tabScreen"), null)

            parentalControl.unlockedThisSession = true
            tryVerify(() => findChild(root, "tabScreen") !== null)
            // Once unlocked, the gate stays open for the rest of the run.
            appState.logout()
            tryVerify(() => findChild(root, "loginView") !== null)
            tryVerify(() => !appState.isLoading, 15000)
            findChild(root, "loginView").fill(demoUrl, "demo", "demo")
            findChild(root, "loginView").submit()
            tryVerify(() => findChild(root, "tabScreen") !== null, 10000)
            tryVerify(() => findChild(root, "startGate") === null)
            verify(parentalControl.disable("2468"))
            appState.logout()
        }

        function test_kontoLogoutReturnsToLogin() {
            root.screens = { "Konto": kontoScreen }
            if (!appState.hasCreds) {
                tryVerify(() => !appState.isLoading, 15000)
                findChild(root, "loginView").fill(demoUrl, "demo", "demo")
                findChild(root, "loginView").submit()
            }
            tryVerify(() => findChild(root, "tabScreen") !== null, 10000)
            // A load still running would keep the next login's button busy.
            tryVerify(() => !appState.isLoading, 15000)
            findChild(root, "tabScreen").showTab(4)
            tryVerify(() => findChild(root, "accountView") !== null && findChild(root, "accountView").visible)
            const logout = findChild(root, "logoutButton")
            findChild(root, "accountView").showSection("sectionAbmelden")
            tryVerify(() => logout.visible)
            mouseClick(logout)
            tryVerify(() => findChild(root, "loginView") !== null)
            verify(!appState.hasCreds)
            root.screens = {}
        }
    }
}
