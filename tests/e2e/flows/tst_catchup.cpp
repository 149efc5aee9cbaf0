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
        const auto rowNamed = [&app](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : app.items(QStringLiteral("row_"))) {
                if (app.textOf(QStringLiteral("nameLabel"), row) == name)
                    return row;
            }
            return nullptr;
        };
        QVERIFY(app.waitFor([&] { return rowNamed(channel.name) != nullptr; }, channel.name));
        QVERIFY(app.item(QStringLiteral("archiveMark"), rowNamed(channel.name)));
        QVERIFY(app.clickOn([&] { return rowNamed(channel.name); }, channel.name));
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
        const auto bannerNames = [&app](const QString &name) {
            return app.waitFor([&] { return app.textOf(QStringLiteral("infoSender")) == name; },
                               QStringLiteral("the banner naming “%1”").arg(name));
        };
        app.pressKey(Qt::Key_Down);
        QVERIFY(bannerNames(catalogue.channel(index + 1).name));
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("schliessen")));
        QVERIFY(app.waitGone(QStringLiteral("vonAnfangAn")));
        app.pressKey(Qt::Key_Up);
        QVERIFY(bannerNames(channel.name));
        QVERIFY(app.hover(QStringLiteral("playerView")));
        QVERIFY(app.waitShown(QStringLiteral("vonAnfangAn")));
    }
};

E2E_FLOW("catchup_live", CatchupLiveFlow)
#include "tst_catchup.moc"
