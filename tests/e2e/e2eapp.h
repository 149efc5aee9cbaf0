#pragma once

#include "app/launchoptions.h"
#include "app/windowcommandline.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class CompositionRoot;
class DemoProvider;
struct DemoProviderOptions;
class QQuickItem;
class QQuickWindow;
class ReferencePanel;

/// The composed app in this process, started as a user starts it and touched
/// only through input delivered to its window.
///
/// A flow test (tests/e2e/flows/tst_<flow>.cpp, see README.md there) makes one
/// E2eApp, starts it and then only
/// - locates what a user would look for: an item by its objectName or by its
///   visible text (locating is all the names are used for),
/// - acts as a user: clicks at an item's position, presses keys, types,
/// - waits until the window shows the expected thing: a screen, a text, a
///   moving picture, a file.
/// It never calls QML functions or sets properties to drive the app. Reading a
/// property to check what is shown is fine.
///
/// Every wait polls until its condition holds or `timeoutMs` passes (generous:
/// these tests run on loaded CI machines) and then returns false after printing
/// what the window showed instead; use it as `QVERIFY(app.waitText(...))`.
class E2eApp : public QObject
{
    Q_OBJECT

public:
    /// Long enough for a login, a guide or a stream start on a machine under load.
    static constexpr int kTimeoutMs = 45000;

    /// Starts the demo provider and the reference panel on 127.0.0.1, port 0;
    /// `adjust` changes the provider's options first (another panel time zone, say).
    explicit E2eApp(const std::function<void(DemoProviderOptions &)> &adjust = {});
    ~E2eApp() override;

    DemoProvider &provider() { return *m_provider; }
    ReferencePanel &panel() { return *m_panel; }
    /// The run's own data folder (--data-dir): settings, downloads, caches.
    QString dataDirectory() const { return m_dataDir.path(); }

    /// The command line `make demo` uses: --server, --user, --password-file
    /// (a private file holding "demo"), --data-dir and --panel-url, plus `extra`.
    QStringList demoArguments(const QStringList &extra = {}) const;
    /// Starts the composition root with `arguments` (without the program name)
    /// as main() does, and waits until its window is shown and has the focus.
    bool start(const QStringList &arguments);
    /// Quits the app as a user does (window and composition root gone, its files
    /// written) and starts it again with `arguments` on the same data folder and keychain.
    bool restart(const QStringList &arguments);
    /// start(demoArguments()), then "Verbinden" clicked and the tab screen up.
    bool startLoggedIn();
    /// Opens the tab `tab` ("Filme", "Serien") by its rail button and clicks its first poster;
    /// `title` gets the poster's title.
    bool openFirstPoster(const QString &tab, QString *title = nullptr);
    /// In the live player: "aufnahme" clicked again to stop, the player closed by its
    /// button, and Konto opened at its "Aufnahmen" section, where the outcome is told.
    bool stopRecordingAndOpenRecordings();
    /// From the login screen: the playlist mode chosen, the demo's playlist address
    /// typed and Enter; true once the tab screen shows.
    bool logInWithThePlaylist();

    QQuickWindow *window() const;

    // Locating. "Shown" means visible, not fully transparent, with an area on screen.
    /// The first shown item named `objectName` (inside `within` when given).
    QQuickItem *item(const QString &objectName, QQuickItem *within = nullptr) const;
    /// The first shown item whose `text` is `text` (inside `within` when given).
    QQuickItem *itemWithText(const QString &text, QQuickItem *within = nullptr) const;
    /// Every shown item whose objectName starts with `prefix` ("row_"), top to bottom, left to right.
    QList<QQuickItem *> items(const QString &prefix, QQuickItem *within = nullptr) const;
    /// The `text` of the shown item named `objectName` ("" when none is shown).
    QString textOf(const QString &objectName, QQuickItem *within = nullptr) const;
    /// Texts of all shown items, for failure messages.
    QStringList shownTexts() const;

