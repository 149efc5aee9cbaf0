#include "screenshottour.h"

#include "platform/logging.h"

#include <QImage>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kPollMs = 100;

QObject *findInItems(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QObject *found = findInItems(child, name))
            return found;
    }
    // Popups, menus and timers belong to their item as plain QObject children.
    const auto objects = item->children();
    for (QObject *object : objects) {
        if (!qobject_cast<QQuickItem *>(object) && object->objectName() == name)
            return object;
    }
    return nullptr;
}

} // namespace

TourContext::TourContext(QQuickWindow *window)
    : m_window(window)
{
}

QObject *TourContext::find(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    if (QObject *found = findInItems(m_window->contentItem(), objectName))
        return found;
    // Popups and dialogs are not in the visual tree of the content item.
    return m_window->findChild<QObject *>(objectName);
}

bool TourContext::isShown(const QString &objectName) const
{
    auto *item = qobject_cast<QQuickItem *>(find(objectName));
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

QVariant TourContext::property(const QString &objectName, const char *name) const
{
    QObject *object = find(objectName);
    return object ? object->property(name) : QVariant();
}

bool TourContext::setProperty(const QString &objectName, const char *name, const QVariant &value) const
{
    QObject *object = find(objectName);
    return object && object->setProperty(name, value);
}

bool TourContext::invoke(const QString &objectName, const char *method, const QVariantList &args) const
{
    QObject *object = find(objectName);
    if (!object)
        return false;
    // QML functions take and return QVariant; a C++ slot returning void is
    // refused with a return value, so it is called without one.
    QVariant ret;
    const auto a = [&](int i) { return i < args.size() ? Q_ARG(QVariant, args.at(i)) : QGenericArgument(); };
    const QGenericReturnArgument r = Q_RETURN_ARG(QVariant, ret);
    if (QMetaObject::invokeMethod(object, method, r, a(0), a(1), a(2)))
        return true;
    return QMetaObject::invokeMethod(object, method, a(0), a(1), a(2));
}

ScreenshotTour::ScreenshotTour(QQuickWindow *window, const QString &outputDirectory,
                               QList<TourStep> steps, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_dir(outputDirectory)
    , m_steps(std::move(steps))
{
}

QString ScreenshotTour::folderName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void ScreenshotTour::start()
{
    // Shots from an earlier tour would mix with this one's (older tours wrote to the folder itself).
    QStringList folders = {QStringLiteral(".")};
    const auto all = sizes();
    for (const QSize &size : all) {
        folders.append(folderName(size));
        if (!m_dir.mkpath(folders.constLast())) {
            qCWarning(lcApp) << "tour: cannot create" << m_dir.absoluteFilePath(folders.constLast());
            emit finished(1);
            return;
        }
    }
    for (const QString &folder : std::as_const(folders)) {
        QDir dir(m_dir.absoluteFilePath(folder));
        const auto old = dir.entryList({QStringLiteral("[0-9][0-9]-*.png")}, QDir::Files);
        for (const QString &file : old)
            dir.remove(file);
    }
    nextStep();
}

void ScreenshotTour::nextStep()
{
    ++m_index;
    m_sizeIndex = 0;
    if (!m_window || m_index >= m_steps.size()) {
        emit finished(m_failed || !m_window ? 1 : 0);
        return;
    }
    const TourStep &step = m_steps.at(m_index);
    const TourContext context(m_window);
    if (step.applies && !step.applies(context)) {
        nextStep();
        return;
    }
    // Every step starts at the phone size; poll() waits until the window has it.
    if (m_window->size() != sizes().constFirst())
        m_window->resize(sizes().constFirst());
    if (step.enter)
        step.enter(context);
    m_waited = 0;
    // Let the scene react to `enter` before the first check.
    QTimer::singleShot(0, this, &ScreenshotTour::poll);
}

bool ScreenshotTour::waitForSize()
{
    return m_window && m_window->size() == sizes().at(m_sizeIndex);
}

void ScreenshotTour::poll()
{
    if (!m_window) {
        emit finished(1);
        return;
    }
    const TourStep &step = m_steps.at(m_index);
    if (waitForSize() && (!step.ready || step.ready(TourContext(m_window)))) {
        QTimer::singleShot(step.settleMs, this, &ScreenshotTour::capture);
        return;
    }
    m_waited += kPollMs;
    if (m_waited >= step.timeoutMs) {
        qCWarning(lcApp) << "tour: step" << step.name << "did not become ready at"
                         << folderName(sizes().at(m_sizeIndex)) << "; capturing as it is";
        m_failed = true;
        capture();
        return;
    }
    QTimer::singleShot(kPollMs, this, &ScreenshotTour::poll);
}

void ScreenshotTour::capture()
{
    if (!m_window) {
        emit finished(1);
        return;
    }
    if (m_sizeIndex == 0)
        ++m_shot;
    const QString file = m_dir.absoluteFilePath(QStringLiteral("%1/%2-%3.png")
                                                    .arg(folderName(sizes().at(m_sizeIndex)))
                                                    .arg(m_shot, 2, 10, QLatin1Char('0'))
                                                    .arg(m_steps.at(m_index).name));
    const QImage image = m_window->grabWindow();
    if (image.isNull() || !image.save(file)) {
        qCWarning(lcApp) << "tour: could not write" << file;
        m_failed = true;
    } else {
        m_written.append(file);
        QTextStream(stdout) << file << Qt::endl;
    }
    if (m_sizeIndex + 1 < sizes().size()) {
        nextSize();
        return;
    }
    const TourStep &step = m_steps.at(m_index);
    if (step.leave)
        step.leave(TourContext(m_window));
    nextStep();
}

void ScreenshotTour::nextSize()
{
    ++m_sizeIndex;
    m_window->resize(sizes().at(m_sizeIndex));
    m_waited = 0;
    QTimer::singleShot(kPollMs, this, &ScreenshotTour::poll);
}
