#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <functional>

class QQuickItem;
class QQuickWindow;

/// What a tour step may do with the window: find items by objectName, read
/// and write their properties, call their QML functions.
class TourContext
{
public:
    explicit TourContext(QQuickWindow *window);

    QQuickWindow *window() const { return m_window; }
    /// The first item or object named `objectName`, searched through the
    /// visual tree (which reaches into Loaders and StackViews) and the object tree.
    QObject *find(const QString &objectName) const;
    /// Whether an item of that name exists and is shown.
    bool isShown(const QString &objectName) const;
    QVariant property(const QString &objectName, const char *name) const;
    bool setProperty(const QString &objectName, const char *name, const QVariant &value) const;
    /// Calls a QML function (or slot) with up to three arguments.
    bool invoke(const QString &objectName, const char *method, const QVariantList &args = {}) const;

private:
    QQuickWindow *m_window;
};

/// One screen of the tour. `enter` puts the window into the state to show,
/// `ready` is polled until it holds (or the step times out), then the window
/// is grabbed into "<NN>-<name>.png".
struct TourStep
{
    QString name;
    /// Skip the step when this returns false (e.g. a screen that is not reachable in this run).
    std::function<bool(const TourContext &)> applies;
    std::function<void(const TourContext &)> enter;
    std::function<bool(const TourContext &)> ready;
    int timeoutMs = 15000;
    /// Time for animations and asynchronous images after `ready` holds.
    int settleMs = 400;
    /// Runs after the shot (also after a timeout) and puts back what `enter`
    /// changed, so later steps and the next run start from the user's state.
    std::function<void(const TourContext &)> leave = {};
};

/// Walks the window through a list of steps and writes one PNG per step and
/// window size, then emits finished() with 0 when every step became ready in
/// time. Each step is taken at every size of `sizes()` in turn (the phone
/// layout, then the desktop one), into a folder per size named "<w>x<h>";
/// a step's `ready` must hold again after each resize.
class ScreenshotTour : public QObject
{
    Q_OBJECT

public:
    /// The window sizes each step is shown at; the window starts at the first.
    static QList<QSize> sizes() { return {QSize(430, 900), QSize(1280, 800)}; }
    static QString folderName(const QSize &size);

    ScreenshotTour(QQuickWindow *window, const QString &outputDirectory, QList<TourStep> steps,
                   QObject *parent = nullptr);

    void start();
    QStringList writtenFiles() const { return m_written; }

signals:
    void finished(int exitCode);

private:
    void beginStep();
    void poll();
    void capture();
    void nextStep();
    /// Resizes the window to the next size and waits for the step to be ready there.
    void nextSize();
    bool waitForSize();

    QPointer<QQuickWindow> m_window;
    QDir m_dir;
    QList<TourStep> m_steps;
    qsizetype m_index = -1;
    qsizetype m_sizeIndex = 0;
    int m_shot = 0;
    int m_waited = 0;
    bool m_failed = false;
    QStringList m_written;
};
