pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta.Platform
import Orvanta.Session
import Orvanta.Parental
import Orvanta.Guide
import Orvanta.Offline
import Orvanta.Panel
import Orvanta.Playback
import Orvanta.Live
import Orvanta.Account

// The Konto tab: the active line and the panel server, parental control,
// the guide, profiles, recordings and storage counts, logout and the version
// line, as one form. It keeps only what is being typed; every change goes to
// the shared objects. On a wide window the form keeps a readable width, centred.
Page {
    id: root
    objectName: "accountView"

    required property AppState appState
    required property ParentalControl parental
    required property XmltvEpg epg
    required property ProfileStore profiles
    required property Recorder recorder
    property DownloadsStore downloads: null
    /// The ResumeStore; typed loosely so the form needs no player module.
    property QtObject resume: null
    property PanelConfig panelConfig: null
    /// The playlist line's guide matching, for the review list; null hides it.
    property GuideLinker guideLinker: null
    /// The window is past Theme.wideBreakpoint (set by the tab screen).
    property bool wideWindow: false

    readonly property alias model: account
    property alias pinInput: pinField.text
    property alias pinConfirm: confirmField.text
    property alias disablePin: disableField.text
    property alias newProfileName: profileNameField.text
    property alias panelURLInput: panelUrlField.text
    property alias guideSourceInput: guideSourceField.text

    function addGuideSource() {
        if (account.addGuideSource(guideSourceField.text))
            guideSourceField.clear()
    }

    function savePin() {
        if (account.savePin(pinField.text, confirmField.text)) {
            pinField.clear()
            confirmField.clear()
        }
    }
    function disableProtection() {
        if (account.disableProtection(disableField.text))
            disableField.clear()
    }
    /// Scrolls the form so that the section named `name` ("sectionProfile", …) shows at the top.
    function showSection(name) {
        for (let i = 0; i < form.children.length; ++i) {
            const section = form.children[i]
            if (section.objectName === name) {
                flick.contentY = Math.max(0, Math.min(section.y, flick.contentHeight - flick.height))
                return true
            }
        }
        return false
    }
    function applyPanelURL() {
        account.applyPanelURL(panelUrlField.text)
    }
    function createProfile() {
        if (account.createProfile(profileNameField.text))
            profileNameField.clear()
    }

    title: "Konto"
    background: Rectangle { color: Theme.background }

    // Counts are read afresh whenever the tab comes into view.
    onVisibleChanged: if (visible) account.refreshCounts()

    AccountModel {
        id: account
        appState: root.appState
        parental: root.parental
        epg: root.epg
        profiles: root.profiles
        recorder: root.recorder
        downloads: root.downloads
        resume: root.resume
        panelConfig: root.panelConfig
    }

    header: ToolBar {
        // The large title keeps clear of the window's top edge.
        topPadding: 12
        background: Rectangle { color: Theme.background }
        Label {
            textFormat: Text.PlainText
            objectName: "titleLabel"
            anchors.left: parent.left
            anchors.leftMargin: form.x
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: Theme.textPrimary
            font.pixelSize: Theme.largeTitle
            font.weight: Font.Bold
        }
    }

    Flickable {
        id: flick
        objectName: "accountForm"
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            objectName: "accountColumn"
            x: (flick.width - width) / 2
            y: 8
            width: root.wideWindow ? Math.min(flick.width - 2 * Theme.padding, Theme.formMaxWidth)
                                   : flick.width - 2 * Theme.padding
            spacing: 22

            FormSection {
                objectName: "sectionPanel"
                title: "Panel"
                ValueRow { objectName: "adresseRow"; label: "Adresse"; value: account.panelAddress }
                ValueRow { objectName: "benutzerRow"; label: "Benutzer"; value: account.userName; last: root.panelConfig === null && !skippedRow.visible }
                ValueRow {
                    id: skippedRow
                    objectName: "playlistSkippedRow"
                    visible: root.appState.playlistSkipped > 0
                    label: "Fehlerhafte Einträge übersprungen"
                    value: String(root.appState.playlistSkipped)
                    last: root.panelConfig === null
                }

                // Where film details, ratings and pairing are asked.
                FormRow {
                    objectName: "panelServerRow"
                    visible: root.panelConfig !== null
                    Label {
                        id: panelServerLabel
                        text: "Panel-Server"
                        color: Theme.textPrimary
                    }
                    TextField {
                        id: panelUrlField
                        objectName: "panelUrlField"
                        text: account.panelURL
                        placeholderText: "https://…"
                        // Reads as the value beside it, as in the rows above.
                        font: panelServerLabel.font
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        selectByMouse: true
                        horizontalAlignment: Text.AlignRight
                        color: Theme.textSecondary
                        background: Item {}
                        Layout.fillWidth: true
                        Accessible.name: "Panel-Server"
                        onAccepted: root.applyPanelURL()
                        // Escape drops what was typed; the field follows the address in force again.
                        Keys.onEscapePressed: text = Qt.binding(() => account.panelURL)
                    }
                }
                FormRow {
                    objectName: "panelServerActions"
                    visible: root.panelConfig !== null
                    last: account.panelURLMessage === "" && !account.panelURLOverridden
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "panelUrlDefaultButton"
                        visible: !account.panelURLIsDefault
                        text: "Standard"
                        flat: true
                        font.capitalization: Font.MixedCase
                        onClicked: account.resetPanelURL()
                    }
                    Button {
                        objectName: "panelUrlApplyButton"
                        text: "Übernehmen"
                        enabled: panelUrlField.text.trim() !== account.panelURL
                        flat: true
                        font.capitalization: Font.MixedCase
                        onClicked: root.applyPanelURL()
                    }
                }
                CaptionRow {
                    objectName: "panelUrlOverrideNote"
                    visible: root.panelConfig !== null && account.panelURLOverridden && account.panelURLMessage === ""
                    text: "Für diesen Start gilt die Adresse aus --panel-url; eine hier gespeicherte gilt ab dem nächsten Start ohne sie."
                    last: true
                }
                CaptionRow {
                    objectName: "panelUrlMessage"
                    visible: root.panelConfig !== null && account.panelURLMessage !== ""
                    text: account.panelURLMessage
                    textColor: account.panelURLRefused ? Theme.red : Theme.textSecondary
                    last: true
                }
            }

            FormSection {
                objectName: "sectionKindersicherung"
                title: "Kindersicherung"
                footer: "Sperrt FSK-18-Sender und einzelne Kanäle. Der PIN wird nur als Hash gespeichert. Einzelne Sender sperrst du in der Live-Liste über das Menü."

                // Switched on.
                ValueRow {
                    objectName: "statusRow"
                    visible: root.parental.isEnabled
                    label: "Status"
                    value: "aktiv"
                }
                // Rows a Repeater rebuilds sit in a Column, not in the layout itself:
                // Qt 6.4 layouts can read a destroyed delegate when a resize meets a
                // rebuild (a profile removed while the window changes size).
                Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: root.parental.isEnabled ? account.lockedChannels : []
                        delegate: FormRow {
                            id: lockedRow
                            width: parent ? parent.width : 0
                            required property var modelData
                            objectName: "locked_" + modelData.channelId
                            Label {
                                textFormat: Text.PlainText
                                objectName: "lockedLabel"
                                text: lockedRow.modelData.label
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            ToolButton {
                                objectName: "unlock_" + lockedRow.modelData.channelId
                                Accessible.name: "Entsperren"
                                ToolTip.text: "Entsperren"
                                ToolTip.visible: hovered
                                contentItem: Icon { name: "lock.open"; size: 20; color: Theme.accent }
                                // The lock comes off only with the PIN.
                                onClicked: {
                                    unlockSheet.channelId = lockedRow.modelData.channelId
                                    unlockSheet.label = lockedRow.modelData.label
                                    unlockSheet.open()
                                }
                            }
                        }
                    }
                }
                FormField {
                    id: disableField
                    objectName: "disablePinField"
                    visible: root.parental.isEnabled
                    placeholderText: "PIN zum Ausschalten"
                    echoMode: TextInput.Password
                    onAccepted: root.disableProtection()
                }
                FormButton {
                    objectName: "disableButton"
                    visible: root.parental.isEnabled
                    text: "Kindersicherung ausschalten"
                    destructive: true
                    onClicked: root.disableProtection()
                }

                // Switched off.
                FormField {
                    id: pinField
                    objectName: "newPinField"
                    visible: !root.parental.isEnabled
                    placeholderText: "Neuer PIN (min. 4 Ziffern)"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly
                    onAccepted: confirmField.forceActiveFocus()
                }
                FormField {
                    id: confirmField
                    objectName: "confirmPinField"
                    visible: !root.parental.isEnabled
                    placeholderText: "PIN wiederholen"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhDigitsOnly
                    onAccepted: root.savePin()
                }
                FormButton {
                    objectName: "savePinButton"
                    visible: !root.parental.isEnabled
                    text: "PIN speichern und Sperre aktivieren"
                    onClicked: root.savePin()
                }

                CaptionRow {
                    objectName: "pinMessage"
                    visible: account.pinMessage !== ""
                    text: account.pinMessage
                }
            }

            FormSection {
                objectName: "sectionEpg"
                title: "Programm (EPG)"
                ValueRow { objectName: "epgStatusRow"; label: "Status"; value: account.epgStatusText }
                FormButton {
                    objectName: "refreshEpgButton"
                    text: "Jetzt aktualisieren"
                    onClicked: account.refreshGuide()
                }
                FormButton {
                    objectName: "clearEpgButton"
                    text: "EPG-Cache löschen"
                    destructive: true
                    last: true
                    onClicked: root.epg.clearCache()
                }
            }

            FormSection {
                objectName: "sectionEpgSources"
                title: "EPG-Quellen"
                footer: "Ein Sender bekommt sein Programm aus der ersten Quelle, die ihn führt."
                // In a Column, as the rows above: the list is rebuilt whenever a source's state changes.
                Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: account.guideSources
                        delegate: FormRow {
                            id: sourceRow
                            width: parent ? parent.width : 0
                            required property var modelData
                            required property int index
                            objectName: "guideSource_" + index
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 4
                                Layout.bottomMargin: 4
                                spacing: 2
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "guideSourceAddress"
                                    text: sourceRow.modelData.address
                                    color: Theme.textPrimary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    objectName: "guideSourceStatus"
                                    text: sourceRow.modelData.origin + " · " + sourceRow.modelData.status
                                          + " · aktualisiert " + sourceRow.modelData.age
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.caption
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            ToolButton {
                                objectName: "guideSourceUp"
                                visible: sourceRow.modelData.editable
                                enabled: sourceRow.modelData.canRaise
                                text: "\u2191"
                                Accessible.name: "Nach oben"
                                ToolTip.visible: hovered
                                ToolTip.text: "Nach oben"
                                onClicked: account.moveGuideSource(sourceRow.index, -1)
                            }
                            ToolButton {
                                objectName: "guideSourceDown"
                                visible: sourceRow.modelData.editable
                                enabled: sourceRow.modelData.canLower
                                text: "\u2193"
                                Accessible.name: "Nach unten"
                                ToolTip.visible: hovered
                                ToolTip.text: "Nach unten"
                                onClicked: account.moveGuideSource(sourceRow.index, 1)
                            }
                            ToolButton {
                                objectName: "guideSourceRemove"
                                visible: sourceRow.modelData.editable
                                text: "\u2715"
                                Accessible.name: "Entfernen"
                                ToolTip.visible: hovered
                                ToolTip.text: "Entfernen"
                                onClicked: account.removeGuideSource(sourceRow.index)
                            }
                        }
                    }
                }
                CaptionRow {
                    objectName: "guideSourceMessage"
                    visible: account.guideSourceMessage !== ""
                    text: account.guideSourceMessage
                }
                FormRow {
                    last: true
                    TextField {
                        id: guideSourceField
                        objectName: "guideSourceField"
                        placeholderText: "Weitere EPG-Adresse (XMLTV)"
                        Layout.fillWidth: true
                        background: Item {}
                        color: Theme.textPrimary
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        onAccepted: root.addGuideSource()
                    }
                    Button {
                        objectName: "addGuideSourceButton"
                        text: "Hinzufügen"
                        flat: true
                        font.capitalization: Font.MixedCase
                        onClicked: root.addGuideSource()
                    }
                }
            }

            FormSection {
                objectName: "sectionEpgMatching"
                title: "EPG-Zuordnung"
                visible: root.guideLinker !== null && root.appState.creds.isPlaylist
                footer: "Sender ohne EPG und ungefähre Treffer stehen oben. „Zuordnen …“ wählt den EPG-Sender selbst."
                ValueRow {
                    objectName: "guideSummaryRow"
                    label: "Übersicht"
                    value: root.guideLinker ? root.guideLinker.summaryText : ""
                }
                ValueRow {
                    objectName: "guideMethodsRow"
                    label: "Nach Art"
                    visible: root.guideLinker !== null && root.guideLinker.hasResult
                    value: !root.guideLinker ? "" : "ID " + root.guideLinker.idCount
                           + " · Name " + root.guideLinker.nameCount
                           + " · ungefähr " + root.guideLinker.fuzzyCount
                           + " · manuell " + root.guideLinker.manualCount
                           + " · keins " + root.guideLinker.noneCount
                    last: !visible
                }
                ListView {
                    id: reviewList
                    objectName: "guideReviewList"
                    visible: root.guideLinker !== null && root.guideLinker.hasResult
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(count, 8) * 56
                    clip: true
                    model: root.guideLinker
                    ScrollBar.vertical: ScrollBar {}
                    delegate: FormRow {
                        id: reviewRow
                        required property double streamId
                        required property string title
                        required property string methodText
                        required property string guideName
                        required property string method
                        objectName: "guideReview_" + title
                        width: ListView.view.width
                        height: 56
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                textFormat: Text.PlainText
                                text: reviewRow.title
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "guideReviewMethod"
                                text: reviewRow.methodText + (reviewRow.guideName !== "" ? " · " + reviewRow.guideName : "")
                                color: reviewRow.method === "none" ? Theme.yellow : Theme.textSecondary
                                font.pixelSize: Theme.caption
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        Button {
                            objectName: "guideReviewAssign"
                            text: "Zuordnen …"
                            flat: true
                            font.capitalization: Font.MixedCase
                            onClicked: guidePicker.openFor(reviewRow.streamId)
                        }
                    }
                }
            }

            FormSection {
                objectName: "sectionProfile"
                title: "Profile"
                footer: "Jedes Profil kann eine eigene Line haben. Antippen aktiviert, lange drücken zeigt weitere Optionen."

                Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: account.profileRows
                        delegate: FormRow {
                            id: profileRow
                            width: parent ? parent.width : 0
                            required property var modelData
                            objectName: "profile_" + modelData.name
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.name

                            TapHandler {
                                acceptedButtons: Qt.LeftButton
                                onTapped: {
                                    if (!account.chooseProfile(profileRow.modelData.id)) {
                                        adoptLineDialog.profileId = profileRow.modelData.id
                                        adoptLineDialog.profileName = profileRow.modelData.name
                                        adoptLineDialog.open()
                                    }
                                }
                                onLongPressed: profileMenu.openFor(profileRow.modelData.id, profileRow)
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: profileMenu.openFor(profileRow.modelData.id, profileRow)
                            }

                            Rectangle {
                                objectName: "profileColor"
                                width: 10
                                height: 10
                                radius: 5
                                color: profileRow.modelData.color !== undefined ? profileRow.modelData.color : Theme.accent
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: profileRow.modelData.name
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Icon {
                                objectName: "activeMark"
                                visible: profileRow.modelData.isActive
                                name: "checkmark"
                                size: 20
                                color: Theme.accent
                            }
                            Label {
                                objectName: "noLineLabel"
                                visible: !profileRow.modelData.isActive
                                         && (!profileRow.modelData.hasLine || profileRow.modelData.lineUnreadable)
                                text: profileRow.modelData.lineUnreadable ? "Line nicht lesbar" : "ohne Line"
                                color: Theme.textSecondary
                                font.pixelSize: Theme.caption2
                            }
                            ToolButton {
                                id: profileMenuButton
                                objectName: "profileMenuButton"
                                Accessible.name: "Weitere Optionen"
                                contentItem: Icon { name: "ellipsis.circle"; size: 20; color: Theme.textSecondary }
                                onClicked: profileMenu.openFor(profileRow.modelData.id, profileMenuButton)
                            }
                        }
                    }
                }
                CaptionRow {
                    objectName: "profileMessage"
                    visible: account.profileMessage !== ""
                    text: account.profileMessage
                    textColor: Theme.red
                }
                FormRow {
                    last: true
                    TextField {
                        id: profileNameField
                        objectName: "newProfileField"
                        placeholderText: "Neues Profil"
                        Layout.fillWidth: true
                        background: Item {}
                        color: Theme.textPrimary
                        onAccepted: root.createProfile()
                    }
                    Button {
                        objectName: "createProfileButton"
                        text: "Anlegen"
                        flat: true
                        font.capitalization: Font.MixedCase
                        onClicked: root.createProfile()
                    }
                }
            }

            FormSection {
                objectName: "sectionWiedergabe"
                title: "Wiedergabe"
                footer: ExternalPlayer.verfuegbar.length === 0
                        ? "Für „In externem Player öffnen“ mpv oder VLC installieren." : ""
                ValueRow {
                    objectName: "externalPlayerRow"
                    visible: ExternalPlayer.verfuegbar.length < 2
                    label: "Externer Player"
                    value: ExternalPlayer.programm === "" ? "keiner gefunden"
                           : ExternalPlayer.programm === "vlc" ? "VLC" : "mpv"
                    last: true
                }
                // In a Column, as the rows above: the list is rebuilt whenever a source's state changes.
                Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: ExternalPlayer.verfuegbar.length >= 2 ? ExternalPlayer.verfuegbar : []
                        FormRow {
                            id: choice
                            width: parent ? parent.width : 0
                            required property string modelData
                            required property int index
                            objectName: "externalPlayer_" + modelData
                            last: index === 1
                            // A flat button: reached with Tab and chosen with Space as with the mouse.
                            Button {
                                flat: true
                                checkable: true
                                checked: ExternalPlayer.programm === choice.modelData
                                font.capitalization: Font.MixedCase
                                Layout.fillWidth: true
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: text
                                text: (choice.modelData === "vlc" ? "VLC" : "mpv") + " als externer Player"
                                contentItem: RowLayout {
                                    Label {
                                        text: (choice.modelData === "vlc" ? "VLC" : "mpv") + " als externer Player"
                                        color: Theme.textPrimary
                                        Layout.fillWidth: true
                                    }
                                    Icon {
                                        name: "checkmark"
                                        color: Theme.accent
                                        visible: ExternalPlayer.programm === choice.modelData
                                    }
                                }
                                onClicked: ExternalPlayer.wahl = choice.modelData
                            }
                        }
                    }
                }
            }

            FormSection {
                objectName: "sectionAufnahmen"
                title: "Aufnahmen"
                ValueRow { objectName: "recordingsRow"; label: "Gespeichert"; value: account.recordingsCount }
                CaptionRow {
                    objectName: "recorderMessage"
                    visible: root.recorder.message !== ""
                    text: root.recorder.message
                }
                FormButton {
                    objectName: "openRecordingsButton"
                    text: "Ordner öffnen"
                    last: true
                    onClicked: account.openRecordingsFolder()
                }
            }

            FormSection {
                objectName: "sectionSpeicher"
                title: "Speicher"
                ValueRow { objectName: "downloadsRow"; label: "Downloads"; value: account.downloadsText }
                ValueRow { objectName: "resumeRow"; label: "Weiterschauen"; value: account.resumeText; last: true }
            }

            FormSection {
                objectName: "sectionAbmelden"
                FormButton {
                    objectName: "logoutButton"
                    text: "Abmelden"
                    destructive: true
                    last: true
                    onClicked: root.appState.logout()
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "versionLine"
                text: account.versionLine
                color: Theme.textSecondary
                font.pixelSize: Theme.caption
                Layout.leftMargin: Theme.padding
            }
        }
    }

    Menu {
        id: profileMenu
        objectName: "profileMenu"
        property string profileId
        function openFor(id, item) {
            profileId = id
            popup(item)
        }
        MenuItem {
            objectName: "storeLineItem"
            text: "Aktuelle Line hinterlegen"
            onTriggered: account.storeCurrentLine(profileMenu.profileId)
        }
        MenuItem {
            objectName: "deleteProfileItem"
            text: "Profil löschen"
            contentItem: Label { text: "Profil löschen"; color: Theme.red; leftPadding: 16 }
            onTriggered: account.deleteProfile(profileMenu.profileId)
        }
    }

    // A titled group of rows on a raised surface, with an optional footer.
    component FormSection: ColumnLayout {
        id: section
        property string title
        property string footer
        default property alias rows: box.data
        spacing: 6
        Layout.fillWidth: true
        Label {
            textFormat: Text.PlainText
            visible: section.title !== ""
            text: section.title.toUpperCase()
            color: Theme.textSecondary
            font.pixelSize: Theme.footnote
            Layout.leftMargin: Theme.padding
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight
            radius: Theme.radius
            color: Theme.surface
            ColumnLayout {
                id: box
                width: parent.width
                spacing: 0
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: section.footer !== ""
            text: section.footer
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.footnote
            Layout.fillWidth: true
            Layout.leftMargin: Theme.padding
            Layout.rightMargin: Theme.padding
        }
    }

    component FormRow: Item {
        id: formRow
        property bool last: false
        default property alias content: rowLayout.data
        Layout.fillWidth: true
        implicitHeight: Math.max(44, rowLayout.implicitHeight + 8)
        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.leftMargin: Theme.padding
            anchors.rightMargin: 8
            spacing: 10
        }
        Rectangle {
            visible: !formRow.last
            anchors.bottom: parent.bottom
            x: Theme.padding
            width: parent.width - x
            height: 1
            color: Theme.separator
        }
    }

    component ValueRow: FormRow {
        id: valueRow
        property string label
        property string value
        Label {
            textFormat: Text.PlainText
            text: valueRow.label
            color: Theme.textPrimary
        }
        Label {
            textFormat: Text.PlainText
            objectName: "value"
            text: valueRow.value
            color: Theme.textSecondary
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignRight
            Layout.fillWidth: true
        }
    }

    component CaptionRow: FormRow {
        id: captionRow
        property string text
        property color textColor: Theme.textSecondary
        Label {
            textFormat: Text.PlainText
            text: captionRow.text
            color: captionRow.textColor
            font.pixelSize: Theme.caption
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    component FormField: TextField {
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        color: Theme.textPrimary
    }

    component FormButton: FormRow {
        id: formButton
        property string text
        property bool destructive: false
        signal clicked()
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: formButton.clicked()
        Button {
            objectName: formButton.objectName + "Control"
            text: formButton.text
            flat: true
            font.capitalization: Font.MixedCase
            Layout.fillWidth: true
            contentItem: Label {
                textFormat: Text.PlainText
                text: formButton.text
                color: formButton.destructive ? Theme.red : Theme.accent
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: formButton.clicked()
        }
    }

    GuideChannelPicker {
        id: guidePicker
        linker: root.guideLinker
    }

    AdaptiveSheet {
        id: unlockSheet
        objectName: "unlockSheet"
        property double channelId: -1
        property string label
        panelWidth: 480
        panelMaxHeight: 520
        closePolicy: Popup.CloseOnEscape
        // No old PIN or error shows in the next question.
        onAboutToShow: {
            unlockGate.pin = ""
            unlockGate.errorText = ""
        }
        contentItem: PinGate {
            id: unlockGate
            objectName: "unlockPinGate"
            parental: root.parental
            title: "\u201E" + unlockSheet.label + "\u201C entsperren"
            subtitle: "PIN eingeben"
            cancelable: true
            accept: pin => root.parental.setLocked(unlockSheet.channelId, false, pin)
            onSuccess: unlockSheet.close()
            onCancel: unlockSheet.close()
        }
    }

    // Without a keychain a profile's own line ends with the run; whether the
    // session's line takes its place is asked, never assumed.
    Dialog {
        id: adoptLineDialog
        objectName: "adoptLineDialog"
        property string profileId
        property string profileName
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 440)
        modal: true
        title: "Profil ohne Line"
        contentItem: Label {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: "„" + adoptLineDialog.profileName + "“ hat keine Line mehr: Ohne Schlüsselbund werden Lines nur "
                  + "bis zum Beenden behalten. Die aktuelle Line für dieses Profil übernehmen?"
        }
        footer: DialogButtonBox {
            Button {
                objectName: "adoptLineButton"
                text: "Aktuelle Line übernehmen"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "adoptLineCancel"
                text: "Abbrechen"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: account.adoptCurrentLine(profileId)
    }
}
