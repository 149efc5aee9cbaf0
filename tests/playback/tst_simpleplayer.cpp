/*
 * Checks the on-demand player, first through its static rules for time texts, the seek value and
 * the track menus, then by playing demo media with libVLC. The playing tests follow an item from
 * start() through hiding controls, credits and countdown to finish(), and record signals to check
 * what is reported and in which order. Delays are cut to milliseconds through setters, while waits
 * on libVLC get generous limits because it works on threads of its own. The demo provider is
 * shared, so the test that slows it down and interrupts it undoes both.
 */
#include "playback/creditswatcher.h"
#include "playback/simpleplayer.h"

#include "demostreams.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

#include <vlc/vlc.h>

// Lets the table columns of the menu tests carry whole lists of entries.
Q_DECLARE_METATYPE(QList<SimplePlayer::MenuEintrag>)

/// The on-demand player's screen rules: time texts, the seek bar value, the
/// auto-hide, the closing report and moving on to the next item, with libVLC
/// playing the demo provider's media.
class TestSimplePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_streams.start()); }

    // The time is rounded to whole seconds before it is split. So 3599.5 becomes 3600 and reads
    // 1:00:00, while 3599.4 stays at 59:59.
    void zeit_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("negative") << -1.0 << "--:--";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "--:--";
        QTest::newRow("infinite") << inf << "--:--";
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("half a second rounds up") << 0.5 << "0:01";
        QTest::newRow("59.5 s") << 59.5 << "1:00";
        QTest::newRow("75 s") << 75.0 << "1:15";
        QTest::newRow("3599.4 s") << 3599.4 << "59:59";
        QTest::newRow("3599.5 s reaches the hour") << 3599.5 << "1:00:00";
        QTest::newRow("3600 s") << 3600.0 << "1:00:00";
        QTest::newRow("3725 s") << 3725.0 << "1:02:05";
        // 90061 s is 25 hours, 1 minute and 1 second; hours run on without turning into days.
        QTest::newRow("over a day") << 90061.0 << "25:01:01";
    }

    void zeit()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(SimplePlayer::zeit(seconds), text);
    }

    // The position is held between 0 and the length. Without a known length only the lower bound
    // applies, so 120 s stays 120.
    void fortschritt_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("hatLaufzeit");
        QTest::addColumn<double>("value");
        QTest::newRow("inside the media") << 30.0 << 90.0 << true << 30.0;
        QTest::newRow("past the end") << 95.0 << 90.0 << true << 90.0;
        QTest::newRow("before the start") << -3.0 << 90.0 << true << 0.0;
        QTest::newRow("no length: only the lower bound") << 120.0 << 0.0 << false << 120.0;
        QTest::newRow("no length, negative") << -1.0 << 0.0 << false << 0.0;
        // Comparisons with NaN are false, so it needs a defined result of its own before it
        // reaches the seek bar.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 90.0 << true << 0.0;
    }

    void fortschritt()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, hatLaufzeit);
        QFETCH(double, value);
        QCOMPARE(SimplePlayer::fortschrittWert(position, duration, hatLaufzeit), value);
    }

    void menuEntries_data()
    {
        using E = SimplePlayer::MenuEintrag;
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QList<E>>("ton");
        QTest::addColumn<QList<E>>("untertitel");
        // An entry holds the name, its number in the menu starting at 1, and libVLC's track id.
        // The sound menu drops "Disable", while the subtitle menu offers "Aus" in its place with
        // -1 for both numbers.
        QTest::newRow("two tracks behind libVLC's Disable")
            << QStringList{"Disable", "Deutsch", "English"} << QList<int>{-1, 1, 2}
            << QList<E>{{"Deutsch", 1, 1}, {"English", 2, 2}}
            << QList<E>{{"Aus", -1, -1}, {"Deutsch", 1, 1}, {"English", 2, 2}};
        // The id 7 beside the number 1 shows that the two are separate: the number is counted, the
        // id is passed on from libVLC.
        QTest::newRow("one track")
            << QStringList{"Disable", "Track 1"} << QList<int>{-1, 7}
            << QList<E>{{"Track 1", 1, 7}}
            << QList<E>{{"Aus", -1, -1}, {"Track 1", 1, 7}};
        // Even with no tracks listed the subtitle entries contain "Aus"; the sound entries stay
        // empty.
        QTest::newRow("nothing listed") << QStringList{} << QList<int>{}
            << QList<E>{} << QList<E>{{"Aus", -1, -1}};
    }

    void menuEntries()
    {
        using E = SimplePlayer::MenuEintrag;
        QFETCH(QStringList, names);
        QFETCH(QList<int>, ids);
        QFETCH(QList<E>, ton);
        QFETCH(QList<E>, untertitel);
        QCOMPARE(SimplePlayer::tonEintraege(names, ids), ton);
        QCOMPARE(SimplePlayer::untertitelEintraege(names, ids), untertitel);
    }

    void menusFollowTheTracksOfTheMedia()
    {
        SimplePlayer multi;
        multi.start(m_streams.multiTrack(), QStringLiteral("Mehrspurig"), 0);
        SimplePlayer film;
        film.start(m_streams.film(), QStringLiteral("Film"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(multi.tonMenuSichtbar() && multi.untertitelMenuSichtbar(), 15000);
        QCOMPARE(multi.tonEintraegeListe().size(), 2);
        // Waits until the film's tracks are listed. Before that its menus would be hidden anyway,
        // and the checks below would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(film.playback()->audioTracks().size() >= 2, 15000);
        // One real track behind libVLC's "Disable" entry: nothing to choose.
        QVERIFY(!film.tonMenuSichtbar());
        QVERIFY(!film.untertitelMenuSichtbar());
        multi.finish();
        film.finish();
    }

    void controlsHideOnlyWhilePlaying()
    {
        SimplePlayer player;
        player.setAusblendenMs(150);
        player.start(m_streams.film(), QStringLiteral("Film"), 0);
        QVERIFY(player.showControls());
        // The hide only happens once the film plays, so the limit covers libVLC's start and not
        // just the 150 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!player.showControls(), 15000);

        // A tap shows them and re-arms the hide; a tap while shown hides at once.
        player.tippen();
        QVERIFY(player.showControls());
        QVERIFY(player.ausblendenGeplant());
        player.tippen();
        QVERIFY(!player.showControls());
        player.tippen();

        // Asks libVLC itself, since the pause below is meant to reach a player that is really
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(libvlc_media_player_is_playing(player.playback()->player()), 15000);
        player.togglePlay(); // pause
        // isPlaying() changes with the request, while libVLC reports Paused some time later. The
        // controls are checked at both moments, as neither may hide them.
        QVERIFY(!player.playback()->isPlaying());
        QTRY_VERIFY(!player.ausblendenGeplant());
        QVERIFY(player.showControls());
        QTRY_COMPARE_WITH_TIMEOUT(libvlc_media_player_get_state(player.playback()->player()), libvlc_Paused, 10000);
        QVERIFY(player.showControls());

        player.togglePlay(); // resume: hidden again after the delay
        QVERIFY(player.showControls());
        QTRY_VERIFY_WITH_TIMEOUT(!player.showControls(), 5000);

        // Dragging the seek bar keeps the controls up.
        player.zeigen();
        // zeigen() has just armed the hide; cancelling it leaves the controls up with nothing
        // pending.
        player.ausblendenAbbrechen();
        QVERIFY(!player.ausblendenGeplant());
        player.finish();
    }

    // Each address lacks something libVLC needs: everything, the scheme, the host, or the path of
    // a local file.
    void startWithoutAWholeAddressShowsTheErrorAndLeavesLibVlcAlone_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("relative") << QUrl(QStringLiteral("movie/1.mp4"));
        QTest::newRow("scheme without host") << QUrl(QStringLiteral("http:///movie/1.mp4"));
        QTest::newRow("file without path") << QUrl(QStringLiteral("file://"));
    }

    void startWithoutAWholeAddressShowsTheErrorAndLeavesLibVlcAlone()
    {
        QFETCH(QUrl, url);
        SimplePlayer player;
        player.start(url, QStringLiteral("Download"), 0);
        QCOMPARE(player.playback()->errorText(), QString::fromUtf8(VlcPlayback::kFehlerText));
        QVERIFY(!player.playback()->isPlaying());
        QVERIFY(!player.playback()->isBuffering());
        QVERIFY(player.playback()->player());
        // A missing media object shows that the error came from the address check and not from a
        // failed attempt to open it.
        QCOMPARE(libvlc_media_player_get_media(player.playback()->player()), nullptr);
        player.finish();
    }

    void finishStopsAndReportsOnce()
    {
        SimplePlayer player;
        QSignalSpy reports(&player, &SimplePlayer::bericht);
        QSignalSpy closed(&player, &SimplePlayer::geschlossen);
        player.start(m_streams.film(), QStringLiteral("Film"), 30);
        // Waits beyond the starting point of 30 s, so the reported position comes from playback
        // and not from the value passed to start().
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > 30.5, 15000);

        player.finish();
        // Once closed, neither a second finish() nor moving on to the next item may report or
        // close again.
        player.finish();
        player.naechsteStarten();
        QCOMPARE(reports.count(), 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(player.reported());
        QVERIFY(!player.playback()->isPlaying());
        const double position = reports.at(0).at(0).toDouble();
        const double length = reports.at(0).at(1).toDouble();
        QVERIFY2(position > 30 && position < 60, qPrintable(QString::number(position)));
        // The film is about 90 s long; a second of tolerance covers the length libVLC works out.
        QVERIFY2(qAbs(length - 90) < 1, qPrintable(QString::number(length)));
    }

    // Both callbacks append to one list, so the list shows their order: the ending item is
    // reported before the provider is asked for the next one.
    void countdownMovesOnAfterReportingTheEndingItem()
    {
        SimplePlayer player;
        QStringList order;
        connect(&player, &SimplePlayer::bericht, this, [&](double position, double length) {
            // arg() turns the comparison into 1 or 0. The episode starts at 72 s of about 100,
            // which gives "bericht 1 100" whatever the exact position is.
            order << QStringLiteral("bericht %1 %2").arg(position > 70).arg(qRound(length));
        });
        player.setProvider([&]() -> std::optional<SimplePlayer::NaechsteFolge> {
            order << QStringLiteral("gefragt");
            return SimplePlayer::NaechsteFolge{m_streams.episode(2), QStringLiteral("Folge 2")};
        });
        // A tick of 20 ms brings the five steps down to about a tenth of a second; the text still
        // counts in seconds.
        player.setCountdownTickMs(20);
        player.setAusblendenMs(50);
        player.start(m_streams.episode(1), QStringLiteral("Folge 1"), 72);
        QVERIFY(player.creditsWatcher() && player.creditsWatcher()->laeuft());
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > 72.5, 15000);
        // The controls have to be gone first, or their being visible after the change would say
        // nothing.
        QTRY_VERIFY(!player.showControls());
        player.setAusblendenMs(60000); // once shown again, they stay while this test looks

        // Called directly, so the test does not depend on the watcher recognising the credits.
        player.abspannGefunden();
        QVERIFY(player.abspannErkannt());
        QCOMPARE(player.countdownText(), QStringLiteral("Nächste Folge in 5 s"));
        QTRY_COMPARE(player.aktuellerTitel(), QStringLiteral("Folge 2"));

        QCOMPARE(order, QStringList({"bericht 1 100", "gefragt"}));
        QVERIFY(!player.abspannErkannt());
        QVERIFY(!player.reported());
        // The controls come up to name the item that now plays.
        QVERIFY(player.showControls());
        // The next item starts at its beginning, watched for credits afresh.
        QVERIFY(player.playback()->position() < 1.0);
        QVERIFY(player.creditsWatcher()->laeuft());
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > 0.2, 15000);
        QVERIFY(player.playback()->position() < 10);
        player.finish();
    }

    void countdownCountsDownInWholeSeconds()
    {
        SimplePlayer player;
        player.setProvider([] { return std::optional<SimplePlayer::NaechsteFolge>(); });
        player.setCountdownTickMs(20);
        QList<int> shown;
        connect(&player, &SimplePlayer::countdownChanged, this, [&] { shown << player.countdown(); });
        QSignalSpy closed(&player, &SimplePlayer::geschlossen);
        QSignalSpy reports(&player, &SimplePlayer::bericht);
        // The address leads to no media, so the countdown is seen to run on its own timer without
        // anything playing.
        player.start(m_streams.missing(), QStringLiteral("Folge 1"), 0);
        player.abspannGefunden();
        QTRY_COMPARE(closed.count(), 1);
        // The value 5 is the starting point and is not announced here; each tick then signals the
        // new value down to 0, where the player moves on.
        QCOMPARE(shown, QList<int>({4, 3, 2, 1, 0}));
        // No next item: the ending one is reported, then once more as the player closes.
        QCOMPARE(reports.count(), 2);
    }

    void bleibenStaysOnTheItem()
    {
        SimplePlayer player;
        int asked = 0;
        player.setProvider([&] {
            ++asked;
            return std::optional<SimplePlayer::NaechsteFolge>();
        });
        player.setCountdownTickMs(20);
        player.start(m_streams.episode(1), QStringLiteral("Folge 1"), 0);
        player.abspannGefunden();
        // Waits for at least one tick, so bleiben() interrupts a countdown that is already
        // running.
        QTRY_VERIFY(player.countdown() < 5);
        player.bleiben();
        QVERIFY(!player.abspannErkannt());
        QVERIFY(player.ausblendenGeplant());
        const int left = player.countdown();
        QTest::qWait(200); // ten ticks' worth: nothing may move on
        // The countdown stops where it was. That the provider was not asked confirms that no step
        // towards the next item was taken.
        QCOMPARE(player.countdown(), left);
        QCOMPARE(asked, 0);
        QVERIFY(!player.reported());
        player.finish();
    }

    void filmsAreNeverWatchedForCredits()
    {
        SimplePlayer player;
        player.start(m_streams.film(), QStringLiteral("Film"), 0);
        // No provider for a next item is set here, unlike in the episode test above, where a
        // watcher exists from the start.
        QCOMPARE(player.creditsWatcher(), nullptr);
        player.finish();
    }

    void filmResumesAtThePositionReachedAfterAnOutage()
    {
        // Sent at about twice its rate, so the player holds little of it ahead.
        m_streams.provider().setFault(QStringLiteral("movie"), DemoProvider::Fault::slow(20));
        SimplePlayer player;
        RetryPolicy::Limits quick;
        quick.firstWait = std::chrono::milliseconds(200);
        quick.longestWait = std::chrono::milliseconds(1000);
        player.setRetryLimits(quick);
        // A position that does not move for 3 s counts as a break, so the outage is noticed while
        // it still lasts.
        player.setStillstandMs(3000);
        QSignalSpy reports(&player, &SimplePlayer::bericht);
        player.start(m_streams.film(), QStringLiteral("Film"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > 3, 20000);

        m_streams.provider().setOutages(*OutageSchedule::parse(QStringLiteral("outage=0+10")));
        double reached = 0;
        connect(player.playback(), &VlcPlayback::positionChanged, this, [&] {
            // Values that arrive during the interruption are ignored, so this keeps the furthest
            // point of undisturbed playback.
            if (!player.verbindungUnterbrochen())
                reached = std::max(reached, player.playback()->position());
        });
        QTRY_VERIFY_WITH_TIMEOUT(player.verbindungUnterbrochen(), 30000);
        QVERIFY(player.versuch() >= 1);
        // Copied now because the callback raises the value again as soon as the film goes on.
        const double atBreak = reached;
        QTRY_VERIFY_WITH_TIMEOUT(!m_streams.provider().inOutage(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.verbindungUnterbrochen(), 20000);
        // It goes on from where it was: from the start it could not get past that point so soon.
        QTRY_VERIFY_WITH_TIMEOUT(player.playback()->position() > atBreak + 1, 6000);
        QVERIFY(!player.aufgegeben());
        QVERIFY(player.playback()->errorText().isEmpty());
        m_streams.provider().clearOutages();
        m_streams.provider().clearFaults();

        player.finish();
        // The break and the new connection are not reported; only finish() reports, with a
        // position beyond the break.
        QCOMPARE(reports.count(), 1);
        QVERIFY(reports.at(0).at(0).toDouble() > atBreak);
    }

private:
    DemoStreams m_streams;
};

QTEST_MAIN(TestSimplePlayer)
#include "tst_simpleplayer.moc"
