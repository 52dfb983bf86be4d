// The display definition of one trace and a marker as a chart draws it: plain
// value records, copied whole from the main window into every chart pane.
#pragma once

#include "core/memorymath.h"
#include "core/tracemodes.h"

#include <QColor>
#include <QList>

struct TraceSettings {
    int sParam = 0;                  // 0 S11, 1 S21, 2 S12, 3 S22
    int format = 0;                  // TraceFormat id; 0 is LOGMAG
    QColor colour;                   // invalid until chosen
    int chart = -1;                  // chart slot; -1 = not shown
    int memorySlot = -1;             // index into the memory sweeps; -1 = none
    int mathMode = MemoryMath::None; // a MemoryMath id
    int traceNumber = 0;             // n of TRn; 0 = numbered by position
    bool autoScale = true;
    double perDiv = 10.0;
    double ref = 0.0;
    double refPos = 11.0; // divisions above the bottom of the 12-division grid
};

// The memory a trace's math runs against over a sweep of `points` points;
// null when it has none of that length.
inline const QList<SweepPoint> *traceMemory(const TraceSettings &trace, const QList<QList<SweepPoint>> &memories,
                                            qsizetype points)
{
    return traceMemory(trace.memorySlot, memories, points);
}

// The trace's values as its chart draws them (drawnTraceValues above).
inline QList<double> drawnTraceValues(const QList<SweepPoint> &sweep, const QList<QList<SweepPoint>> &memories,
                                      const TraceSettings &trace)
{
    return drawnTraceValues(sweep, traceMemory(trace, memories, sweep.size()), trace.sParam, trace.format,
                            trace.mathMode);
}

struct ChartMarker {
    int number = 0;     // 1-based marker number
    int pointIndex = 0; // sweep point; outside the sweep = not drawn
    bool delta = false; // the delta reference; its badge shows "Δ"

    bool operator==(const ChartMarker &o) const
    {
        return number == o.number && pointIndex == o.pointIndex && delta == o.delta;
    }
    bool operator!=(const ChartMarker &o) const { return !(*this == o); }
};

// The vertical grid of every rectangular chart.
constexpr int chartDivisions = 12;
