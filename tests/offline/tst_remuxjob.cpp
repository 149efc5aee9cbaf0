#include "offline/remuxjob.h"
#include "hlsfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstRemuxJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void finishedPlaylistIsCopiedWhole();
    void liveStreamStopsCleanly();
    void failures_data();
    void failures();
    void refusedSources_data();
    void refusedSources();
    void playlistCannotReachLocalFiles();

private:
    HlsFixture m_hls;
    QTemporaryDir m_out;
};

void TstRemuxJob::initTestCase()
{
    QVERIFY(m_hls.start());
    QVERIFY(m_out.isValid());
}

void TstRemuxJob::finishedPlaylistIsCopiedWhole()
{
    RemuxJob job;
    QSignalSpy progress(&job, &RemuxJob::progress);
    QSignalSpy finished(&job, &RemuxJob::finished);
    const QString file = m_out.filePath("vod.ts");
    QVERIFY(job.start(m_hls.vodUrl(), file));
    QVERIFY(job.isRunning());
    QVERIFY(finished.wait(30000));
    QCOMPARE(job.outcome(), RemuxJob::Outcome::Completed);
    QVERIFY(job.errorText().isEmpty());
    QVERIFY(job.wroteMedia());
    QVERIFY(!job.isRunning());
    // Progress rises with the media, and the last value is the full length.
    QVERIFY(progress.size() >= 5);
    QVERIFY(progress.first().at(0).toDouble() < progress.last().at(0).toDouble());
    QVERIFY2(job.seconds() > 10.5 && job.seconds() < 12.5, qPrintable(QString::number(job.seconds())));
    const double duration = HlsFixture::probeDuration(file);
    QVERIFY2(duration > 10.5 && duration < 12.5, qPrintable(QString::number(duration)));
    // Restarting a finished job is not how it is meant to be used.
    QVERIFY(!job.start(m_hls.vodUrl(), file));
}

void TstRemuxJob::liveStreamStopsCleanly()
{
    RemuxJob job;
    QSignalSpy finished(&job, &RemuxJob::finished);
    const QString file = m_out.filePath("live.ts");
    QVERIFY(job.start(m_hls.liveUrl(), file));
    QTRY_VERIFY_WITH_TIMEOUT(job.seconds() >= 2.0, 20000);
    QVERIFY(finished.isEmpty());
    job.stop();
    QVERIFY(finished.wait(10000));
    QCOMPARE(job.outcome(), RemuxJob::Outcome::Stopped);
    QVERIFY(job.wroteMedia());
    QVERIFY(HlsFixture::probeDuration(file) >= 2.0);
}

void TstRemuxJob::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing playlist") << "/vod/missing.m3u8" << "Der Stream wurde nicht gefunden (HTTP 404).";
    QTest::newRow("not a stream") << "/custom/index.m3u8" << "";
}

void TstRemuxJob::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    m_hls.setCustomPlaylist("this is no playlist at all\n");
    RemuxJob job;
    QSignalSpy finished(&job, &RemuxJob::finished);
    QVERIFY(job.start(m_hls.url(path), m_out.filePath("failed.ts")));
    QVERIFY(finished.wait(30000));
    QCOMPARE(job.outcome(), RemuxJob::Outcome::Failed);
    QVERIFY(!job.wroteMedia());
    QVERIFY(!job.errorText().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(job.errorText(), error);
}

void TstRemuxJob::refusedSources_data()
{
    QTest::addColumn<QUrl>("source");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("local file") << QUrl::fromLocalFile(m_hls.segmentPath(0));
    QTest::newRow("other protocol") << QUrl("rtmp://127.0.0.1/live/1");
    QTest::newRow("no host") << QUrl("http:///live/1.m3u8");
}

void TstRemuxJob::refusedSources()
{
    QFETCH(QUrl, source);
    RemuxJob job;
    QSignalSpy finished(&job, &RemuxJob::finished);
    QVERIFY(!job.start(source, m_out.filePath("refused.ts")));
    QVERIFY(!job.isRunning());
    QVERIFY(!QFile::exists(m_out.filePath("refused.ts")));
}

void TstRemuxJob::playlistCannotReachLocalFiles()
{
    // A provider's playlist may name any address as a segment; it must not be
    // able to make us copy a file from this machine.
    m_hls.setCustomPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                            + QUrl::fromLocalFile(m_hls.segmentPath(0)).toEncoded()
                            + "\n#EXT-X-ENDLIST\n");
    RemuxJob job;
    QSignalSpy finished(&job, &RemuxJob::finished);
    QVERIFY(job.start(m_hls.url("/custom/index.m3u8"), m_out.filePath("local.ts")));
    QVERIFY(finished.wait(30000));
    QVERIFY(!job.wroteMedia());
    QVERIFY(job.outcome() != RemuxJob::Outcome::Completed || job.seconds() == 0);
}

QTEST_GUILESS_MAIN(TstRemuxJob)
#include "tst_remuxjob.moc"
