/*
 * Starts the real composition root and checks what users and screens get from it: an open window,
 * German numbers and error texts, shared objects visible to QML, and icons drawn as single glyphs.
 * The process settings are applied once up front, and later checks read the process-wide state
 * through calls such as QLocale(). The window check loads a whole CompositionRoot, while the QML
 * checks build small inline components in engines of their own. The icon checks compare the Icon
 * item with IconGlyphs and then ask the font whether it has the glyph.
 */
#include "app/compositionroot.h"
#include "platform/iconglyphs.h"
#include "app/launchoptions.h"
#include "app/windowstatekeeper.h"
#include "platform/settingsstore.h"
#include "qmlplugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTcpServer>
#include <QtTest>

/// The window, the process-wide German settings, the shared state objects
/// and the icon glyphs as screens see them.
class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, also when a single one is picked on the command
    // line, so the locale checks can rely on it.
    void initTestCase() { CompositionRoot::applyProcessSettings(); }

    void windowOpensWithTitleAtDesktopSize()
    {
        // A settings file damaged by hand: the app starts afresh and says so.
        const QString settingsPath = SettingsStore::defaultFilePath();
        // QFile creates a missing file but not its parent folders.
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath).path()));
        QFile damaged(settingsPath);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The object breaks off after the colon, so no JSON parser can accept it.
        damaged.write("{\"xtream.creds\": ");
        // Closing flushes the buffer; until then load() might not see these bytes.
        damaged.close();

        LaunchOptions launch;
        CompositionRoot root(&launch);
        QVERIFY(root.load());
        QQuickWindow *window = root.window();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Orvanta Player"));
        QObject *notice = window->findChild<QObject *>(QStringLiteral("settingsNotice"));
        QVERIFY(notice);
        // Polled, because the notice may need some turns of the event loop before it counts as
        // opened.
        QTRY_VERIFY(notice->property("opened").toBool());
        const QString text = notice->property("text").toString();
        QVERIFY2(text.startsWith(QStringLiteral("Die Einstellungen waren beschädigt")), qPrintable(text));
        QVERIFY2(text.contains(root.settings()->damagedFileBackup()), qPrintable(text));
        QVERIFY(QFile::exists(root.settings()->damagedFileBackup()));
        // The first run opens at a desktop size the screen has room for, not a phone's.
        const QRect area = window->screen()->availableGeometry();
        // The expected rectangle comes from placement() itself, so this shows that the window
        // agrees with that function, not that its numbers are good.
        QCOMPARE(window->geometry(), WindowStateKeeper::placement({}, {area}, window->minimumSize()));
        QVERIFY(window->maximumWidth() > window->width()); // freely resizable
        QVERIFY(window->isVisible());
        // Task bars find the desktop entry by this name; the window carries the same icon.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("de.orvanta.player"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        // An icon can be non-null although its image never loaded; asking for pixels settles it.
        QVERIFY(!QGuiApplication::windowIcon().pixmap(QSize(64, 64)).isNull());
    }

    void numbersAndTransportErrorsAreGerman()
    {
        QCOMPARE(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1.234.567,5"));
        // 1536 * 1024 bytes divided by 1024 * 1024 is 1.5, shown with a decimal comma and two
        // places.
        QCOMPARE(QLocale().formattedDataSize(1536 * 1024), QStringLiteral("1,50 MiB"));

        // A loopback port that was just free answers with a refusal.
        QTcpServer server;
        // No port is given, so the system picks a free one.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        server.close();
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        QVERIFY2(reply->errorString().contains(QStringLiteral("verweigert")), qPrintable(reply->errorString()));
    }

    void screensReachSharedStateObjects()
    {
        // Both state and shared are declared before the engine, so they outlive it: locals are
        // destroyed in reverse order.
        QObject state;
        state.setObjectName(QStringLiteral("Login abgelehnt"));
        QQmlPropertyMap shared;
        shared.insert(QStringLiteral("app"), QVariant::fromValue(&state));
        CompositionRoot::registerShared(&shared);

        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Orvanta.Shared\nQtObject { property string shown: Shared.app.objectName }",
                          QUrl(QStringLiteral("inline:shared.qml")));
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        QCOMPARE(object->property("shown").toString(), QStringLiteral("Login abgelehnt"));
    }

    void iconDrawsGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("tab Live") << "tv" << true;
        QTest::newRow("tab Filme") << "film" << true;
        QTest::newRow("tab Serien") << "rectangle.stack" << true;
        QTest::newRow("tab Downloads") << "arrow.down.circle" << true;
        QTest::newRow("tab Konto") << "person.crop.circle" << true;
        QTest::newRow("dotted name") << "play.circle.fill" << true;
        QTest::newRow("unknown") << "no.such.symbol" << false;
        QTest::newRow("empty") << "" << false;
    }

    void iconDrawsGlyphs()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Orvanta.Platform\nIcon {}", QUrl(QStringLiteral("inline:icon.qml")));
        QTRY_VERIFY(!component.isLoading());
        // The name is set during creation, so the item is never complete without it.
        std::unique_ptr<QObject> icon(component.createWithInitialProperties({{QStringLiteral("name"), name}}));
        QVERIFY2(icon, qPrintable(component.errorString()));
        QCOMPARE(icon->property("known").toBool(), known);
        const QString text = icon->property("text").toString();
        // QString counts UTF-16 units, so a size of one also makes at(0) below the whole
        // character.
        QCOMPARE(text.size(), 1);
        // Holds both ways: a known name must not show the fallback, and an unknown one must.
        QCOMPARE(text == IconGlyphs::fallbackGlyph(), !known);
        // The glyph must exist in the font the icon draws with, or it shows as a box.
        const QFontMetrics metrics(icon->property("font").value<QFont>());
        QVERIFY2(metrics.inFontUcs4(text.at(0).unicode()), "glyph missing from the bundled icon font");
    }

    void everyMappedSymbolExistsInTheFont()
    {
        const QFontMetrics metrics(QFont(IconGlyphs::fontFamily()));
        const QStringList symbols = IconGlyphs::knownSymbols();
        // Without a lower bound the loop would pass on an empty table.
        QVERIFY(symbols.size() > 50);
        for (const QString &symbol : symbols) {
            const QString glyph = IconGlyphs::glyph(symbol);
            QVERIFY2(!glyph.isEmpty(), qPrintable(symbol + " maps to an unknown Material name"));
            // toUcs4() joins a surrogate pair into one code point. The check for an empty glyph
            // has to come first, as constFirst() needs an element.
            QVERIFY2(metrics.inFontUcs4(glyph.toUcs4().constFirst()), qPrintable(symbol));
        }
    }
};

QTEST_MAIN(TestAppWindow)
#include "tst_appwindow.moc"
