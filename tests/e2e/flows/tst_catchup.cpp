#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// A viewer in Berlin watching a panel that reads archive starts on New York's wall clock:
// a start sent in the wrong zone asks for a programme six hours off.
void viewerInBerlin()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void panelInNewYork(DemoProviderOptions &options)
{
    options.panelTimezone = QStringLiteral("America/New_York");
}

/// The latest archive request's start, as the demo provider read it (UTC); invalid before one.
QDateTime lastArchiveStart(E2eApp &app)
{
    const QList<DemoArchiveRequest> &requests = app.provider().archiveRequests();
    return requests.isEmpty() ? QDateTime() : requests.constLast().start;
}

QString utcText(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QStringLiteral("(none)");
}

/// The first channel of the list that keeps an archive and has a guide.
DemoCatalogue::Channel archiveChannel(E2eApp &app)
{
    const DemoCatalogue &catalogue = app.provider().catalogue();
    for (int i = 0; i < catalogue.options().channels; ++i) {
        const DemoCatalogue::Channel c = catalogue.channel(i);
        if (DemoCatalogue::archiveDays(i) > 0 && c.epg == DemoCatalogue::EpgQuirk::Normal && !c.name.isEmpty())
            return c;
    }
    return {};
}

/// Opens the guide from the channel list; loads it when it waits for "Jetzt laden".
bool openGuide(E2eApp &app)
{
    if (!app.clickItem(QStringLiteral("programmButton")) || !app.waitShown(QStringLiteral("gridView")))
        return false;
    return app.waitFor([&app] {
        // Only a button on screen: a loaded guide keeps it, hidden.
        if (QQuickItem *load = app.item(QStringLiteral("loadButton")); load && app.isShown(load))
            app.click(load);
        return !app.items(QStringLiteral("block")).isEmpty() || !app.items(QStringLiteral("archivBlock")).isEmpty();
    }, QStringLiteral("the guide's programmes"));
}

/// An archived programme in the guide that lies wholly in view, right of the channel names.
QQuickItem *wholeArchiveBlock(E2eApp &app)
{
    QQuickItem *names = app.item(QStringLiteral("nameColumn"));
    QQuickItem *grid = app.item(QStringLiteral("gridView"));
    if (!names || !grid)
        return nullptr;
    const qreal left = names->mapRectToScene(QRectF(0, 0, names->width(), names->height())).right();
    const QRectF view = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
    for (QQuickItem *block : app.items(QStringLiteral("archivBlock"))) {
        const QRectF r = block->mapRectToScene(QRectF(0, 0, block->width(), block->height()));
        if (r.left() > left + 2 && r.right() < view.right() - 2 && r.top() >= view.top() && r.bottom() <= view.bottom()
            && r.width() >= 40)
            return block;
    }
    return nullptr;
}

/// After a click on a past programme: the replay player opens with a moving picture, the
/// programme was asked for from its true start, its title shows, and Esc closes it.
bool replaysFromItsStart(E2eApp &app, const QDateTime &start, const QString &title)
{
    if (!app.waitShown(QStringLiteral("simplePlayerView")) || !app.waitForPicture(QStringLiteral("video")))
        return false;
    if (lastArchiveStart(app) != start) {
        qWarning().noquote() << "asked for" << utcText(lastArchiveStart(app)) << "- the programme began" << utcText(start);
        return false;
    }
    if (!app.waitFor([&] { return app.textOf(QStringLiteral("titel")).contains(title); },
                     QStringLiteral("the player naming “%1”").arg(title)))
        return false;
    app.pressKey(Qt::Key_Escape);
    return app.waitGone(QStringLiteral("simplePlayerView"));
}

} // namespace

