#include "e2eapp.h"

#include "app/compositionroot.h"
#include "demo-provider/demoprovider.h"
#include "panel/referencepanel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Created on the first call, so a registration that runs during static initialisation of another
// source file finds it ready, whatever the order of those files.
QHash<QString, std::function<QObject *()>> &flows()
{
    static QHash<QString, std::function<QObject *()>> registry;
    return registry;
}

// Asked by class name, since QQuickFlickable is not a public C++ class; ListView and GridView
// derive from it and match as well.
bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

/// A list or page that still scrolls: a tap would only stop it.
bool insideMovingFlickable(const QQuickItem *item)
{
    // Goes all the way up, because a resting list may sit in a page that is still scrolling.
    for (const QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (isFlickable(parent) && parent->property("moving").toBool())
            return true;
    }
    return false;
}

// Opacity is not passed down in the property: an item at 1 on a page faded to 0 still reports 1,
// and only the product shows that it cannot be seen.
qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

/// Items in the order they are painted: later ones lie on top of earlier ones.
void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    out.append(item);
    QList<QQuickItem *> children = item->childItems();
    // Stable, because siblings of equal z are painted in child order, and a plain sort could swap
    // them.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : std::as_const(children))
        collect(child, out);
}

// Items without a text property, or with one that is no string, give an empty string and so match
// no wanted text.
QString itemText(const QQuickItem *item)
{
    const QVariant text = item->property("text");
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

} // namespace

E2eFlowRegistration::E2eFlowRegistration(const char *name, std::function<QObject *()> make)
{
    // Inserting a name a second time replaces the earlier flow.
    flows().insert(QString::fromLatin1(name), std::move(make));
}

QObject *makeE2eFlow(const QString &name)
{
    // An unknown name yields an empty function, which turns into a null result instead of a call.
    const auto make = flows().value(name);
    return make ? make() : nullptr;
}

QStringList e2eFlowNames()
{
    QStringList names = flows().keys();
    // A hash has no dependable key order; sorting gives the same list on each run.
    names.sort();
    return names;
}

E2eApp::E2eApp(const std::function<void(DemoProviderOptions &)> &adjust)
{
    // Small enough to load in a moment, big enough for lists that scroll.
    DemoProvider::Options options;
    options.channels = 40;
    options.films = 60;
    options.series = 12;
    // The guide starts the day before at 06:00 UTC (the archive's past); two days reach
    // past the present at any hour.
    options.epgDays = 2;
    // Called after the defaults and before the provider is built, so a test can override any of
    // them.
    if (adjust)
        adjust(options);
    m_provider = std::make_unique<DemoProvider>(options);
    // A constructor cannot return a failure, and without its server no test could run, so the
    // process ends here.
    if (!m_provider->listen(0))
        qFatal("e2e: the demo provider does not listen");
    ReferencePanel::Options panelOptions;
    // The panel needs the provider's address, and with port 0 that is settled only once the
    // provider listens. Hence the order of the two servers.
    panelOptions.providerURL = m_provider->baseUrl();
    // Sealing runs on this thread: few rounds keep the window responsive.
    panelOptions.pairingIterations = 1000;
    m_panel = std::make_unique<ReferencePanel>(panelOptions);
    if (!m_panel->listen(0))
        qFatal("e2e: the reference panel does not listen");
}

E2eApp::~E2eApp()
{
    // The window and its players go before the servers they stream from.
    m_root.reset();
}

// Points the app at both servers and at a data folder belonging to this object. The password
// travels in a file, so it does not appear among the arguments. The extra arguments come last.
QStringList E2eApp::demoArguments(const QStringList &extra) const
{
    const QString passwordFile = m_privateDir.filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    if (file.open(QIODevice::WriteOnly)) {
        // Narrowed to the owner before the password is written, not after it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(m_provider->options().password.toUtf8() + '\n');
    }
    return QStringList{QStringLiteral("--server"), m_provider->baseUrl().toString(),
                       QStringLiteral("--user"), m_provider->options().user,
                       QStringLiteral("--password-file"), passwordFile,
                       QStringLiteral("--data-dir"), m_dataDir.path(),
                       QStringLiteral("--panel-url"), m_panel->baseUrl().toString()}
        + extra;
}

