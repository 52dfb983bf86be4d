// The table of the 27 trace formats (names, units, polar flag) and their
// default vertical scales. Immutable after first use; callable from any thread.
#pragma once

#include <QList>
#include <QString>

// Format ids are stored in settings and profiles as plain ints, so the
// numbering is fixed. The enumerators convert to int implicitly; a namespace
// keeps short names such as Smith or Real out of the global scope.
namespace TraceFormat {
enum Id : int {
    LogMag = 0,
    Phase = 1,
    UnwrappedPhase = 2,
    Delay = 3,
    Smith = 4,
    Polar = 5,
    Swr = 6,
    Linear = 7,
    Real = 8,
    Imag = 9,
    Resistance = 10,
    Reactance = 11,
    ZMagnitude = 12,
    ZPhase = 13,
    QFactor = 14,
    SeriesL = 15,
    SeriesC = 16,
    ParallelR = 17,
    ParallelX = 18,
    ParallelL = 19,
    ParallelC = 20,
    Conductance = 21,
    Susceptance = 22,
    YMagnitude = 23,
    ReturnLoss = 24,
    MismatchLoss = 25,
    Gain = 26,
};
constexpr int Count = 27;
} // namespace TraceFormat

struct TraceFormatInfo {
    int id = 0;
    QString name;       // upper-case display name
    QString unit;       // empty for unitless formats
    bool polar = false; // drawn in the complex plane (SMITH, POLAR)
};

// Default vertical scale of a format. The charts draw 12 divisions; a fixed
// scale shows referenceValue - referencePosition * perDivision at the bottom.
struct TraceScale {
    double perDivision = 10.0;
    double referenceValue = 0.0;
    double referencePosition = 11.0; // divisions from the bottom
    bool autoScale = false;
};

// All 27 rows in id order.
const QList<TraceFormatInfo> &traceFormats();
// The row of that id; the LOGMAG row for an id outside the table.
const TraceFormatInfo &traceFormatInfo(int id);
// LOGMAG's scale (10, 0, 11, off) for an id outside the table.
TraceScale defaultTraceScale(int format);

// How a chart shows the traces assigned to it (trace i has formats[i] and
// charts[i]): 1 rectangular, 2 Smith, 3 rectangular with Smith overlay.
int chartPlotKind(const QList<int> &formats, const QList<int> &charts, int chart);
