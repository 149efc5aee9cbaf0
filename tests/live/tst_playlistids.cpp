#include "demo-provider/demoprovider.h"
#include "guide/xmltvepg.h"
#include "live/channellistmodel.h"
#include "live/channelprefs.h"
#include "live/grouppickermodel.h"
#include "live/guidelinker.h"
#include "live/playlistidcarryover.h"
#include "m3u/m3ulineup.h"
#include "parental/parentalcontrol.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "playback/resumestore.h"
#include "session/appstate.h"
#include "session/catchupservice.h"
#include "session/profilestore.h"
#include "m3u/m3uparser.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// Three channels, as a provider lists them; the first and third in named groups.
const QByteArray kChannels = "#EXTINF:-1 group-title=\"Zeta\",Kanal A\nhttp://tv.example/live/101.ts\n"
                             "#EXTINF:-1,Kanal B\nhttp://tv.example/live/102.ts\n"
                             "#EXTINF:-1 group-title=\"Alpha\",Kanal C\nhttp://tv.example/live/103.ts\n";
// The provider adds a channel at the top, as they do.
const QByteArray kNewAtTop = "#EXTINF:-1 group-title=\"Neu\",Kanal N\nhttp://tv.example/live/100.ts\n";

// What a row's menu does with a channel id: the id travels as a JavaScript number and
// comes back to C++ as a qint64 argument.
class IdEcho : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qint64 echo(qint64 id) const { return id; }
};

const LiveStream *named(const AppState &app, const QString &title)
{
    for (const LiveStream &s : app.streams())
        if (s.name == title)
            return &s;
    return nullptr;
}

QStringList names(const QList<Category> &categories)
{
    QStringList out;
    for (const Category &c : categories)
        out.append(c.category_name);
    return out;
}

} // namespace

