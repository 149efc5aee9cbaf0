// Streams of the demo provider over loopback: the sliding live window, range
// requests on films and episodes, and media that players can read.
#include "demo-provider/demoprovider.h"
#include "httpfetch.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// One provider serves the whole class and answers on this very thread, so a test that waits for a
// reply has to keep the event loop turning. The expected numbers, such as 5 listed segments or an
// episode of 100 seconds, belong to the demo media and its playlist and have to change together
// with them.
class TstDemoStreams : public QObject
{
    Q_OBJECT

private:
    // Set in initTestCase(), which Qt Test runs before the first test function, and deleted by
    // this object as its parent.
    DemoProvider *m_provider = nullptr;
    QNetworkAccessManager m_nam;

    // Base URL and path are joined as plain text, so the path brings its own leading slash.
    QUrl at(const QString &path) const { return QUrl(m_provider->baseUrl().toString() + path); }
    // Gives -1 when the tag is missing. That fails both the check for a positive sequence and the
    // later comparison, so callers need no check of their own.
    static qint64 mediaSequence(const QByteArray &playlist)
    {
        const auto m = QRegularExpression(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:(\\d+)")).match(QString::fromLatin1(playlist));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private slots:
    void initTestCase()
    {
        m_provider = new DemoProvider({}, this);
        // Port 0 lets the system pick a free port, so runs side by side do not collide; at()
        // learns the port from baseUrl().
        QVERIFY(m_provider->listen(0));
    }

    void livePlaylistSlidesWithTheClock()
    {
        const HttpResult first = httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/10005.m3u8")));
        QCOMPARE(first.status, 200);
        QVERIFY(first.header("content-type").contains("mpegurl"));
        QVERIFY(first.body.startsWith("#EXTM3U\n"));
        QVERIFY(first.body.contains("#EXT-X-TARGETDURATION:2\n"));
        QCOMPARE(first.body.count("#EXTINF:2.000,"), 5);
        const qint64 sequence = mediaSequence(first.body);
        QVERIFY(sequence > 0);

        // Each listed segment is real MPEG-TS (sync byte every 188 bytes).
        const QStringList segments = QString::fromLatin1(first.body).split(u'\n').filter(QRegularExpression(QStringLiteral("\\.ts$")));
        QCOMPARE(segments.size(), 5);
        // The tag and the list have to agree: with sequence 500 the first entry must be
        // 10005_500.ts.
        QCOMPARE(segments.first(), QStringLiteral("10005_%1.ts").arg(sequence));
        // The newest entry is fetched, so a playlist running ahead of what the server can deliver
        // would show up here.
        const HttpResult segment = httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/") + segments.last()));
        QCOMPARE(segment.status, 200);
        QVERIFY(segment.body.size() > 188 * 10);
        QCOMPARE(segment.body.at(0), char(0x47));
        QCOMPARE(segment.body.at(188), char(0x47));

        // A little longer than one 2 s segment, so the clock passes a segment border wherever in a
        // segment the first request fell.
        QTest::qWait(2100);
        const HttpResult later = httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/10005.m3u8")));
        QVERIFY2(mediaSequence(later.body) > sequence, later.body.constData());
    }

    // The channel as one endless MPEG-TS body: a segment at once, the next as the clock reaches it.
    void liveTsStreamsOnAndOn()
    {
        // Read piece by piece as data arrives, because this body has no end to wait for.
        QNetworkReply *reply = m_nam.get(QNetworkRequest(at(QStringLiteral("/live/demo/demo/10005.ts"))));
        QByteArray body;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { body += reply->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(body.size() > 188 * 100, 10000);
        const qint64 firstBurst = body.size();
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(u"mp2t"));
        // Looks at whole packets only, and at no more than the first 100, which are the 18800
        // bytes awaited above.
        for (qsizetype i = 0; i + 188 <= std::min<qsizetype>(body.size(), 188 * 100); i += 188)
            QCOMPARE(body.at(i), char(0x47));
        // Real time, not as fast as the socket goes: the next segment comes within about 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(body.size() > firstBurst, 4000);
        QVERIFY(!reply->isFinished());
        // The server does not end this body, so the client has to hang up.
        reply->abort();
        reply->deleteLater();
        QCOMPARE(httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/999.ts"))).status, 404);
    }

    void latencyDelaysEveryAnswer()
    {
        m_provider->setLatencyMs(300);
        const HttpResult late = httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/10005.m3u8")));
        // Set back before the checks: a failing QCOMPARE leaves the function at once, and the
        // delay would then slow the tests that follow.
        m_provider->setLatencyMs(0);
        QCOMPARE(late.status, 200);
        QVERIFY2(late.elapsedMs >= 300, QByteArray::number(late.elapsedMs).constData());
    }

    // Consecutive segments, also where the loop starts over, continue one timeline:
    // each starts 2 s after the one before, and every PID's continuity counter runs on.
    void liveSegmentsJoinWithoutSeam()
    {
        // Segments are asked for by number instead of through the playlist, so 24 s of stream are
        // checked without waiting for the clock.
        const qint64 start = 1000;
        QList<QByteArray> segments;
        for (qint64 s = start; s < start + 12; ++s) {
            const HttpResult r = httpFetch(m_nam, at(QStringLiteral("/live/demo/demo/10005_%1.ts").arg(s)));
            QCOMPARE(r.status, 200);
            // The counter loop below steps through whole packets without looking for a cut-off
            // one, so this has to hold first.
            QCOMPARE(r.body.size() % 188, 0);
            segments.append(r.body);
        }
        // Finds the first packet that starts a video PES unit carrying a time stamp and returns
        // that stamp in 90 kHz ticks, or -1 if there is none. Two segments without a stamp would
        // differ by 0, not 180000, and so still fail.
        auto firstVideoPts = [](const QByteArray &ts) -> qint64 {
            for (qsizetype off = 0; off + 188 <= ts.size(); off += 188) {
                const auto *p = reinterpret_cast<const uchar *>(ts.constData() + off);
                // Bit 0x40 marks the start of a payload unit and bit 0x10 says that there is a
                // payload; without both, no PES header begins here.
                if (!(p[1] & 0x40) || !(p[3] & 0x10))
                    continue;
                // An adaptation field pushes the payload back by its length byte plus its own
                // length: a length of 7 puts the payload at offset 12, no field at offset 4.
                const int payload = (p[3] & 0x20) ? 5 + p[4] : 4;
                const uchar *h = p + payload;
                // Start code 00 00 01, then a stream id from 0xE0 to 0xEF for video, then the flag
                // that a PTS is present.
                if (h[0] == 0 && h[1] == 0 && h[2] == 1 && (h[3] & 0xf0) == 0xe0 && (h[7] & 0x80)) {
                    const uchar *b = h + 9;
                    // The 33 bits are spread as 3, 8, 7, 8 and 7 over five bytes with marker bits
                    // between them. The bytes 21 00 0B 7E 41 give 5 << 15, 126 << 7 and 32,
                    // together 180000, which is 2 s.
                    return (qint64(b[0] >> 1) & 7) << 30 | qint64(b[1]) << 22 | qint64(b[2] >> 1) << 15
                        | qint64(b[3]) << 7 | qint64(b[4] >> 1);
                }
            }
            return -1;
        };
        // Kept across the segments, so the step from the last packet of one to the first of the
        // next is checked too.
        QHash<int, int> lastCounter;
        for (int i = 0; i < segments.size(); ++i) {
            if (i > 0)
                QCOMPARE(firstVideoPts(segments[i]) - firstVideoPts(segments[i - 1]), qint64(2 * 90000));
            const QByteArray &ts = segments[i];
            for (qsizetype off = 0; off < ts.size(); off += 188) {
                const auto *p = reinterpret_cast<const uchar *>(ts.constData() + off);
                // The PID has 13 bits, the upper five in byte 1: 0x41 0x00 gives 256.
                const int pid = ((p[1] & 0x1f) << 8) | p[2];
                // The counter advances only on packets with a payload, so the others must not be
                // compared.
                if (!(p[3] & 0x10))
                    continue;
                const int counter = p[3] & 0x0f;
                // The first packet of a PID only sets the starting value; after that the four-bit
                // counter goes from 15 back to 0.
                if (lastCounter.contains(pid))
                    QCOMPARE(counter, (lastCounter.value(pid) + 1) & 0x0f);
                lastCounter[pid] = counter;
            }
        }
    }

    void rangeRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("from"); // -1: whole file
        // -1 stands for everything up to the end of the file. A start below -1 counts back from
        // the end.
        QTest::addColumn<qint64>("length");
        const QString film = QStringLiteral("/movie/demo/demo/200002.mp4");
        const QString episode = QStringLiteral("/series/demo/demo/900121.mp4");
        QTest::newRow("no range") << film << QByteArray() << 200 << qint64(-1) << qint64(-1);
        QTest::newRow("first bytes") << film << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(100);
        QTest::newRow("middle") << episode << QByteArray("bytes=1000-1999") << 206 << qint64(1000) << qint64(1000);
        QTest::newRow("open end") << episode << QByteArray("bytes=500000-") << 206 << qint64(500000) << qint64(-1);
        QTest::newRow("suffix") << film << QByteArray("bytes=-300") << 206 << qint64(-300) << qint64(300);
        QTest::newRow("past the end") << film << QByteArray("bytes=999999999-") << 416 << qint64(0) << qint64(0);
    }
    void rangeRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        // The expected bytes come straight from the media folder the provider was given, so the
        // answer is compared with the real file.
        QFile file(m_provider->options().mediaDir
                   + (path.startsWith(u"/movie") ? QStringLiteral("/film.mp4") : QStringLiteral("/episode.mp4")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const qint64 size = whole.size();

        const HttpResult r = httpFetch(m_nam, at(path), range);
        QCOMPARE(r.status, status);
        // A refused range still has to tell the file's size; the from and length columns play no
        // part in that row.
        if (status == 416) {
            QCOMPARE(r.header("content-range"), "bytes */" + QByteArray::number(size));
            return;
        }
        QCOMPARE(r.header("accept-ranges"), QByteArray("bytes"));
        // Has to come before the test for negative starts, which would take -1 for the last byte.
        if (from == -1) {
            QVERIFY(r.body == whole);
            return;
        }
        // In a file of 1000000 bytes, -300 becomes 999700, and the header must then read bytes
        // 999700-999999/1000000, as its end is inclusive.
        if (from < 0)
            from = size + from;
        if (length < 0)
            length = size - from;
        QCOMPARE(qint64(r.body.size()), length);
        QVERIFY(r.body == whole.mid(from, length));
        QCOMPARE(r.header("content-range"), QStringLiteral("bytes %1-%2/%3").arg(from).arg(from + length - 1).arg(size).toLatin1());
    }

    void headAnswersWithoutBody()
    {
        const HttpResult r = httpFetch(m_nam, at(QStringLiteral("/movie/demo/demo/200002.mp4")), {}, "HEAD");
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.isEmpty());
        // The length of the film has to be announced although no body follows.
        QVERIFY(r.header("content-length").toLongLong() > 100000);
    }

    // What players rely on: the right tracks and lengths, read through the server.
    void mediaHaveTheirTracks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("streams");
        QTest::addColumn<int>("seconds");
        QTest::newRow("film with two audio tracks and subtitles") << "/movie/demo/demo/200001.mp4" << "video,audio,audio,subtitle" << 30;
        QTest::newRow("film") << "/movie/demo/demo/200002.mp4" << "video,audio" << 90;
        QTest::newRow("episode") << "/series/demo/demo/900121.mp4" << "video,audio" << 100;
    }
    void mediaHaveTheirTracks()
    {
        QFETCH(QString, path);
        QFETCH(QString, streams);
        QFETCH(int, seconds);
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
        QProcess probe;
        // Prints one line per stream with its type and the duration last, as in video, audio,
        // 90.0.
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=codec_type:format=duration"), QStringLiteral("-of"),
                                               QStringLiteral("csv=p=0"), at(path).toString()});
        // The server lives on this thread: wait without blocking the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 30000);
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines = QString::fromLatin1(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Also guards the next line: with no output at all this comparison fails and last() is not
        // reached.
        QCOMPARE(lines.mid(0, lines.size() - 1).join(u','), streams);
        // Rounded, because tracks seldom end on the full second: 89.96 counts as 90.
        QCOMPARE(qRound(lines.last().toDouble()), seconds);
    }

