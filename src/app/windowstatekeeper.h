#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QWindow;
class SettingsStore;

/// Keeps the main window's size, position and full-screen (or maximised)
/// state in the settings store across runs, and opens the window at a
/// desktop size on the first run.
///
/// Only the normal geometry is stored: a window closed in full screen
/// reopens in full screen and returns to its last normal size when left.
class WindowStateKeeper : public QObject
{
    Q_OBJECT

public:
    /// Settings key of the stored state (a dictionary).
    static constexpr const char *kKey = "window.state.v1";
    /// Size of the first window, when the screen has room for it.
    static constexpr QSize kFirstRunSize{1280, 800};

    WindowStateKeeper(SettingsStore &settings, QWindow *window, QObject *parent = nullptr);
    ~WindowStateKeeper() override;

    /// Gives the window its stored (or first-run) geometry and state, shows
    /// it, and from then on stores every change.
    void restore();
    /// Writes the current state now rather than after the short delay that
    /// gathers a drag's many moves into one write.
    void save();

    /// Where a window of `stored` geometry opens, given the screens' available
    /// areas (the first is the primary screen): kept where it was when its
    /// title bar is still on a screen, shrunk to fit that screen, otherwise
    /// centred on the primary screen. An empty `stored` gives the first-run
    /// geometry: kFirstRunSize, at most 90 % of the primary screen, centred.
    static QRect placement(const QRect &stored, const QList<QRect> &screens, const QSize &minimum);

private:
    void track();
    void scheduleSave();

    SettingsStore &m_settings;
    QPointer<QWindow> m_window;
    QRect m_normal;
    QTimer m_saveTimer;
    bool m_tracking = false;
    /// Restored in full screen or maximised: the normal geometry is yet to be set on leaving it.
    bool m_normalPending = false;
};
