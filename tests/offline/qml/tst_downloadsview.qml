import QtQuick
import QtQuick.Controls
import QtTest
import Orvanta.Offline
import Orvanta.Platform

// What a user sees and does on the Downloads tab.
Item {
    id: window
    width: 430
    height: 900

    Component {
        id: viewComponent
        DownloadsView {
            anchors.fill: parent
            playerComponent: Component {
                Item {
                    property url url
                    property string title
                    // What a real player starts with: the values it has when completed.
                    property url startedWith
                    Component.onCompleted: startedWith = url
                    signal geschlossen()
                }
            }
        }
    }

    TestCase {
        name: "DownloadsView"
        when: windowShown

        property var view: null

        function init() {
            window.width = 430
        }

        function open(entries, frei, gesamt) {
            const store = fixture.makeStore(entries, frei, gesamt)
            view = createTemporaryObject(viewComponent, window, { downloads: store })
            verify(view)
            tryVerify(() => view.model.hatSpeicher)
            // The storage block grows the list's header; rows settle after that.
            tryVerify(() => child("speicherSection").height > 0)
            waitForRendering(view)
            return store
        }

        function child(name, from) {
            // The list makes its header and rows when it lays out.
            tryVerify(() => findChild(from || view, name) !== null, 3000, name)
            return findChild(from || view, name)
        }

        function row(i) {
            const list = child("downloadsList")
            tryVerify(() => list.itemAtIndex(i) !== null)
            return list.itemAtIndex(i)
        }

        function test_storageWarning_data() {
            return [
                { tag: "3 GB free", frei: 3000000000, warned: false },
                { tag: "one byte less", frei: 2999999999, warned: true },
            ]
        }
        function test_storageWarning(data) {
            open([], data.frei, 64000000000)
            compare(child("speicherWarnung").visible, data.warned)
            compare(Qt.colorEqual(child("freiText").color, "#ff453a"), data.warned)
            compare(child("freiText").text, "3 GB von 64 GB")
            compare(child("belegtText").text, "61 GB von 64 GB")
        }

        function test_titleKeepsClearOfTheTopEdge() {
            open([], 3000000000, 64000000000)
            const title = child("titleLabel", view.header)
            verify(title.mapToItem(view, 0, 0).y >= 8, "title at " + title.mapToItem(view, 0, 0).y)
        }

        function test_emptyStore() {
            open([], 10000000000, 0)
            // An unknown total shows a full bar.
            compare(child("speicherBar").value, 1)
            compare(child("downloadsBelegtRow").visible, false)
            verify(child("emptyState").visible)
            compare(child("fehlgeschlageneLoeschen").visible, false)
        }

        function test_rows() {
            const store = open([{ title: "Fertig", state: "finished", size: 1500000 },
                                { title: "Kaputt", state: "failed", error: "Der Server ist nicht erreichbar." }],
                               50000000000, 64000000000)
            compare(child("downloadsList").count, 2)
            verify(child("downloadsBelegtRow").visible)

            const done = row(0)
            compare(child("titleLabel", done).text, "Fertig")
            verify(child("fertigIcon", done).visible)
            compare(child("sizeLabel", done).text, "1,5 MB")
            verify(!child("progressBar", done).visible)

            const failed = row(1)
            verify(!child("fertigIcon", failed).visible)
            compare(child("errorLabel", failed).text, "Der Server ist nicht erreichbar.")
            verify(!child("sizeLabel", failed).visible)
            verify(child("retryButton", failed).visible)

            // A tap on a finished download plays it; a tap on a failed one does nothing.
            mouseClick(failed)
            compare(view.playing.toString(), "")
            mouseClick(done)
            compare(view.playing, store.localUrl(store.items[0].id))
            verify(child("playerHost").item)
            compare(child("playerHost").item.startedWith, store.localUrl(store.items[0].id))
            view.playing = ""

            const button = child("fehlgeschlageneLoeschen")
            verify(button.visible)
            mouseClick(button)
            compare(store.count, 1)
            compare(store.items[0].title, "Fertig")
            verify(!button.visible)
        }

        // A desktop window keeps the figures and the rows in one readable
        // column, centred; a phone's stays edge to edge.
        function test_columnOnAWideWindow_data() {
            return [
                { tag: "phone", width: 430, wide: false },
                { tag: "desktop", width: 1192, wide: true },
            ]
        }
        function test_columnOnAWideWindow(data) {
            window.width = data.width
            const store = open([{ title: "Fertig", state: "finished", size: 1500000 }], 50000000000, 64000000000)
            view.wideWindow = data.wide
            waitForRendering(view)
            const columnWidth = data.wide ? Theme.formMaxWidth : data.width
            const columnX = (data.width - columnWidth) / 2
            const r = row(0)
            compare(r.mapToItem(view, 0, 0).x, columnX)
            compare(r.width, columnWidth)
            const figures = child("speicherSection")
            compare(figures.mapToItem(view, 0, 0).x, columnX + Theme.padding)
            compare(figures.width, columnWidth - 2 * Theme.padding)
            // The row's own buttons sit at the column's edge and still work.
            const trash = child("trashButton", r)
            const right = trash.mapToItem(view, trash.width, 0).x
            verify(right <= columnX + columnWidth && right > columnX + columnWidth - 48, right)
            mouseClick(trash)
            compare(store.count, 0)
        }

        function test_runningTransfer() {
            open([], 50000000000, 64000000000)
            fixture.addRunning("Läuft")
            const running = row(0)
            tryCompare(child("sizeLabel", running), "text", "1,5 MB von 3 MB", 5000)
            compare(child("progressBar", running).value, 0.5)
            verify(child("progressBar", running).visible)
            verify(!child("fertigIcon", running).visible)
            verify(!child("emptyState").visible)
        }

        // "Erneut versuchen" on a transfer that ended with the last run: the
        // partial file continues where it stopped when the server sends that
        // part (206), and starts over when it sends the whole file.
        function test_retry_data() {
            return [
                { tag: "continues with 206", partial: 120000, ranges: true, range: "bytes=120000-", status: 206 },
                { tag: "server ignores the range", partial: 120000, ranges: false, range: "bytes=120000-", status: 200 },
                { tag: "no partial file", partial: 0, ranges: true, range: "", status: 200 },
            ]
        }
        function test_retry(data) {
            fixture.setHonoursRange(data.ranges)
            const store = open([{ title: "Unterbrochen", state: "failed", error: "Download unterbrochen.", partial: data.partial }],
                               50000000000, 64000000000)
            const r = row(0)
            compare(child("errorLabel", r).text, "Download unterbrochen.")
            verify(!child("fertigIcon", r).visible)

            mouseClick(child("retryButton", r))
            tryVerify(() => child("fertigIcon", r).visible, 5000)
            verify(!child("errorLabel", r).visible)
            verify(!child("retryButton", r).visible)
            compare(child("sizeLabel", r).text, "300 KB")
            compare(fixture.lastRange, data.range)
            compare(fixture.lastStatus, data.status)
            verify(fixture.holdsWholeFile(store.localPath(store.items[0].id)))
            compare(store.hatFehlgeschlagene, false)
        }

        function test_deleteByButtonAndSwipe() {
            const store = open([{ title: "Eins", state: "finished", size: 1000 },
                                { title: "Zwei", state: "finished", size: 2000 }],
                               50000000000, 64000000000)
            mouseClick(child("trashButton", row(0)))
            compare(store.count, 1)
            compare(store.items[0].title, "Zwei")
            tryVerify(() => row(0).title === "Zwei")

            // A full swipe to the left deletes without a further tap: a real
            // drag in steps, starting left of the row's buttons.
            const r = row(0)
            const y = r.height / 2
            const x0 = r.width - 60
            const dx = -(r.width - 100)
            mousePress(r, x0, y)
            for (let i = 1; i <= 12; ++i)
                mouseMove(r, x0 + dx * i / 12, y, 5, Qt.LeftButton)
            mouseRelease(r, x0 + dx, y, Qt.LeftButton, Qt.NoModifier, 5)
            tryCompare(store, "count", 0, 3000)
            tryVerify(() => child("emptyState").visible)
        }
    }
}
