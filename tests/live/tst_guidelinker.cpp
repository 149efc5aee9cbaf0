#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "guide/xmltvepg.h"
#include "live/guidelinker.h"
#include "platform/keychainstore.h"
#include "platform/settingsstore.h"
#include "session/appstate.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

/// A playlist line's channels matched to the demo guide: the review order and
/// counts, and the user's own choices, which outlive a new start and take a
/// channel's programmes away entirely with "Kein EPG".
class TestGuideLinker : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoProvider> m_demo;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<KeychainStore> m_keychain;

    struct Session
    {
        std::unique_ptr<AppState> app;
        std::unique_ptr<XmltvEpg> epg;
        std::unique_ptr<GuideLinker> linker;
    };

    // A run of the app's guide side: the stored playlist line read, its guide
    // loaded and the channels matched.
    Session start(bool login)
    {
        Session s;
        s.app = std::make_unique<AppState>(*m_keychain, *m_settings);
        s.epg = std::make_unique<XmltvEpg>();
        s.linker = std::make_unique<GuideLinker>(*s.app, *s.epg, *m_settings);
        if (login) {
            QCoro::waitFor(s.app->loginPlaylist(
                m_demo->baseUrl().toString() + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus"), {}));
        } else {
            QCoro::waitFor(s.app->load());
        }
        QCoro::waitFor(s.epg->ensureLoaded(s.app->xmltvURLStringValue()));
        return s;
    }

    static const LiveStream *stream(const AppState &app, const QString &title)
    {
        for (const LiveStream &s : app.streams())
            if (s.name == title)
                return &s;
        return nullptr;
    }

    static int rowOf(const GuideLinker &linker, const QString &title)
    {
        for (int i = 0; i < linker.rowCount(); ++i)
            if (linker.data(linker.index(i), GuideLinker::TitleRole).toString() == title)
                return i;
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_demo = std::make_unique<DemoProvider>(DemoProvider::Options{});
        QVERIFY(m_demo->listen(0));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_keychain = std::make_unique<KeychainStore>(QStringLiteral("test.guidelinker"));
    }

    void reviewListLeadsWithChannelsWithoutGuide()
    {
        Session s = start(true);
        QTRY_VERIFY_WITH_TIMEOUT(s.linker->hasResult(), 20000);
        const GuideLinker &l = *s.linker;
        QCOMPARE(l.totalCount(), s.app->streams().size());
        QCOMPARE(l.idCount() + l.nameCount() + l.fuzzyCount() + l.manualCount() + l.noneCount(), l.totalCount());
        QVERIFY(l.idCount() > 0 && l.nameCount() > 0);
        QVERIFY(l.noneCount() > 0); // the channels only the second guide holds
        int rank = 0;
        for (int i = 0; i < l.rowCount(); ++i) {
            const QString method = l.data(l.index(i), GuideLinker::MethodRole).toString();
            const bool guide = !l.data(l.index(i), GuideLinker::GuideIdRole).toString().isEmpty();
            const int r = !guide ? 0 : method == u"fuzzy" ? 1 : 2;
            QVERIFY2(r >= rank, qPrintable(QStringLiteral("row %1 is %2 after a later kind").arg(i).arg(method)));
            rank = r;
        }
        // A channel without a guide gets nothing, not even by its name.
        const QString none = l.data(l.index(0), GuideLinker::TitleRole).toString();
        const LiveStream *c = stream(*s.app, none);
        QVERIFY(c);
        QVERIFY(s.epg->schedule(c->epg_channel_id.value_or(QString()), c->name).isEmpty());
    }

    void choicesOutliveARestart()
    {
        QString title;
        QString target;
        QString matched;
        {
            Session s = start(true);
            QTRY_VERIFY_WITH_TIMEOUT(s.linker->hasResult(), 20000);
            // The first matched channel takes another channel's programmes; the
            // first unmatched one is told it has none.
            const int last = s.linker->rowCount() - 1;
            title = s.linker->data(s.linker->index(last), GuideLinker::TitleRole).toString();
            matched = s.linker->data(s.linker->index(last), GuideLinker::GuideIdRole).toString();
            const QVariantList choices = s.linker->guideChannels(QString(), 0);
            QVERIFY(choices.size() > 1);
            for (const QVariant &v : choices)
                if (v.toMap().value(QStringLiteral("id")).toString() != matched)
                    target = v.toMap().value(QStringLiteral("id")).toString();
            const qint64 id = stream(*s.app, title)->stream_id;
            // A small list may be matched before assign() returns: wait on the outcome.
            s.linker->assign(id, target);
            QTRY_COMPARE_WITH_TIMEOUT(stream(*s.app, title)->epg_channel_id, std::optional(target), 20000);
            QCOMPARE(s.linker->manualCount(), 1);
            QVERIFY(s.linker->hasChoice(id));
            // The search finds the chosen channel and marks it.
            const QVariantList found = s.linker->guideChannels(target.toUpper(), id);
            QVERIFY(!found.isEmpty());
            QVERIFY(found.first().toMap().value(QStringLiteral("chosen")).toBool());
        }
        Session again = start(false);
        QTRY_VERIFY_WITH_TIMEOUT(again.linker->hasResult(), 20000);
        const LiveStream *c = stream(*again.app, title);
        QVERIFY(c);
        QCOMPARE(c->epg_channel_id, std::optional(target));
        QCOMPARE(again.linker->data(again.linker->index(rowOf(*again.linker, title)), GuideLinker::MethodRole).toString(),
                 QStringLiteral("manual"));

        // "Kein EPG": no programmes, counted with the channels without a guide.
        const int noneBefore = again.linker->noneCount();
        again.linker->assign(c->stream_id, QString());
        QTRY_COMPARE_WITH_TIMEOUT(stream(*again.app, title)->epg_channel_id, std::optional(XmltvEpg::noGuideId()), 20000);
        c = stream(*again.app, title);
        QVERIFY(again.epg->schedule(c->epg_channel_id.value_or(QString()), c->name).isEmpty());
        QCOMPARE(again.linker->noneCount(), noneBefore + 1);
        QCOMPARE(rowOf(*again.linker, title) < again.linker->noneCount(), true);

        // Back to the matcher's own choice.
        QVERIFY(again.linker->hasChoice(c->stream_id));
        again.linker->clearChoice(c->stream_id);
        QTRY_COMPARE_WITH_TIMEOUT(stream(*again.app, title)->epg_channel_id, std::optional(matched), 20000);
        QCOMPARE(again.linker->manualCount(), 0);
        QCOMPARE(again.linker->noneCount(), noneBefore);

        // Another line with the same channels starts without this line's choices, though
        // its playlist is matched before it becomes the active line.
        again.linker->assign(stream(*again.app, title)->stream_id, target);
        QTRY_COMPARE_WITH_TIMEOUT(stream(*again.app, title)->epg_channel_id, std::optional(target), 20000);
        QCoro::waitFor(again.app->loginPlaylist(
            m_demo->baseUrl().toString() + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts"), {}));
        QTRY_COMPARE_WITH_TIMEOUT(again.linker->manualCount(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(stream(*again.app, title)->epg_channel_id, std::optional(matched), 20000);
    }
};

QTEST_GUILESS_MAIN(TestGuideLinker)
#include "tst_guidelinker.moc"
