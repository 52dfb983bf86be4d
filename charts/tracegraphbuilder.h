// The curves of a plot pane: graphs 0-7 draw the traces, 8-15 their memories
// and 16-23 up to four reference sweeps (two parameters each), made from the
// pane's sweep; in the time-domain view graph 0 draws the response. Keeps the
// values it drew, by trace position, and the reference curves until their
// format or x axis changes. GUI thread only.
#pragma once

#include "core/sweeppoint.h"
#include "core/timedomainsettings.h"
#include "core/tracesettings.h"

#include <QColor>
#include <QList>
#include <QVector>

class QCPAxis;
class QCustomPlot;

// What the trace graphs are drawn from.
struct TraceGraphInput {
    const QList<SweepPoint> &sweep;
    const QList<QList<SweepPoint>> &memories;
    const QList<TraceSettings> &traces;
    // The traces' value axes by position.
    const QList<QCPAxis *> &axes;
    bool pointAxis = false;
    // A thin pen while sweeping continuously.
    bool fastPaint = false;
};

class TraceGraphBuilder {
public:
    static constexpr int graphCount = 24;

    // Adds the 24 graphs, the first of the plot.
    explicit TraceGraphBuilder(QCustomPlot *plot);

    // The reference sweeps, their colours and which parameters each shows
    // (bit 0 S11, bit 1 S21); drawn again at the next rebuild.
    void setReferences(const QList<QList<SweepPoint>> &sweeps, const QList<QColor> &colours, const QList<int> &masks);

    // Hides every graph, then draws the traces with their memories and, when
    // there are traces, the references: in the first trace's format, else in
    // `referenceFormat`, on the first trace's value axis.
    void draw(const TraceGraphInput &in, int referenceFormat);
    // The time-domain response on the left axis; no trace values are kept.
    void drawTimeDomain(const QList<SweepPoint> &sweep, const TimeDomainSettings &settings);

    // The values drawn by trace position (NaN where not finite); empty in
    // the time-domain view.
    const QList<QList<double>> &values() const { return drawn; }
    // The value of a trace at a sweep point; NaN where nothing was drawn.
    double valueAt(int position, int index) const;

private:
    void hideAll();
    // Returns the format the references are drawn in.
    int drawTraces(const TraceGraphInput &in, int referenceFormat);
    void drawReferences(int format, bool pointAxis, QCPAxis *axis);

    QCustomPlot *plot;
    QList<QList<double>> drawn;
    QList<QList<SweepPoint>> references;
    QList<QColor> referenceColours;
    QList<int> referenceMasks;
    bool referencesDirty = true;
    // The format and x-axis kind the references were last drawn in.
    int referencesFormat = -1;
    bool referencesPointAxis = false;
};
