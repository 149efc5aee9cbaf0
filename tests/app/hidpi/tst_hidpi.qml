import QtQuick
import QtQuick.Window
import QtTest
import Orvanta.Catalogue
import Orvanta.Live

// At 200 % the pictures are decoded and drawn at device pixels, not at the
// layout's size and then stretched.
Item {
    id: window
    width: 400
    height: 300

    Component {
        id: posterComponent
        PosterImage {
            width: 110
            height: 160
        }
    }

    ChannelLogo {
        id: logo
        x: 200
        y: 40
        width: 52
        height: 32
        source: stripesLogo
    }

    TestCase {
        name: "HiDpi"
        when: windowShown

        // A bitmap is asked at twice the layout's size; an SVG at the
        // layout's size, which Qt itself renders at twice that.
        function test_posterIsDecodedAtDevicePixels_data() {
            return [
                { tag: "JPEG", source: "http://127.0.0.1:9/cover/1.jpg", width: 220, height: 320 },
                { tag: "JPEG with a query", source: "http://127.0.0.1:9/cover.jpg?svg", width: 220, height: 320 },
                { tag: "SVG", source: "http://127.0.0.1:9/images/cover/1.svg", width: 110, height: 160 },
            ]
        }
        function test_posterIsDecodedAtDevicePixels(data) {
            compare(Screen.devicePixelRatio, 2)
            const poster = createTemporaryObject(posterComponent, window, { source: data.source })
            const picture = findChild(poster, "posterPicture")
            compare(picture.sourceSize.width, data.width)
            compare(picture.sourceSize.height, data.height)
        }

        // A logo of one-pixel stripes drawn into a box half its size: at 200 %
        // every stripe has a device pixel of its own; a logo painted at the
        // layout's size and scaled up would come out as an even grey.
        function test_logoIsPaintedAtDevicePixels() {
            tryVerify(() => logo.ready, 5000)
            waitForRendering(logo)
            const row = screenshot.redRow(logo, logo.height / 2)
            compare(row.length, 104)
            for (let x = 20; x < 80; x += 2)
                verify(row[x] < 64 && row[x + 1] > 192, "x " + x + ": " + row[x] + " / " + row[x + 1])
        }
    }
}
