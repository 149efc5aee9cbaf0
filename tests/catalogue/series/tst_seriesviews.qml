import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Catalogue
import Orvanta.Playback
import Orvanta.Live

// What a user does on the Serien tab: waits for the grid, searches, opens a
// series, retries a failed load, downloads a season, and watches one episode run
// into the next with the real libVLC.
Item {
    id: window
    width: 430
    height: 1100

    Component {
        id: viewComponent
        SeriesListView {
            anchors.fill: parent
            appState: testAppState
            channelPrefs: testPrefs
            downloads: testDownloads
            resume: testResume
            playerComponent: Component { SimplePlayerView {} }
        }
    }

    TestCase {
        id: tc
        name: "SeriesViews"
        when: windowShown

        property var view: null

        function init() {
            demo.clearFaults()
            demo.resetCounts()
            view = createTemporaryObject(viewComponent, window)
            verify(view)
            failOnWarning(/ReferenceError|TypeError|Component is not ready/)
            tryCompare(view.model, "count", 100, 10000)
        }

        function shown(name) {
            const item = findChild(view, name) ?? findChild(view.Overlay.overlay, name)
            return item !== null && item.visible
        }

        function openSeries(seriesId) {
            for (let r = 0; r < view.model.count; ++r) {
                if (view.model.seriesAt(r).seriesId === seriesId) {
                    view.grid.activate(r)
                    tryVerify(() => view.detail !== null, 3000)
                    return view.detail
                }
            }
            fail("series " + seriesId + " is not listed")
        }

        function episodeRow(detail, episodeId) {
            let row = null
            tryVerify(() => {
                row = findChild(detail.list, "episode_" + episodeId)
                return row !== null && row.visible
            }, 5000, "row of episode " + episodeId)
            return row
        }

        function test_gridSearchAndEmptyState() {
            compare(demo.requests("get_series_categories"), 1)
            compare(demo.requests("get_series"), 1)
            verify(!shown("emptyState"))
            const name = view.model.seriesAt(0).name
            view.grid.forceActiveFocus()
            keyClick(Qt.Key_F, Qt.ControlModifier)
            const field = findChild(view, "searchField")
            tryVerify(() => field.activeFocus)
            keyClick(name.charAt(1))
            keyClick(name.charAt(2))
            verify(view.model.count >= 1)
            field.text = "zzzz-keine"
            field.textEdited()
            compare(view.model.count, 0)
            tryVerify(() => shown("emptyState"))
            keyClick(Qt.Key_Escape)
            compare(view.model.count, 100)
            // Enter on the current cell opens its detail sheet; Esc closes it again.
            view.grid.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => view.detail !== null)
            tryVerify(() => view.detail.model.status === SeriesDetailModel.Ready, 5000)
            view.detail.list.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryVerify(() => view.selected === null)
        }

        function openGroups() {
            const sheet = findChild(view, "groupsSheet")
            tryVerify(() => !sheet.visible)
            mouseClick(findChild(view, "gruppenButton"))
            tryVerify(() => sheet.opened && sheet.contentItem.item !== null, 3000)
            const picker = sheet.contentItem.item
            tryVerify(() => picker.model.itemCount > 0, 5000)
            return picker
        }

        // "Gruppen" opens the group manager on the series; a group hidden there leaves the grid.
        function test_groupsButtonHidesSeriesGroups() {
            let picker = openGroups()
            compare(picker.model.scope, ChannelPrefs.Series)
            const category = view.model.seriesAt(0).categoryId
            picker.model.toggleVisibility(category)
            picker.dismissRequested()
            tryVerify(() => !view.showGroups)
            tryVerify(() => view.model.count < 100)
            for (let r = 0; r < view.model.count; ++r)
                verify(view.model.seriesAt(r).categoryId !== category, "row " + r + " of a hidden group")
            // Shown again from the manager, the group returns.
            picker = openGroups()
            picker.model.toggleVisibility(category)
            picker.dismissRequested()
            tryCompare(view.model, "count", 100)
        }

        function test_failedDetailsSayWhyAndRetry() {
            demo.fault("get_series_info", "status:503*1")
            const detail = openSeries(demo.longSeriesId())
            tryVerify(() => shown("errorLabel"), 5000)
            compare(findChild(detail, "errorLabel").text, "Das Panel antwortet mit HTTP 503.")
            verify(!shown("loadingLabel"))
            mouseClick(findChild(detail, "retryButton"))
            tryVerify(() => findChild(detail.list, "season_2") !== null, 5000)
            verify(!shown("errorLabel"))
        }

        function test_seasonDownloadAndSymbols() {
            const detail = openSeries(demo.longSeriesId())
            tryVerify(() => detail.model.seasonKeys.length >= 2, 5000)
            const keys = detail.model.seasonKeys
            const before = testDownloads.count
            // One episode first by its own button, then the whole season: nothing twice.
            const firstId = detail.model.data(detail.model.index(1, 0), SeriesDetailModel.EpisodeIdRole)
            const first = episodeRow(detail, firstId)
            mouseClick(findChild(first, "downloadButton"))
            compare(testDownloads.count, before + 1)
            const header = findChild(detail.list, "season_" + keys[0])
            mouseClick(findChild(header, "staffelLadenButton"))
            let inSeason = 0
            for (let r = 0; r < detail.model.rowCount(); ++r) {
                const i = detail.model.index(r, 0)
                if (detail.model.data(i, SeriesDetailModel.KindRole) === SeriesDetailModel.Episode
                        && detail.model.data(i, SeriesDetailModel.SeasonKeyRole) === keys[0])
                    ++inSeason
            }
            compare(testDownloads.count, before + inSeason)
            // The symbol follows the download until it is done.
            const button = findChild(first, "downloadButton")
            tryCompare(button, "state", SeriesDetailModel.Finished, 20000)
            verify(findChild(first, "localHint").visible)
            // The finished episode plays from its file, from where it was left.
            testResume.save("series:" + firstId, 30, 100)
            mouseClick(first)
            tryVerify(() => detail.player !== null, 3000)
            verify(detail.player.url.toString().startsWith("file:"), detail.player.url)
            compare(detail.player.startAt, 30)
            detail.player.schliessen()
            tryVerify(() => detail.player === null, 3000)
            testResume.remove("series:" + firstId)
        }

        function test_resumeMarkerFollowsPositions() {
            const detail = openSeries(demo.longSeriesId())
            tryVerify(() => detail.model.seasonKeys.length >= 2, 5000)
            const id = detail.model.data(detail.model.index(2, 0), SeriesDetailModel.EpisodeIdRole)
            const row = episodeRow(detail, id)
            verify(!findChild(row, "resumeMark").visible)
            testResume.save("series:" + id, 42, 100)
            tryVerify(() => findChild(row, "resumeMark").visible)
            testResume.remove("series:" + id)
            tryVerify(() => !findChild(row, "resumeMark").visible)
        }

        // Started near the dark end of episode 1, the player finds the credits, moves on
        // to episode 2 of the same season at 0 and keeps where episode 1 ended.
        function test_autoNextWithLibVlc() {
            const detail = openSeries(demo.longSeriesId())
            tryVerify(() => detail.model.seasonKeys.length >= 2, 5000)
            const firstId = detail.model.data(detail.model.index(1, 0), SeriesDetailModel.EpisodeIdRole)
            const secondId = detail.model.data(detail.model.index(2, 0), SeriesDetailModel.EpisodeIdRole)
            testResume.save("series:" + firstId, 80, 0)
            mouseClick(episodeRow(detail, firstId))
            tryVerify(() => detail.player !== null, 3000)
            const player = detail.player
            compare(player.startAt, 80)
            tryVerify(() => findChild(player, "jetztWeiter") !== null && findChild(player, "jetztWeiter").visible,
                      20000, "credits found")
            mouseClick(findChild(player, "jetztWeiter"))
            tryCompare(detail.model, "playingEpisodeId", secondId, 3000)
            const ended = testResume.position("series:" + firstId)
            verify(ended > 80 && ended < 100, "position where episode 1 ended: " + ended)
            tryVerify(() => player.playback.position < 20 && player.playback.isPlaying, 10000, "episode 2 plays from the start")
            player.schliessen()
            tryVerify(() => detail.player === null, 3000)
        }
    }
}
