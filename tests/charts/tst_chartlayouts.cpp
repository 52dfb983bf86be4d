// The chart grid's tables: layouts, slot limits and where every visible pane
// of every layout sits in the 2 x 2 grid.
#include "charts/chartlayouts.h"

#include <QtTest>

// Pins the chart grid's lookup functions to values written out by hand, so a changed table entry
// shows up as a failed comparison. One test walks the layout indices and compares pane counts,
// slot limits and preview rectangles. A data-driven pair feeds layout, visible pane count and pane
// index to the placement functions, and the last test compares the summary texts. The metatype
// declaration lets a ChartCell pass through a QTest data column, which holds its values as
// QVariant, until QFETCH reads it back.
Q_DECLARE_METATYPE(ChartCell)

class TestChartLayouts : public QObject {
    Q_OBJECT

private slots:
    void layoutTable()
    {
        const int charts[chartLayoutCount] = {1, 2, 2, 3, 3, 3, 3, 4};
        const int limits[chartLayoutCount] = {1, 2, 2, 3, 3, 3, 3, 4};
        for (int i = 0; i < chartLayoutCount; ++i) {
            QCOMPARE(chartLayout(i).charts, charts[i]);
            QCOMPARE(chartLayoutSlotLimit(i), limits[i]);
            // Preview slots past the layout's own pane count must be null rectangles; layout 0,
            // with one chart, has them from slot 1 on.
            for (int r = chartLayout(i).charts; r < chartSlotCount; ++r)
                QVERIFY(chartLayout(i).preview[r].isNull());
        }
        QCOMPARE(QString::fromLatin1(chartLayout(7).name), QStringLiteral("Four charts (2x2)"));
        // Index 9 lies past the eight layouts listed above and must fall back to the single chart
        // rather than read outside the table.
        QCOMPARE(QString::fromLatin1(chartLayout(9).name), QStringLiteral("Single chart"));
        QCOMPARE(chartLayout(5).preview[2], QRectF(12.5, 0.5, 9, 15));
    }

    void placement_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("index");
        QTest::addColumn<ChartCell>("cell");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("0 single") << 0 << 1 << 0 << ChartCell{0, 0, 1, 1} << 1 << 1;
        QTest::newRow("1 left") << 1 << 2 << 0 << ChartCell{0, 0, 1, 1} << 1 << 2;
        QTest::newRow("1 right") << 1 << 2 << 1 << ChartCell{0, 1, 1, 1} << 1 << 2;
        // Stacked panes still count two columns, each pane spanning both, because the column count
        // depends on the number of visible panes and not on the layout.
        QTest::newRow("2 top") << 2 << 2 << 0 << ChartCell{0, 0, 1, 2} << 2 << 2;
        QTest::newRow("2 bottom") << 2 << 2 << 1 << ChartCell{1, 0, 1, 2} << 2 << 2;
        QTest::newRow("3 first") << 3 << 3 << 0 << ChartCell{0, 0, 1, 1} << 2 << 2;
        QTest::newRow("3 second") << 3 << 3 << 1 << ChartCell{0, 1, 1, 1} << 2 << 2;
        QTest::newRow("3 third") << 3 << 3 << 2 << ChartCell{1, 0, 1, 2} << 2 << 2;
        // With two of its three panes visible, layout 3 shrinks to one row, and its second pane
        // keeps row 0, column 1.
        QTest::newRow("3 with two panes") << 3 << 2 << 1 << ChartCell{0, 1, 1, 1} << 1 << 2;
        QTest::newRow("4 first") << 4 << 3 << 0 << ChartCell{0, 0, 1, 2} << 2 << 2;
        QTest::newRow("4 second") << 4 << 3 << 1 << ChartCell{1, 0, 1, 1} << 2 << 2;
        QTest::newRow("4 third") << 4 << 3 << 2 << ChartCell{1, 1, 1, 1} << 2 << 2;
        QTest::newRow("5 first") << 5 << 3 << 0 << ChartCell{0, 0, 1, 1} << 2 << 2;
        QTest::newRow("5 second") << 5 << 3 << 1 << ChartCell{1, 0, 1, 1} << 2 << 2;
        QTest::newRow("5 third") << 5 << 3 << 2 << ChartCell{0, 1, 2, 1} << 2 << 2;
        QTest::newRow("6 first") << 6 << 3 << 0 << ChartCell{0, 0, 2, 1} << 2 << 2;
        QTest::newRow("6 second") << 6 << 3 << 1 << ChartCell{0, 1, 1, 1} << 2 << 2;
        QTest::newRow("6 third") << 6 << 3 << 2 << ChartCell{1, 1, 1, 1} << 2 << 2;
        QTest::newRow("7 first") << 7 << 4 << 0 << ChartCell{0, 0, 1, 1} << 2 << 2;
        QTest::newRow("7 second") << 7 << 4 << 1 << ChartCell{0, 1, 1, 1} << 2 << 2;
        QTest::newRow("7 third") << 7 << 4 << 2 << ChartCell{1, 0, 1, 1} << 2 << 2;
        QTest::newRow("7 fourth") << 7 << 4 << 3 << ChartCell{1, 1, 1, 1} << 2 << 2;
        // A single visible pane reduces even the four-chart layout to a 1 x 1 grid.
        QTest::newRow("7 with one pane") << 7 << 1 << 0 << ChartCell{0, 0, 1, 1} << 1 << 1;
    }

    void placement()
    {
        QFETCH(int, layout);
        QFETCH(int, visible);
        QFETCH(int, index);
        QFETCH(ChartCell, cell);
        QFETCH(int, rows);
        QFETCH(int, columns);
        // The cell is compared field by field, so a failure points at the coordinate or span that
        // is wrong.
        const ChartCell got = chartCellFor(layout, visible, index);
        QCOMPARE(got.row, cell.row);
        QCOMPARE(got.column, cell.column);
        QCOMPARE(got.rowSpan, cell.rowSpan);
        QCOMPARE(got.columnSpan, cell.columnSpan);
        QCOMPARE(chartGridRows(layout, visible), rows);
        QCOMPARE(chartGridColumns(visible), columns);
    }

    void summaryTexts()
    {
        QCOMPARE(chartKindSummary(ChartKind::Rectangular), QStringLiteral("rectangular"));
        QCOMPARE(chartKindSummary(ChartKind::Smith), QStringLiteral("Smith"));
        QCOMPARE(chartKindSummary(ChartKind::RectangularSmith), QStringLiteral("rectangular + Smith"));
    }
};

// This main creates a QCoreApplication without a GUI, so a test that needs a widget or pixmap
// cannot be added here.
QTEST_GUILESS_MAIN(TestChartLayouts)
#include "tst_chartlayouts.moc"
