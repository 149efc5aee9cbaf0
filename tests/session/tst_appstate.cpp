#include "../xtream/cannedserver.h"

#include "demo-provider/demoprovider.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"
#include "session/credsstore.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Blocks until the coroutine has finished, but in a nested event loop, so sockets and timers of
// this thread go on working meanwhile.
template<typename T>
T run(QCoro::Task<T> task)
{
    // Tasks can be moved but not copied, so the caller gives its task up here.
    return QCoro::waitFor(std::move(task));
}
// Overload for tasks without a result; for those it is preferred to the template above.
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// Has to match the key the session stores its line under. With another key, the checks that
// nothing was stored would pass for the wrong reason.
const QString kKey = QStringLiteral("xtream.creds.v1");

} // namespace

/// The session against the demo provider: login rules, loads, line switches and stored lines.
class TestAppState : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;
    // Shared by all rounds; init() puts a separate settings file per round into it.
    QTemporaryDir m_dir;
    // States are built on this object and on the keychain. Each state is local to its test, so
    // none is left when init() replaces the two.
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    // Goes up once per init(), so data rows count too. The first round uses settings-1.json and
    // test.session.1, and no round finds what an earlier one stored.
    int m_round = 0;

    // A second call within one test stands for the next start of the program: the keychain and
    // settings are the same, the lists in memory are new.
    std::unique_ptr<AppState> makeState() { return std::make_unique<AppState>(*m_keychain, *m_settings); }
    // The tests append paths that begin with a slash, so they count on an address that does not
    // end in one.
    QString demoHost() const { return m_demo->baseUrl().toString(); }
    // Requests for one action since the last reset; the login is counted under "login".
    int count(const char *action) const { return m_demo->requestCount(QString::fromLatin1(action)); }

    // A state logged in to the demo provider, with the live lists loaded.
    std::unique_ptr<AppState> loggedIn()
    {
        // The outcome is not checked here, so tests can call this with a fault, quirk or special
        // account state already set and judge the result themselves.
        auto s = makeState();
        run(s->login(demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")));
        return s;
    }

private Q_SLOTS:
    // Runs once before all tests. Port 0 lets the system pick a free port, which is why addresses
    // are built from demoHost() and not written out.
    void initTestCase()
    {
        DemoProvider::Options o;
        o.password = QStringLiteral("pw "); // a trailing blank that must survive
        m_demo = std::make_unique<DemoProvider>(o);
        QVERIFY(m_demo->listen(0));
        QVERIFY(m_dir.isValid());
    }

    // Runs before each test function and each data row. If a check in here fails, Qt Test does not
    // run the test that would follow.
    void init()
    {
        m_demo->clearFaults();
        m_demo->resetRequestCounts();
        ++m_round;
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings-%1.json").arg(m_round)));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.session.%1").arg(m_round));
        QVERIFY2(m_keychain->available(), "the isolated session has a keyring");
    }

    // The address and user name lose the white space around them, while the password is kept to
    // the letter because a blank may belong to it.
    void loginStoresTrimmedLineAndLoads()
    {
        auto s = makeState();
        QVERIFY(!s->hasCreds());
        QSignalSpy loading(s.get(), &AppState::isLoadingChanged);
        // The address ends in a slash, a blank and a line break: the blank and the break go, the
        // slash stays. " demo\t" becomes "demo", and "pw " has to arrive whole or the provider
        // refuses it.
        run(s->login(QStringLiteral("  ") + demoHost() + QStringLiteral("/ \n"), QStringLiteral(" demo\t"), QStringLiteral("pw ")));
        QVERIFY2(!s->errorText(), qPrintable(s->errorTextValue()));
        const XtreamCreds expected{demoHost() + QStringLiteral("/"), QStringLiteral("demo"), QStringLiteral("pw ")};
        QCOMPARE(s->creds(), std::optional(expected));
        // A missing entry becomes an empty text here, so the comparison fails in the ordinary way
        // instead of reading an empty optional.
        QCOMPARE(XtreamCreds::fromJson(m_keychain->string(kKey).value_or(QString()).toUtf8()), std::optional(expected));
        QCOMPARE(s->streams().size(), m_demo->options().channels);
        QVERIFY(!s->categories().isEmpty());
        QCOMPARE(s->catNameByID().value(s->categories().first().category_id), s->categories().first().category_name);
        // One change to true and one back to false: the login and the load after it count as a
        // single stretch of loading.
        QCOMPARE(loading.size(), 2);
        QVERIFY(!s->isLoading());

        // A new run finds the line and loads nothing until asked.
        m_demo->resetRequestCounts();
        auto next = makeState();
        QCOMPARE(next->creds(), std::optional(expected));
        QVERIFY(next->streams().isEmpty());
        QCOMPARE(count("login") + count("get_live_streams"), 0);
    }

    // An M3U line: the playlist's channels fill the live lists, the address (which
    // carries the account) is kept in the keychain, and nothing asks for films.
    void playlistLineLoadsItsChannels()
    {
        auto s = makeState();
        const QString address = demoHost() + QStringLiteral("/get.php?username=demo&password=pw%20&type=m3u_plus");
        run(s->loginPlaylist(QStringLiteral(" ") + address, {QStringLiteral("http://epg.example/1.xml")}));
        QVERIFY2(!s->errorText(), qPrintable(s->errorTextValue()));
        QVERIFY(s->creds() && s->creds()->isPlaylist());
        QCOMPARE(s->creds()->playlist, address);
        QCOMPARE(s->creds()->guides, QStringList{QStringLiteral("http://epg.example/1.xml")});
        QCOMPARE(XtreamCreds::fromJson(m_keychain->string(kKey).value_or(QString()).toUtf8()), s->creds());
        QCOMPARE(s->streams().size(), m_demo->options().channels);
        // The demo playlist's one broken entry is left out and counted.
        QCOMPARE(s->playlistSkipped(), 1);
        QCOMPARE(s->playlistSkippedText(), QStringLiteral("1 fehlerhafter Eintrag der Playlist wurde übersprungen."));
        QVERIFY(!s->categories().isEmpty());
        const QUrl first = s->liveAddress(s->streams().first());
        QVERIFY(first.toString().startsWith(demoHost() + QStringLiteral("/live/")));
        // The playlist's own guide comes first.
        QVERIFY(s->xmltvURLStringValue().startsWith(demoHost() + QStringLiteral("/xmltv.php")));

        m_demo->resetRequestCounts();
        run(s->loadVod(std::nullopt));
        QCOMPARE(QCoro::waitFor(s->loadSeries(std::nullopt)).size(), 0);
        QVERIFY(s->vodStreams().isEmpty());
        QCOMPARE(count("get_vod_streams") + count("get_series") + count("login"), 0);

        // A new run finds the line and reads the playlist again when asked.
        auto next = makeState();
        QVERIFY(next->creds() && next->creds()->isPlaylist());
        QVERIFY(next->streams().isEmpty());
        QCOMPARE(next->playlistSkipped(), 0);
        run(next->load());
        QCOMPARE(next->playlistSkipped(), 1);
        QCOMPARE(next->streams().size(), m_demo->options().channels);
        QCOMPARE(next->liveAddress(next->streams().first()), first);
    }

    void playlistThatDoesNotReadStoresNothing()
    {
        auto s = makeState();
        run(s->loginPlaylist(demoHost() + QStringLiteral("/get.php?username=demo&password=falsch"), {}));
        QCOMPARE(s->errorTextValue(), QStringLiteral("Playlist nicht erreichbar."));
        QVERIFY(!s->hasCreds());
        QVERIFY(!m_keychain->string(kKey));
        run(s->loginPlaylist(QStringLiteral("   "), {}));
        QCOMPARE(s->errorTextValue(), QStringLiteral("Bitte eine Playlist-Adresse oder Datei angeben."));
        // A guide address the app could never load is refused before the playlist is read.
        m_demo->resetRequestCounts();
        run(s->loginPlaylist(demoHost() + QStringLiteral("/get.php?username=demo&password=demo"),
                             {QStringLiteral("http://epg.example/1.xml"), QStringLiteral("epg.example/2.xml")}));
        QCOMPARE(s->errorTextValue(), QStringLiteral("Die EPG-Adressen müssen mit http:// oder https:// beginnen."));
        QVERIFY(!s->hasCreds());
        QCOMPARE(count("m3u"), 0);
    }

    void refusedOrFailedLoginStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the demo provider with a wrong password
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password, auth 0") << QByteArray() << AppState::refusedLoginText();
        QTest::newRow("no user_info") << QByteArray("{\"server_info\":{}}") << AppState::refusedLoginText();
        QTest::newRow("auth 2") << QByteArray("{\"user_info\":{\"auth\":2}}") << AppState::refusedLoginText();
        QTest::newRow("auth as words") << QByteArray("{\"user_info\":{\"auth\":\"ja\"}}") << AppState::refusedLoginText();
        // The text stops at the opening bracket because the details that follow are not fixed; the
        // test therefore compares only the beginning of the message.
        QTest::newRow("cut-off answer") << QByteArray("{\"user_info\":{\"auth\":")
                                        << QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden. (");
    }
    // Whatever the reason for the failure, no line may be left in the state or in the keychain,
    // and no channels may appear.
    void refusedOrFailedLoginStoresNothing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        CannedServer canned;
        canned.answer(QString(), answer);
        auto s = makeState();
        // The row without an answer logs in with "pw" where the provider expects "pw ", so it also
        // shows that the missing blank makes a difference.
        if (answer.isEmpty())
            run(s->login(demoHost(), QStringLiteral("demo"), QStringLiteral("pw")));
        else
            run(s->login(canned.host(), QStringLiteral("u"), QStringLiteral("p")));
        QVERIFY2(s->errorTextValue().startsWith(message), qPrintable(s->errorTextValue()));
        QVERIFY(!s->hasCreds());
        QVERIFY(!m_keychain->string(kKey));
        QVERIFY(s->streams().isEmpty());
    }

    // The panel accepts the login (auth 1) but the account cannot be used: the user reads why
    // instead of landing on empty lists.
    void accountStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message"); // empty: the login goes through
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Noon UTC forty days ago. For now = 10000000 the day began at 9936000, and 9936000 -
        // 3456000 + 43200 gives 6523200. The text is in local time; starting from noon keeps the
        // date the same for offsets from -12 up to just below +12 hours.
        const QString ended = QDateTime::fromSecsSinceEpoch(now - now % 86400 - 40 * 86400 + 43200).toString(u"dd.MM.yyyy");
        QTest::newRow("active") << "active" << QString();
        QTest::newRow("no end date") << "unlimited" << QString();
        // Having no free connection does not stop a login; it matters when a stream is refused,
        // see refusalIsExplainedForTheLinesAddresses().
        QTest::newRow("every connection in use") << "full" << QString();
        QTest::newRow("expired") << "expired" << QStringLiteral("Das Abo ist abgelaufen (seit %1).").arg(ended);
        QTest::newRow("banned") << "banned" << QStringLiteral("Der Zugang ist gesperrt.");
        QTest::newRow("disabled") << "disabled" << QStringLiteral("Der Zugang ist deaktiviert.");
        // A status without a text of its own is quoted as the provider wrote it.
        QTest::newRow("unknown state")
            << "Trial abgelaufen" << QStringLiteral("Der Zugang ist nicht aktiv (Status beim Anbieter: „Trial abgelaufen“).");
    }
    void accountStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        m_demo->setAccount(state);
        // A failed check returns from the function at once. The guard still runs then, so the next
        // row or test does not inherit this account state.
        auto restore = qScopeGuard([this] { m_demo->setAccount(QStringLiteral("active")); });
        auto s = makeState();
        run(s->login(demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")));
        QCOMPARE(s->errorTextValue(), message);
        // The empty message doubles as the sign of success: with it the line is kept, stored and
        // loaded, with any other text none of this may happen.
        QCOMPARE(s->hasCreds(), message.isEmpty());
        QCOMPARE(m_keychain->string(kKey).has_value(), message.isEmpty());
        QCOMPARE(s->streams().size(), message.isEmpty() ? m_demo->options().channels : 0);
    }

    // A stream the server refused: the account explains it for the line's own addresses only.
    void refusalIsExplainedForTheLinesAddresses()
    {
        m_demo->setAccount(QStringLiteral("full"));
        auto restore = qScopeGuard([this] { m_demo->setAccount(QStringLiteral("active")); });
        auto s = loggedIn();
        const QUrl own = *s->hlsURL(s->streams().first());
        QVERIFY(run(s->playbackRefusalFor(own)).value_or(QString()).startsWith(u"Die Verbindungsgrenze des Zugangs ist erreicht (2 von 2"));
        // Same scheme, host and path, only the port differs. That is enough for the address not to
        // belong to the line.
        QUrl elsewhere = own;
        elsewhere.setPort(own.port() + 1);
        QVERIFY(!run(s->playbackRefusalFor(elsewhere)));
        QVERIFY(!run(s->playbackRefusalFor(QUrl::fromLocalFile(QStringLiteral("/tmp/film.mp4")))));
        m_demo->setAccount(QStringLiteral("active"));
        // The same address gets no explanation once the account is free again, so the answer
        // follows the account's present state and not the one seen at login.
        QVERIFY(!run(s->playbackRefusalFor(own)));
    }

    // Real panels' ways of writing every answer: the session logs in and lists as with tidy ones.
    void quirkyProviderLogsInAndLists()
    {
        m_demo->setQuirks(true);
        auto restore = qScopeGuard([this] { m_demo->setQuirks(false); });
        auto s = loggedIn();
        QVERIFY2(!s->errorText(), qPrintable(s->errorTextValue()));
        QVERIFY(s->hasCreds());
        QCOMPARE(s->streams().size(), m_demo->options().channels);
        QVERIFY(!s->categories().isEmpty());
        // Positions 1 and 2 are fixed places in the provider's channel list, so the order has to
        // survive the reading as well as the names. The second name keeps its place in the list
        // despite the replacement character in it.
        QCOMPARE(s->streams().at(1).name, QStringLiteral("Café Grün"));
        QCOMPARE(s->streams().at(2).name, QStringLiteral("Sport \uFFFD Live"));
        QCOMPARE(s->liveOutputFormat(), QStringLiteral("m3u8"));
        run(s->loadVod(std::nullopt));
        QCOMPARE(s->vodStreams().size(), m_demo->options().films);
        QCOMPARE(run(s->loadSeries(std::nullopt)).size(), m_demo->options().series);
        QVERIFY(!run(s->seriesCategories()).isEmpty());
    }

    // The login's allowed formats choose the live container: m3u8 when allowed, else ts. A line
    // that names none is tried with m3u8 once, then ts, and keeps what opened.
    void liveFormatFollowsTheLogin_data()
    {
        QTest::addColumn<QStringList>("allowed");
        // Whether the login answer names the formats. Without that the session has to find out by
        // trying.
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("known");
        QTest::newRow("both") << QStringList{"m3u8", "ts"} << true << "m3u8" << true;
        QTest::newRow("ts only") << QStringList{"ts", "rtmp"} << true << "ts" << true;
        QTest::newRow("not named, m3u8 opens") << QStringList{"m3u8", "ts"} << false << "m3u8" << true;
        QTest::newRow("not named, only ts opens") << QStringList{"ts"} << false << "ts" << true;
        // With neither usable container on offer the session still builds m3u8 addresses, but
        // marks the format as not known, so the guess is not taken for a finding.
        QTest::newRow("neither opens: nothing settled") << QStringList{"rtmp"} << true << "m3u8" << false;
    }
    void liveFormatFollowsTheLogin()
    {
        QFETCH(QStringList, allowed);
        QFETCH(bool, announced);
        QFETCH(QString, format);
        QFETCH(bool, known);
        m_demo->setLiveFormats(allowed, announced);
        // The formats belong to the shared provider and init() leaves them alone, so the defaults
        // are put back even when a check fails.
        auto restore = qScopeGuard([this] { m_demo->setLiveFormats(DemoProvider::Options().liveFormats); });
        auto s = loggedIn();
        QCOMPARE(s->liveOutputFormat(), format);
        QCOMPARE(s->liveOutputFormatKnown(), known);
        QVERIFY(s->hlsURL(s->streams().first())->path().endsWith(u'.' + format));
        // Remembered for the line: the next run builds the same addresses without asking.
        auto next = makeState();
        QCOMPARE(next->liveOutputFormat(), format);
        QCOMPARE(next->liveOutputFormatKnown(), known);
    }

    // An HTTP error is told apart from a refused login: the message carries the status code, and
    // the line is not kept.
    void loginErrorFromServer()
    {
        m_demo->setFault(QStringLiteral("login"), DemoProvider::Fault::httpStatus(404));
        auto s = makeState();
        run(s->login(demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")));
        QCOMPARE(s->errorTextValue(), QStringLiteral("Das Panel antwortet mit HTTP 404."));
        QVERIFY(!s->hasCreds());
    }

    void secondLoadFetchesChannelsOnly()
    {
        auto s = loggedIn();
        // This one request came from the login itself, which loads the lists. The categories are
        // then reused, and a further load asks for channels alone.
        QCOMPARE(count("get_live_categories"), 1);
        m_demo->resetRequestCounts();
        run(s->load());
        QCOMPARE(count("get_live_categories"), 0);
        QCOMPARE(count("get_live_streams"), 1);
    }

    // Without a line each call ends early: no request goes out, the loading flag does not even
    // flicker, and results that are handed back are empty.
    void loadWhileLoggedOutDoesNothing()
    {
        auto s = makeState();
        QSignalSpy changes(s.get(), &AppState::isLoadingChanged);
        run(s->load());
        run(s->loadVod(std::nullopt));
        QCOMPARE(changes.size(), 0);
        QVERIFY(!s->isLoading());
        QCOMPARE(count("get_live_categories") + count("get_live_streams") + count("get_vod_streams"), 0);
        QCOMPARE(run(s->loadSeries(std::nullopt)).size(), 0);
        QVERIFY(!run(s->seriesInfo(3001)));
    }

    void failedLoadKeepsLists()
    {
        auto s = loggedIn();
        // A copy taken before the failure. A load that fails must leave the old channels usable
        // and add nothing but the message.
        const auto before = s->streams();
        m_demo->setFault(QStringLiteral("get_live_streams"), DemoProvider::Fault::httpStatus(500));
        run(s->load());
        QCOMPARE(s->errorTextValue(), QStringLiteral("Das Panel antwortet mit HTTP 500."));
        QCOMPARE(s->streams(), before);
        QVERIFY(!s->isLoading());
        // The next successful load clears the message.
        m_demo->clearFaults();
        run(s->load());
        QVERIFY(!s->errorText());
    }

    void failedCategoriesStopTheLoad()
    {
        auto s = makeState();
        run(s->login(demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")));
        // Switching to the very same line empties the lists. Otherwise load() would reuse the
        // categories it has, as in secondLoadFetchesChannelsOnly(), and not run into the fault set
        // below.
        s->switchLine(s->creds());
        m_demo->resetRequestCounts();
        m_demo->setFault(QStringLiteral("get_live_categories"), DemoProvider::Fault::html());
        run(s->load());
        QVERIFY(s->errorTextValue().startsWith(QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden.")));
        // Channels are requested after the categories have been read, so a failure there ends the
        // load before the second request.
        QCOMPARE(count("get_live_streams"), 0);
        QVERIFY(!s->isLoading());
    }

    void films()
    {
        auto s = loggedIn();
        run(s->loadVod(std::nullopt));
        QCOMPARE(s->vodStreams().size(), m_demo->options().films);
        QVERIFY(!s->vodCategories().isEmpty());
        const QString category = s->vodCategories().first().category_id;
        m_demo->resetRequestCounts();
        // Choosing a category fetches its films again but not the categories, which are already
        // there; the new films replace the full list.
        run(s->loadVod(category));
        QCOMPARE(count("get_vod_categories"), 0);
        QCOMPARE(count("get_vod_streams"), 1);
        QVERIFY(!s->vodStreams().isEmpty());
        for (const VodStream &f : s->vodStreams())
            QCOMPARE(f.category_id, std::optional(category));

        const VodStream film = s->vodStreams().first();
        auto info = run(s->vodInfo(film));
        QVERIFY(info);
        QVERIFY(s->vodURL(film));
        // Full encoding turns the blank at the end of the password into %20. A film without a
        // container extension is addressed as mp4.
        QCOMPARE(s->vodURL(film)->toString(QUrl::FullyEncoded),
                 demoHost() + QStringLiteral("/movie/demo/pw%20/%1.%2").arg(film.stream_id).arg(film.container_extension.value_or("mp4")));
    }

    // Loading the categories on their own reports no error. The failure is not remembered either:
    // the next call asks again and fills the list.
    void filmCategoriesFailQuietly()
    {
        auto s = loggedIn();
        m_demo->setFault(QStringLiteral("get_vod_categories"), DemoProvider::Fault::httpStatus(500));
        run(s->loadVodCategories());
        QVERIFY(s->vodCategories().isEmpty());
        QVERIFY(!s->errorText());
        m_demo->clearFaults();
        run(s->loadVodCategories());
        QVERIFY(!s->vodCategories().isEmpty());
    }

    void handedOverResultsSwallowFailures()
    {
        auto s = loggedIn();
        const LiveStream channel = s->streams().first();
        // Both calls succeed first, so the empty results further down come from the fault and not
        // from missing data.
        QVERIFY(!run(s->seriesCategories()).isEmpty());
        QCOMPARE(run(s->loadSeries(std::nullopt)).size(), m_demo->options().series);
        // The star makes the calls below fail whichever action they use. Their results go straight
        // to the caller, so a failure shows as an empty result and leaves the error text alone.
        m_demo->setFault(QStringLiteral("*"), DemoProvider::Fault::httpStatus(500));
        QVERIFY(run(s->shortEpg(channel)).isEmpty());
        QVERIFY(run(s->loadSeries(std::nullopt)).isEmpty());
        QVERIFY(!run(s->seriesInfo(3001)));
        QVERIFY(!s->errorText());
        QVERIFY(!s->isLoading());
    }

    void switchLineEmptiesLists()
    {
        auto s = loggedIn();
        run(s->loadVod(std::nullopt));
        // Picks a category first, so that the check for none after the switch has something to
        // prove.
        s->setSelectedCategory(s->categories().first().category_id);
        // The demo line itself, kept for switching back after the detour to the other line.
        const XtreamCreds other{demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")};
        QSignalSpy hint(s.get(), &AppState::epgResetHintChanged);
        s->switchLine(XtreamCreds{QStringLiteral("tv.example"), QStringLiteral("x"), QStringLiteral("y")});
        QVERIFY(s->categories().isEmpty() && s->streams().isEmpty());
        QVERIFY(s->vodCategories().isEmpty() && s->vodStreams().isEmpty());
        QVERIFY(s->catNameByID().isEmpty());
        QVERIFY(!s->selectedCategory());
        // The hint is a counter: one switch takes it from 0 to 1 and signals once.
        QCOMPARE(s->epgResetHint(), 1);
        QCOMPARE(hint.size(), 1);
        // The switch stores the new line straight away; no login has to succeed first.
        QCOMPARE(XtreamCreds::fromJson(m_keychain->string(kKey)->toUtf8())->host, QStringLiteral("tv.example"));

        s->switchLine(other);
        m_demo->resetRequestCounts();
        run(s->load());
        // Back on the demo line the categories are fetched once more, because the switch threw the
        // earlier ones away.
        QCOMPARE(count("get_live_categories"), 1);

        // Switching to no line also removes the stored entry, just as a logout does.
        s->switchLine(std::nullopt);
        QVERIFY(!s->hasCreds());
        QVERIFY(!m_keychain->string(kKey));
    }

    void resultsOfTheOldLineAreDropped_data()
    {
        QTest::addColumn<bool>("films");
        QTest::addColumn<bool>("logout"); // else a switch to another line
        QTest::newRow("channels, logout") << false << true;
        QTest::newRow("channels, line switch") << false << false;
        QTest::newRow("films, logout") << true << true;
        QTest::newRow("films, line switch") << true << false;
    }

    // A request may still be under way when its line goes. Its late answer must not fill the
    // lists, raise an error or touch the loading flag of what came after.
    void resultsOfTheOldLineAreDropped()
    {
        QFETCH(bool, films);
        QFETCH(bool, logout);
        auto s = makeState();
        // Sets the line without a login, so the lists are still empty and the load has to begin
        // with the categories, where the stall waits.
        s->switchLine(XtreamCreds{demoHost(), QStringLiteral("demo"), QStringLiteral("pw ")});
        m_demo->setFault(QString::fromLatin1(films ? "get_vod_categories" : "get_live_categories"), DemoProvider::Fault::stall(300));
        auto task = films ? s->loadVod(std::nullopt) : s->load();
        // The task runs up to its first wait as soon as it is called, so the flag is already set
        // here.
        QVERIFY(s->isLoading());
        if (logout)
            s->logout();
        else
            s->switchLine(XtreamCreds{QStringLiteral("tv.example"), QStringLiteral("x"), QStringLiteral("y")});
        // The flag falls with the change of line, not when the stalled request ends.
        QVERIFY(!s->isLoading());
        // Lets the old request run out; only after that do the checks show whether its result was
        // dropped.
        QCoro::waitFor(std::move(task));
        QVERIFY(s->categories().isEmpty() && s->streams().isEmpty());
        QVERIFY(s->vodCategories().isEmpty() && s->vodStreams().isEmpty());
        QVERIFY(!s->isLoading());
        QVERIFY(!s->errorText());
    }

    void logoutDropsLineAndAddresses()
    {
        auto s = loggedIn();
        const LiveStream channel = s->streams().first();
        QVERIFY(s->hlsURL(channel));
        QCOMPARE(s->hlsURL(channel)->toString(QUrl::FullyEncoded), demoHost() + QStringLiteral("/live/demo/pw%20/%1.m3u8").arg(channel.stream_id));
        QCOMPARE(*s->xmltvURLString(), demoHost() + QStringLiteral("/xmltv.php?username=demo&password=pw%20"));
        // Puts an entry under the same key into the settings, so that the logout has to clear both
        // stores and the next state finds no line in either.
        m_settings->setData(kKey, "{}");
        s->logout();
        QVERIFY(!s->hasCreds());
        QVERIFY(!s->hlsURL(channel));
        QVERIFY(!s->episodeURL(QStringLiteral("1"), QStringLiteral("mp4")));
        QVERIFY(!s->xmltvURLString());
        QVERIFY(s->streams().isEmpty());
        QVERIFY(!m_keychain->string(kKey));
        QVERIFY(!m_settings->contains(kKey));
        QVERIFY(!makeState()->hasCreds());
    }

    void destroyedWhileLoading()
    {
        // Set before the login, so the channels loaded by the login are held up as well. The load
        // started after it is then still waiting when the state is destroyed.
        m_demo->setFault(QStringLiteral("get_live_streams"), DemoProvider::Fault::stall(200));
        auto s = loggedIn();
        auto task = s->load();
        s.reset();
        QCoro::waitFor(std::move(task)); // must neither crash nor write into the gone state
    }
};

// Needs no display, as it sets up a core application only. The moc file has to be included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