// Works once per object. A refused command line leaves m_root empty, so another try is possible;
// once the composition root exists, even a failed load blocks a second start.
bool E2eApp::start(const QStringList &arguments)
{
    if (m_root) {
        qWarning("e2e: the app runs already; one start per E2eApp");
        return false;
    }
    m_commandLine = std::make_unique<WindowCommandLine>();
    // The parser takes the first entry for the program name and skips it, so one has to stand in
    // front.
    if (!m_commandLine->parser().parse(QStringList{QStringLiteral("orvanta-player")} + arguments)) {
        qWarning() << "e2e: command line refused:" << m_commandLine->parser().errorText();
        return false;
    }
    // Held as a member because the composition root receives a bare pointer to it.
    m_launch = std::make_unique<LaunchOptions>();
    if (const QString error = m_commandLine->apply(*m_launch); !error.isEmpty()) {
        qWarning() << "e2e:" << error;
        return false;
    }
    m_root = std::make_unique<CompositionRoot>(m_launch.get());
    if (!m_root->load() || !window()) {
        qWarning("e2e: the window did not open");
        return false;
    }
    QQuickWindow *shown = window();
    // The size of a common laptop screen (the virtual display's), whatever was stored.
    shown->resize(1280, 800);
    shown->show();
    shown->requestActivate();
    // Exposed, so that there is something to grab, and active, so that key presses reach the
    // focused item.
    if (!QTest::qWaitForWindowExposed(shown, kTimeoutMs) || !QTest::qWaitForWindowActive(shown, kTimeoutMs)) {
        reportFailure(QStringLiteral("the window to be shown and active"));
        return false;
    }
    // The window system may apply the new size later; positions measured before that would be off.
    return waitFor([shown] { return shown->size() == QSize(1280, 800); }, QStringLiteral("the window at 1280 × 800"));
}

bool E2eApp::restart(const QStringList &arguments)
{
    m_root.reset();
    m_launch.reset();
    m_commandLine.reset();
    return start(arguments);
}

// Nothing is typed here: address and login come from demoArguments(). The chain stops at the first
// step that fails, and that step has already reported itself.
bool E2eApp::startLoggedIn()
{
    return start(demoArguments()) && waitShown(QStringLiteral("loginView")) && clickText(QStringLiteral("Verbinden"))
        && waitShown(QStringLiteral("tabScreen"));
}

bool E2eApp::openFirstPoster(const QString &tab, QString *title)
{
    if (!clickItem(QStringLiteral("railButton") + tab)
        || !waitFor([this] { return !items(QStringLiteral("posterTitle")).isEmpty(); }, QStringLiteral("a poster")))
        return false;
    // waitFor() returns as soon as its condition holds, without running events in between, so this
    // second look still finds a poster. The first one is the topmost, and leftmost in its row.
    QQuickItem *poster = items(QStringLiteral("posterTitle")).constFirst();
    // Read before the click, which may replace the screen and the poster with it.
    if (title)
        *title = poster->property("text").toString();
    return click(poster);
}

// Null until start() has made the composition root; the lookups then find nothing.
QQuickWindow *E2eApp::window() const
{
    return m_root ? m_root->window() : nullptr;
}

// The part of the item inside the window and inside each clipping or scrolling ancestor, in scene
// coordinates. A row 100 high at y 750 in a window 800 high leaves 50. A null item or a missing
// window gives an empty rectangle.
QRectF E2eApp::visibleSceneRect(QQuickItem *item) const
{
    QQuickWindow *w = window();
    if (!item || !w)
        return {};
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    rect &= QRectF(0, 0, w->width(), w->height());
    // A list's or page's rows outside its area are not seen, clipped or not:
    // they lie under the headers and bars around it.
    for (QQuickItem *parent = item->parentItem(); parent && !rect.isEmpty(); parent = parent->parentItem()) {
        if (parent->clip() || isFlickable(parent))
            rect &= parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
    }
    return rect;
}

