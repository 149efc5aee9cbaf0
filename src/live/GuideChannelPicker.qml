import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Live

// "EPG zuordnen …": the user names the guide channel a playlist channel takes
// its programmes from, or "Kein EPG". The list is searched as one types; each
// guide channel shows what it runs next, so a look tells the right one apart.
//     GuideChannelPicker { id: picker; linker: Shared.guideLinker }
//     … picker.openFor(streamId)
AdaptiveSheet {
    id: sheet
    objectName: "guideChannelPicker"

    property GuideLinker linker: null
    property double streamId: -1
    property var choices: []

    function openFor(id) {
        sheet.streamId = id
        search.text = ""
        sheet.refresh()
        sheet.open()
        search.forceActiveFocus()
    }
    function refresh() {
        sheet.choices = sheet.linker ? sheet.linker.guideChannels(search.text, sheet.streamId) : []
        list.currentIndex = -1
    }
    function choose(guideId) {
        if (sheet.linker)
            sheet.linker.assign(sheet.streamId, guideId)
        sheet.close()
    }

    panelWidth: 620
    panelMaxHeight: 760

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.spacing
            Layout.topMargin: Theme.spacing
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: "EPG zuordnen"
                    font.pixelSize: Theme.title3
                    font.bold: true
                }
                Label {
                    objectName: "guidePickerChannel"
                    Layout.fillWidth: true
                    text: sheet.linker && sheet.streamId >= 0 ? sheet.linker.titleOf(sheet.streamId) : ""
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "guidePickerCurrent"
                    Layout.fillWidth: true
                    text: sheet.visible && sheet.linker ? sheet.linker.currentText(sheet.streamId) : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.footnote
                    elide: Text.ElideRight
                }
            }
            ToolButton {
                objectName: "guidePickerClose"
                text: "\u2715"
                Accessible.name: "Schließen"
                onClicked: sheet.close()
            }
        }

        TextField {
            id: search
            objectName: "guideSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            placeholderText: "EPG-Sender suchen …"
            onTextEdited: sheet.refresh()
            Keys.onDownPressed: { list.forceActiveFocus(); list.currentIndex = 0 }
            Keys.onReturnPressed: if (sheet.choices.length > 0) sheet.choose(sheet.choices[0].id)
            Keys.onEnterPressed: if (sheet.choices.length > 0) sheet.choose(sheet.choices[0].id)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
            Button {
                objectName: "guideChoiceNone"
                text: "Kein EPG"
                font.capitalization: Font.MixedCase
                onClicked: sheet.choose("")
            }
            Button {
                objectName: "guideChoiceAuto"
                text: "Automatisch"
                font.capitalization: Font.MixedCase
                visible: sheet.visible && sheet.linker !== null && sheet.linker.hasChoice(sheet.streamId)
                onClicked: {
                    sheet.linker.clearChoice(sheet.streamId)
                    sheet.close()
                }
            }
            Item { Layout.fillWidth: true }
        }

        ListView {
            id: list
            objectName: "guideChoiceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.choices
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            Keys.onReturnPressed: if (currentIndex >= 0) sheet.choose(sheet.choices[currentIndex].id)
            Keys.onEnterPressed: if (currentIndex >= 0) sheet.choose(sheet.choices[currentIndex].id)
            Keys.onUpPressed: (event) => {
                if (currentIndex <= 0)
                    search.forceActiveFocus()
                else
                    decrementCurrentIndex()
            }
            delegate: ItemDelegate {
                id: choice
                required property var modelData
                required property int index
                objectName: "guideChoice_" + modelData.id
                width: ListView.view.width
                highlighted: ListView.isCurrentItem || modelData.chosen
                onClicked: sheet.choose(modelData.id)
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: choice.modelData.name + "  \u00B7  " + choice.modelData.id
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: choice.modelData.programme
                        color: Theme.textSecondary
                        font.pixelSize: Theme.footnote
                        elide: Text.ElideRight
                    }
                }
            }
            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "Kein EPG-Sender gefunden."
                color: Theme.textSecondary
            }
        }
    }
}
