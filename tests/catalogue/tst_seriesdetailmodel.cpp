#include "../xtream/cannedserver.h"
#include "catalogue/seriesdetailmodel.h"
#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lets the tables write JSON with single quotes. Every apostrophe is replaced, so the test data
// cannot contain one as text.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

/// Season keys as display order gives them, with keys of equal value in one group ("0 Specials").
QStringList groupedKeys(const QStringList &keys, const std::function<qint64(const QString &)> &value)
{
    // Keys of equal value have no fixed order among themselves, so each run of them is sorted and
    // joined: "Specials", "0", "2a" in any order gives "0 2a Specials". Only neighbours are
    // compared; equal keys that the model placed apart form two groups and fail the comparison.
    QStringList groups;
    QStringList current;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0 && value(keys.at(i)) != value(keys.at(i - 1))) {
            current.sort();
            groups.append(current.join(QLatin1Char(' ')));
            current.clear();
        }
        current.append(keys.at(i));
    }
    // The loop closes a group only when the next value differs, so the last one is still open
    // here. Without keys there is none, and the result is an empty list.
    if (!current.isEmpty()) {
        current.sort();
        groups.append(current.join(QLatin1Char(' ')));
    }
    return groups;
}

/// Episode ids of the rows, a season header written as "[key]" (with "!" when it offers no season download).
QStringList rowsOf(const SeriesDetailModel &m)
{
    QStringList out;
    // Walks the rows through index() and the roles, as a view does, so the result covers both the
    // order and what the roles report.
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex i = m.index(r);
        if (i.data(SeriesDetailModel::KindRole).toInt() == int(SeriesDetailModel::RowKind::Season))
            out.append(QLatin1Char('[') + i.data(SeriesDetailModel::SeasonKeyRole).toString()
                       + (i.data(SeriesDetailModel::HasEpisodesRole).toBool() ? "]" : "!]"));
        else
            out.append(i.data(SeriesDetailModel::EpisodeIdRole).toString());
    }
    return out;
}

/// Downloads kept in memory, keyed by remote address, in the shape the screen reads.
struct FakeDownloads
{
    // Tests also add or edit entries here directly, to put a download into a state that the
    // enqueue hook does not produce.
    QList<std::pair<QString, SeriesDetailModel::Download>> entries;
    QStringList enqueuedTitles;

    void attach(SeriesDetailModel &m)
    {
        // Both hooks capture this object by address, so it has to be alive whenever the model
        // looks up or starts a download.
        m.setDownloadHooks(
            [this](const QString &url) -> std::optional<SeriesDetailModel::Download> {
                for (const auto &[remote, d] : entries)
                    if (remote == url)
                        return d;
                // No value means that there is no entry at all, which the model shows as
                // DownloadState::None; an entry with default fields is something else.
                return std::nullopt;
            },
            [this](const QString &title, const QString &url) {
                enqueuedTitles.append(title);
                // The new entry is visible to the lookup hook at once. That is what lets a
                // repeated download call find it and start nothing.
                entries.append({url, SeriesDetailModel::Download{}});
            });
    }
};

} // namespace