// isVisible() already takes hidden parents into account but not faded ones, hence the separate
// opacity check. Below about one percent an item counts as gone, so the tail of a fade-out does
// not hold up a wait. Whether something else lies on top is not asked here.
bool E2eApp::isShown(QQuickItem *item) const
{
    return item && item->window() == window() && item->isVisible() && effectiveOpacity(item) > 0.01
        && !visibleSceneRect(item).isEmpty();
}

// Returns the first match in painting order, unlike itemWithText(), which takes the topmost. The
// item given as within is searched as well, not only its children.
QQuickItem *E2eApp::item(const QString &objectName, QQuickItem *within) const
{
    QQuickWindow *w = window();
    if (!w)
        return nullptr;
    QList<QQuickItem *> items;
    collect(within ? within : w->contentItem(), items);
    for (QQuickItem *candidate : std::as_const(items)) {
        if (candidate->objectName() == objectName && isShown(candidate))
            return candidate;
    }
    return nullptr;
}

QQuickItem *E2eApp::itemWithText(const QString &text, QQuickItem *within) const
{
    QQuickWindow *w = window();
    if (!w)
        return nullptr;
    QList<QQuickItem *> items;
    collect(within ? within : w->contentItem(), items);
    // The topmost match: a sheet's button before the same text on the screen below it.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (itemText(*it) == text && isShown(*it))
            return *it;
    }
    return nullptr;
}

// Matches the start of the object name and returns the items in reading order, so callers can rely
// on the first being the top left one.
QList<QQuickItem *> E2eApp::items(const QString &prefix, QQuickItem *within) const
{
    QList<QQuickItem *> found;
    QQuickWindow *w = window();
    if (!w)
        return found;
    QList<QQuickItem *> all;
    collect(within ? within : w->contentItem(), all);
    for (QQuickItem *candidate : std::as_const(all)) {
        if (candidate->objectName().startsWith(prefix) && isShown(candidate))
            found.append(candidate);
    }
    // Rows first, then columns: items at (300,100), (0,100) and (0,50) come out as (0,50),
    // (0,100), (300,100).
    std::stable_sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene(QPointF());
        const QPointF pb = b->mapToScene(QPointF());
        return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
    });
    return found;
}

// An empty result means either that the item is not shown or that its text is empty.
QString E2eApp::textOf(const QString &objectName, QQuickItem *within) const
{
    QQuickItem *shown = item(objectName, within);
    return shown ? itemText(shown) : QString();
}

// Each text is listed once, in painting order, however many items show it.
QStringList E2eApp::shownTexts() const
{
    QStringList texts;
    QQuickWindow *w = window();
    if (!w)
        return texts;
    QList<QQuickItem *> items;
    collect(w->contentItem(), items);
    for (QQuickItem *item : std::as_const(items)) {
        const QString text = itemText(item);
        if (!text.isEmpty() && isShown(item) && !texts.contains(text))
            texts.append(text);
    }
    return texts;
}

// The condition is tested before the deadline, so it gets a look even with a timeout of 0, and one
// more after the last pause. It may wait by itself; that time counts against the deadline too.
bool E2eApp::waitFor(const std::function<bool()> &condition, const QString &what, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            break;
        // Runs the event loop, without which neither the app nor the servers on this thread would
        // get any further.
        QTest::qWait(50);
    }
    reportFailure(what);
    return false;
}

bool E2eApp::waitShown(const QString &objectName, int timeoutMs)
{
    return waitFor([&] { return item(objectName) != nullptr; }, QStringLiteral("“%1” shown").arg(objectName), timeoutMs);
}

// Gone includes hidden, faded out and scrolled out of view; the item need not be destroyed.
bool E2eApp::waitGone(const QString &objectName, int timeoutMs)
{
    return waitFor([&] { return item(objectName) == nullptr; }, QStringLiteral("“%1” gone").arg(objectName), timeoutMs);
}

bool E2eApp::waitText(const QString &text, int timeoutMs)
{
    return waitFor([&] { return itemWithText(text) != nullptr; }, QStringLiteral("the text “%1”").arg(text), timeoutMs);
}

bool E2eApp::waitTextGone(const QString &text, int timeoutMs)
{
    return waitFor([&] { return itemWithText(text) == nullptr; }, QStringLiteral("the text “%1” gone").arg(text),
                   timeoutMs);
}

