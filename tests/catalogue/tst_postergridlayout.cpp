/*
 * Feeds widths to PosterGridLayout and checks the column count, the cell width and the change
 * signal; a cell includes its 12 of spacing, so the count is (width + 12) / 122 rounded down, but
 * at least 1.
 */
#include "catalogue/postergridlayout.h"

#include <QSignalSpy>
#include <QTest>

/// How many poster columns fit, and how wide each cell is.
class TestPosterGridLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cellWidth");

        // A phone-sized window: 430 − 2 × 12 margins = 406 → three columns of 110 + 2 × 12.
        QTest::newRow("phone") << 406.0 << 3 << (406.0 + 12) / 3;
        QTest::newRow("exactly two") << 232.0 << 2 << 122.0;
        // 231 + 12 = 243 is one short of 2 × 122, so a single column takes all 243.
        QTest::newRow("just short of two") << 231.0 << 1 << 243.0;
        QTest::newRow("desktop") << 1256.0 << 10 << 126.8;
        // 80 + 12 = 92 would be too narrow; the cell stays at 110 + 12 = 122.
        QTest::newRow("narrower than one") << 80.0 << 1 << 122.0;
        QTest::newRow("not laid out yet") << 0.0 << 1 << 122.0;
        QTest::newRow("negative") << -24.0 << 1 << 122.0;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, cellWidth);
        PosterGridLayout layout;
        QSignalSpy changed(&layout, &PosterGridLayout::layoutChanged);
        layout.setAvailableWidth(width);
        // Setting 0 on a new layout changes nothing, so no signal is expected.
        QCOMPARE(changed.count(), width == 0 ? 0 : 1);
        QCOMPARE(layout.columns(), columns);
        QCOMPARE(layout.cellWidth(), cellWidth);
        // Every column keeps at least the minimum width.
        QVERIFY(layout.cellWidth() - layout.spacing() >= layout.minimumWidth());
    }
};

QTEST_GUILESS_MAIN(TestPosterGridLayout)
#include "tst_postergridlayout.moc"
