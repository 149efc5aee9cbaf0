import QtQuick
import QtQuick.Layouts
import Orvanta.Platform

// A hairline between two rows of a form section, indented like the rows' text.
Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: Theme.padding
    implicitHeight: 1
    color: Theme.separator
}
