import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.App
import Orvanta.Platform
import Orvanta.Shared

ApplicationWindow {
    id: window
    objectName: "mainWindow"

    width: 430
    height: 900
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Orvanta Player"

    Material.theme: Material.Dark
    Material.accent: Theme.accent
    Material.background: Theme.background
    color: Theme.background

    RootView {
        anchors.fill: parent
        app: Shared.app
    }
}
