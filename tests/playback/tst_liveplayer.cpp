/*
 * Drives a LivePlayer through its public calls and checks the state it reports, partly with a fake
 * system player and partly with real playback of the demo streams. A fake reads from a FakeState
 * held by the test function, so a test changes a reading there and then either calls
 * pruefeWiedergabe itself or waits for the player's own timer. Table tests cover the static rules
 * for the watchdog, progress and titles; the others walk through start, outage, channel switch and
 * closing. All tests share one demo provider, so the test that sets an outage on it clears the
 * outage again.
 */
#include "playback/liveplayer.h"
#include "playback/systemplayer.h"
#include "playback/vlcframesink.h"

#include "demostreams.h"
#include "fakenotificationserver.h"
#include "platform/notificationcenter.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// A system player whose readings the test sets.
struct FakeState
{
    // The watchdog rule looks at this reading first: a failed item counts as failed even while the
    // other readings say it plays.
    bool failed = false;
    bool playing = false;
    qint64 positionMs = 0;
    bool paused = false;
    // Follows the last constructor or destructor that ran. Fakes made one after another share a
    // state, so this is no count of living players.
    bool alive = false;
};

// Nothing here moves by itself. play() changes no reading, so to the watchdog the player stays
// silent until the test sets playing and positionMs.
class FakePlayer : public SystemPlayer
{
public:
    // The state is borrowed, and the destructor writes to it as well, so it has to exist until the
    // player has dropped its fake.
    explicit FakePlayer(FakeState *s) : m_s(s) { m_s->alive = true; }
    ~FakePlayer() override { m_s->alive = false; }
    void play() override {}
    // Records the request only and leaves playing as it was, so a test can tell that the old
    // player was paused before it was destroyed.
    void pause() override { m_s->paused = true; }
    bool itemFailed() const override { return m_s->failed; }
    bool isPlaying() const override { return m_s->playing; }
    qint64 positionMs() const override { return m_s->positionMs; }
    void setVideoOutput(QObject *) override {}

private:
    FakeState *m_s;
};

/// Reconnect waits of a tenth of the real ones, so a test rides out an outage in seconds.
RetryPolicy::Limits quickRetries(std::chrono::milliseconds giveUpAfter = std::chrono::minutes(5))
{
    // Starts from the policy's defaults; only the three limits below are replaced.
    RetryPolicy::Limits l;
    l.firstWait = std::chrono::milliseconds(100);
    l.longestWait = std::chrono::milliseconds(1000);
    // The default of five minutes is longer than any wait in these tests, so a player gives up
    // only where a test passes a shorter limit, such as 800 ms.
    l.giveUpAfter = giveUpAfter;
    return l;
}

// Start and stop stay text because reading them is part of what is tested: callers also pass
// empty, non-numeric and far too large values. The title may be plain or Base64.
EpgListing listing(const QString &title, const QString &start, const QString &stop)
{
    EpgListing l;
    l.title = title;
    l.start_timestamp = start;
    l.stop_timestamp = stop;
    return l;
}

} // namespace