// The first match in painting order is stored in found, if given; on a timeout found stays
// untouched.
bool E2eApp::waitTextStarting(const QString &prefix, QString *found, int timeoutMs)
{
    return waitFor(
        [&] {
            const QStringList texts = shownTexts();
            for (const QString &text : texts) {
                if (text.startsWith(prefix)) {
                    if (found)
                        *found = text;
                    return true;
                }
            }
            return false;
        },
        QStringLiteral("a text starting “%1”").arg(prefix), timeoutMs);
}

QImage E2eApp::grab() const
{
    QQuickWindow *w = window();
    return w ? w->grabWindow() : QImage();
}

QImage E2eApp::pictureOf(QQuickItem *item) const
{
    const QRectF rect = visibleSceneRect(item);
    const QImage shot = grab();
    if (rect.isEmpty() || shot.isNull())
        return {};
    // The grab is in device pixels.
    const qreal ratio = qreal(shot.width()) / window()->width();
    // With a ratio of 2, an item at (100,50) sized 200 × 100 covers (200,100) sized 400 × 200.
    // Aligning rounds outwards, so the result is cut back to the grab.
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & shot.rect();
    // One small fixed size keeps pictures comparable even when the item changes its own, and
    // leaves only 16000 pixels to look at.
    return shot.copy(pixels).convertToFormat(QImage::Format_RGB32).scaled(160, 100);
}

namespace {

/// Share of pixels that are clearly not black.
qreal litShare(const QImage &image)
{
    // A missing picture counts as dark, so callers need no check of their own.
    if (image.isNull())
        return 0;
    qsizetype lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The brightest channel decides, so a pure blue picture counts as lit as well.
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > 60)
                ++lit;
        }
    }
    return qreal(lit) / (qreal(image.width()) * image.height());
}

/// Share of pixels that differ clearly between two pictures of the same size.
qreal changedShare(const QImage &a, const QImage &b)
{
    // A missing or resized picture counts as fully changed, which makes pictureStandsStill() fail
    // when the item vanishes.
    if (a.isNull() || a.size() != b.size())
        return 1;
    qsizetype changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The three channels are added up: a shift of 16 in each makes 48 and is ignored, 17
            // in each makes 51 and counts.
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 48)
                ++changed;
        }
    }
    return qreal(changed) / (qreal(a.width()) * a.height());
}

} // namespace

// Holds once two looks in a row are both lit and differ in more than 0.2 % of their pixels, which
// is at least 33 of 16000.
bool E2eApp::waitForPicture(const QString &objectName, int timeoutMs)
{
    QImage previous;
    return waitFor(
        [&] {
            const QImage now = pictureOf(item(objectName));
            if (litShare(now) < 0.2) {
                // Forgotten on a dark picture, so the change from black to the first image does
                // not pass for movement.
                previous = QImage();
                return false;
            }
            const bool moving = !previous.isNull() && changedShare(previous, now) > 0.002;
            previous = now;
            // Together with the pause in waitFor() this puts about 250 ms between two looks,
            // enough for a playing picture to change.
            if (!moving)
                QTest::qWait(200);
            return moving;
        },
        QStringLiteral("a moving picture in “%1”").arg(objectName), timeoutMs);
}

// Compares each look with the first picture, not with the one before, so slow movement adds up and
// is noticed. A black picture that stays black counts as still.
bool E2eApp::pictureStandsStill(const QString &objectName, int forMs)
{
    const QImage first = pictureOf(item(objectName));
    if (first.isNull()) {
        reportFailure(QStringLiteral("a picture in “%1”").arg(objectName));
        return false;
    }
    QDeadlineTimer deadline(forMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(250);
        if (changedShare(first, pictureOf(item(objectName))) > 0.002) {
            reportFailure(QStringLiteral("the picture in “%1” to stand still").arg(objectName));
            return false;
        }
    }
    return true;
}

// Holds as soon as the file exists, which does not mean that it is fully written.
bool E2eApp::waitFile(const QString &path, int timeoutMs)
{
    return waitFor([&] { return QFileInfo::exists(path); }, QStringLiteral("the file %1").arg(path), timeoutMs);
}

