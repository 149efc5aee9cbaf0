/*
 * Checks the film detail model: the texts and links it shows after loading, its fallbacks when an
 * answer is missing or broken, and its play, start over and offline actions. A demo provider and a
 * reference panel run locally and answer the requests, and a fake download object records what
 * would be queued. The servers, services and stores are built once and shared, while a helper
 * gives each test a fresh model wired to them. Time formatting and the search link are static
 * functions and are tested without a model.
 */
#include "catalogue/voddetailmodel.h"
#include "demo-provider/demoprovider.h"
#include "panel/panelconfig.h"
#include "panel/referencepanel.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

/// Stands in for the download manager: records what was queued.
class FakeDownloads : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE QString enqueue(const QString &title, const QString &remoteURL, const QString &kind)
    {
        // Title, address and kind are joined into one string, so a single comparison in
        // saveOffline() covers all three. The returned id is the number of calls so far, "1" for
        // the first.
        calls.append(title + u'|' + remoteURL + u'|' + kind);
        return QString::number(calls.size());
    }
};

namespace {

/// The demo provider's film `index` as the list would give it, with TMDB id 10000 + index.
VodStream demoFilm(int index, const QString &name = QStringLiteral("Film"))
{
    VodStream f;
    // Index 1 gives stream id 200002, which is the number in the resume key "movie:200002"
    // expected below.
    f.stream_id = 200001 + index;
    f.name = name;
    f.tmdb = QString::number(10000 + index);
    f.container_extension = QStringLiteral("mp4");
    return f;
}

} // namespace