    // Credits detection later looks for this: picture until 75 s, then dark and still.
    void episodeEndsWithDarkStill_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("dark");
        QTest::newRow("programme") << 30 << false;
        QTest::newRow("just before the end part") << 74 << false;
        QTest::newRow("end part") << 80 << true;
        QTest::newRow("last second") << 99 << true;
    }
    void episodeEndsWithDarkStill()
    {
        QFETCH(int, second);
        QFETCH(bool, dark);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        QProcess ffmpeg;
        // Takes one frame at the given second and shrinks it to a single grey pixel, so the output
        // is one byte for the brightness of the picture.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                      QString::number(second), QStringLiteral("-i"), at(QStringLiteral("/series/demo/demo/900121.mp4")).toString(),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale=1:1"),
                      QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                      QStringLiteral("-")});
        QTRY_VERIFY_WITH_TIMEOUT(ffmpeg.state() == QProcess::NotRunning, 30000);
        const QByteArray pixel = ffmpeg.readAllStandardOutput();
        // Without a decoded frame the output is empty, and at(0) below must not be reached.
        QCOMPARE(pixel.size(), 1);
        // Through uchar, because char may be signed: a brightness of 200 would turn into -56 and
        // pass as dark.
        const int luma = uchar(pixel.at(0));
        // The gap between the limits is deliberate: a value of 45 fails in both cases.
        QVERIFY2(dark ? luma < 30 : luma > 60, qPrintable(QString::number(luma)));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstDemoStreams)
#include "tst_demostreams.moc"
