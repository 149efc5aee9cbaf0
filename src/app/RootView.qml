import QtQuick
import QtQuick.Controls
import Orvanta.App
import Orvanta.Platform
import Orvanta.Session

// Chooses the screen afresh whenever the session changes: the login screen
// while no line is active, otherwise the tab screen.
Item {
    id: root
    objectName: "rootView"

    required property AppState app
    /// Screens of the tabs by title ("Live", "Filme", …), as their areas provide them.
    property var screens: ({})

    readonly property bool hasLine: app.hasCreds
    // The parental PIN gate goes between the login and the tabs: while it is
    // needed, `gate` is shown instead of the tabs.
    readonly property bool gateNeeded: false
    readonly property string screen: !hasLine ? "login" : gateNeeded ? "gate" : "tabs"

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: root.screen === "login" ? loginScreen
                       : root.screen === "gate" ? gateScreen : tabScreen
    }

    Component {
        id: loginScreen
        LoginView {
            app: root.app
        }
    }

    Component {
        id: gateScreen
        Item {}
    }

    Component {
        id: tabScreen
        MainTabs {
            screens: root.screens
        }
    }
}
