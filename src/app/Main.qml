import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta.Account
import Orvanta.App
import Orvanta.Catalogue
import Orvanta.Live
import Orvanta.Offline
import Orvanta.Platform
import Orvanta.Playback
import Orvanta.Shared

ApplicationWindow {
    id: window
    objectName: "mainWindow"

    // Shown by the composition root at its remembered size and place.
    width: 1280
    height: 800
    minimumWidth: 320
    minimumHeight: 480
    visible: false
    title: "Orvanta Player"

    Material.theme: Material.Dark
    Material.accent: Theme.accent
    Material.background: Theme.background
    color: Theme.background

    // Shown once at start when the settings file had to be moved aside.
    Dialog {
        id: settingsNotice
        objectName: "settingsNotice"
        readonly property string text: Shared.einstellungenHinweis ?? ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(window.width - 48, 480)
        modal: true
        title: "Einstellungen zurückgesetzt"
        standardButtons: Dialog.Ok
        Label {
            textFormat: Text.PlainText
            objectName: "settingsNoticeText"
            width: parent.width
            text: settingsNotice.text
            wrapMode: Text.Wrap
        }
        Component.onCompleted: if (text !== "") open()
    }

    RootView {
        id: rootView
        anchors.fill: parent
        app: Shared.app
        parental: Shared.parental
        screens: ({ "Live": liveScreen, "Filme": filmScreen, "Serien": seriesScreen, "Downloads": downloadsScreen,
                    "Konto": accountScreen })
    }

    Connections {
        target: Shared.erinnerungen
        function onJetztAnsehen(sender) {
            rootView.zeigeSender(sender)
        }
    }

    Component {
        id: filmScreen
        VodListView {
            id: vodList
            objectName: "vodListView"
            appState: Shared.app
            channelPrefs: Shared.channelPrefs
            groupPickerComponent: Component {
                GroupPickerView {
                    appState: Shared.app
                    channelPrefs: Shared.channelPrefs
                    startScope: ChannelPrefs.Vod
                    onDismissRequested: vodList.showGroups = false
                }
            }
            detailComponent: Component {
                VodDetailView {
                    appState: Shared.app
                    tmdb: Shared.tmdb
                    ratings: Shared.ratings
                    resume: Shared.resume
                    downloads: Shared.downloads ?? null
                }
            }
        }
    }

    Component {
        id: liveScreen
        ChannelListView {
            objectName: "channelListView"
            appState: Shared.app
            channelPrefs: Shared.channelPrefs
            epg: Shared.epg
            parental: Shared.parental
            guideLinker: Shared.guideLinker
            catchup: Shared.catchup
            resume: Shared.resume
            archivePlayerComponent: Component { SimplePlayerView {} }
            playerComponent: Component {
                PlayerView {
                    property var channel
                    property url url
                    signal closed()
                    objectName: "playerView"
                    archiv: channel ? channel.hasArchive : false
                    channelName: channel ? channel.name : ""
                    logo: channel ? channel.streamIcon : ""
                    streamUrl: url
                    erinnerungen: Shared.erinnerungen
                    session: Shared.app
                    channelId: channel ? channel.streamId : 0
                    recorder: Shared.recorder
                    onGeschlossen: closed()
                }
            }
        }
    }

    Component {
        id: downloadsScreen
        DownloadsView {
            downloads: Shared.downloads
            // Downloads keep no resume position and have no next episode.
            playerComponent: Component {
                SimplePlayerView {
                    destroyOnClose: false
                }
            }
        }
    }

    Component {
        id: accountScreen
        AccountView {
            appState: Shared.app
            parental: Shared.parental
            epg: Shared.epg
            profiles: Shared.profiles
            recorder: Shared.recorder
            downloads: Shared.downloads
            resume: Shared.resume
            panelConfig: Shared.panelConfig
            guideLinker: Shared.guideLinker
        }
    }

    Component {
        id: seriesScreen
        SeriesListView {
            objectName: "seriesListView"
            appState: Shared.app
            channelPrefs: Shared.channelPrefs
            downloads: Shared.downloads
            resume: Shared.resume
            playerComponent: Component { SimplePlayerView {} }
        }
    }
}
