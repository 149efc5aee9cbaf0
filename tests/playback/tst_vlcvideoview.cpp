#include "playback/vlcvideoview.h"

#include "demostreams.h"

#include <QQuickWindow>
#include <QTest>

namespace {

bool isDark(QRgb c)
{
    return qRed(c) < 24 && qGreen(c) < 24 && qBlue(c) < 24;
}

} // namespace

/// The video surface shows libVLC's pictures in a real scene and shapes them
/// by the picture mode.
class TestVlcVideoView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data()
    {
        using B = VlcPlayback::Bildmodus;
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<B>("mode");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("shown");
        QTest::newRow("16:9 original, letterboxed")
            << QSize(320, 180) << QSizeF(400, 400) << B::Original
            << QRectF(0, 87.5, 400, 225) << QRectF(0, 0, 320, 180);
        QTest::newRow("4:3 original, pillarboxed")
            << QSize(320, 240) << QSizeF(800, 450) << B::Original
            << QRectF(100, 0, 600, 450) << QRectF(0, 0, 320, 240);
        QTest::newRow("4:3 filled: cut to 16:9")
            << QSize(320, 240) << QSizeF(800, 450) << B::Fuellen
            << QRectF(0, 0, 800, 450) << QRectF(0, 30, 320, 180);
        QTest::newRow("21:9 filled: sides cut")
            << QSize(420, 180) << QSizeF(320, 180) << B::Fuellen
            << QRectF(0, 0, 320, 180) << QRectF(50, 0, 320, 180);
        QTest::newRow("4:3 forced to 16:9: stretched")
            << QSize(320, 240) << QSizeF(800, 450) << B::SechzehnNeun
            << QRectF(0, 0, 800, 450) << QRectF(0, 0, 320, 240);
        QTest::newRow("16:9 forced to 4:3: squeezed")
            << QSize(320, 180) << QSizeF(800, 450) << B::VierDrei
            << QRectF(100, 0, 600, 450) << QRectF(0, 0, 320, 180);
    }

    void layout()
    {
        QFETCH(QSize, source);
        QFETCH(QSizeF, bounds);
        QFETCH(VlcPlayback::Bildmodus, mode);
        QFETCH(QRectF, target);
        QFETCH(QRectF, shown);
        QRectF t, s;
        VlcVideoView::layoutPicture(source, QRectF(QPointF(0, 0), bounds), mode, &t, &s);
        QCOMPARE(t, target);
        QCOMPARE(s, shown);
    }

    void showsThePictureInAWindow()
    {
        DemoStreams streams;
        QVERIFY(streams.start());

        QQuickWindow window;
        window.resize(400, 300);
        VlcPlayback vlc;
        VlcVideoView view(window.contentItem());
        view.setSize(QSizeF(400, 300));
        view.setPlayback(&vlc);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Before any picture: a black surface.
        QImage before = window.grabWindow();
        QVERIFY(!before.isNull());
        QVERIFY(isDark(before.pixel(200, 150)));

        vlc.load(streams.film(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(view.frameSize(), QSize(320, 180), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 1.0, 15000);

        QImage shot = window.grabWindow();
        // The 16:9 picture is letterboxed in the 4:3 window: black bars above
        // and below, the test pattern in the middle.
        const int barHeight = (300 - 225) / 2;
        QVERIFY(isDark(shot.pixel(200, barHeight / 2)));
        int lit = 0;
        for (int x = 10; x < 400; x += 20)
            lit += isDark(shot.pixel(x, 150)) ? 0 : 1;
        QVERIFY2(lit > 10, "the picture did not reach the window");

        // Forcing 4:3 fills the window: the bar area now shows picture.
        vlc.setzeBildmodus(VlcPlayback::Bildmodus::VierDrei);
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const QImage img = window.grabWindow();
            int n = 0;
            for (int x = 10; x < 400; x += 20)
                n += isDark(img.pixel(x, barHeight / 2)) ? 0 : 1;
            return n > 10;
        }(), 5000);
        vlc.stop();
    }
};

QTEST_MAIN(TestVlcVideoView)
#include "tst_vlcvideoview.moc"
