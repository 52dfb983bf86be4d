/*
 * Places the visible panes in the chart grid by looking up or computing a cell. The number of
 * visible panes counts first; the layout matters for three panes, and for two in the top-bottom
 * layout. Cells, row count and column count are computed separately and have to agree on these
 * cases.
 */
#include "charts/chartlayouts.h"

namespace {

// The index is the layout number that the switch in chartCellFor and topBottomLayout refer to, so
// the order must not change.
const ChartLayout layouts[chartLayoutCount] = {
    {"Single chart", 1, {{QRectF(0.5, 0.5, 21, 15), QRectF(), QRectF(), QRectF()}}},
    {"Left-right", 2, {{QRectF(0.5, 0.5, 9, 15), QRectF(12.5, 0.5, 9, 15), QRectF(), QRectF()}}},
    {"Top-bottom", 2, {{QRectF(0.5, 0.5, 21, 6.5), QRectF(0.5, 9, 21, 6.5), QRectF(), QRectF()}}},
    {"Two on top, one below",
     3,
     {{QRectF(0.5, 0.5, 9, 6.5), QRectF(12.5, 0.5, 9, 6.5), QRectF(0.5, 9, 21, 6.5), QRectF()}}},
    {"One on top, two below",
     3,
     {{QRectF(0.5, 0.5, 21, 6.5), QRectF(0.5, 9, 9, 6.5), QRectF(12.5, 9, 9, 6.5), QRectF()}}},
    {"Two on the left, one on the right",
     3,
     {{QRectF(0.5, 0.5, 9, 6.5), QRectF(0.5, 9, 9, 6.5), QRectF(12.5, 0.5, 9, 15), QRectF()}}},
    {"One on the left, two on the right",
     3,
     {{QRectF(0.5, 0.5, 9, 15), QRectF(12.5, 0.5, 9, 6.5), QRectF(12.5, 9, 9, 6.5), QRectF()}}},
    {"Four charts (2x2)",
     4,
     {{QRectF(0.5, 0.5, 9, 6.5), QRectF(12.5, 0.5, 9, 6.5), QRectF(0.5, 9, 9, 6.5), QRectF(12.5, 9, 9, 6.5)}}},
};

// Three visible panes: the cells of the first, second and third pane.
const ChartCell threePaneLayout4[3] = {{0, 0, 1, 2}, {1, 0, 1, 1}, {1, 1, 1, 1}};
// Fields are row, column, row span, column span: the third pane here starts at row 0, column 1 and
// fills both rows.
const ChartCell threePaneLayout5[3] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 2, 1}};
const ChartCell threePaneLayout6[3] = {{0, 0, 2, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
const ChartCell threePaneOther[3] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 2}};

constexpr int topBottomLayout = 2;

} // namespace

const ChartLayout &chartLayout(int layout)
{
    return layouts[(layout >= 0 && layout < chartLayoutCount) ? layout : 0];
}

ChartCell chartCellFor(int layout, int visible, int index)
{
    if (visible == 3 && index >= 0 && index < 3) {
        switch (layout) {
        case 4:
            return threePaneLayout4[index];
        case 5:
            return threePaneLayout5[index];
        case 6:
            return threePaneLayout6[index];
        default:
            return threePaneOther[index];
        }
    }
    // The grid has two columns for two panes in any layout, so stacked panes must span both.
    if (visible == 2 && layout == topBottomLayout)
        return {index, 0, 1, 2};
    const int columns = chartGridColumns(visible);
    // Fills row by row: with two columns, index 3 goes to row 1, column 1.
    return {index / columns, index % columns, 1, 1};
}

int chartGridRows(int layout, int visible)
{
    return (visible > 2 || (visible == 2 && layout == topBottomLayout)) ? 2 : 1;
}

int chartGridColumns(int visible)
{
    return visible < 2 ? 1 : 2;
}

QString chartKindSummary(int kind)
{
    switch (kind) {
    case ChartKind::RectangularSmith:
        return QStringLiteral("rectangular + Smith");
    case ChartKind::Smith:
        return QStringLiteral("Smith");
    // Kinds without a case of their own, None among them, read as rectangular.
    default:
        return QStringLiteral("rectangular");
    }
}