/// One series' seasons and episodes as the detail screen lists and plays them, with the
/// provider's answers read through the real client.
class TestSeriesDetailModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in initTestCase() and shared by the tests, while each test that needs a session
    // builds its own AppState on top of the settings and the keychain.
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<DemoProvider> m_demo;
    CannedServer m_canned;

    /// A session on the canned server with `answer` as the series details, loaded into `m`.
    void loadCanned(AppState &app, SeriesDetailModel &m, const QByteArray &answer)
    {
        // The answer must be in place before load() asks for it, and the login before the model
        // builds its request. Waiting for the task means that the status is final when this
        // returns. The canned answer stays set until another replaces it.
        m_canned.answer(QStringLiteral("get_series_info"), answer);
        app.switchLine(XtreamCreds{m_canned.host(), QStringLiteral("u"), QStringLiteral("p")});
        m.setAppState(&app);
        QCoro::waitFor(m.load());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase() makes QtTest skip the tests, so they need not ask again
        // whether the directory and the servers are there.
        QVERIFY(m_dir.isValid());
        QVERIFY(m_canned.listening());
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.series.detail"));
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
    }

    void order_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("seasons"); // display order, equal values grouped
        QTest::addColumn<QStringList>("rows");

        // As text, "10" would sort before "2"; by value it comes last.
        QTest::newRow("numeric keys by value")
            << j("{'episodes':{'10':[{'id':'c'}],'2':[{'id':'b'}],'1':[{'id':'a'}]}}")
            << QStringList{"1", "2", "10"} << QStringList{"[1]", "a", "[2]", "b", "[10]", "c"};
        // "2a" is not read as 2 but counts as 0 like "Specials", while "+3" is a valid 3. The rows
        // stay empty because the order inside the group of zeros is open; order() then skips the
        // row check.
        QTest::newRow("text keys count as 0, signs allowed")
            << j("{'episodes':{'1':[],'Specials':[],'0':[],'-1':[],'+3':[],'2a':[]}}")
            << QStringList{"-1", "0 2a Specials", "1", "+3"} << QStringList{};
        // "ex" has no number and sorts as 0, ahead of both episodes numbered 1. "e1" and "e1b" tie
        // and stay in the order of the answer, which takes a stable sort.
        QTest::newRow("episode numbers, absent counts as 0, ties keep the provider's order")
            << j("{'episodes':{'1':[{'id':'e3','episode_num':3},{'id':'ex'},{'id':'e1','episode_num':1},{'id':'e1b','episode_num':1}]}}")
            << QStringList{"1"} << QStringList{"[1]", "ex", "e1", "e1b", "e3"};
        QTest::newRow("empty season has no download button")
            << j("{'episodes':{'2':[],'1':[{'id':'a','episode_num':1}]}}")
            << QStringList{"1", "2"} << QStringList{"[1]", "a", "[2!]"};
        // PHP writes an empty map as a list. That must read as a series without seasons and end in
        // Ready, not in a decoding error.
        QTest::newRow("no episodes at all (PHP's empty list)")
            << j("{'seasons':[],'episodes':[]}") << QStringList{} << QStringList{};
    }

    void order()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, seasons);
        QFETCH(QStringList, rows);
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        // Attached before the load, so that it also watches the signals with which the model fills
        // its rows.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        loadCanned(app, m, answer);
        QCOMPARE(m.status(), SeriesDetailModel::Status::Ready);
        // Mirrors the rule under test: a key that is not entirely a number has the value 0.
        const auto value = [](const QString &k) {
            bool ok = false;
            const qint64 v = k.toLongLong(&ok);
            return ok ? v : 0;
        };
        QCOMPARE(groupedKeys(m.seasonKeys(), value), seasons);
        if (!rows.isEmpty())
            QCOMPARE(rowsOf(m), rows);
    }

    // An answer that is no JSON object fails whole; the screen says why and can ask again.
    void failureShowsTextAndRetryLoads_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("maintenance page")
            << QByteArray("<html><body>Wartung</body></html>")
            << QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden.");
        // The text breaks off inside an episode. The part before the break is not used either: the
        // test expects an error and no rows.
        QTest::newRow("cut off")
            << j("{'episodes':{'1':[{'id':5,'episode_num':")
            << QStringLiteral("Die Antwort des Panels konnte nicht gelesen werden.");
    }

    void failureShowsTextAndRetryLoads()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        loadCanned(app, m, answer);
        QCOMPARE(m.status(), SeriesDetailModel::Status::Error);
        // Only the beginning is compared, which leaves room for further detail after the sentence.
        QVERIFY2(m.errorText().startsWith(text), qPrintable(m.errorText()));
        QCOMPARE(m.rowCount(), 0);

        // The provider mends its answer; "Erneut versuchen" shows the spinner, then the season.
        m_canned.answer(QStringLiteral("get_series_info"), j("{'episodes':{'1':[{'id':'5','episode_num':1}]}}"));
        QSignalSpy status(&m, &SeriesDetailModel::statusChanged);
        m.reload();
        // No event loop runs between reload() and this check, so the model has to switch to
        // Loading within the call itself. The answer can only arrive in the wait below.
        QCOMPARE(m.status(), SeriesDetailModel::Status::Loading);
        QTRY_COMPARE(m.status(), SeriesDetailModel::Status::Ready);
        QCOMPARE(rowsOf(m), (QStringList{"[1]", "5"}));
        QVERIFY(m.errorText().isEmpty());
    }

    void failureAgainstDemoProvider()
    {
        AppState app(*m_keychain, *m_settings);
        app.switchLine(XtreamCreds{m_demo->baseUrl().toString(), QStringLiteral("demo"), QStringLiteral("demo")});
        SeriesDetailModel m;
        m.setAppState(&app);
        SeriesStream show;
        show.series_id = m_demo->catalogue().seriesId(0);
        // The demo provider has many series, so the model needs the id of an existing one before
        // load().
        m.setShow(show);
        m_demo->setFault(QStringLiteral("get_series_info"), DemoProvider::Fault::httpStatus(503));
        QCoro::waitFor(m.load());
        QCOMPARE(m.status(), SeriesDetailModel::Status::Error);
        QCOMPARE(m.errorText(), QStringLiteral("Das Panel antwortet mit HTTP 503."));
        // The provider is shared with the other tests, so the fault must not outlast this one;
        // here it also clears the way for the second load.
        m_demo->clearFaults();
        QCoro::waitFor(m.load());
        QCOMPARE(m.status(), SeriesDetailModel::Status::Ready);
        QVERIFY(m.rowCount() > 1);
    }

    void nextEpisodeAcrossSeasons()
    {
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        // Season 2 comes first and episode 12 stands before 11, so following the order of the
        // answer would give a wrong next episode.
        loadCanned(app, m, j("{'episodes':{'2':[{'id':'21','episode_num':1,'title':'Neu'},{'id':'22','episode_num':2}],"
                             "'1':[{'id':'12','episode_num':2,'container_extension':'mkv'},{'id':'11','episode_num':1}]}}"));
        QVariantMap start = m.abspielen(QStringLiteral("12"));
        // The file ending comes from container_extension. Episode 21 has none and gets "mp4"
        // further down.
        QVERIFY(start.value(QStringLiteral("url")).toUrl().path().endsWith(QLatin1String("/12.mkv")));
        QCOMPARE(start.value(QStringLiteral("key")).toString(), QStringLiteral("series:12"));

        // After the last episode of season 1 comes the lowest-numbered one of season 2, from 0.
        const QVariantMap next = m.naechsteEpisode().toMap();
        QVERIFY(next.value(QStringLiteral("url")).toUrl().path().endsWith(QLatin1String("/21.mp4")));
        QCOMPARE(next.value(QStringLiteral("title")).toString(), QStringLiteral("1. Neu"));
        QCOMPARE(next.value(QStringLiteral("startAt")).toDouble(), 0.0);
        QCOMPARE(m.playingEpisodeId(), QStringLiteral("21"));
        QCOMPARE(m.playingTitle(), QStringLiteral("1. Neu"));
        // This step goes from 21 to 22 within season 2 and makes 22 the last episode for the check
        // below.
        QVERIFY(m.naechsteEpisode().isValid());
        // After the last episode of the last season there is none, and nothing changes.
        QVERIFY(!m.naechsteEpisode().isValid());
        QCOMPARE(m.playingEpisodeId(), QStringLiteral("22"));

        // Without an address (logged out) the sequence ends where it is.
        m.abspielen(QStringLiteral("11"));
        app.switchLine(std::nullopt);
        QVERIFY(!m.naechsteEpisode().isValid());
        QCOMPARE(m.playingEpisodeId(), QStringLiteral("11"));
        // A start that fails returns an empty map and leaves the playing episode alone, so a later
        // position report cannot land on an episode that never started.
        QVERIFY(m.abspielen(QStringLiteral("12")).isEmpty());
        QCOMPARE(m.playingEpisodeId(), QStringLiteral("11"));
    }

    // The position goes to the episode playing when the player reports it, not the first one.
    void resumeMarkersAndPositions()
    {
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        loadCanned(app, m, j("{'episodes':{'1':[{'id':'1','episode_num':1},{'id':'2','episode_num':2},{'id':'3','episode_num':3}]}}"));
        // 6 and 4 lie on either side of the limit for the resume marker: episode 1 shows one,
        // episode 2 does not.
        QHash<QString, double> positions{{QStringLiteral("series:1"), 6}, {QStringLiteral("series:2"), 4}};
        QList<std::tuple<QString, double, double>> saved;
        m.setResumeHooks([&](const QString &k) { return positions.contains(k) ? std::optional(positions.value(k)) : std::nullopt; },
                         [&](const QString &k, double p, double d) { saved.append({k, p, d}); });
        QCOMPARE(m.index(1).data(SeriesDetailModel::HasResumeRole).toBool(), true);
        QCOMPARE(m.index(2).data(SeriesDetailModel::HasResumeRole).toBool(), false);
        QCOMPARE(m.abspielen(QStringLiteral("1")).value(QStringLiteral("startAt")).toDouble(), 6.0);
        // The limit applies to the marker only; playback still starts at the stored 4.
        QCOMPARE(m.abspielen(QStringLiteral("2")).value(QStringLiteral("startAt")).toDouble(), 4.0);
        // Episode 2 was started last, so this report is saved under "series:2". After the step
        // forward the next one goes to "series:3", and nothing is saved for episode 1.
        m.positionMelden(95, 100);
        m.naechsteEpisode();
        m.positionMelden(30, 100);
        QCOMPARE(saved, (QList<std::tuple<QString, double, double>>{{"series:2", 95, 100}, {"series:3", 30, 100}}));
    }

    void downloadSymbol_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("total"); // -1: size not known
        QTest::addColumn<qint64>("received");
        QTest::addColumn<SeriesDetailModel::DownloadState>("state");
        QTest::addColumn<double>("progress");
        using S = SeriesDetailModel::DownloadState;
        // 3 of 10 bytes is 0.3. The progress still follows the byte counts, although the state
        // says finished and an error text is present.
        QTest::newRow("finished wins over an old error") << true << "Fehler" << qint64(10) << qint64(3) << S::Finished << 0.3;
        QTest::newRow("failed") << false << "Zeitüberschreitung" << qint64(-1) << qint64(0) << S::Failed << 0.0;
        QTest::newRow("size unknown") << false << "" << qint64(-1) << qint64(500) << S::Indeterminate << 0.0;
        QTest::newRow("running") << false << "" << qint64(1000) << qint64(375) << S::Progress << 0.375;
        // A total of 0 is a known size, so the state is Progress and not Indeterminate; the share
        // is given as 0 instead of dividing by zero.
        QTest::newRow("total below 1") << false << "" << qint64(0) << qint64(5) << S::Progress << 0.0;
        // 150 / 100 would be 1.5; the value is capped at 1.
        QTest::newRow("more than announced") << false << "" << qint64(100) << qint64(150) << S::Progress << 1.0;
    }

    void downloadSymbol()
    {
        QFETCH(bool, finished);
        QFETCH(QString, error);
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(SeriesDetailModel::DownloadState, state);
        QFETCH(double, progress);
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        loadCanned(app, m, j("{'episodes':{'1':[{'id':'7','episode_num':1}]}}"));
        FakeDownloads downloads;
        downloads.attach(m);
        QCOMPARE(m.downloadState(QStringLiteral("7")), SeriesDetailModel::DownloadState::None);
        SeriesDetailModel::Download d;
        d.finished = finished;
        d.errorText = error;
        // A total of −1 leaves the optional unset, which is how the model is told that the size is
        // unknown.
        if (total >= 0)
            d.bytesTotal = total;
        d.bytesReceived = received;
        // The key has to match the address the model asks for character by character: fully
        // encoded, and with the "mp4" ending used when the answer names none.
        downloads.entries.append({app.episodeAddress(QStringLiteral("7"), QStringLiteral("mp4")).toString(QUrl::FullyEncoded), d});
        // The entry was added behind the model's back, so it has to be told to read the download
        // states again.
        m.refreshMarks();
        QCOMPARE(SeriesDetailModel::DownloadState(m.index(1).data(SeriesDetailModel::DownloadStateRole).toInt()), state);
        QCOMPARE(m.index(1).data(SeriesDetailModel::DownloadProgressRole).toDouble(), progress);
    }

    void seasonDownloadSkipsEpisodesWithEntries()
    {
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        loadCanned(app, m, j("{'episodes':{'1':[{'id':'13','episode_num':3,'title':'C'},{'id':'11','episode_num':1,'title':'A'},"
                             "{'id':'12','episode_num':2,'title':'B'}],'2':[{'id':'21','episode_num':1}]}}"));
        FakeDownloads downloads;
        downloads.attach(m);
        m.lade(QStringLiteral("12"));
        QCOMPARE(downloads.enqueuedTitles, QStringList{"2. B"});
        // A failed entry also counts: it is never started again from here.
        downloads.entries.first().second.errorText = QStringLiteral("Abgebrochen");
        // Episode 12 has an entry and is skipped; 11 and 13 follow by episode number, although the
        // answer lists 13 first. Season 2 is not touched.
        m.ladeStaffel(QStringLiteral("1"));
        QCOMPARE(downloads.enqueuedTitles, (QStringList{"2. B", "1. A", "3. C"}));
        // Now the whole season has entries, so neither this call nor the single one below adds a
        // title.
        m.ladeStaffel(QStringLiteral("1"));
        m.lade(QStringLiteral("12"));
        QCOMPARE(downloads.enqueuedTitles.size(), 3);
        // Entry 0 is episode 12 from the first call, so entry 1 is the first one the season
        // download added.
        QVERIFY(downloads.entries.at(1).first.endsWith(QLatin1String("/11.mp4")));
    }

    // A finished download plays from its file; once the file is gone, from the provider again.
    void finishedDownloadPlaysLocally()
    {
        AppState app(*m_keychain, *m_settings);
        SeriesDetailModel m;
        loadCanned(app, m, j("{'episodes':{'1':[{'id':'1','episode_num':1},{'id':'2','episode_num':2}]}}"));
        FakeDownloads downloads;
        downloads.attach(m);
        const QString file = m_dir.filePath(QStringLiteral("2. Episode.mp4"));
        // An empty file will do, since the model is only asked for an address and nothing plays
        // it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        SeriesDetailModel::Download done;
        done.finished = true;
        done.localFile = QUrl::fromLocalFile(file);
        downloads.entries.append({app.episodeAddress(QStringLiteral("2"), QStringLiteral("mp4")).toString(QUrl::FullyEncoded), done});
        m.refreshMarks();
        QCOMPARE(m.index(2).data(SeriesDetailModel::IsLocalRole).toBool(), true);
        m.abspielen(QStringLiteral("1"));
        // The step to the next episode has to prefer the local file just as a direct start does.
        QCOMPARE(m.naechsteEpisode().toMap().value(QStringLiteral("url")).toUrl(), QUrl::fromLocalFile(file));
        QCOMPARE(m.playingEpisodeId(), QStringLiteral("2"));
        QFile::remove(file);
        // refreshMarks() is not called after the file is removed, so the model must look at the
        // disk when playback starts and not trust the mark it set earlier.
        QCOMPARE(m.abspielen(QStringLiteral("2")).value(QStringLiteral("url")).toUrl().scheme(), QStringLiteral("http"));
    }

    void ratingLine_data()
    {
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("line");
        // "0" is hidden but "0.0" is shown, so the rating is compared as text; turning it into a
        // number would make the two equal.
        QTest::newRow("0 is hidden") << "0" << "";
        QTest::newRow("0.0 is shown") << "0.0" << "Bewertung 0.0";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("value") << "7.5" << "Bewertung 7.5";
    }

    void ratingLine()
    {
        QFETCH(QString, rating);
        QFETCH(QString, line);
        SeriesStream show;
        // An empty table value leaves the rating unset, so the "empty" row tests a missing rating
        // and not an empty string.
        if (!rating.isEmpty())
            show.rating = rating;
        // The line depends on the show alone: there is no session and nothing is loaded.
        SeriesDetailModel m;
        m.setShow(show);
        QCOMPARE(m.ratingLine(), line);
    }
};

// No GUI is needed, but the core application is: its event loop carries the requests and the waits
// above.
QTEST_GUILESS_MAIN(TestSeriesDetailModel)
#include "tst_seriesdetailmodel.moc"