bool E2eApp::isPointOnItem(QQuickItem *item, QPointF scenePoint) const
{
    return visibleSceneRect(item).contains(scenePoint);
}

bool E2eApp::click(QQuickItem *target, QPointF at)
{
    // Turns null if the item is destroyed during the wait, so clickOn() reports it as not there
    // instead of using a dead pointer.
    QPointer<QQuickItem> guard(target);
    return clickOn([guard] { return guard.data(); }, target ? target->objectName() : QStringLiteral("?"), at);
}

// On success target holds the item, which is shown, enabled and at rest. The locate function runs
// anew on each look, so it may return a different item every time.
bool E2eApp::waitSteady(const std::function<QQuickItem *()> &locate, const QString &what, QPointer<QQuickItem> &target)
{
    // Found afresh on every look (a list that reloads makes its rows anew),
    // and still for a moment, as a user sees it before aiming: a list that is
    // filling in, a sheet that slides in or a row laid out anew when a mode
    // shows more of it moves it away from the pointer.
    target = nullptr;
    QRectF last;
    int stillFor = 0;
    QString why;
    if (!waitFor(
            [&] {
                QQuickItem *now = locate();
                // A different item starts the count again, even if it sits in the same place.
                if (now != target) {
                    target = now;
                    stillFor = 0;
                }
                // The null check has to stand first, as the others use the item. The text is kept
                // for the log if the wait gives up.
                why = !target ? QStringLiteral("not there") : !isShown(target) ? QStringLiteral("not shown")
                    : !target->isEnabled() ? QStringLiteral("disabled")
                    : insideMovingFlickable(target) ? QStringLiteral("its list scrolls") : QString();
                if (!why.isEmpty()) {
                    stillFor = 0;
                    return false;
                }
                const QRectF rect = visibleSceneRect(target);
                // Three equal looks after the first are needed. With 50 ms here and 50 ms in
                // waitFor() between them, the item rests for about 300 ms.
                stillFor = rect == last ? stillFor + 1 : 0;
                last = rect;
                if (stillFor < 3) {
                    why = QStringLiteral("it moves");
                    QTest::qWait(50);
                }
                return stillFor >= 3;
            },
            QStringLiteral("“%1” shown, enabled and still").arg(what))) {
        qWarning().noquote() << "  last seen:" << why;
        return false;
    }
    return true;
}

bool E2eApp::clickOn(const std::function<QQuickItem *()> &locate, const QString &what, QPointF at)
{
    QPointer<QQuickItem> target;
    if (!waitSteady(locate, what, target))
        return false;
    // A given point is in the item's own coordinates; a negative x asks for the middle of the
    // visible part. A row half hidden under a header is thus hit in the half that can be seen.
    const QPointF point = at.x() >= 0 ? target->mapToScene(at) : visibleSceneRect(target).center();
    // A given point may lie in a part that is cut off, where the click would reach something else.
    if (!isPointOnItem(target, point)) {
        reportFailure(QStringLiteral("a click point on “%1” inside the window").arg(what));
        return false;
    }
    const QPoint p = point.toPoint();
    // The pointer arrives before it presses, so items that react to hovering do so first, as with
    // a real mouse.
    QTest::mouseMove(window(), p);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, p);
    return true;
}

bool E2eApp::clickItem(const QString &objectName)
{
    return clickOn([&] { return item(objectName); }, objectName);
}

bool E2eApp::clickText(const QString &text)
{
    return clickOn([&] { return itemWithText(text); }, text);
}

// The fractions run from 0 to 1 over the item's size: 0.25 on a slider 400 wide gives x 100.
bool E2eApp::clickAtFraction(const QString &objectName, qreal fx, qreal fy)
{
    QQuickItem *target = nullptr;
    if (!waitFor([&] { return (target = item(objectName)) != nullptr; }, QStringLiteral("“%1” to click").arg(objectName)))
        return false;
    return clickOn([&] { return item(objectName); }, objectName, QPointF(target->width() * fx, target->height() * fy));
}