/// "Von Anfang an" in the live player restarts the running programme from its start through
/// the archive; "Live" leads back to the live picture.
class CatchupLiveFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { viewerInBerlin(); }

    void fromTheBeginningInTheLivePlayer()
    {
        E2eApp app(panelInNewYork);
        QVERIFY(app.startLoggedIn());
        const DemoCatalogue::Channel channel = archiveChannel(app);
        QVERIFY(!channel.name.isEmpty());
        QVERIFY(app.waitFor([&] { return app.channelRow(channel.name) != nullptr; }, channel.name));
        QVERIFY(app.item(QStringLiteral("archiveMark"), app.channelRow(channel.name)));
        QVERIFY(app.clickOn([&] { return app.channelRow(channel.name); }, channel.name));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // The programme running now, as the panel's guide tells it.
        const QJsonObject now = QJsonDocument::fromJson(app.provider().catalogue().shortEpgJson(
                                                            channel.streamId, 1, QDateTime::currentDateTimeUtc()))
                                    .object()
                                    .value(QStringLiteral("epg_listings"))
                                    .toArray()
                                    .first()
                                    .toObject();
        const QDateTime start = QDateTime::fromSecsSinceEpoch(
            now.value(QStringLiteral("start_timestamp")).toString().toLongLong(), QTimeZone::utc());
        QVERIFY(start.isValid());

        QVERIFY(app.clickItem(QStringLiteral("vonAnfangAn")));
        QVERIFY(app.waitShown(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("video")));
        QVERIFY2(lastArchiveStart(app) == start,
                 qPrintable(QStringLiteral("asked for %1, the running programme began %2")
                                .arg(utcText(lastArchiveStart(app)), utcText(start))));

        // The controls hide while the picture plays; a user moves the mouse to see them.
        QVERIFY(app.hover(QStringLiteral("video")));
        QVERIFY(app.clickItem(QStringLiteral("liveZurueck")));
        QVERIFY(app.waitGone(QStringLiteral("simplePlayerView")));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        QVERIFY(app.waitForPicture(QStringLiteral("playerView")));

        // Zapping on to a channel without an archive takes "Von Anfang an" away; back, it returns.
        const DemoCatalogue &catalogue = app.provider().catalogue();
        int index = 0;
        while (catalogue.channel(index).streamId != channel.streamId)
            ++index;
        QCOMPARE(DemoCatalogue::archiveDays(index + 1), 0);
        app.pressKey(Qt::Key_Down);
        QVERIFY(app.waitBanner(catalogue.channel(index + 1).name));
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("vonAnfangAn")));
        app.pressKey(Qt::Key_Up);
        QVERIFY(app.waitBanner(channel.name));
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("vonAnfangAn")));
    }
};

/// Catch-up from the guide: a past programme carries the archive mark, and a click on it plays
/// that programme from its start, asked for in the panel's own zone.
class CatchupGuideFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { viewerInBerlin(); }

    void pastProgrammeFromTheGuide()
    {
        E2eApp app(panelInNewYork);
        QVERIFY(app.startLoggedIn());
        QVERIFY(app.waitShown(QStringLiteral("channelList")));
        QVERIFY(openGuide(app));
        // Three hours back: what ran there is in every archive.
        QVERIFY(app.clickItem(QStringLiteral("frueherButton")));
        QVERIFY(app.waitFor([&app] { return wholeArchiveBlock(app) != nullptr; },
                            QStringLiteral("a programme with the archive mark")));
        QQuickItem *block = wholeArchiveBlock(app);
        QVERIFY(block);
        QVERIFY(app.item(QStringLiteral("archivMarke"), block));
        const QVariantMap programme = block->property("modelData").toMap();
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(programme.value(QStringLiteral("startMs")).toDouble()),
                                                               QTimeZone::utc());
        const QString title = programme.value(QStringLiteral("title")).toString();
        QVERIFY(start.isValid() && !title.isEmpty());

        QVERIFY(app.click(block));
        QVERIFY(replaysFromItsStart(app, start, title));
    }
};

/// Catch-up from the channel list: the selected channel's programme lists its archive above
/// what runs now, and a click on a past programme plays it from its start.
class CatchupProgrammeFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { viewerInBerlin(); }

    void pastProgrammeFromTheChannelsProgramme()
    {
        E2eApp app(panelInNewYork);
        QVERIFY(app.startLoggedIn());
        const QString name = archiveChannel(app).name;
        QVERIFY(!name.isEmpty());
        // Playing the channel and closing the player leaves it selected, its programme beside the list.
        QVERIFY(app.clickOn([&] { return app.channelRow(name); }, name));
        QVERIFY(app.waitShown(QStringLiteral("playerView")));
        app.pressKey(Qt::Key_Escape);
        QVERIFY(app.waitGone(QStringLiteral("playerView")));
        QVERIFY(app.waitFor([&] { return app.textOf(QStringLiteral("guidePaneName")) == name; },
                            QStringLiteral("the programme of “%1”").arg(name)));

        // The pane opens at now; the archive lies above.
        QVERIFY(app.scrollTo(QStringLiteral("archivEintrag")));
        QQuickItem *entry = nullptr;
        for (QQuickItem *candidate : app.items(QStringLiteral("archivEintrag"))) {
            const QRectF full = candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height()));
            if (app.isShown(candidate) && app.visibleSceneRect(candidate).height() >= full.height() - 1) {
                entry = candidate;
                break;
            }
        }
        QVERIFY(entry);
        QVERIFY(app.item(QStringLiteral("archivMarke"), entry));
        const QDateTime start = entry->property("start").toDateTime().toUTC();
        const QString title = entry->property("title").toString();
        QVERIFY(start.isValid() && !title.isEmpty());

        QVERIFY(app.click(entry));
        QVERIFY(replaysFromItsStart(app, start, title));
    }
};

E2E_FLOW("catchup_live", CatchupLiveFlow)
E2E_FLOW("catchup_guide", CatchupGuideFlow)
E2E_FLOW("catchup_programme", CatchupProgrammeFlow)
#include "tst_catchup.moc"
