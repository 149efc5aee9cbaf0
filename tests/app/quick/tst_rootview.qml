import QtQuick
import QtTest
import Orvanta.App

Item {
    width: 430
    height: 900

    RootView {
        id: root
        anchors.fill: parent
        app: appState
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
            const titles = ["Live", "Filme", "Serien", "Downloads", "Konto"]
            for (let i = 0; i < titles.length; ++i)
                verify(findChild(root, "tabButton" + titles[i]) !== null, titles[i])

            tabs.showTab(2)
            tryVerify(() => findChild(root, "tabSerien").visible)

            appState.logout()
            tryVerify(() => findChild(root, "loginView") !== null)
        }
    }
}
