#include "playback/vlcplayback.h"

#include "demostreams.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <vlc/vlc.h>

namespace {

QString vlcText(char *text)
{
    const QString s = text ? QString::fromUtf8(text) : QString();
    libvlc_free(text);
    return s;
}

} // namespace

/// VlcPlayback against real media: films with a length, a live stream
/// without one, a file with several tracks and an address that fails.
class TestVlcPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_streams.start());
        m_film = m_streams.film();
    }

    void filmPublishesLengthAndTime()
    {
        VlcPlayback vlc;
        QVERIFY(vlc.errorText().isEmpty());
        QSignalSpy positions(&vlc, &VlcPlayback::positionChanged);
        vlc.load(m_film, 0);
        QVERIFY(vlc.isPlaying());
        QVERIFY(vlc.isBuffering());
        QTRY_VERIFY_WITH_TIMEOUT(vlc.hatLaufzeit(), 15000);
        QVERIFY2(qAbs(vlc.duration() - 90.0) < 1.0, qPrintable(QString::number(vlc.duration())));
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0.5, 15000);
        QVERIFY(!vlc.isBuffering());
        QVERIFY(vlc.isPlaying());
        QVERIFY(positions.count() >= 2);
        QVERIFY(vlc.errorText().isEmpty());
        vlc.stop();
    }

    void startPosition_data()
    {
        QTest::addColumn<double>("startAt");
        QTest::addColumn<bool>("applied");
        QTest::newRow("0 s: from the beginning") << 0.0 << false;
        QTest::newRow("5 s: from the beginning") << 5.0 << false;
        QTest::newRow("5.5 s: applied") << 5.5 << true;
    }

    void startPosition()
    {
        QFETCH(double, startAt);
        QFETCH(bool, applied);
        VlcPlayback vlc;
        vlc.load(m_film, startAt);
        // Published at once so a seek bar does not jump back to 0 first.
        QCOMPARE(vlc.position(), startAt);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.hatLaufzeit(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_get_time(vlc.player()) > 0, 15000);
        // Read back from libVLC: where did playback really go?
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_get_time(vlc.player()) > 200, 15000);
        const double now = libvlc_media_player_get_time(vlc.player()) / 1000.0;
        if (applied)
            QVERIFY2(now >= startAt - 0.1, qPrintable(QString::number(now)));
        else
            QVERIFY2(now < 4.0, qPrintable(QString::number(now)));
        vlc.stop();
    }

    void springeClampsToTheMedia()
    {
        VlcPlayback vlc;
        vlc.load(m_film, 0);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.hatLaufzeit(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 1.0, 15000);

        vlc.springe(-20);
        QCOMPARE(vlc.position(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_get_time(vlc.player()) < 1000, 10000);

        vlc.springe(6.25);
        QCOMPARE(vlc.position(), 6.25);
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_get_time(vlc.player()) >= 6000, 10000);

        vlc.springe(vlc.duration() + 60);
        QCOMPARE(vlc.position(), vlc.duration());
        QTRY_VERIFY_WITH_TIMEOUT(!vlc.isPlaying(), 15000); // ran into the end
        QVERIFY(vlc.errorText().isEmpty());
        vlc.stop();
    }

    void tracksAreListedAndChosenByPosition()
    {
        VlcPlayback vlc;
        vlc.load(m_streams.multiTrack(), 0);
        // libVLC lists "Disable" ahead of the real tracks.
        QTRY_COMPARE_WITH_TIMEOUT(vlc.audioTracks().size(), 3, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(vlc.subtitleTracks().size(), 2, 15000);
        QVERIFY2(vlc.audioTracks().at(2).contains("English"), qPrintable(vlc.audioTracks().join('|')));
        const int firstAudio = vlc.selectedAudio();
        QVERIFY(firstAudio >= 0);

        QSignalSpy audioChanged(&vlc, &VlcPlayback::selectedAudioChanged);
        vlc.waehleAudio(99);
        vlc.waehleAudio(-1);
        QCOMPARE(audioChanged.count(), 0);
        QCOMPARE(libvlc_audio_get_track(vlc.player()), firstAudio);

        vlc.waehleAudio(2);
        QVERIFY(vlc.selectedAudio() != firstAudio);
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_audio_get_track(vlc.player()), vlc.selectedAudio(), 10000);

        vlc.waehleUntertitel(1);
        QVERIFY(vlc.selectedSubtitle() >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_video_get_spu(vlc.player()), vlc.selectedSubtitle(), 10000);
        vlc.waehleUntertitel(5); // beyond the list: unchanged
        QCOMPARE(libvlc_video_get_spu(vlc.player()), vlc.selectedSubtitle());
        vlc.waehleUntertitel(-1);
        QCOMPARE(vlc.selectedSubtitle(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_video_get_spu(vlc.player()), -1, 10000);
        // The next time events keep reading the same choices back.
        const double at = vlc.position();
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > at + 0.5, 10000);
        QCOMPARE(vlc.selectedSubtitle(), -1);
        vlc.stop();
    }

    void liveStreamHasNoLength()
    {
        VlcPlayback vlc;
        vlc.load(m_streams.live(), 7.0);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 1.0 || libvlc_media_player_get_time(vlc.player()) > 1000, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!vlc.isBuffering(), 10000);
        QVERIFY(vlc.isPlaying());
        QVERIFY(!vlc.hatLaufzeit());

        const double before = vlc.position();
        vlc.springe(60);
        vlc.springe(0);
        QCOMPARE(vlc.position(), before);
        QVERIFY(vlc.errorText().isEmpty());
        vlc.stop();
    }

    // A live stream whose next segment is held back: libVLC's stop waits for that read, and
    // the server answers from this very thread. What a screen does right after closing (its
    // last events, the volume, another stream) must not wait for libVLC.
    void stopDuringAStalledReadLeavesTheMainThreadFree()
    {
        VlcPlayback vlc;
        vlc.load(m_streams.live(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0.5, 15000);
        DemoProvider &provider = m_streams.provider();
        const auto clear = qScopeGuard([&provider] { provider.clearFaults(); });
        const int segments = provider.requestCount(QStringLiteral("live-segment"));
        provider.setFault(QStringLiteral("live-segment"), DemoProvider::Fault::stall(4000));
        QTRY_VERIFY_WITH_TIMEOUT(provider.requestCount(QStringLiteral("live-segment")) > segments, 15000);

        vlc.stop();
        vlc.spurenAktualisieren();
        vlc.setzeLautstaerke(0.4);
        vlc.load(m_film, 0);
        QVERIFY(vlc.isPlaying());
        // The held-back answer is sent by this thread's event loop: the stop can only end,
        // and the film start, when nothing here waits for libVLC.
        QTRY_VERIFY_WITH_TIMEOUT(vlc.hatLaufzeit() && vlc.position() > 0.5, 30000);
        vlc.stop();
    }

    void missingStreamShowsTheError()
    {
        VlcPlayback vlc;
        vlc.load(m_streams.missing(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(vlc.errorText(), QStringLiteral("Dieser Stream lässt sich nicht wiedergeben."), 20000);
        QVERIFY(!vlc.isPlaying());
        QVERIFY(!vlc.isBuffering());

        // A new load starts clean.
        vlc.load(m_film, 0);
        QVERIFY(vlc.errorText().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0.5, 15000);
        QVERIFY(vlc.errorText().isEmpty());
        vlc.stop();
    }

    // libVLC only learns that the server refused; the app's account check says why, and that
    // text replaces the bare failure.
    void refusedStreamSaysWhy()
    {
        VlcPlayback::setFailureExplainer([](const QUrl &address) -> QCoro::Task<std::optional<QString>> {
            co_return address.path().isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("Grenze erreicht"));
        });
        auto reset = qScopeGuard([] { VlcPlayback::setFailureExplainer({}); });
        VlcPlayback vlc;
        vlc.load(m_streams.missing(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(vlc.errorText(), QStringLiteral("Grenze erreicht"), 20000);
    }

    void togglePlayAsksThePlayer()
    {
        VlcPlayback vlc;
        vlc.load(m_film, 0);
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_is_playing(vlc.player()), 15000);

        vlc.togglePlay();
        QVERIFY(!vlc.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_media_player_get_state(vlc.player()), libvlc_Paused, 10000);
        QTRY_VERIFY(!vlc.isBuffering());

        // Resumes and says so before libVLC's playing event arrives; a paused state
        // still read on the way there must not flip it back.
        const double pausedAt = vlc.position();
        QSignalSpy flips(&vlc, &VlcPlayback::isPlayingChanged);
        vlc.togglePlay();
        QVERIFY(vlc.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_is_playing(vlc.player()), 10000);
        // Time moves only after the playing state: by then every older event is handled.
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > pausedAt + 0.5, 10000);
        QVERIFY(vlc.isPlaying());
        QCOMPARE(flips.count(), 1);
        vlc.stop();
    }

    void seekAndPauseHoldWhileLibVlcCatchesUp()
    {
        // libVLC applies both on its own thread; what it reports from before
        // must neither pull the bar back nor show "playing" again.
        VlcPlayback vlc;
        vlc.load(m_film, 0);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.hatLaufzeit() && vlc.position() > 1.0, 15000);
        QSignalSpy playing(&vlc, &VlcPlayback::isPlayingChanged);
        QList<double> positions;
        connect(&vlc, &VlcPlayback::positionChanged, this, [&] { positions.append(vlc.position()); });

        vlc.springe(40);
        vlc.togglePlay();
        QVERIFY(!vlc.isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_media_player_get_state(vlc.player()), libvlc_Paused, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_get_time(vlc.player()) >= 37000, 10000);
        QTest::qWait(300);
        QCOMPARE(playing.count(), 1);
        QVERIFY(!vlc.isPlaying());
        for (double at : std::as_const(positions))
            QVERIFY2(at >= 37, qPrintable(QString::number(at)));
        vlc.stop();
    }

    void bildmodusSetsAspectAndCrop()
    {
        VlcPlayback vlc;
        QCOMPARE(vlc.bildmodus(), VlcPlayback::Bildmodus::Original);
        QCOMPARE(VlcPlayback::bildmodusNamen(),
                 QStringList({"Original", "Füllen", "16:9 erzwingen", "4:3 erzwingen"}));
        vlc.load(m_film, 0);
        QTRY_VERIFY_WITH_TIMEOUT(vlc.position() > 0, 15000);
        libvlc_media_player_t *p = vlc.player();

        vlc.setzeBildmodus(VlcPlayback::Bildmodus::Fuellen);
        QCOMPARE(vlcText(libvlc_video_get_crop_geometry(p)), QStringLiteral("16:9"));
        QCOMPARE(vlcText(libvlc_video_get_aspect_ratio(p)), QString());

        // From a crop to a forced ratio: the crop must not linger.
        QSignalSpy changed(&vlc, &VlcPlayback::bildmodusChanged);
        vlc.setzeBildmodus(VlcPlayback::Bildmodus::VierDrei);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vlc.bildmodus(), VlcPlayback::Bildmodus::VierDrei);
        QCOMPARE(vlcText(libvlc_video_get_crop_geometry(p)), QString());
        QCOMPARE(vlcText(libvlc_video_get_aspect_ratio(p)), QStringLiteral("4:3"));

        vlc.setzeBildmodus(VlcPlayback::Bildmodus::SechzehnNeun);
        QCOMPARE(vlcText(libvlc_video_get_aspect_ratio(p)), QStringLiteral("16:9"));

        vlc.setzeBildmodus(VlcPlayback::Bildmodus::Original);
        QCOMPARE(vlcText(libvlc_video_get_crop_geometry(p)), QString());
        QCOMPARE(vlcText(libvlc_video_get_aspect_ratio(p)), QString());
        vlc.stop();
    }

private:
    DemoStreams m_streams;
    QUrl m_film;
};

QTEST_GUILESS_MAIN(TestVlcPlayback)
#include "tst_vlcplayback.moc"