// Drops at the middle of the target's width and at the fraction fy of its height; 0.25 on a row 60
// high is 15 below its top. Both ends are awaited before the press, so a failed wait leaves no
// button held down.
bool E2eApp::drag(QQuickItem *from, QQuickItem *to, qreal fy)
{
    // Both ends still first: a handle that has just appeared sits where its
    // row places it only once the row is laid out again.
    const QPointer<QQuickItem> fromItem(from);
    const QPointer<QQuickItem> toItem(to);
    QPointer<QQuickItem> start;
    QPointer<QQuickItem> end;
    if (!waitSteady([&] { return fromItem.data(); }, QStringLiteral("the start of a drag"), start)
        || !waitSteady([&] { return toItem.data(); }, QStringLiteral("the end of a drag"), end))
        return false;
    const QPointF startPoint = visibleSceneRect(start).center();
    if (!isPointOnItem(start, startPoint)) {
        reportFailure(QStringLiteral("a press point on the start of a drag"));
        return false;
    }
    const QPoint a = startPoint.toPoint();
    const QPoint b = end->mapToScene(QPointF(end->width() / 2, end->height() * fy)).toPoint();
    QTest::mouseMove(window(), a);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, a);
    // Twelve moves about a frame apart, so the app sees a movement under way and not one jump.
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplied before dividing, so the last step lands exactly on b.
        QTest::mouseMove(window(), a + (b - a) * i / kSteps);
        QTest::qWait(16);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, b);
    return true;
}

bool E2eApp::hover(const QString &objectName)
{
    QQuickItem *target = nullptr;
    if (!waitFor([&] { return (target = item(objectName)) != nullptr; }, QStringLiteral("“%1” to point at").arg(objectName)))
        return false;
    const QPoint centre = visibleSceneRect(target).center().toPoint();
    // Comes from a little to the side, so the second move is a real movement even if the pointer
    // already rested on the centre.
    QTest::mouseMove(window(), centre + QPoint(-8, -8));
    QTest::qWait(20);
    QTest::mouseMove(window(), centre);
    return true;
}

// Sent to the window, so the key reaches whichever item has the focus; click a field before typing
// into it.
void E2eApp::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window(), key, modifiers);
}

// The text has to stay within Latin-1, as each character is sent through toLatin1().
void E2eApp::typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window(), c.toLatin1());
}

// Looks for the label inside each shown row, from top to bottom. Null also means that the row is
// scrolled out of view.
QQuickItem *E2eApp::channelRow(const QString &name) const
{
    for (QQuickItem *row : items(QStringLiteral("row_"))) {
        if (textOf(QStringLiteral("nameLabel"), row) == name)
            return row;
    }
    return nullptr;
}

