/*
 * Checks WindowStateKeeper in two ways: its static placement() as plain arithmetic on made-up
 * screens, and a whole keeper working on a real QWindow with a settings file in a temporary
 * directory. A new SettingsStore on the same path plays the next app start, so what comes back has
 * passed through the file. The window tests take their first-run geometry from placement() itself,
 * and so lean on the table having checked that function.
 */
#include "app/windowstatekeeper.h"
#include "platform/settingsstore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

/// The main window comes back where the user left it: size, place and full
/// screen; and it opens at a desktop size the first time.
class TestWindowStateKeeper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private slots:
    // QtTest runs this after each test function and each data row, so no test finds the window
    // stored by the one before it.
    void cleanup() { QFile::remove(settingsPath()); }

    void placement_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect fullHd(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 1024);
        const QSize minimum(320, 480);

        // An empty stored rectangle stands for a first run. 1280 × 800 fits here and is only
        // centred: x = (1920 − 1280) / 2 = 320, y = (1040 − 800) / 2 = 120.
        QTest::newRow("first run, desktop size centred") << QRect() << QList<QRect>{fullHd} << QRect(320, 120, 1280, 800);
        // 90 % of 1024 × 600 is 921.6 × 540, cut to 921 × 540. The origin follows from the cut
        // size: (1024 − 921) / 2 = 51 in whole pixels, and (600 − 540) / 2 = 30.
        QTest::newRow("first run, small screen: 90 %") << QRect() << QList<QRect>{QRect(0, 0, 1024, 600)}
                                                       << QRect(51, 30, 921, 540);
        QTest::newRow("kept as it was") << QRect(100, 80, 700, 500) << QList<QRect>{fullHd} << QRect(100, 80, 700, 500);
        QTest::newRow("kept on the second screen") << QRect(2000, 100, 800, 600) << QList<QRect>{fullHd, right}
                                                   << QRect(2000, 100, 800, 600);
        QTest::newRow("larger than the screen: shrunk") << QRect(0, 0, 2500, 1400) << QList<QRect>{fullHd}
                                                        << QRect(0, 0, 1920, 1040);
        // x = 2000 lies beyond the remaining screen, which ends at 1920. The size is kept and only
        // the place is given up: (1920 − 800) / 2 = 560, (1040 − 600) / 2 = 220.
        QTest::newRow("its screen unplugged: centred on the primary")
            << QRect(2000, 100, 800, 600) << QList<QRect>{fullHd} << QRect(560, 220, 800, 600);
        // The lower 300 pixels would still be on the screen, so overlap alone does not make a
        // stored place acceptable.
        QTest::newRow("title bar above the screen: centred")
            << QRect(200, -300, 800, 600) << QList<QRect>{fullHd} << QRect(560, 220, 800, 600);
        QTest::newRow("shrunk no smaller than the minimum") << QRect(0, 0, 200, 200) << QList<QRect>{fullHd}
                                                            << QRect(QPoint(0, 0), minimum);
    }

    void placement()
    {
        QFETCH(QRect, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(WindowStateKeeper::placement(stored, screens, QSize(320, 480)), expected);
    }

    void geometryAndFullScreenComeBack()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect moved(area.x() + 40, area.y() + 30, area.width() / 2, area.height() / 2);
        {
            SettingsStore settings(settingsPath());
            QWindow window;
            window.setMinimumSize(QSize(200, 150));
            // Locals are destroyed in reverse order: the keeper goes first, while the window and
            // the store it works with still exist. Keep the declarations in this order.
            WindowStateKeeper keeper(settings, &window);
            keeper.restore();
            QVERIFY(window.isVisible());
            QCOMPARE(window.geometry(), WindowStateKeeper::placement({}, {area}, window.minimumSize()));
            // The window reports its new geometry through the event loop, as a window manager does.
            QSignalSpy resized(&window, &QWindow::widthChanged);
            window.setGeometry(moved);
            // The signal may already have come during setGeometry(), and a wait() started after it
            // would run into its timeout.
            QVERIFY(resized.count() > 0 || resized.wait());
            window.showFullScreen();
            QTRY_VERIFY(window.windowStates() & Qt::WindowFullScreen);
            // Closing in full screen: the keeper writes what it has on the way out.
        }
        {
            SettingsStore settings(settingsPath());
            QWindow window;
            WindowStateKeeper keeper(settings, &window);
            keeper.restore();
            QTRY_VERIFY(window.windowStates() & Qt::WindowFullScreen);
            // Leaving full screen returns to the size the user had chosen.
            window.showNormal();
            // The rectangle from before full screen must have been stored, not the one the window
            // had when the first block closed it.
            QTRY_COMPARE(window.geometry(), moved);
            keeper.save();
        }
        SettingsStore settings(settingsPath());
        const QVariantMap stored = settings.dictionaryValue(QString::fromLatin1(WindowStateKeeper::kKey)).value_or(QVariantMap());
        QCOMPARE(stored.value(QStringLiteral("fullScreen")).toBool(), false);
        QCOMPARE(stored.value(QStringLiteral("width")).toInt(), moved.width());
    }

    void damagedValuesFallBackToTheFirstRun()
    {
        {
            SettingsStore settings(settingsPath());
            // x holds text and the width is usable on its own. The width of 500 must not be mixed
            // into a default placement; the record is dropped as a whole.
            settings.setDictionary(QString::fromLatin1(WindowStateKeeper::kKey),
                                   {{QStringLiteral("x"), QStringLiteral("links")}, {QStringLiteral("width"), 500}});
        }
        SettingsStore settings(settingsPath());
        QWindow window;
        WindowStateKeeper keeper(settings, &window);
        keeper.restore();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.geometry(), WindowStateKeeper::placement({}, {area}, window.minimumSize()));
        QVERIFY(!(window.windowStates() & Qt::WindowFullScreen));
    }
};

QTEST_MAIN(TestWindowStateKeeper)
#include "tst_windowstatekeeper.moc"
