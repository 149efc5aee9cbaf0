import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform

// A full-width action button of the detail sheets: symbol and label, filled
// in the accent colour when `prominent`, outlined otherwise.
Button {
    id: button

    property string label
    property string symbol
    property bool prominent: false

    Layout.fillWidth: true
    implicitHeight: 44
    hoverEnabled: true
    Accessible.name: label
    font.pixelSize: Theme.body - 1

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
    Row {
        id: row
        spacing: 8
        anchors.centerIn: parent
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: button.font.pixelSize + 2
            color: button.prominent ? "white" : Theme.accent
        }
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font: button.font
            color: button.prominent ? "white" : Theme.accent
        }
    }
    }
    background: Rectangle {
        radius: 10
        color: button.prominent ? (button.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                                : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, button.hovered ? 0.22 : 0.14)
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.textPrimary
    }
}