bool E2eApp::logInWithThePlaylist()
{
    if (!waitShown(QStringLiteral("loginView")) || !clickItem(QStringLiteral("modeM3u"))
        || !clickItem(QStringLiteral("playlistField")))
        return false;
    typeText(provider().baseUrl().toString() + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus"));
    pressKey(Qt::Key_Return);
    return waitShown(QStringLiteral("tabScreen"));
}

bool E2eApp::scrollToChannel(const QString &name)
{
    // Rows are made only near the view: without one, the list is searched down to its end,
    // then up to its top.
    int delta = -120;
    return waitFor(
        [&] {
            QQuickItem *list = item(QStringLiteral("channelList"));
            if (!list)
                return false;
            QQuickItem *row = channelRow(name);
            if (row && visibleSceneRect(row).height() >= row->height() - 1)
                return true;
            if (row)
                delta = row->mapToScene(QPointF(0, 0)).y() < visibleSceneRect(list).center().y() ? 120 : -120;
            else if (list->property("atYEnd").toBool())
                delta = 120;
            else if (list->property("atYBeginning").toBool())
                delta = -120;
            wheelOver(list, delta);
            QTest::qWait(100);
            return false;
        },
        QStringLiteral("the row of “%1” scrolled into view").arg(name));
}

bool E2eApp::waitBanner(const QString &name)
{
    return waitFor([&] { return textOf(QStringLiteral("infoSender")) == name; },
                   QStringLiteral("the banner naming “%1”").arg(name));
}

// Sends one vertical turn to the middle of the item's visible part. A delta of 120 is one notch,
// and a negative one moves further down the content.
bool E2eApp::wheelOver(QQuickItem *item, int delta)
{
    static QElapsedTimer wheelClock; // one clock for the process: times never go back
    if (!wheelClock.isValid())
        wheelClock.start();
    QQuickWindow *w = window();
    const QRectF seen = item ? visibleSceneRect(item) : QRectF();
    if (!w || seen.isEmpty()) {
        reportFailure(QStringLiteral("a place for the wheel on “%1”").arg(item ? item->objectName() : QStringLiteral("?")));
        return false;
    }
    const QPointF centre = seen.center();
    QWheelEvent wheel(centre, w->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A time of its own on every turn, as the windowing system gives it:
    // a flickable reads the time between turns, and turns all stamped 0
    // can leave it refusing to move on.
    wheel.setTimestamp(ulong(wheelClock.elapsed()) + 1000);
    // Delivered directly, so the turn has been handled by the time this returns.
    QGuiApplication::sendEvent(w, &wheel);
    return true;
}

bool E2eApp::scrollTo(const QString &objectName)
{
    // Wheel turns over the list or page that holds the item, as a user scrolls to it.
    return waitFor(
        [&] {
            QQuickWindow *w = window();
            QList<QQuickItem *> items;
            collect(w->contentItem(), items);
            for (QQuickItem *candidate : std::as_const(items)) {
                // Only isVisible() is asked, not isShown(), because the item is expected to lie
                // outside the view at first.
                if (candidate->objectName() != objectName || !candidate->isVisible())
                    continue;
                QQuickItem *flickable = candidate->parentItem();
                // The nearest scrolling ancestor is the one to turn, even if it sits in a larger
                // page.
                while (flickable && !isFlickable(flickable))
                    flickable = flickable->parentItem();
                const QRectF full = candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height()));
                const QRectF seen = visibleSceneRect(candidate);
                // The full height must be in view; one pixel is allowed for rounding, so 59 of 60
                // is enough.
                if (!seen.isEmpty() && seen.height() >= full.height() - 1)
                    return true;
                // With nothing to scroll the item can only come into view by itself, so the wait
                // goes on.
                if (!flickable)
                    return false;
                const QRectF view = visibleSceneRect(flickable);
                // An item centred at 900 in a view centred at 400 lies below, so the wheel turns
                // by -120. One notch per look, then a pause for the list to move before the
                // position is read again.
                wheelOver(flickable, full.center().y() > view.center().y() ? -120 : 120);
                QTest::qWait(100);
                return false;
            }
            return false;
        },
        QStringLiteral("“%1” scrolled into view").arg(objectName));
}

// Logs first and grabs afterwards, so the texts are kept even when there is no window to take a
// picture of.
void E2eApp::reportFailure(const QString &what) const
{
    qWarning().noquote() << "e2e: gave up waiting for" << what << "\n  shown texts:" << shownTexts().join(QStringLiteral(" | "));
    const QImage shot = grab();
    if (shot.isNull())
        return;
    // Beside the test's build folder, where CI keeps it.
    const QString folder = qEnvironmentVariable("ORVANTA_E2E_FAILURES", QDir::currentPath() + QStringLiteral("/e2e-failures"));
    QDir().mkpath(folder);
    static int count = 0;
    // The process id and a running number keep files apart between processes and between failures
    // of one test. Outside a test function the name is start.
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(folder, QString::fromLatin1(QTest::currentTestFunction() ? QTest::currentTestFunction() : "start"))
                             .arg(QCoreApplication::applicationPid())
                             .arg(++count);
    // The path is logged only if the file was really written.
    if (shot.save(file))
        qWarning().noquote() << "  screenshot:" << file;
}

bool E2eApp::stopRecordingAndOpenRecordings()
{
    return hover(QStringLiteral("playerView")) && clickItem(QStringLiteral("aufnahme"))
        && clickItem(QStringLiteral("schliessen")) && waitGone(QStringLiteral("playerView"))
        && clickItem(QStringLiteral("railButtonKonto")) && scrollTo(QStringLiteral("sectionAufnahmen"));
}
