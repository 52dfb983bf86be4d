// The plot rebuild of a chart pane: everything the pane stores turned into
// the picture of its QCustomPlot, after every setter that changes it, by the
// parts that draw the curves, the axes, the legend and badges and the limits.
#include "charts/chartpane.h"

#include "charts/chartaxiscontroller.h"
#include "charts/limitlayer.h"
#include "charts/markerbadgelayer.h"
#include "charts/tracegraphbuilder.h"

#include <QElapsedTimer>
#include <cstdio>
#include <qcustomplot.h>

namespace {

bool timingRequested()
{
    static const bool on = qEnvironmentVariableIsSet("PELORIX_LOG_TIMING");
    return on;
}

} // namespace

void ChartPane::rebuildPlot()
{
    ++plotRebuildCount;
    const bool timing = timingRequested();
    QElapsedTimer clock;
    if (timing)
        clock.start();
    axes->followSweep(sweep);
    updateAutoScaleButton();
    if (!plot)
        return;
    if (sweep.isEmpty()) {
        // Before the first sweep the axes show the stimulus range and the
        // traces' scales; after it an empty sweep leaves the picture.
        if (sweepDrawn || timeDomain.enabled)
            return;
        rebuildFrequencyView();
        replotAfterRebuild(timing ? clock.nsecsElapsed() : -1);
        return;
    }
    sweepDrawn = true;
    if (timeDomain.enabled && smithMode == 0) {
        rebuildTimeDomainView();
        return;
    }
    rebuildFrequencyView();
    replotAfterRebuild(timing ? clock.nsecsElapsed() : -1);
}

void ChartPane::rebuildFrequencyView()
{
    const bool pointAxis = axes->pointAxis();
    axes->prepareFrequencyView();
    graphs->draw({sweep, memories, traces, axes->valueAxes(), pointAxis, fastPaint}, overlayFormat);
    const TraceScales scales = axes->fitScales(traces, graphs->values(), int(sweep.size()));
    axes->placeXRange(chartKeys(sweep, pointAxis));
    const ShownScales shown = axes->showScales(traces, scaleTraceNumber());
    badges->updateLegend(traces, scales, graphs->values(), markers, activeMarker, activeTrace);
    axes->placeRefArrows(traces, shown, scales);
    badges->placeBadges(traces, graphs->values(), markers, activeMarker, sweep, *axes);
    placedAxisRect = plot->axisRect(0)->rect();
    positionsPlaced = true;
    limits->update(traces, axes->valueAxes(), timeDomain.enabled, pointAxis);
}

void ChartPane::replotAfterRebuild(qint64 prepStartNs)
{
    if (prepStartNs < 0) {
        plot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    QElapsedTimer draw;
    draw.start();
    plot->replot(QCustomPlot::rpRefreshHint);
    std::fprintf(stderr, "TIMING paint: %d pts, %d traces, prep %lld ms, draw %lld ms\n", int(sweep.size()),
                 int(traces.size()), static_cast<long long>(prepStartNs / 1000000),
                 static_cast<long long>(draw.elapsed()));
}

void ChartPane::rebuildTimeDomainView()
{
    axes->prepareTimeDomainView(timeDomain);
    hideHover();
    graphs->drawTimeDomain(sweep, timeDomain);
    axes->showTimeDomainValues(timeDomain);
    badges->hideAll();
    axes->hideRefArrows();
    positionsPlaced = false;
    plot->rescaleAxes(true);
    axes->finishTimeDomainView(timeDomain);
    limits->update(traces, axes->valueAxes(), timeDomain.enabled, axes->pointAxis());
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPane::onPlotLaidOut()
{
    if (!axes->frequencyTickerShown())
        return;
    if (axes->refitXLabels())
        plot->replot(QCustomPlot::rpQueuedReplot);
    // Arrows and badges stand at pixels worked out for the rectangle of the
    // last rebuild; after a resize (or the first layout of a pane that has
    // no sweep yet) they are placed again.
    if (positionsPlaced && plot->axisRect(0)->rect() != placedAxisRect)
        QMetaObject::invokeMethod(this, &ChartPane::rebuildPlot, Qt::QueuedConnection);
}
