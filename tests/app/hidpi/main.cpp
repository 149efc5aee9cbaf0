#include "app/compositionroot.h"
#include "qmlplugins.h"
#include "quicktestfixture.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantList>
#include <QtQuickTest>

/// Reads what the window shows in device pixels (TestCase.grabImage gives
/// layout pixels).
class Screenshot : public QObject
{
    Q_OBJECT
public:
    /// The red values (0–255) of one device-pixel row across `item`, at
    /// `y` layout pixels below its top.
    Q_INVOKABLE QVariantList redRow(QQuickItem *item, qreal y) const
    {
        QVariantList out;
        if (!item || !item->window())
            return out;
        const QImage shot = item->window()->grabWindow();
        // The grab is in device pixels but does not always say so.
        const qreal ratio = qreal(shot.width()) / item->window()->width();
        const QPointF topLeft = item->mapToScene(QPointF(0, y)) * ratio;
        const int width = qRound(item->width() * ratio);
        for (int x = 0; x < width; ++x)
            out.append(qRed(shot.pixel(qRound(topLeft.x()) + x, qRound(topLeft.y()))));
        return out;
    }
};

/// The screens' pictures in a window at 200 %: each test process has one scale.
class Setup : public QuickTestFixture
{
    Q_OBJECT
protected:
    void applyProcessSettings() override { CompositionRoot::applyProcessSettings(); }

    void prepare() override
    {
        expose(QStringLiteral("screenshot"), &m_screenshot);
        expose(QStringLiteral("stripesLogo"), QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/stripes.png")));
    }

private:
    Screenshot m_screenshot;
};

int main(int argc, char **argv)
{
    // What a desktop at 200 % gives every window; set before the application exists.
    qputenv("QT_SCALE_FACTOR", "2");
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_hidpi", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "main.moc"
