#include "playback/vlcframesink.h"

#include <QTest>

/// The sink as libVLC's decoder sees it: which picture sizes it takes, and
/// that a refused one is reported so the stream can fail with a message.
class TestVlcFrameSink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pictureSizes_data()
    {
        QTest::addColumn<unsigned>("width");
        QTest::addColumn<unsigned>("height");
        QTest::addColumn<bool>("taken");
        QTest::newRow("full HD") << 1920u << 1080u << true;
        QTest::newRow("8K UHD") << 7680u << 4320u << true;
        QTest::newRow("8K portrait") << 4320u << 7680u << true;
        QTest::newRow("wider than 8K") << 7700u << 1080u << false;
        QTest::newRow("taller than 8K") << 4400u << 4400u << false;
        QTest::newRow("16384 square") << 16384u << 16384u << false;
    }

    void pictureSizes()
    {
        QFETCH(unsigned, width);
        QFETCH(unsigned, height);
        QFETCH(bool, taken);
        VlcFrameSink sink;
        QObject context;
        int failures = 0;
        sink.setFailureHandler(&context, [&] { ++failures; });

        void *opaque = &sink;
        char chroma[5] = "I420";
        unsigned pitches[3] = {};
        unsigned lines[3] = {};
        const unsigned buffers = VlcFrameSink::setup(&opaque, chroma, &width, &height, pitches, lines);
        QCOMPARE(buffers > 0, taken);
        QTRY_COMPARE(failures, taken ? 0 : 1);
        if (!taken)
            return;
        QCOMPARE(QByteArray(chroma, 4), QByteArray("RV32"));
        QVERIFY(pitches[0] >= width * 4);
        QVERIFY(lines[0] >= height);
        void *planes[3] = {};
        void *picture = VlcFrameSink::lock(&sink, planes);
        QVERIFY(planes[0] != nullptr);
        VlcFrameSink::unlock(&sink, picture, planes);
        VlcFrameSink::display(&sink, picture);
        QVERIFY(sink.latest());
        QCOMPARE(sink.latest()->width, int(width));
    }
};

QTEST_GUILESS_MAIN(TestVlcFrameSink)
#include "tst_vlcframesink.moc"
