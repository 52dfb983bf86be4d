// The axes and scales of a chart pane: the x axis (frequency, point numbers
// for a CW sweep or on request, linear or logarithmic, the stimulus range),
// one hidden value axis per trace with its fitted or manual scale, the left
// and right scales shown and their reference arrows, and what the scale tools
// and a drag in the axis gutter ask for. A Smith-chart pane keeps only the x
// state (it has no plot). GUI thread only.
#pragma once

#include "charts/chartcommon.h"
#include "core/sweeppoint.h"
#include "core/timedomainsettings.h"
#include "core/tracesettings.h"

#include <QList>
#include <QSharedPointer>
#include <QVector>
#include <optional>

class ChartXTicker;
class QCPAxis;
class QCPItemText;
class QCustomPlot;

// A scale the pane asks the window for.
struct ScaleRequest {
    bool autoScale = false;
    double perDiv = 1.0;
    double ref = 0.0;
};

// The traces (by position, -1 for none) whose scales the left and the right
// axis show.
struct ShownScales {
    int left = -1;
    int right = -1;
};

class ChartAxisController {
public:
    // Makes the plot's x ticker, value axes and reference arrows; `plot` is
    // null for a Smith-chart pane.
    explicit ChartAxisController(QCustomPlot *plot);

    // Each false when nothing changed.
    bool setLogX(bool on);
    bool setIndexAxis(bool on);
    // Point numbers on the x axis: asked for, or a sweep that stays on one
    // frequency (CW).
    void followSweep(const QList<SweepPoint> &sweep);
    bool pointAxis() const { return points; }
    // The stimulus range in MHz; ranges that are empty or reversed are ignored.
    void setXRange(double lowMHz, double highMHz);
    bool hasXRange() const { return rangeSet; }
    // The x value of a sweep point; 0 outside the sweep.
    double xValueAt(const QList<SweepPoint> &sweep, int index) const;

    // The frequency view, step by step as a rebuild draws it.
    void prepareFrequencyView();
    // Fits (auto scale) or takes (manual scale) every rectangular trace's
    // scale and sets its value axis to it; before the first sweep
    // (`sweepPoints` 0) the trace's own or its format's default scale.
    TraceScales fitScales(const QList<TraceSettings> &traces, const QList<QList<double>> &values, int sweepPoints);
    void placeXRange(const QVector<double> &keys);
    // Puts the scale trace's scale on the left axis and the next visible
    // trace's on the right, with their tickers.
    ShownScales showScales(const QList<TraceSettings> &traces, int scaleTraceNumber);
    void placeRefArrows(const QList<TraceSettings> &traces, const ShownScales &shown, const TraceScales &scales);

    // The time-domain view: the x axis before its graph is drawn, the y axis
    // after, and the ranges once the plot was rescaled to the response.
    void prepareTimeDomainView(const TimeDomainSettings &settings);
    void showTimeDomainValues(const TimeDomainSettings &settings);
    void finishTimeDomainView(const TimeDomainSettings &settings);

    // Fits the x labels again when the plot's layout gave the axis another
    // length than they were fitted to; true when that needs a replot. False
    // while the x axis does not show the frequency view's ticker.
    bool refitXLabels();
    bool frequencyTickerShown() const;

    // What a scale tool asks of the trace at `axis`'s scale; none where it
    // has nothing to start from. The axis is null where there is no plot.
    static std::optional<ScaleRequest> scaleAction(int code, const TraceSettings &trace, const QCPAxis *axis);
    // A drag in the axis gutter moves the reference by the mouse's travel, in
    // divisions of the scale frozen when it began; false when the trace's
    // axis has no span to drag.
    bool beginGutterDrag(double y, int position, const TraceSettings &trace);
    bool gutterDragging() const { return dragging; }
    void endGutterDrag() { dragging = false; }
    ScaleRequest gutterDragScale(double y, double axisHeightPx) const;

    // Null outside 0..7 and in a Smith-chart pane.
    QCPAxis *valueAxis(int position) const { return axes.value(position); }
    // The trace's value axis, else the left axis (null without a plot).
    QCPAxis *valueAxisOf(int position) const;
    const QList<QCPAxis *> &valueAxes() const { return axes; }
    QCPItemText *leftArrow() const { return arrowLeft; }
    QCPItemText *rightArrow() const { return arrowRight; }
    void hideRefArrows();

private:
    void placeRefArrow(QCPItemText *arrow, int position, QCPAxis *axis, bool left, const QList<TraceSettings> &traces,
                       const TraceScales &scales);

    QCustomPlot *plot;
    // The x ticker of the frequency view: ten divisions from start to stop.
    QSharedPointer<ChartXTicker> xTicker;
    QList<QCPAxis *> axes;
    QCPItemText *arrowLeft = nullptr;
    QCPItemText *arrowRight = nullptr;
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    bool rangeSet = false;
    bool logX = false;
    bool indexAxis = false;
    bool points = false;
    bool dragging = false;
    int dragStartY = 0;
    double dragStartRef = 0.0;
    double dragPerDiv = 1.0;
};