/// The film detail: what it shows once the provider and the panel answered,
/// and how play, start over and save offline use the resume store and the downloads.
class TestVodDetailModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The order matters at the end: members are destroyed in reverse, so the TMDB and ratings
    // services go before the network manager and panel config whose pointers they were given, and
    // the servers go last.
    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<ReferencePanel> m_panel;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<PanelConfig> m_config;
    QNetworkAccessManager m_network;
    std::unique_ptr<TmdbService> m_tmdb;
    std::unique_ptr<RatingsService> m_ratings;
    std::unique_ptr<ResumeStore> m_resume;
    FakeDownloads m_downloads;

    // Builds a model on the shared services. The caller owns the model, but the services stay with
    // the test class and must outlive it. No load is started, so a test that needs provider or
    // panel data must wait for load() itself.
    std::unique_ptr<VodDetailModel> detailFor(const VodStream &film)
    {
        auto m = std::make_unique<VodDetailModel>();
        m->setProperty("appState", QVariant::fromValue(m_app.get()));
        m->setProperty("tmdb", QVariant::fromValue(m_tmdb.get()));
        m->setProperty("ratings", QVariant::fromValue(m_ratings.get()));
        // The explicit type stores a plain QObject pointer; without it the variant would hold a
        // FakeDownloads pointer.
        m->setProperty("downloads", QVariant::fromValue<QObject *>(&m_downloads));
        m->setResume(m_resume.get());
        m->setMovie(film);
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // as the app runs
        DemoProvider::Options demo;
        // Both servers get 40 films, so the small film indexes used in the tests, up to 8, exist
        // on either side.
        demo.films = 40;
        m_demo = std::make_unique<DemoProvider>(demo);
        QVERIFY(m_demo->listen(0));
        ReferencePanel::Options panel;
        panel.films = 40;
        panel.slowMs = 20;
        m_panel = std::make_unique<ReferencePanel>(panel);
        QVERIFY(m_panel->listen(0));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.vod.detail"));
        m_app = std::make_unique<AppState>(*m_keychain, *m_settings);
        m_app->switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        // The panel address includes the port chosen by listen(0), so the config can be made only
        // after the panel is listening.
        m_config = std::make_unique<PanelConfig>(*m_settings, m_panel->baseUrl());
        m_tmdb = std::make_unique<TmdbService>(&m_network, m_config.get());
        m_ratings = std::make_unique<RatingsService>(&m_network, m_config.get());
        m_resume = std::make_unique<ResumeStore>(*m_settings);
    }

    void showsWhatProviderAndPanelSent()
    {
        auto m = detailFor(demoFilm(0, QStringLiteral("Die zweite Nacht")));
        // Runs the event loop until load() has finished, so the checks below see the final state.
        QCoro::waitFor(m->load());
        QVERIFY(m->info());
        QCOMPARE(m->plot(), QStringLiteral("Ein Programmierer entdeckt, dass seine Welt eine Simulation ist, "
                                           "und schließt sich dem Widerstand an."));
        // The decimal comma here and the thousands dot below are German forms, matching the
        // default locale set in initTestCase().
        QCOMPARE(m->voteText(), QStringLiteral("8,2"));
        QCOMPARE(m->votesText(), QStringLiteral("· 24.567 Stimmen"));
        QCOMPARE(m->runtimeText(), QStringLiteral("2 h 16 min"));
        QCOMPARE(m->genreText(), QStringLiteral("Action, Science-Fiction"));
        QCOMPARE(m->imdbURL(), QUrl(QStringLiteral("https://www.imdb.com/title/tt2000000/")));
        const QVariantList badges = m->badges();
        QCOMPARE(badges.size(), 3);
        QCOMPARE(badges.at(0).toMap().value("label").toString(), QStringLiteral("IMDb"));
        QCOMPARE(badges.at(2).toMap().value("value").toString(), QStringLiteral("73/100")); // metacritic before metascore
        // Only the end is compared, because the address starts with a host and port that change
        // from run to run.
        QVERIFY(m->posterURL().endsWith(QStringLiteral("/images/cover/200001.svg")));
        // Fully encoded output keeps the blanks as %20; the default form would show them decoded.
        QCOMPARE(m->filmstartsURL().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www.filmstarts.de/suchen/?q=Die%20zweite%20Nacht"));
    }

    void fallsBackRowByRow_data()
    {
        // The film column is the index for demoFilm(), and each index stands for one kind of
        // incomplete answer. The other columns say where the plot comes from, whether a vote is
        // shown and which badges remain.
        QTest::addColumn<int>("film");
        QTest::addColumn<bool>("plotFromProvider");
        QTest::addColumn<bool>("hasVote");
        QTest::addColumn<QStringList>("badges");

        QTest::newRow("empty overview, only a Metascore") << 2 << true << true << QStringList{"MC"};
        // Without provider details the provider plot reads as empty, while the shown plot must not
        // be, so the two differ and plotFromProvider is false.
        QTest::newRow("no vote, IMDb id without tt, no provider details") << 6 << false << false << QStringList{};
        QTest::newRow("ratings with only the vote count") << 8 << false << true << QStringList{};
        QTest::newRow("wrong-typed TMDB answer") << 3 << true << false << QStringList{};
        QTest::newRow("TMDB error") << 5 << true << false << QStringList{};
    }
    void fallsBackRowByRow()
    {
        QFETCH(int, film);
        QFETCH(bool, plotFromProvider);
        QFETCH(bool, hasVote);
        QFETCH(QStringList, badges);
        auto m = detailFor(demoFilm(film));
        QCoro::waitFor(m->load());
        // Details, their info block and the plot can each be missing; any gap gives an empty
        // string instead of reading an empty optional.
        const QString providerPlot = m->info() && m->info()->info ? m->info()->info->plot.value_or(QString()) : QString();
        // Works in both directions: a row with false fails if the shown plot equals the
        // provider's.
        QCOMPARE(m->plot() == providerPlot, plotFromProvider);
        QVERIFY(!m->plot().isEmpty());
        QCOMPARE(m->hasVote(), hasVote);
        QStringList labels;
        for (const QVariant &b : m->badges())
            labels.append(b.toMap().value("label").toString());
        // Compares order and number as well, so an extra badge fails the row.
        QCOMPARE(labels, badges);
    }

    // Position reports go through the resume store's rules; start over writes only when there was one.
    void playResumeAndStartOver()
    {
        const VodStream film = demoFilm(1);
        auto m = detailFor(film);
        // Counts changes in the whole settings store, so it also catches a write to a key other
        // than the resume positions.
        QSignalSpy writes(m_settings.get(), &SettingsStore::valueChanged);
        QCOMPARE(m->resumeKey(), QStringLiteral("movie:200002"));
        QCOMPARE(m->playLabel(), QStringLiteral("Abspielen"));

        m->startOver(); // nothing stored: nothing written
        QCOMPARE(writes.count(), 0);

        m->playerClosed(5, 6000); // 5 s or less changes nothing
        QCOMPARE(writes.count(), 0);
        // 3725 s is 1 × 3600 + 2 × 60 + 5, hence the label 1:02:05 below.
        m->playerClosed(3725, 0); // length not known: stored
        QCOMPARE(m->savedPosition(), 3725.0);
        QVERIFY(m->canResume());
        QCOMPARE(m->playLabel(), QStringLiteral("Fortsetzen ab 1:02:05"));
        QCOMPARE(m->playSymbol(), QStringLiteral("play.circle.fill"));
        // Read from the settings rather than the model, to show that the position was really
        // stored under this film's key.
        QCOMPARE(m_settings->dictionaryValue(QStringLiteral("resume.positions.v1"))->value(m->resumeKey()).toDouble(), 3725.0);

        // 95 % of 6000 s is 5700, so 5701 counts as watched to the end.
        m->playerClosed(5701, 6000); // the last 5 %: forgotten
        QCOMPARE(m->savedPosition(), 0.0);

        // 754 s is 12 × 60 + 34; below one hour the label has no hour part.
        m->playerClosed(754, 6000);
        QCOMPARE(m->playLabel(), QStringLiteral("Fortsetzen ab 12:34"));
        // Taken just before, so the next check counts the writes of startOver() alone.
        const int before = writes.count();
        m->startOver();
        QCOMPARE(writes.count(), before + 1);
        QCOMPARE(m->playLabel(), QStringLiteral("Abspielen"));
        QVERIFY(!m_settings->dictionaryValue(QStringLiteral("resume.positions.v1"))->contains(m->resumeKey()));

        // Exactly 5 s: no "continue", but the player still starts there.
        m->playerClosed(5.5, 0);
        QVERIFY(m->canResume());
        m_resume->save(m->resumeKey(), 5.5, 0);
        // The address is the same as without a stored position: the position is not part of it.
        QCOMPARE(m->playURL(), *m_app->vodURL(film));
    }

    void saveOffline()
    {
        auto m = detailFor(demoFilm(4, QStringLiteral("Der kalte Winter")));
        QSignalSpy notice(m.get(), &VodDetailModel::noticeChanged);
        QVERIFY(m->saveOffline());
        QVERIFY(m->saveOffline()); // again: queued again, the notice stays
        QCOMPARE(m_downloads.calls.size(), 2);
        QCOMPARE(m_downloads.calls.first(),
                 QStringLiteral("Der kalte Winter|") + m_app->vodURL(demoFilm(4))->toString() + QStringLiteral("|movie"));
        QCOMPARE(m->notice(), QStringLiteral("Download gestartet — Fortschritt im Tab „Downloads\"."));
        // The second save sets the same text, so no further change is signalled.
        QCOMPARE(notice.count(), 1);

        // Without a line there is no address: nothing happens.
        AppState loggedOut(*m_keychain, *m_settings);
        loggedOut.switchLine(std::nullopt);
        m->setProperty("appState", QVariant::fromValue(&loggedOut));
        QVERIFY(!m->saveOffline());
        // Still the two calls from before: the refused save must not reach the downloads.
        QCOMPARE(m_downloads.calls.size(), 2);
        QVERIFY(m->playURL().isEmpty());
    }

    void timecode_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        // The fraction is cut off, not rounded: 754.9 s stays 12:34 and does not become 12:35.
        QTest::newRow("12:34") << 754.9 << "12:34";
        QTest::newRow("just below an hour") << 3599.0 << "59:59";
        // From one hour on, minutes are padded to two digits while hours are not.
        QTest::newRow("an hour and more") << 3725.0 << "1:02:05";
        QTest::newRow("long") << 36000.0 << "10:00:00";
        // Converting NaN or infinity to an integer is undefined in C++, so such values need their
        // own path to "0:00".
        QTest::newRow("not a number") << qQNaN() << "0:00";
        QTest::newRow("infinite") << qInf() << "0:00";
    }
    void timecode()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(VodDetailModel::timecode(seconds), text);
    }

    void filmstartsKeepsTheTitleInItsQuery()
    {
        // Each of these characters has a meaning in a URL: a bare & would end the value of q, #
        // would start a fragment, and + can be read as a blank. The title must come back unchanged
        // after decoding.
        const auto url = VodDetailModel::filmstartsSuche(QStringLiteral("Tom & Jerry #2 + 1"));
        QVERIFY(url);
        QCOMPARE(url->host(), QStringLiteral("www.filmstarts.de"));
        QCOMPARE(url->path(), QStringLiteral("/suchen/"));
        QCOMPARE(QUrlQuery(*url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("Tom & Jerry #2 + 1"));
        QVERIFY(!url->hasFragment());
    }
};

QTEST_GUILESS_MAIN(TestVodDetailModel)
#include "tst_voddetailmodel.moc"