/// The live player's rules: the watchdog's decisions and its one-way switch
/// to libVLC, the programme progress, titles and the reminder bell.
class TestLivePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests. If it fails, Qt Test runs none of them, so they can take a
    // served stream for granted.
    void initTestCase() { QVERIFY(m_streams.start()); }

    // The rows fix the order of the rule: failure first, then "playing and past 500 ms", then the
    // 12 s limit. Both limits are exclusive, which is why each has a row on the limit and one just
    // beyond it.
    void watchdogDecides_data()
    {
        using P = LivePlayer::Pruefung;
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<P>("decision");
        QTest::newRow("failed item at once") << true << false << qint64(0) << 2.0 << P::AufVlc;
        // 3000 ms while playing would count as started, so this row shows that the failure wins.
        QTest::newRow("failed while playing") << true << true << qint64(3000) << 4.0 << P::AufVlc;
        QTest::newRow("plays past 0.5 s") << false << true << qint64(501) << 2.0 << P::Gestartet;
        QTest::newRow("exactly 0.5 s is not yet") << false << true << qint64(500) << 2.0 << P::Weiter;
        // A position of 4 s is not enough without the playing state; the decision stays open until
        // the time limit.
        QTest::newRow("time without playing state") << false << false << qint64(4000) << 6.0 << P::Weiter;
        QTest::newRow("buffering, 12 s not passed") << false << false << qint64(0) << 12.0 << P::Weiter;
        QTest::newRow("buffering past 12 s") << false << false << qint64(0) << 12.1 << P::AufVlc;
        // 30 s is far past the limit, yet the player is kept: the started check comes before the
        // time check.
        QTest::newRow("started late still counts") << false << true << qint64(800) << 30.0 << P::Gestartet;
    }

    void watchdogDecides()
    {
        QFETCH(bool, failed);
        QFETCH(bool, playing);
        QFETCH(qint64, positionMs);
        QFETCH(double, elapsed);
        QFETCH(LivePlayer::Pruefung, decision);
        QCOMPARE(LivePlayer::pruefe(failed, playing, positionMs, elapsed), decision);
    }

    // The factory is set but no address is. That state.alive stays false shows that no fake was
    // created, beyond the player merely reporting that it has none.
    void missingAddressShowsTheError()
    {
        FakeState state;
        LivePlayer live;
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();
        QCOMPARE(live.errorText(), QStringLiteral("Ungültige Stream-Adresse."));
        QVERIFY(!live.hatSystemPlayer());
        QVERIFY(!state.alive);
        QVERIFY(!live.watchdogAktiv());
    }

    // Uses the real timer instead of calling the check, so it also proves that start() arms the
    // watchdog.
    void failingItemSwitchesAtTheNextTick()
    {
        FakeState state;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();
        QVERIFY(live.hatSystemPlayer());
        QVERIFY(live.watchdogAktiv());

        state.failed = true;
        QVERIFY(!live.nutzeVlc()); // not before the tick
        // One full interval may pass before the tick that sees the failure; the extra 1.5 s is
        // slack for a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(live.nutzeVlc(), LivePlayer::kWatchdogMs + 1500);
        QVERIFY(state.paused);
        QVERIFY(!state.alive);
        QVERIFY(!live.watchdogAktiv());
        QVERIFY(live.errorText().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(live.vlc()->position() > 0.5, 20000); // libVLC plays the same address
        live.aufVlcUmstellen(); // at most once: nothing reloads
        // Closing stops libVLC but keeps the controller, so vlc() can still be asked afterwards.
        live.beenden();
        QVERIFY(!live.vlc()->isPlaying());
    }

    // Moves a clock of its own, so 12 s pass without waiting. The event loop does not run between
    // the steps, which leaves the two direct calls as the only checks made.
    void stallSwitchesAfterTwelveSeconds()
    {
        FakeState state;
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        // Set before start(), so the starting moment and the later checks are read from the same
        // clock.
        live.setClock([&] { return now; });
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();

        // Exactly 12.0 s is still within the limit; the 100 ms added below make it 12.1 s and
        // bring the switch.
        now = now.addSecs(12);
        live.pruefeWiedergabe();
        QVERIFY(!live.nutzeVlc());
        now = now.addMSecs(100);
        live.pruefeWiedergabe();
        QVERIFY(live.nutzeVlc());
        live.beenden();
    }

    void startedPlayerIsTrustedForGood()
    {
        FakeState state;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();
        state.playing = true;
        state.positionMs = 900;
        // 900 ms while playing is past the 500 ms mark, so this one check ends the watchdog.
        live.pruefeWiedergabe();
        QVERIFY(!live.watchdogAktiv());
        state.failed = true; // no monitoring any more
        // Longer than one interval, so a watchdog that was still running would have seen the
        // failure and switched.
        QTest::qWait(LivePlayer::kWatchdogMs + 300);
        QVERIFY(!live.nutzeVlc());
        live.beenden();
        QVERIFY(!state.alive);
    }

    void systemPlayerStartsTheLiveStream()
    {
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        // No factory is set here, so the player builds its real system player.
        live.start();
        QVERIFY(live.hatSystemPlayer());
        // The real QMediaPlayer passes the watchdog's "started" rule well
        // within its 12 s and libVLC is never asked.
        QTRY_VERIFY_WITH_TIMEOUT(!live.watchdogAktiv(), 15000);
        QVERIFY(!live.nutzeVlc());
        QVERIFY(live.systemPlayer()->positionMs() > LivePlayer::kStartedAfterMs);
        live.beenden();
        QVERIFY(!live.hatSystemPlayer());
    }

    // The share is the elapsed time over the length, and the rest is in whole minutes. At 2800 in
    // a programme from 1000 to 4600 that is 1800 / 3600 = 0.5, with 1800 s or 30 minutes left.
    void progress_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("anteil");
        QTest::addColumn<int>("rest");
        QTest::newRow("half way") << "1000" << "4600" << 2800.0 << true << 0.5 << 30;
        // Past the stop time the share is held at 1 and the rest at 0 instead of going negative,
        // and the bar is still shown.
        QTest::newRow("over: full, 0 min") << "1000" << "4600" << 5000.0 << true << 1.0 << 0;
        QTest::newRow("not begun") << "1000" << "4600" << 900.0 << false << 0.0 << 0;
        // 599 s are left, which is 9 full minutes; rounding would give 10.
        QTest::newRow("minutes truncated") << "0" << "600" << 1.0 << true << 1.0 / 600 << 9;
        QTest::newRow("start not before stop") << "4600" << "4600" << 4600.0 << false << 0.0 << 0;
        // The number has to fill the whole text. A blank in front is enough to show no progress at
        // all.
        QTest::newRow("leading blank") << " 1000" << "4600" << 2800.0 << false << 0.0 << 0;
        QTest::newRow("not a number") << "1000" << "bald" << 2800.0 << false << 0.0 << 0;
        QTest::newRow("empty") << "" << "4600" << 2800.0 << false << 0.0 << 0;
        // This is a valid number, so parsing alone does not reject it; the value must also lie
        // within the range of dates.
        QTest::newRow("stop beyond any date") << "1000" << "1e300" << 2800.0 << false << 0.0 << 0;
        QTest::newRow("start before any date") << "-1e300" << "4600" << 2800.0 << false << 0.0 << 0;
    }

    void progress()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(double, now);
        QFETCH(bool, shown);
        QFETCH(double, anteil);
        QFETCH(int, rest);
        const auto f = LivePlayer::sendungsFortschritt(listing("x", start, stop), now);
        QCOMPARE(f.has_value(), shown);
        // Without a result there is nothing to compare, and reading an empty optional would be
        // undefined.
        if (shown) {
            QCOMPARE(f->anteil, anteil);
            QCOMPARE(f->restMinuten, qint64(rest));
        }
        QVERIFY(!LivePlayer::sendungsFortschritt(std::nullopt, now));
    }

    // A title is decoded only if the text is valid Base64 and yields readable UTF-8. In every
    // other case it is shown as it came, and an absent one becomes an empty text.
    void titles_data()
    {
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Base64") << std::optional<QString>("TmFjaHJpY2h0ZW4=") << "Nachrichten";
        QTest::newRow("Base64 with umlauts") << std::optional<QString>(QString::fromLatin1(QString("Grüße aus Köln").toUtf8().toBase64()))
                                             << "Grüße aus Köln";
        QTest::newRow("plain text") << std::optional<QString>("Tagesschau") << "Tagesschau";
        // Four letters from the Base64 alphabet pass as Base64, so only the failed UTF-8 decoding
        // keeps this word intact.
        QTest::newRow("decodes to no UTF-8") << std::optional<QString>("News") << "News";
        QTest::newRow("decodes to an invisible mark") << std::optional<QString>("4oCL") << "4oCL";
        // 15 characters are not a multiple of four, so the text is taken literally although its
        // padded form above decodes.
        QTest::newRow("unpadded is not Base64") << std::optional<QString>("TmFjaHJpY2h0ZW4") << "TmFjaHJpY2h0ZW4";
        QTest::newRow("absent") << std::optional<QString>() << "";
    }

    void titles()
    {
        QFETCH(std::optional<QString>, raw);
        QFETCH(QString, shown);
        QCOMPARE(LivePlayer::titelAnzeige(raw), shown);
    }

    // The first entry of the guide is the current programme and the second the next one. The bell
    // belongs to the next one and needs a start time it can use.
    void guideFillsNowAndNext()
    {
        LivePlayer live;
        QSignalSpy changed(&live, &LivePlayer::epgChanged);
        live.setGuide({});
        QVERIFY(!live.hatJetzt() && !live.hatDanach() && !live.glockeSichtbar());

        live.setGuide({listing("VGFnZXNzY2hhdQ==", "1000", "4600")});
        QVERIFY(live.hatJetzt());
        QCOMPARE(live.jetztTitel(), QStringLiteral("Tagesschau"));
        QVERIFY(!live.hatDanach());
        QVERIFY(!live.glockeSichtbar());

        // None of these gives a usable start: zero, no text, a word, a number beyond any date, and
        // 9.3e18, which is just above the largest qint64 of about 9.22e18. The programme is still
        // listed as next; only the bell goes.
        for (const QString &start : {QString("0"), QString(), QString("gleich"), QString("1e300"), QString("9.3e18")}) {
            live.setGuide({listing("a", "1000", "4600"), listing("b", start, "9000")});
            QVERIFY(live.hatDanach());
            QVERIFY2(!live.glockeSichtbar(), qPrintable(start));
        }
        // The third entry must not push the second aside. The start of 4600 s lies in 1970, so the
        // bell's visibility does not depend on the start being in the future.
        live.setGuide({listing("a", "1000", "4600"), listing("V2V0dGVy", "4600", "5000"), listing("c", "5000", "6000")});
        QCOMPARE(live.danachTitel(), QStringLiteral("Wetter"));
        QVERIFY(live.glockeSichtbar());
        // setGuide ran eight times; the lower bound leaves room for calls that need not announce a
        // change.
        QVERIFY(changed.count() >= 5);
    }

    void sessionGuideFillsTheInfoPanel()
    {
        // As the app starts it: only the session and the channel are given;
        // now/next come from the provider's short guide for that channel.
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        KeychainStore keychain(QStringLiteral("test.liveplayer"));
        AppState session(keychain, settings);
        XtreamCreds line;
        line.host = m_streams.provider().baseUrl().toString();
        line.username = QStringLiteral("demo");
        line.password = QStringLiteral("demo");
        session.switchLine(line);

        LivePlayer live;
        FakeState state;
        // With a fake player the test hangs on the guide request and not on whether the stream
        // plays.
        live.setPlayerFactory([&state](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.setSession(&session);
        // Taken from the provider's own catalogue, so the guide is asked for a channel that it
        // knows.
        live.setChannelId(m_streams.provider().catalogue().channel(0).streamId);
        live.setStreamUrl(m_streams.live());
        live.start();
        // The guide arrives over the network after start() has returned, so the first entry has to
        // be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(live.hatJetzt(), 10000);
        QVERIFY(live.hatDanach());
        QVERIFY(!live.jetztTitel().isEmpty());
        QVERIFY(live.hatFortschritt());
        live.beenden();
    }

    void bellPlansAndCancelsTheSameReminder()
    {
        // The id joins the channel name and the start in epoch seconds. The same programme
        // therefore gives the same id each time, which lets a second tap find what the first one
        // planned.
        QCOMPARE(LivePlayer::erinnerungsId("Kanal A", QDateTime::fromSecsSinceEpoch(600, Qt::UTC)),
                 QStringLiteral("Kanal A|600"));

        QTemporaryDir dir;
        SettingsStore settings(dir.filePath("settings.json"));
        FakeNotificationServer server;
        // Registered before the notification centre exists, so nothing the centre sends can go out
        // ahead of the server.
        QVERIFY(server.registerOnBus());
        NotificationCenter center(&settings);
        // Declared after the settings and the centre it points to, so it is destroyed before them.
        ErinnerungenStore store(&settings, &center);

        // An hour ahead, so the reminder is still to come for the whole test.
        const qint64 start = QDateTime::currentSecsSinceEpoch() + 3600;
        LivePlayer live;
        live.setChannelName("Kanal A");
        live.setErinnerungen(&store);
        live.setGuide({listing("a", "1000", "4600"), listing("V2V0dGVy", QString::number(start), QString::number(start + 600))});
        QVERIFY(live.glockeSichtbar());
        QVERIFY(!live.erinnerungGeplant());

        // Planning does not finish within the call, so the result is polled. The same holds for
        // the cancelling tap further down.
        live.glockeAntippen();
        QTRY_VERIFY_WITH_TIMEOUT(live.erinnerungGeplant(), 10000);
        QCOMPARE(store.geplant().size(), 1);
        QCOMPARE(store.geplant().first().titel, QStringLiteral("Wetter"));
        QCOMPARE(store.geplant().first().id, QStringLiteral("Kanal A|%1").arg(start));

        live.glockeAntippen();
        QTRY_VERIFY_WITH_TIMEOUT(!live.erinnerungGeplant(), 10000);
        QVERIFY(store.geplant().isEmpty());
    }

    // A system player that has once started is replaced by another system player after a drop,
    // never by libVLC. The counter in the factory makes each replacement visible.
    void systemPlayerReconnectsWithFreshPlayers()
    {
        FakeState state;
        int made = 0;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setRetryLimits(quickRetries());
        live.setPlayerFactory([&](const QUrl &) {
            ++made;
            return std::make_unique<FakePlayer>(&state);
        });
        live.start();
        state.playing = true;
        state.positionMs = 900;
        live.pruefeWiedergabe();
        QVERIFY(!live.watchdogAktiv());
        // Two intervals give the sign-of-life check time to see the stream running before it
        // drops.
        QTest::qWait(2 * LivePlayer::kLebenszeichenMs);

        state.failed = true; // the line drops
        QTRY_VERIFY(live.verbindungUnterbrochen());
        QVERIFY(live.versuch() >= 1);
        // One player from start() and at least two from retries, so the tries go on after the
        // first has failed.
        QTRY_VERIFY(made >= 3); // every try makes a new player and drops the one before
        QVERIFY(live.verbindungUnterbrochen());

        // playing was never cleared, so with the failure gone and the position moved on, the next
        // check sees a running stream.
        state.failed = false;
        state.positionMs = 1500;
        QTRY_VERIFY(!live.verbindungUnterbrochen());
        // The count returns to zero on success, so a later drop begins again with the short first
        // wait.
        QCOMPARE(live.versuch(), 0);
        QVERIFY(!live.nutzeVlc());
        QVERIFY(live.errorText().isEmpty());
        live.beenden();
        QVERIFY(!state.alive);
    }

    void vlcRidesOutAnOutage()
    {
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setRetryLimits(quickRetries());
        // A picture that stands still for 2 s counts as a break, which keeps the test short.
        live.setStillstandMs(2000);
        live.aufVlcUmstellen();
        // The outage may only begin once a frame has been shown; otherwise this would test a
        // failed start instead of a break.
        QTRY_VERIFY_WITH_TIMEOUT(live.vlc()->frameSink()->latest(), 20000);
        VlcPlayback *before = live.vlc();
        QSignalSpy replaced(&live, &LivePlayer::vlcChanged);

        m_streams.provider().setOutages(*OutageSchedule::parse("outage=0+12"));
        QTRY_VERIFY_WITH_TIMEOUT(live.verbindungUnterbrochen(), 20000);
        QVERIFY(live.versuch() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_streams.provider().inOutage(), 20000);

        // The picture moves again on a new controller, without anyone asking.
        QTRY_VERIFY_WITH_TIMEOUT(!live.verbindungUnterbrochen(), 15000);
        // One replacement for the whole outage. The old pointer is only compared and never
        // followed, since its controller may be gone by now.
        QCOMPARE(replaced.size(), 1);
        QVERIFY(live.vlc() != before);
        const quint64 serial = live.vlc()->frameSink()->latest()->serial;
        // More than five new frames are asked for, so a single picture that then freezes does not
        // pass as recovery.
        QTRY_VERIFY_WITH_TIMEOUT(live.vlc()->frameSink()->latest()->serial > serial + 5, 10000);
        QVERIFY(!live.aufgegeben());
        live.beenden();
        m_streams.provider().clearOutages();
    }

    // A switch leaves the system player for libVLC, and each further switch opens
    // the channel in a fresh controller while the one before stops on its own
    // worker; the old stream's picture and sound end with the key.
    void zappingPlaysInLibVlcAndNeverWaitsForTheOldStream()
    {
        FakeState state;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();
        QVERIFY(state.alive);
        QVERIFY(live.watchdogAktiv());
        QSignalSpy replaced(&live, &LivePlayer::vlcChanged);

        // The first switch goes to the libVLC controller that already exists, so vlcChanged stays
        // silent. Only the switches in the loop replace it, which is why the count there is i + 1.
        live.wechsleZu(QStringLiteral("Sender 2"), m_streams.liveTs(1), 2);
        QVERIFY(state.paused);
        QVERIFY(!state.alive);
        QVERIFY(live.nutzeVlc());
        QVERIFY(!live.hatSystemPlayer());
        QVERIFY(!live.watchdogAktiv());
        QCOMPARE(replaced.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(live.vlc()->frameSink()->latest(), 20000);

        for (int i = 0; i < 3; ++i) {
            VlcPlayback *before = live.vlc();
            // i % 2 alternates between streams 2 and 3, so each step changes the address, and the
            // last returns to one that was left a step before.
            live.wechsleZu(QStringLiteral("Sender %1").arg(3 + i), m_streams.liveTs(2 + i % 2), 3 + i);
            QCOMPARE(replaced.size(), i + 1);
            QVERIFY(live.vlc() != before);
            // The new picture comes while the old MPEG-TS read is still being wound down.
            QTRY_VERIFY_WITH_TIMEOUT(live.vlc()->frameSink()->latest(), 20000);
            QCOMPARE(live.channelName(), QStringLiteral("Sender %1").arg(3 + i));
            QVERIFY(live.errorText().isEmpty());
        }
        // The fake was not created anew by any of the later switches.
        QVERIFY(!state.alive);
        live.beenden();
    }

    void leavingDuringARetryStopsTheTries_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closing") << "close";
        QTest::newRow("switching the channel") << "zap";
        QTest::newRow("pausing") << "pause";
    }

    // Brings the player into the wait between two tries, leaves in one of three ways, and then
    // watches that no further player is made.
    void leavingDuringARetryStopsTheTries()
    {
        QFETCH(QString, how);
        FakeState state;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        live.setRetryLimits(quickRetries());
        int made = 0;
        live.setPlayerFactory([&](const QUrl &) {
            ++made;
            return std::make_unique<FakePlayer>(&state);
        });
        live.start();
        state.playing = true;
        state.positionMs = 900;
        live.pruefeWiedergabe();
        QTest::qWait(2 * LivePlayer::kLebenszeichenMs);
        state.failed = true;
        // Leaving has to happen while a try is pending; otherwise there would be no timer left to
        // cancel.
        QTRY_VERIFY(live.versuchAusstehend());

        int madeAfter = made;
        if (how == u"close") {
            live.beenden();
            QVERIFY(!state.alive);
        } else if (how == u"zap") {
            // A player for the new channel would read the same state, so it is put back to that of
            // a fresh one. Otherwise it would fail at once and begin retries of its own.
            state.failed = false;
            state.playing = false;
            state.positionMs = 0;
            live.wechsleZu(QStringLiteral("Anderer Sender"), m_streams.live(), 2);
            madeAfter = made; // the new channel's own player
        } else {
            live.pausieren();
            QVERIFY(live.pausiert());
        }
        QVERIFY(!live.versuchAusstehend());
        QVERIFY(!live.verbindungUnterbrochen());
        // Longer than the longest wait of 1000 ms, so a timer left behind would have fired and
        // raised the count.
        QTest::qWait(1500); // several waits of the quick rule
        QCOMPARE(made, madeAfter);
        QVERIFY(!live.verbindungUnterbrochen());
        if (how == u"pause") {
            // Going on after the pause opens the channel afresh.
            state.failed = false;
            live.fortsetzen();
            QVERIFY(!live.pausiert());
            // Exactly one more, and already when fortsetzen() returns: going on opens the channel
            // directly and not through the retry wait.
            QCOMPARE(made, madeAfter + 1);
        }
        live.beenden();
    }

    void givesUpAndTriesAgainOnRequest()
    {
        FakeState state;
        LivePlayer live;
        live.setStreamUrl(m_streams.live());
        // 800 ms leaves room for a few short waits starting at 100 ms before the player gives up.
        live.setRetryLimits(quickRetries(std::chrono::milliseconds(800)));
        live.setPlayerFactory([&](const QUrl &) { return std::make_unique<FakePlayer>(&state); });
        live.start();
        state.playing = true;
        state.positionMs = 900;
        live.pruefeWiedergabe();
        QTest::qWait(2 * LivePlayer::kLebenszeichenMs);
        state.failed = true;

        QTRY_VERIFY_WITH_TIMEOUT(live.aufgegeben(), 5000);
        QVERIFY(!live.verbindungUnterbrochen());
        QVERIFY(!live.versuchAusstehend());
        QCOMPARE(live.errorText(), QStringLiteral("Dieser Stream lässt sich nicht wiedergeben."));

        state.failed = false;
        state.positionMs = 2000;
        live.erneutVersuchen();
        QVERIFY(!live.aufgegeben());
        // A try on request counts as interrupted until the stream has proved itself, so the error
        // text gives way to the reconnect state first.
        QVERIFY(live.verbindungUnterbrochen());
        QTRY_VERIFY(!live.verbindungUnterbrochen());
        QVERIFY(live.errorText().isEmpty());
        live.beenden();
    }

private:
    // Lives as long as the test object, so the servers run from initTestCase to the last test.
    DemoStreams m_streams;
};

// Creates the application whose event loop drives the timers, the players and the waiting macros.
QTEST_MAIN(TestLivePlayer)
#include "tst_liveplayer.moc"
