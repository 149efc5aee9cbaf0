import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvanta.Platform
import Orvanta.Catalogue

// An episode's download button: its symbol follows the download entry's state
// (none, finished, failed, running with or without a known size).
AbstractButton {
    id: button

    /// SeriesDetailModel.DownloadState
    property int state: SeriesDetailModel.None
    /// 0 … 1 while running with a known size.
    property real progress: 0

    implicitWidth: 26
    implicitHeight: 26
    focusPolicy: Qt.NoFocus
    Accessible.name: state === SeriesDetailModel.Finished ? "Heruntergeladen"
                   : state === SeriesDetailModel.Failed ? "Download fehlgeschlagen"
                   : state === SeriesDetailModel.None ? "Laden" : "Wird geladen"

    contentItem: Item {
        Icon {
            objectName: "downloadSymbol"
            anchors.centerIn: parent
            visible: button.state === SeriesDetailModel.None || button.state === SeriesDetailModel.Finished
                     || button.state === SeriesDetailModel.Failed
            size: 24
            name: button.state === SeriesDetailModel.Finished ? "checkmark.circle.fill"
                : button.state === SeriesDetailModel.Failed ? "exclamationmark.circle" : "arrow.down.circle"
            color: button.state === SeriesDetailModel.Finished ? Theme.green
                 : button.state === SeriesDetailModel.Failed ? "#ff9f0a" : Theme.accent
        }
        BusyIndicator {
            objectName: "downloadSpinner"
            anchors.fill: parent
            padding: 0
            visible: running
            running: button.state === SeriesDetailModel.Indeterminate
        }
        // A ring filling clockwise from the top.
        Shape {
            objectName: "downloadRing"
            anchors.fill: parent
            visible: button.state === SeriesDetailModel.Progress
            ShapePath {
                strokeColor: Theme.separator
                strokeWidth: 3
                fillColor: "transparent"
                PathAngleArc { centerX: 13; centerY: 13; radiusX: 10; radiusY: 10; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: Theme.accent
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 13; centerY: 13; radiusX: 10; radiusY: 10
                    startAngle: -90
                    sweepAngle: 360 * Math.max(0, Math.min(1, button.progress))
                }
            }
        }
    }
}