/// A playlist line's marks (favourites, locks, the guide chosen by hand) belong to the
/// channel, not to its place in the file, and its groups come in the file's order. Marks
/// stored when channels were known by their place are carried over once.
class TestPlaylistIds : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;

    QString playlistPath() const { return m_dir->filePath(QStringLiteral("list.m3u")); }

    bool writePlaylist(const QByteArray &entries, const QString &path = {})
    {
        QFile file(path.isEmpty() ? playlistPath() : path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("#EXTM3U\n" + entries) > 0;
    }

    QString guideAddress() const
    {
        return m_demo->baseUrl().toString() + QStringLiteral("/xmltv.php?username=demo&password=demo");
    }

private Q_SLOTS:
    // Every id a playlist channel can get comes back from QML as it went in: the menus,
    // locks and favourites name channels by it.
    void idsSurviveTheTripThroughQml()
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < 5000; ++i)
            text += "#EXTINF:-1,Kanal " + QByteArray::number(i) + "\nhttp://127.0.0.1:" + QByteArray::number(30000 + i % 97)
                + "/live/demo/demo/" + QByteArray::number(10000 + i) + ".m3u8\n";
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const M3uParser::Result parsed = M3uParser::parse(buffer, QUrl(QStringLiteral("http://127.0.0.1/list.m3u")));
        const M3uLineup lineup = M3uLineup::from(*parsed.playlist);
        QCOMPARE(lineup.streams().size(), 5000);
        QJSEngine engine;
        IdEcho echo;
        engine.globalObject().setProperty(QStringLiteral("echo"), engine.newQObject(&echo));
        QJSEngine::setObjectOwnership(&echo, QJSEngine::CppOwnership);
        const QJSValue trip = engine.evaluate(QStringLiteral("(id) => echo.echo(id)"));
        for (const LiveStream &s : lineup.streams()) {
            const qint64 back = trip.call({engine.toScriptValue(QVariant::fromValue(s.stream_id))}).toVariant().toLongLong();
            QCOMPARE(back, s.stream_id);
        }
    }

    void initTestCase()
    {
        m_demo = std::make_unique<DemoProvider>();
        QVERIFY(m_demo->listen(0));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.live.playlistids"));
        QVERIFY(m_keychain->available());
    }

    void init()
    {
        m_settings.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("settings.json")));
        QVERIFY(writePlaylist(kChannels));
    }

    void marksStayWithTheirChannel_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::newRow("favourite") << QStringLiteral("favourite");
        QTest::newRow("lock") << QStringLiteral("lock");
        QTest::newRow("guide chosen by hand") << QStringLiteral("guide");
    }

    void marksStayWithTheirChannel()
    {
        QFETCH(QString, mark);
        AppState app(*m_keychain, *m_settings);
        ChannelPrefs prefs(*m_settings);
        ParentalControl parental(*m_settings);
        XmltvEpg epg;
        GuideLinker linker(app, epg, *m_settings);
        QCoro::waitFor(app.loginPlaylist(playlistPath(), {guideAddress()}));
        QVERIFY2(named(app, QStringLiteral("Kanal B")), qPrintable(app.errorTextValue()));
        const qint64 b = named(app, QStringLiteral("Kanal B"))->stream_id;

        QString guide;
        if (mark == u"favourite") {
            prefs.toggleFavorite(b);
        } else if (mark == u"lock") {
            QVERIFY(parental.setPin(QStringLiteral("1234")));
            QVERIFY(parental.setLocked(b, true));
        } else {
            QCoro::waitFor(epg.ensureLoaded(app.xmltvURLStringValue()));
            QTRY_VERIFY_WITH_TIMEOUT(linker.hasResult(), 20000);
            const QVariantList choices = linker.guideChannels(QString(), b);
            QVERIFY(!choices.isEmpty());
            guide = choices.first().toMap().value(QStringLiteral("id")).toString();
            linker.assign(b, guide);
            QTRY_COMPARE_WITH_TIMEOUT(named(app, QStringLiteral("Kanal B"))->epg_channel_id, std::optional(guide), 20000);
        }

        // Read again after the provider put a channel at the top: Kanal A now stands
        // where Kanal B stood, and none of B's marks goes with the place.
        QVERIFY(writePlaylist(kNewAtTop + kChannels));
        QCoro::waitFor(app.load());
        QTRY_VERIFY(named(app, QStringLiteral("Kanal N")));
        const LiveStream *nowB = named(app, QStringLiteral("Kanal B"));
        const LiveStream *nowA = named(app, QStringLiteral("Kanal A"));
        QVERIFY(nowA && nowB);
        QCOMPARE(nowB->stream_id, b);
        if (mark == u"favourite") {
            QVERIFY(prefs.isFavorite(nowB->stream_id));
            QVERIFY(!prefs.isFavorite(nowA->stream_id));
        } else if (mark == u"lock") {
            QVERIFY(parental.needsPin(nowB->stream_id, QStringLiteral("Ohne Gruppe"), nowB->name));
            QVERIFY(!parental.needsPin(nowA->stream_id, QStringLiteral("Zeta"), nowA->name));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(named(app, QStringLiteral("Kanal B"))->epg_channel_id, std::optional(guide), 20000);
            QVERIFY(linker.hasChoice(b));
            QVERIFY(!linker.hasChoice(named(app, QStringLiteral("Kanal A"))->stream_id));
            QVERIFY(named(app, QStringLiteral("Kanal A"))->epg_channel_id != std::optional(guide));
        }
    }

    // The Live tab's groups and the group manager list a playlist's groups as its file
    // does until the user orders them; then the user's order leads and the rest follow
    // in file order.
    void groupsComeInFileOrder()
    {
        AppState app(*m_keychain, *m_settings);
        ChannelPrefs prefs(*m_settings);
        ChannelListModel list;
        QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setChannelPrefs(&prefs);
        list.setAppState(&app);
        GroupPickerModel groups;
        QAbstractItemModelTester groupsTester(&groups, QAbstractItemModelTester::FailureReportingMode::QtTest);
        groups.setChannelPrefs(&prefs);
        groups.setAppState(&app);
        QCoro::waitFor(app.loginPlaylist(playlistPath(), {}));
        QVERIFY2(!app.streams().isEmpty(), qPrintable(app.errorTextValue()));

        const auto bar = [&] {
            QStringList out;
            for (const QVariant &v : list.categoryBar())
                out.append(v.toMap().value(QStringLiteral("categoryName")).toString());
            return out;
        };
        const auto sections = [&] {
            QStringList out;
            for (const ChannelListModel::Group &g : list.grouped())
                out.append(g.title);
            return out;
        };
        // The channels without a group lead, as always.
        const QStringList file{QStringLiteral("Ohne Gruppe"), QStringLiteral("Zeta"), QStringLiteral("Alpha")};
        QCOMPARE(bar(), file);
        QCOMPARE(names(groups.items()), file);
        QCOMPARE(sections(), file);

        QVERIFY(groups.move(2, 0));
        const QStringList moved{QStringLiteral("Alpha"), QStringLiteral("Ohne Gruppe"), QStringLiteral("Zeta")};
        QCOMPARE(names(groups.items()), moved);
        QCOMPARE(bar(), moved);
        QCOMPARE(sections(), moved);

        // A group the provider adds later has no place in the user's order: it follows
        // the ordered ones.
        QVERIFY(writePlaylist(kNewAtTop + kChannels));
        QCoro::waitFor(app.load());
        QTRY_COMPARE(bar(), moved + QStringList{QStringLiteral("Neu")});

        groups.resetOrder();
        const QStringList newFile{QStringLiteral("Ohne Gruppe"), QStringLiteral("Neu"), QStringLiteral("Zeta"),
                                  QStringLiteral("Alpha")};
        QCOMPARE(names(groups.items()), newFile);
        QTRY_COMPARE(bar(), newFile);
    }

    // The first start with ids of their own finds favourites, locks, hidden groups, the
    // group order and replay positions stored under places. Each stored line's are
    // carried to the channel and group at that place when it is read, and only once: the
    // provider's next change moves nothing, and a line added afterwards carries nothing.
    void placeIdsAreCarriedOverOnce()
    {
        const QString profilePlaylist = m_dir->filePath(QStringLiteral("kinder.m3u"));
        QVERIFY(writePlaylist("#EXTINF:-1,Kika\nhttp://kinder.example/1.ts\n"
                              "#EXTINF:-1,Toggo\nhttp://kinder.example/2.ts\n",
                              profilePlaylist));
        const qint64 start = 1'790'000'000;
        {
            // Before: a playlist line and a profile's, and what the old ids stored.
            AppState app(*m_keychain, *m_settings);
            QCoro::waitFor(app.loginPlaylist(playlistPath(), {}));
            QVERIFY(app.creds());
            ProfileStore profiles(*m_keychain, *m_settings);
            XtreamCreds kinder;
            kinder.playlist = profilePlaylist;
            profiles.setCreds(kinder, profiles.add(QStringLiteral("Kinder")).id);
            // 2 is Kanal B, 3 Kanal C; 7 lies past the playlist (a panel line's stream).
            m_settings->setArray(QStringLiteral("live.favorites"), {qint64(2), qint64(7)});
            m_settings->setArray(ParentalControl::kLockedChannelsKey, {qint64(3)});
            m_settings->setArray(QStringLiteral("live.hiddenCategories"), {QStringLiteral("m3u:2")});
            m_settings->setArray(QStringLiteral("live.categoryOrder"),
                                 {QStringLiteral("m3u:2"), QStringLiteral("m3u:0"), QStringLiteral("m3u:1")});
            m_settings->setDictionary(QString::fromLatin1(ResumeStore::kSettingsKey),
                                      {{QStringLiteral("archive:2:%1").arg(start), 300.0}});
            QVERIFY(!m_settings->contains(PlaylistIdCarryOver::kPendingKey));
        }

        AppState app(*m_keychain, *m_settings);
        ChannelPrefs prefs(*m_settings);
        ParentalControl parental(*m_settings);
        ResumeStore resume(*m_settings);
        ProfileStore profiles(*m_keychain, *m_settings);
        auto carry = std::make_unique<PlaylistIdCarryOver>(app, profiles, *m_settings, prefs, parental, resume);
        XtreamCreds active;
        active.playlist = playlistPath();
        XtreamCreds kinder;
        kinder.playlist = profilePlaylist;
        const QStringList pending = carry->pendingLines();
        QCOMPARE(QSet<QString>(pending.cbegin(), pending.cend()),
                 (QSet<QString>{AppState::lineIdOf(active), AppState::lineIdOf(kinder)}));

        QCoro::waitFor(app.load());
        QVERIFY2(named(app, QStringLiteral("Kanal C")), qPrintable(app.errorTextValue()));
        const LiveStream b = *named(app, QStringLiteral("Kanal B"));
        const LiveStream c = *named(app, QStringLiteral("Kanal C"));
        QCOMPARE(carry->pendingLines(), QStringList{AppState::lineIdOf(kinder)});
        // Added beside the old ids, which a panel line may still mean.
        QCOMPARE(prefs.favorites(), (QSet<qint64>{2, 7, b.stream_id}));
        QCOMPARE(parental.lockedChannels(), (QSet<qint64>{3, c.stream_id}));
        QCOMPARE(prefs.hiddenCategories(), (QSet<QString>{QStringLiteral("m3u:2"), c.categoryIdText()}));
        QCOMPARE(prefs.categoryOrder(),
                 (QStringList{QStringLiteral("m3u:2"), c.categoryIdText(), QStringLiteral("m3u:0"),
                              QStringLiteral("m3u:1"), named(app, QStringLiteral("Kanal A"))->categoryIdText()}));
        QCOMPARE(resume.position(CatchupService::resumeKey(b.stream_id, QDateTime::fromSecsSinceEpoch(start))), 300.0);

        // The provider's next change: the marks stay with B and C, and nothing is carried
        // to the channels now at places 2 and 3.
        QVERIFY(writePlaylist(kNewAtTop + kChannels));
        QCoro::waitFor(app.load());
        QTRY_VERIFY(named(app, QStringLiteral("Kanal N")));
        QCOMPARE(prefs.favorites(), (QSet<qint64>{2, 7, b.stream_id}));
        QCOMPARE(parental.lockedChannels(), (QSet<qint64>{3, c.stream_id}));

        // A restart finds nothing more to do for this line.
        carry.reset();
        PlaylistIdCarryOver again(app, profiles, *m_settings, prefs, parental, resume);
        QCOMPARE(again.pendingLines(), QStringList{AppState::lineIdOf(kinder)});
        QCoro::waitFor(app.load());
        QCOMPARE(prefs.favorites(), (QSet<qint64>{2, 7, b.stream_id}));

        // A line first opened now never had place ids.
        const QString later = m_dir->filePath(QStringLiteral("later.m3u"));
        QVERIFY(writePlaylist("#EXTINF:-1,Eins\nhttp://later.example/1.ts\n"
                              "#EXTINF:-1,Zwei\nhttp://later.example/2.ts\n"
                              "#EXTINF:-1,Drei\nhttp://later.example/3.ts\n",
                              later));
        QCoro::waitFor(app.loginPlaylist(later, {}));
        QVERIFY(named(app, QStringLiteral("Zwei")));
        QCOMPARE(app.playlistLineupLineId(), app.lineId());
        QCOMPARE(prefs.favorites(), (QSet<qint64>{2, 7, b.stream_id}));
        QCOMPARE(parental.lockedChannels(), (QSet<qint64>{3, c.stream_id}));
        QCOMPARE(again.pendingLines(), QStringList{AppState::lineIdOf(kinder)});

        // The profile's line, read at last, is carried over too.
        QCoro::waitFor(app.loginPlaylist(profilePlaylist, {}));
        QVERIFY(named(app, QStringLiteral("Toggo")));
        QVERIFY(again.pendingLines().isEmpty());
        QCOMPARE(prefs.favorites(), (QSet<qint64>{2, 7, b.stream_id, named(app, QStringLiteral("Toggo"))->stream_id}));
    }
};

QTEST_GUILESS_MAIN(TestPlaylistIds)
#include "tst_playlistids.moc"