    // Waiting.
    bool waitFor(const std::function<bool()> &condition, const QString &what, int timeoutMs = kTimeoutMs);
    bool waitShown(const QString &objectName, int timeoutMs = kTimeoutMs);
    bool waitGone(const QString &objectName, int timeoutMs = kTimeoutMs);
    bool waitText(const QString &text, int timeoutMs = kTimeoutMs);
    bool waitTextGone(const QString &text, int timeoutMs = kTimeoutMs);
    /// A shown text starting with `prefix` (e.g. "Fortsetzen ab "); `found` gets it.
    bool waitTextStarting(const QString &prefix, QString *found = nullptr, int timeoutMs = kTimeoutMs);
    /// The item shows a moving picture: most of it is not dark, and it changes between two looks.
    bool waitForPicture(const QString &objectName = QStringLiteral("video"), int timeoutMs = kTimeoutMs);
    /// The item's picture stays the same for `forMs` (a paused video).
    bool pictureStandsStill(const QString &objectName = QStringLiteral("video"), int forMs = 1500);
    bool waitFile(const QString &path, int timeoutMs = kTimeoutMs);

    // Input. Each waits (up to kTimeoutMs) for its target to be shown and enabled first.
    bool click(QQuickItem *item, QPointF at = QPointF(-1, -1));
    /// Clicks what `locate` finds, looked up afresh until it is shown and still
    /// (a list that reloads makes its rows anew); `what` names it in failures.
    bool clickOn(const std::function<QQuickItem *()> &locate, const QString &what, QPointF at = QPointF(-1, -1));
    bool clickItem(const QString &objectName);
    bool clickText(const QString &text);
    /// A click at a fraction of the item's width and height (0.5, 0.5 is the centre).
    bool clickAtFraction(const QString &objectName, qreal fx, qreal fy);
    /// Once both are shown and still, presses on `from`, moves in steps to the
    /// centre of `to` (an item, placed a fraction `fy` of its height down), and
    /// releases there.
    bool drag(QQuickItem *from, QQuickItem *to, qreal fy = 0.5);
    /// Moves the mouse over the item (twice, a few pixels apart: a real move, not only an entry).
    bool hover(const QString &objectName);
    /// Turns the mouse wheel over the page or list holding the item until it is wholly in view.
    bool scrollTo(const QString &objectName);
    /// The channel list's row showing the channel `name`; null while the list does not show it.
    QQuickItem *channelRow(const QString &name) const;
    /// Turns the wheel over the channel list until the row of the channel `name` is wholly in view.
    bool scrollToChannel(const QString &name);
    /// Waits for the live player's banner to name the channel `name`.
    bool waitBanner(const QString &name);
    /// One wheel notch (120 = up, -120 = down) at the middle of the item's visible part; hover() first
    /// where the pointer's arrival matters.
    bool wheelOver(QQuickItem *item, int delta);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Types `text` key by key (Latin-1 characters).
    void typeText(const QString &text);

    /// The window's picture; saved next to the test's output on a failure.
    QImage grab() const;
    /// Leaves a screenshot and the shown texts for a failed step.
    void reportFailure(const QString &what) const;

    /// The part of the item a user sees: inside the window and every list or page around it.
    QRectF visibleSceneRect(QQuickItem *item) const;
    bool isShown(QQuickItem *item) const;

private:
    bool isPointOnItem(QQuickItem *item, QPointF scenePoint) const;
    /// Waits until `locate` finds an item that is shown, enabled, outside a
    /// scrolling list and still for a few looks; `target` gets it.
    bool waitSteady(const std::function<QQuickItem *()> &locate, const QString &what, QPointer<QQuickItem> &target);
    QImage pictureOf(QQuickItem *item) const;

    QTemporaryDir m_dataDir;
    QTemporaryDir m_privateDir;
    std::unique_ptr<DemoProvider> m_provider;
    std::unique_ptr<ReferencePanel> m_panel;
    std::unique_ptr<WindowCommandLine> m_commandLine;
    std::unique_ptr<LaunchOptions> m_launch;
    std::unique_ptr<CompositionRoot> m_root;
};

/// Registers a flow's test class under a name: `tst_e2e <name>` runs it.
struct E2eFlowRegistration
{
    E2eFlowRegistration(const char *name, std::function<QObject *()> make);
};

/// The registered flow `name`, made afresh; null when there is none.
QObject *makeE2eFlow(const QString &name);
QStringList e2eFlowNames();

#define E2E_FLOW(name, Class) \
    static const E2eFlowRegistration e2eFlow_##Class(name, [] { return new Class; });
