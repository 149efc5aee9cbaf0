import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.App
import Orvanta.Platform

// Stands in for a screen that is not built yet: the screen's title, nothing else.
Page {
    id: page
    objectName: "placeholderPage"

    property string symbol

    background: Rectangle { color: Theme.background }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spacing

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: page.symbol
            size: 48
            color: Theme.textSecondary
            visible: page.symbol.length > 0
        }
        Label {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: page.title
            font.pixelSize: Theme.title2
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
    }
}
