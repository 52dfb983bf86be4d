// The chart grid's static tables: what a chart slot shows, the eight chart
// layouts with their preview rectangles, and where each visible pane sits in
// the 2 x 2 grid. Pure functions, GUI thread or any other.
#pragma once

#include "core/chartslots.h"

#include <QRectF>
#include <QString>
#include <array>

namespace ChartKind {
enum Id : int {
    None = 0, // the slot is not built
    Rectangular = 1,
    Smith = 2,            // only polar formats on it
    RectangularSmith = 3, // rectangular with a Smith overlay
};
} // namespace ChartKind

struct ChartLayout {
    const char *name;              // combo text, English
    int charts;                    // chart count 1..4
    std::array<QRectF, 4> preview; // on a 22 x 16 canvas; zero beyond the count
};

constexpr int chartLayoutCount = 8;
constexpr int chartSlotCount = 4;

// The row of a layout; indices outside 0..7 give layout 0.
const ChartLayout &chartLayout(int layout);

// A cell of the chart grid.
struct ChartCell {
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    bool operator==(const ChartCell &o) const
    {
        return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan;
    }
};

// The cell of visible pane `index` (0-based) of `visible` panes in `layout`,
// and the number of grid rows and columns that get stretch.
ChartCell chartCellFor(int layout, int visible, int index);
int chartGridRows(int layout, int visible);
int chartGridColumns(int visible);

// The chart summary part of one slot ("rectangular + Smith", "Smith",
// "rectangular"), English.
QString chartKindSummary(int kind);
