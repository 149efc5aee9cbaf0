import QtQuick
import QtQuick.Controls
import Orvanta.App
import Orvanta.Platform
import Orvanta.Parental
import Orvanta.Session

// Chooses the screen afresh whenever the session changes: the login screen
// while no line is active, the PIN gate while parental control is on and not
// yet unlocked in this run, otherwise the tab screen.
Item {
    id: root
    objectName: "rootView"

    required property AppState app
    required property ParentalControl parental
    /// Screens of the tabs by title ("Live", "Filme", …), as their areas provide them.
    property var screens: ({})

    readonly property bool hasLine: app.hasCreds
    readonly property bool gateNeeded: parental.isEnabled && !parental.unlockedThisSession
    readonly property string screen: !hasLine ? "login" : gateNeeded ? "gate" : "tabs"

    /// A reminder's "Jetzt ansehen": the Live tab plays the channel named `sender`
    /// (behind the PIN gate and the channel's own PIN where they apply).
    function zeigeSender(sender) {
        if (root.screen === "tabs" && content.item)
            content.item.spieleSender(sender)
    }

    Loader {
        id: content
        anchors.fill: parent
        // A Loader is a focus scope: without focus nothing on the screen it
        // shows gets the keyboard (Enter in the prefilled login form did nothing).
        focus: true
        sourceComponent: root.screen === "login" ? loginScreen
                       : root.screen === "gate" ? gateScreen : tabScreen
    }

    Component {
        id: loginScreen
        LoginView {
            app: root.app
            pairingView: pairingScreen
        }
    }

    Component {
        id: pairingScreen
        PairingView {
            app: root.app
        }
    }

    Component {
        id: gateScreen
        PinGate {
            objectName: "startGate"
            parental: root.parental
            title: "PIN eingeben"
            subtitle: "Kindersicherung ist aktiv"
            cancelable: false
            iconComponent: Component {
                Icon {
                    name: "lock.fill"
                    size: 44
                }
            }
            onSuccess: root.parental.unlockedThisSession = true
        }
    }

    Component {
        id: tabScreen
        MainTabs {
            screens: root.screens
        }
    }
}
