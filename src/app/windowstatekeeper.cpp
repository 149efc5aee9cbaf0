/*
 * Brings a window back to its stored geometry and state and writes both again as they change.
 * restore() reads the dictionary, lets placement() fit the rectangle to the screens, shows the
 * window and then has track() connect the change signals. m_normal holds the last normal
 * rectangle, and changes restart a single-shot timer, so a burst of them ends in one save().
 * save() also runs when the application quits, and on destruction if a write is still waiting.
 */
#include "windowstatekeeper.h"

#include "platform/settingsstore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <QWindow>

#include <optional>

namespace {

// How much of a window's top strip must lie on a screen for the user to grab
// it there; less than that and the window is brought back to the primary screen.
constexpr int kGrabWidth = 64;
constexpr int kGrabHeight = 24;
// Milliseconds without a further change before the state is written.
constexpr int kSaveDelayMs = 400;

// An 1280×800 size in a 1920×1080 area at the origin lands at (320, 140). A size larger than the
// area gets a negative offset and sticks out on both sides.
QRect centred(const QSize &size, const QRect &area)
{
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

// The type is checked as well as the conversion, because toInt() would also accept a text such as
// "120" or a fraction. A missing key fails the conversion and gives none.
std::optional<int> intOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int))
        return std::nullopt;
    return number;
}

} // namespace

// `settings` is kept by reference and must outlive this object, whose destructor may still write
// to it. The window is not owned and may be destroyed first.
WindowStateKeeper::WindowStateKeeper(SettingsStore &settings, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_window(window)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowStateKeeper::save);
}

WindowStateKeeper::~WindowStateKeeper()
{
    // A running timer means that a change has not been written yet.
    if (m_tracking && m_saveTimer.isActive())
        save();
}

QRect WindowStateKeeper::placement(const QRect &stored, const QList<QRect> &screens, const QSize &minimum)
{
    if (screens.isEmpty())
        return stored.isValid() ? stored : QRect(QPoint(0, 0), kFirstRunSize);
    const QRect primary = screens.constFirst();
    if (!stored.isValid()) {
        // On a 1366×768 primary area the limit is 1229×691, so the first window gets that size
        // instead of 1280×800. The minimum is applied last and wins even over the limit.
        const QSize roomy(primary.width() * 9 / 10, primary.height() * 9 / 10);
        return centred(kFirstRunSize.boundedTo(roomy).expandedTo(minimum), primary);
    }
    // The strip has exactly the height asked for below, so its full height must be on the screen:
    // a window whose top edge lies 10 pixels above the area leaves only 14 and is moved.
    const QRect grip(stored.x(), stored.y(), stored.width(), kGrabHeight);
    for (const QRect &area : screens) {
        const QRect onScreen = grip.intersected(area);
        // A window narrower than the grab width needs only its own width on the screen. The first
        // screen that passes decides the size limit, and the position is kept, so the window may
        // still reach over an edge.
        if (onScreen.width() >= qMin(kGrabWidth, stored.width()) && onScreen.height() >= kGrabHeight)
            return QRect(stored.topLeft(), stored.size().boundedTo(area.size()).expandedTo(minimum));
    }
    // The screen it was on is gone (a monitor unplugged, a smaller display).
    return centred(stored.size().boundedTo(primary.size()).expandedTo(minimum), primary);
}

void WindowStateKeeper::restore()
{
    if (!m_window)
        return;
    const QVariantMap stored = m_settings.dictionaryValue(QString::fromLatin1(kKey)).value_or(QVariantMap());
    QRect rect;
    const auto x = intOf(stored, "x"), y = intOf(stored, "y");
    const auto width = intOf(stored, "width"), height = intOf(stored, "height");
    // All four numbers are needed; with one missing the rectangle stays invalid and placement()
    // gives the first-run geometry.
    if (x && y && width && height)
        rect = QRect(*x, *y, *width, *height);

    QList<QRect> screens;
    // The primary screen goes first because placement() takes the first entry as the one to centre
    // on.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    const auto all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    // Set before the window is shown, so the normal size is known even if the window opens
    // maximised or in full screen.
    m_normal = placement(rect, screens, m_window->minimumSize());
    m_window->setGeometry(m_normal);

    // A window that opens straight into full screen (or maximised) has never
    // had its normal size on screen, so the system cannot return to it.
    if (stored.value(QStringLiteral("fullScreen")).toBool()) {
        m_normalPending = true;
        m_window->showFullScreen();
    } else if (stored.value(QStringLiteral("maximized")).toBool()) {
        m_normalPending = true;
        m_window->showMaximized();
    } else {
        m_window->show();
    }
    // Connected last, so signals sent during the calls above do not reach the handlers.
    track();
}

void WindowStateKeeper::track()
{
    // A second restore() must not connect the signals twice.
    if (m_tracking || !m_window)
        return;
    m_tracking = true;
    const auto geometryChanged = [this] {
        // A maximised or full-screen window's geometry is the screen's; the
        // size to come back to is the last normal one.
        if (m_window && m_window->windowStates() == Qt::WindowNoState && m_window->isVisible() && !m_normalPending) {
            m_normal = m_window->geometry();
            scheduleSave();
        }
    };
    connect(m_window, &QWindow::xChanged, this, geometryChanged);
    connect(m_window, &QWindow::yChanged, this, geometryChanged);
    connect(m_window, &QWindow::widthChanged, this, geometryChanged);
    connect(m_window, &QWindow::heightChanged, this, geometryChanged);
    connect(m_window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowNoState && m_normalPending) {
            // Cleared before the geometry is set, because the handler above ignores changes while
            // the flag stands.
            m_normalPending = false;
            m_window->setGeometry(m_normal);
        }
        scheduleSave();
    });
    connect(qGuiApp, &QGuiApplication::aboutToQuit, this, &WindowStateKeeper::save);
}

void WindowStateKeeper::scheduleSave()
{
    // Starting a running timer begins its wait again.
    m_saveTimer.start();
}

void WindowStateKeeper::save()
{
    m_saveTimer.stop();
    // Before restore() there is no normal rectangle, and writing would replace a good stored one.
    if (!m_normal.isValid())
        return;
    // Built on the stored dictionary, so the two state flags keep their old values when they are
    // not written below, as for a minimised or destroyed window.
    QVariantMap state = m_settings.dictionaryValue(QString::fromLatin1(kKey)).value_or(QVariantMap());
    state.insert(QStringLiteral("x"), m_normal.x());
    state.insert(QStringLiteral("y"), m_normal.y());
    state.insert(QStringLiteral("width"), m_normal.width());
    state.insert(QStringLiteral("height"), m_normal.height());
    // A window closed while minimised opens as it was before.
    if (m_window && !(m_window->windowStates() & Qt::WindowMinimized)) {
        const Qt::WindowStates states = m_window->windowStates();
        state.insert(QStringLiteral("fullScreen"), bool(states & Qt::WindowFullScreen));
        state.insert(QStringLiteral("maximized"), bool(states & Qt::WindowMaximized));
    }
    m_settings.setDictionary(QString::fromLatin1(kKey), state);
}
