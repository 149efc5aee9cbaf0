#include "demo-provider/democatalogue.h"
#include "demo-provider/demoprovider.h"
#include "e2eapp.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

/// A playlist line's guide in the user's hands: a channel's guide chosen by hand
/// from its menu ("EPG zuordnen …", searched by the guide channel's id), which
/// its row then shows; in Konto the line's guide sources with their state, an
/// address refused, one added and removed again, and the review counts
/// naming the choice.
class GuideMatchFlow : public QObject
{
    Q_OBJECT

    static QQuickItem *firstRow(E2eApp &app)
    {
        const QList<QQuickItem *> rows = app.items(QStringLiteral("row_"));
        return rows.isEmpty() ? nullptr : rows.first();
    }

    static QString subtitle(E2eApp &app, QQuickItem *row)
    {
        return row ? app.textOf(QStringLiteral("subtitleLabel"), row) : QString();
    }

private slots:
    void chooseAGuideAndReviewTheSources()
    {
        E2eApp app;
        QVERIFY(app.start(app.demoArguments()));
        QVERIFY(app.logInWithThePlaylist());
        const QString base = app.provider().baseUrl().toString();

        // The fifth channel's guide, which its own row shows once matched.
        const DemoCatalogue::Channel other = app.provider().catalogue().channel(4);
        const QString otherName = other.name.isEmpty() ? other.displayName : other.name;
        QVERIFY(!other.xmltvId.isEmpty());
        // Both rows are read at the same moment: a programme may end while the flow runs.
        const auto showsTheOthersProgramme = [&](const QString &channel) {
            const QString shown = subtitle(app, app.channelRow(channel));
            return shown.contains(QLatin1Char(':')) && shown == subtitle(app, app.channelRow(otherName));
        };
        QVERIFY(app.waitFor([&] { return subtitle(app, app.channelRow(otherName)).contains(QLatin1Char(':')); },
                            QStringLiteral("the programme of “%1”").arg(otherName), 60000));

        // The first channel's menu, from the keyboard: "EPG zuordnen …", offered once the
        // channels are matched to the guide (which goes on after the first programmes show):
        // until then the menu is closed and opened again, as a user would.
        QVERIFY(app.waitFor([&] {
            if (app.itemWithText(QStringLiteral("EPG zuordnen …")))
                return true;
            app.pressKey(Qt::Key_Escape);
            if (!app.clickItem(QStringLiteral("searchField")))
                return false;
            app.pressKey(Qt::Key_Down);
            app.pressKey(Qt::Key_Menu);
            for (QDeadlineTimer menuShown(1000); !menuShown.hasExpired(); QTest::qWait(50)) {
                if (app.itemWithText(QStringLiteral("EPG zuordnen …")))
                    return true;
            }
            return false;
        }, QStringLiteral("“EPG zuordnen …” in the first channel's menu"), 60000));
        QVERIFY(app.clickText(QStringLiteral("EPG zuordnen …")));
        QVERIFY(app.waitShown(QStringLiteral("guideSearchField")));
        const QString first = app.textOf(QStringLiteral("guidePickerChannel"));
        QVERIFY(!first.isEmpty());
        QVERIFY(first != otherName);
        QVERIFY(app.clickItem(QStringLiteral("guideSearchField")));
        app.typeText(other.xmltvId);
        QVERIFY(app.clickItem(QStringLiteral("guideChoice_") + other.xmltvId));
        QVERIFY(app.waitGone(QStringLiteral("guideSearchField")));
        QVERIFY(app.waitFor([&] { return showsTheOthersProgramme(first); },
                            QStringLiteral("“%1” showing the programme of “%2”").arg(first, otherName), 30000));

        // Konto: the playlist's two guides, each loaded.
        QVERIFY(app.clickItem(QStringLiteral("railButtonKonto")));
        QVERIFY(app.scrollTo(QStringLiteral("guideSourceField")));
        const auto status = [&](int row) {
            QQuickItem *source = app.item(QStringLiteral("guideSource_%1").arg(row));
            return source ? app.textOf(QStringLiteral("guideSourceStatus"), source) : QString();
        };
        QVERIFY(app.waitFor([&] { return status(0).startsWith(QStringLiteral("Playlist · geladen")); },
                            QStringLiteral("the playlist's own guide loaded"), 60000));
        QVERIFY(app.waitFor([&] { return status(1).startsWith(QStringLiteral("Playlist · geladen")); },
                            QStringLiteral("the playlist's second guide loaded"), 60000));
        QVERIFY(!app.textOf(QStringLiteral("guideSourceAddress"), app.item(QStringLiteral("guideSource_0")))
                     .contains(QStringLiteral("password=demo")));

        // "Jetzt aktualisieren" while the window changes size: the source rows are rebuilt
        // as their states change, and the layout around them must not read a destroyed row.
        QVERIFY(app.scrollTo(QStringLiteral("refreshEpgButton")));
        QVERIFY(app.clickItem(QStringLiteral("refreshEpgButton")));
        const QSize size = app.window()->size();
        for (int i = 0; i < 40; ++i) {
            app.window()->resize(i % 2 ? size : QSize(size.width() * 2 / 3, size.height() - 40));
            QTest::qWait(50);
        }
        app.window()->resize(size);
        QVERIFY(app.scrollTo(QStringLiteral("guideSourceField")));
        QVERIFY(app.waitFor([&] { return status(0).startsWith(QStringLiteral("Playlist · geladen")); },
                            QStringLiteral("the playlist's own guide loaded again"), 60000));

        // An address that is not http(s) is refused; one that is, is added, fails to
        // load (nothing is served there) and is removed again.
        QVERIFY(app.clickItem(QStringLiteral("guideSourceField")));
        app.typeText(QStringLiteral("epg.example/guide.xml"));
        app.pressKey(Qt::Key_Return);
        QVERIFY(app.waitText(QStringLiteral("Bitte eine http- oder https-Adresse eingeben.")));
        QVERIFY(app.clickItem(QStringLiteral("guideSourceField")));
        app.pressKey(Qt::Key_A, Qt::ControlModifier);
        app.typeText(base + QStringLiteral("/fehlt.xml"));
        QVERIFY(app.clickItem(QStringLiteral("addGuideSourceButton")));
        QVERIFY(app.waitText(QStringLiteral("EPG-Quelle hinzugefügt.")));
        QVERIFY(app.waitFor([&] { return status(2).startsWith(QStringLiteral("hinzugefügt · Fehler")); },
                            QStringLiteral("the added source failing"), 60000));
        QVERIFY(app.clickOn([&] {
            QQuickItem *source = app.item(QStringLiteral("guideSource_2"));
            return source ? app.item(QStringLiteral("guideSourceRemove"), source) : nullptr;
        }, QStringLiteral("the added source's remove button")));
        QVERIFY(app.waitGone(QStringLiteral("guideSource_2")));
        QVERIFY(app.waitText(QStringLiteral("EPG-Quelle entfernt.")));

        // The review counts the choice made by hand.
        const auto reviewCountsOneByHand = [&](const QString &what) {
            return app.scrollTo(QStringLiteral("guideReviewList")) && app.waitFor([&] {
                return app.textOf(QStringLiteral("value"), app.item(QStringLiteral("guideMethodsRow")))
                    .contains(QStringLiteral("manuell 1"));
            }, what, 30000);
        };
        QVERIFY(reviewCountsOneByHand(QStringLiteral("one channel matched by hand")));

        // Quit and start again: the line opens with its guides from the cache, and the
        // choice made by hand still holds.
        app.provider().resetRequestCounts();
        QVERIFY(app.restart(app.demoArguments()));
        QVERIFY(app.waitShown(QStringLiteral("tabScreen")));
        QVERIFY(app.waitFor([&] { return showsTheOthersProgramme(first); },
                            QStringLiteral("“%1” showing the programme of “%2” after the restart").arg(first, otherName),
                            60000));
        QVERIFY(app.clickItem(QStringLiteral("railButtonKonto")));
        QVERIFY(reviewCountsOneByHand(QStringLiteral("the choice by hand kept across the restart")));
        QCOMPARE(app.provider().requestCount(QStringLiteral("xmltv")), 0);
        QCOMPARE(app.provider().requestCount(QStringLiteral("xmltv2")), 0);
    }
};

E2E_FLOW("guide_matching", GuideMatchFlow)
#include "tst_guidematch.moc"
