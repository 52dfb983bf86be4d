// Small helpers the parts of a chart pane share: the pen every curve is drawn
// with, the trace label pieces and the value scale one trace is drawn on.
#pragma once

#include "core/sweeppoint.h"
#include "core/traceformat.h"
#include "core/tracesettings.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QString>
#include <QVector>

constexpr double chartTraceLineWidth = 1.4;
// Traces a pane draws (and marker badges per marker slot).
constexpr int chartMaxTraces = 8;

inline QPen chartPen(const QColor &colour, double width, Qt::PenStyle style)
{
    return QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
}

inline QString chartSParamName(int index)
{
    static const char *const names[] = {"S11", "S21", "S12", "S22"};
    return QString::fromLatin1(names[qBound(0, index, 3)]);
}

// The number a trace shows: its own, or its position + 1 while it has none.
inline int chartTraceNumber(const TraceSettings &t, int position)
{
    return t.traceNumber != 0 ? t.traceNumber : position + 1;
}

// Drawn against a value axis, not in the complex plane.
inline bool isRectangularTrace(const TraceSettings &t)
{
    return !traceFormatInfo(t.format).polar;
}

// The x value of every point: its number from 1 on a point axis, else its
// frequency in MHz.
inline QVector<double> chartKeys(const QList<SweepPoint> &points, bool pointAxis)
{
    QVector<double> keys(points.size());
    for (int i = 0; i < points.size(); ++i)
        keys[i] = pointAxis ? i + 1 : points[i].frequency / 1e6;
    return keys;
}

// The value scales the traces of a rebuild were drawn on, by trace
// position: the format's units per division and the value at the bottom.
struct TraceScales {
    QList<double> perDiv;
    QList<double> lower;
};

// The scale tools' actions on the scale trace.
namespace ScaleAction {
enum Code : int { ZoomIn = 0, ZoomOut = 1, MoveUp = 2, MoveDown = 3, Auto = 4 };
} // namespace ScaleAction
