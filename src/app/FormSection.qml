import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform

// A grouped form section: a small header above a rounded box of rows and an
// explaining footer below; header and footer only when given.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias content: rows.data

    Layout.fillWidth: true
    spacing: 6

    Label {
        textFormat: Text.PlainText
        visible: section.header.length > 0
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing
        text: section.header
        font.pixelSize: Theme.footnote
        color: Theme.textSecondary
        leftPadding: Theme.padding
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight
        radius: Theme.radius
        color: Theme.surface
        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }

    Label {
        textFormat: Text.PlainText
        visible: section.footer.length > 0
        Layout.fillWidth: true
        text: section.footer
        wrapMode: Text.Wrap
        font.pixelSize: Theme.footnote
        color: Theme.textSecondary
        leftPadding: Theme.padding
        rightPadding: Theme.padding
    }
}
