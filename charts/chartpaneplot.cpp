// The plot rebuild of a chart pane: everything the pane stores turned into
// the picture of its QCustomPlot, after every setter that changes it.
#include "charts/chartpane.h"

#include "charts/chartxticker.h"
#include "charts/markerbadge.h"
#include "core/axisstep.h"
#include "core/memorymath.h"
#include "core/readouttext.h"
#include "core/timedomain.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <limits>
#include <qcustomplot.h>

namespace {

constexpr int maxTraces = 8;
constexpr int memoryGraphBase = 8;
constexpr int overlayGraphBase = 16;
constexpr int maxOverlayGraph = 24;
constexpr int swrFormat = 6;
constexpr double traceLineWidth = 1.4;
constexpr double fastPaintLineWidth = 1.0;
constexpr double swrFloor = 1.0;
constexpr double swrCeiling = 30.0;
constexpr double cwSpanHz = 1.0;
constexpr double minTickStep = 1e-9;
constexpr double tdrFloor = 1e-12;
constexpr double tdrGammaLimit = 0.999;
constexpr double z0 = 50.0;
constexpr double refArrowInsetPx = 10.0;
constexpr double refArrowSlackPx = 2.0;
constexpr double refArrowFontScale = 0.9;
constexpr double refArrowMinPt = 6.0;
const QColor timeDomainColour(102, 208, 255);
const QColor missingOverlayColour(128, 128, 128);
const char *const sParamNames[] = {"S11", "S21", "S12", "S22"};

QPen curvePen(const QColor &colour, double width, Qt::PenStyle style)
{
    return QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
}

bool timingRequested()
{
    static const bool on = qEnvironmentVariableIsSet("PELORIX_LOG_TIMING");
    return on;
}

bool isRectangular(const TraceSettings &t)
{
    return !traceFormatInfo(t.format).polar;
}

QString sParamName(int index)
{
    return QString::fromLatin1(sParamNames[qBound(0, index, 3)]);
}

int traceNumberOf(const TraceSettings &t, int position)
{
    return t.traceNumber != 0 ? t.traceNumber : position + 1;
}

void finiteOrNan(QList<double> &values)
{
    for (double &v : values) {
        if (!std::isfinite(v))
            v = std::numeric_limits<double>::quiet_NaN();
    }
}

// The value axes' ticker: fixed divisions, labelled with the fewest digits
// that tell neighbouring ticks apart ("4.2", not "4.16667"), with the point.
class ValueTicker : public QCPAxisTickerFixed {
public:
    ValueTicker(const QCPRange &range, double step) : m_format(tickLabelFormat(range.lower, range.upper, step))
    {
        setTickStep(step);
        setScaleStrategy(QCPAxisTickerFixed::ssNone);
    }

protected:
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        return tickLabelText(tick, tickStep(), m_format);
    }

private:
    TickLabelFormat m_format;
};

QSharedPointer<QCPAxisTickerFixed> divisionTicker(const QCPRange &range)
{
    return QSharedPointer<QCPAxisTickerFixed>(
        new ValueTicker(range, qMax((range.upper - range.lower) / chartDivisions, minTickStep)));
}

} // namespace

void ChartPane::rebuildPlot()
{
    ++plotRebuildCount;
    const bool timing = timingRequested();
    QElapsedTimer clock;
    if (timing)
        clock.start();
    pointAxis =
        indexAxis || (sweep.size() >= 2 && std::abs(sweep.last().frequency - sweep.first().frequency) < cwSpanHz);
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
    plot->xAxis->setLabel(uiTr(pointAxis ? QStringLiteral("Sweep point") : QStringLiteral("Frequency (MHz)")));
    int overlayFmt = overlayFormat;
    const int n = sweep.size();
    QVector<double> keys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = xValueAt(i);
    plot->xAxis->setScaleType(logX ? QCPAxis::stLogarithmic : QCPAxis::stLinear);

    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setVisible(false);
    const int traceCount = traces.size();
    QList<double> perDiv(traceCount, 1.0);
    QList<double> lower(traceCount, 0.0);

    traceValues.clear();
    if (traceCount > 0) {
        traceValues.resize(traceCount);
        for (int k = 0; k < maxTraces && k < traceCount; ++k) {
            const TraceSettings &t = traces[k];
            if (!isRectangular(t))
                continue;
            if (n == 0) {
                // No sweep yet: the trace's own scale, or its format's default.
                if (t.autoScale) {
                    const TraceScale scale = defaultTraceScale(t.format);
                    perDiv[k] = scale.perDivision;
                    lower[k] = scale.referenceValue - scale.referencePosition * scale.perDivision;
                } else {
                    perDiv[k] = t.perDiv;
                    lower[k] = t.ref - t.refPos * t.perDiv;
                }
                QCPAxis *axis = k < valueAxes.size() ? valueAxes[k] : plot->yAxis;
                plot->graph(k)->setValueAxis(axis);
                axis->setRange(lower[k], lower[k] + chartDivisions * perDiv[k]);
                if (k == 0)
                    overlayFmt = t.format;
                continue;
            }
            const bool memoryValid = traceMemory(t, memories, n) != nullptr;
            QList<double> values = drawnTraceValues(sweep, memories, t);
            finiteOrNan(values);
            traceValues[k] = values;

            QCPGraph *graph = plot->graph(k);
            graph->setAdaptiveSampling(true);
            // While sweeping continuously the curve is a cosmetic 1 px line: a
            // wider pen without antialiasing goes through the raster engine's
            // slow stroker and shows no wider anyway.
            graph->setPen(
                curvePen(themedTraceColor(t.colour), fastPaint ? fastPaintLineWidth : traceLineWidth, Qt::SolidLine));
            graph->setName(QStringLiteral("TR%1 %2").arg(traceNumberOf(t, k)).arg(sParamName(t.sParam)));
            graph->setValueAxis(k < valueAxes.size() ? valueAxes[k] : plot->yAxis);
            graph->setData(keys, QVector<double>(values.cbegin(), values.cend()), false);
            graph->setVisible(true);
            if (k == 0)
                overlayFmt = t.format;

            if (t.autoScale) {
                const bool swr = t.format == swrFormat;
                const auto range = niceAxisRange(values, chartDivisions, swr ? swrFloor : 0.0, swr ? swrCeiling : 0.0);
                perDiv[k] = range.first;
                lower[k] = range.second;
            } else {
                perDiv[k] = t.perDiv;
                lower[k] = t.ref - t.refPos * t.perDiv;
            }
            graph->valueAxis()->setRange(lower[k], lower[k] + chartDivisions * perDiv[k]);

            // A quotient is drawn relative to its memory; the memory itself
            // would stand on another scale.
            if (memoryValid && t.mathMode != MemoryMath::DividedByMemory && memoryGraphBase + k < plot->graphCount()) {
                const QList<SweepPoint> &memSweep = memories[t.memorySlot];
                QList<double> mem = traceValuesForParam(memSweep, t.sParam, t.format);
                QVector<double> memKeys(memSweep.size());
                for (int i = 0; i < memSweep.size(); ++i)
                    memKeys[i] = pointAxis ? i + 1 : memSweep[i].frequency / 1e6;
                finiteOrNan(mem);
                QCPGraph *memGraph = plot->graph(memoryGraphBase + k);
                memGraph->setAdaptiveSampling(true);
                memGraph->setPen(curvePen(themedTraceColor(t.colour).lighter(115), 1, Qt::DashLine));
                memGraph->setValueAxis(graph->valueAxis());
                memGraph->setData(memKeys, QVector<double>(mem.cbegin(), mem.cend()), false);
                memGraph->setVisible(true);
            }
        }

        // Reference overlays: two graphs per reference sweep, at most four.
        // Curves drawn in another format or against another x axis are stale.
        if (overlayFmt != overlayBuiltFormat || pointAxis != overlayBuiltPointAxis)
            overlayDirty = true;
        for (int r = 0; r < overlaySweeps.size() && overlayGraphBase + 1 + 2 * r <= maxOverlayGraph; ++r) {
            const int mask = r < overlayMasks.size() ? overlayMasks[r] : 3;
            const QList<SweepPoint> &ref = overlaySweeps[r];
            if (!overlayDirty) {
                // A reference that was not drawable left its graphs as they were.
                const bool drawable = ref.size() >= 2;
                plot->graph(overlayGraphBase + 2 * r)->setVisible(drawable && (mask & 1));
                plot->graph(overlayGraphBase + 1 + 2 * r)->setVisible(drawable && (mask & 2));
                continue;
            }
            if (mask == 0 || ref.size() < 2)
                continue;
            QVector<double> refKeys(ref.size());
            for (int i = 0; i < ref.size(); ++i)
                refKeys[i] = pointAxis ? i + 1 : ref[i].frequency / 1e6;
            const QColor colour = r < overlayColours.size() ? overlayColours[r] : missingOverlayColour;
            QCPAxis *axis = valueAxes.isEmpty() ? plot->yAxis : valueAxes.first();
            for (int bit = 0; bit < 2; ++bit) {
                if (!(mask & (1 << bit)))
                    continue;
                QList<double> values = ::traceValues(ref, bit == 0, overlayFmt);
                finiteOrNan(values);
                QCPGraph *graph = plot->graph(overlayGraphBase + bit + 2 * r);
                graph->setAdaptiveSampling(true);
                graph->setPen(curvePen(colour, 1, bit == 0 ? Qt::DotLine : Qt::DashDotLine));
                graph->setValueAxis(axis);
                graph->setData(refKeys, QVector<double>(values.cbegin(), values.cend()), false);
                graph->setVisible(true);
            }
        }
        if (overlayDirty) {
            overlayBuiltFormat = overlayFmt;
            overlayBuiltPointAxis = pointAxis;
        }
        overlayDirty = false;
    }

    if (pointAxis && keys.size() >= 2) {
        plot->xAxis->setRange(1, keys.size());
    } else if (keys.size() >= 2) {
        const double low = xRangeSet ? xRangeMin : keys.first();
        const double high = xRangeSet ? xRangeMax : keys.last();
        if (high > low)
            plot->xAxis->setRange(low, high);
    } else if (n == 0 && !pointAxis && xRangeSet) {
        plot->xAxis->setRange(xRangeMin, xRangeMax);
    }

    const int scaleNumber = scaleTraceNumber();
    int d = -1;
    for (int k = 0; k < traceCount; ++k) {
        if (traces[k].traceNumber == scaleNumber && isRectangular(traces[k])) {
            d = k;
            break;
        }
    }
    if (d < 0) {
        for (int k = 0; k < traceCount; ++k) {
            if (isRectangular(traces[k])) {
                d = k;
                break;
            }
        }
    }
    int e = -1;
    for (int k = 0; k < traceCount && k < maxTraces; ++k) {
        if (k != d && isRectangular(traces[k]) && plot->graph(k)->visible()) {
            e = k;
            break;
        }
    }
    auto axisOf = [this](int k) { return k < valueAxes.size() ? valueAxes[k] : plot->yAxis; };

    const UiPalette &palette = uiPalette();
    plot->yAxis->setLabel(QString());
    if (d >= 0) {
        plot->yAxis->setRange(axisOf(d)->range());
        plot->yAxis->setTickLabelColor(themedTraceColor(traces[d].colour));
        plot->yAxis->setTickLabelFont(plot->yAxis2->tickLabelFont());
    }
    if (e >= 0) {
        QCPAxis *right = plot->yAxis2;
        right->setRange(axisOf(e)->range());
        right->setVisible(true);
        right->setTickLabels(true);
        right->setTicks(true);
        right->setSubTicks(true);
        right->setLabel(QString());
        right->setBasePen(QPen(palette[UiColour::AxisLine]));
        right->setTickPen(QPen(palette[UiColour::AxisTick]));
        right->setTickLabelColor(themedTraceColor(traces[e].colour));
        right->setLabelColor(themedTraceColor(traces[e].colour));
    } else {
        plot->yAxis2->setVisible(false);
    }

    // Tickers. The x ticker places ten divisions from start to stop and
    // labels as many as fit at the width the plot is drawn at.
    xTicker->setScale(pointAxis  ? ChartXTicker::Scale::PointNumbers
                          : logX ? ChartXTicker::Scale::Logarithmic
                                 : ChartXTicker::Scale::Linear);
    if (plot->xAxis->ticker() != xTicker)
        plot->xAxis->setTicker(xTicker);
    plot->xAxis->setNumberFormat(pointAxis ? QStringLiteral("f") : QStringLiteral("gbd"));
    plot->xAxis->setNumberPrecision(pointAxis ? 0 : 6);
    plot->yAxis->setTicker(divisionTicker(plot->yAxis->range()));
    if (e >= 0)
        plot->yAxis2->setTicker(divisionTicker(plot->yAxis2->range()));

    // Legend lines.
    const ChartMarker *active = nullptr;
    for (const ChartMarker &m : qAsConst(markers)) {
        if (m.number == activeMarker && m.pointIndex >= 0) {
            active = &m;
            break;
        }
    }
    for (int k = 0; k < legendTexts.size(); ++k) {
        QCPItemText *item = legendTexts[k];
        if (k >= traceCount || !isRectangular(traces[k])) {
            item->setVisible(false);
            continue;
        }
        const TraceSettings &t = traces[k];
        const TraceFormatInfo &info = traceFormatInfo(t.format);
        const double refShown = t.autoScale ? lower[k] + perDiv[k] * t.refPos : t.ref;
        // One pass, so that no filled-in text is scanned for placeholders.
        QString text = QStringLiteral("TR%1 %2 %3 %4%5/%6%7%5")
                           .arg(QString::number(traceNumberOf(t, k)), sParamName(t.sParam), info.name,
                                QString::number(perDiv[k], 'g', 4), info.unit, uiTr(QStringLiteral("ref")),
                                QString::number(refShown, 'g', 4));
        if (active && k < traceValues.size() && active->pointIndex < traceValues[k].size()
            && !std::isnan(traceValues[k][active->pointIndex]))
            text += QStringLiteral("  M%1 %2")
                        .arg(active->number)
                        .arg(formatMarkerValue(t.format, traceValues[k][active->pointIndex]));
        item->setText(text);
        item->setColor(themedTraceColor(t.colour));
        QFont font = item->font();
        font.setWeight(traceNumberOf(t, k) == activeTrace ? QFont::Bold : QFont::Normal);
        item->setFont(font);
        item->setVisible(true);
    }

    placeRefLabel(refArrowLeft, d, plot->yAxis, true, perDiv, lower);
    placeRefLabel(refArrowRight, e, plot->yAxis2, false, perDiv, lower);

    // Marker badges: the triangle's tip on the data point.
    for (int m = 0; m < maxTraces; ++m) {
        for (int t = 0; t < maxTraces; ++t) {
            bool shown = m < markers.size() && markers[m].pointIndex >= 0 && markers[m].pointIndex < n && t < traceCount
                && plot->graph(t)->visible() && t < traceValues.size() && markers[m].pointIndex < traceValues[t].size()
                && std::isfinite(traceValues[t][markers[m].pointIndex]);
            if (!shown) {
                if (QCPItemPixmap *badge = markerBadges.value(8 * m + t))
                    badge->setVisible(false);
                continue;
            }
            QCPItemPixmap *badge = shownMarkerBadge(8 * m + t);
            const ChartMarker &mk = markers[m];
            badge->setPixmap(markerBadgePixmap(mk.number, traces[t].colour, palette[UiColour::ChartBackground],
                                               mk.number == activeMarker, mk.delta));
            const double px = plot->xAxis->coordToPixel(xValueAt(mk.pointIndex));
            const double py = axisOf(t)->coordToPixel(traceValues[t][mk.pointIndex]);
            badge->topLeft->setCoords(px - markerBadgeWidth / 2.0, py - markerBadgeTipY);
            badge->bottomRight->setCoords(px - markerBadgeWidth / 2.0 + markerBadgeWidth,
                                          py - markerBadgeTipY + markerBadgeHeight);
            badge->setVisible(true);
        }
    }
    placedAxisRect = plot->axisRect(0)->rect();
    positionsPlaced = true;
    updateLimitDisplay();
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
    plot->xAxis->setScaleType(QCPAxis::stLinear);
    plot->xAxis->setLabel(uiTr(timeDomain.xAxis != 0 ? QStringLiteral("Distance (m)") : QStringLiteral("Time (s)")));
    // The frequency view's tickers have steps and end labels in MHz or point
    // numbers; seconds and metres get QCustomPlot's own ticker and format.
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot->xAxis->setNumberFormat(QStringLiteral("gbd"));
    plot->xAxis->setNumberPrecision(6);
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->setVisible(false);
    // Graph 0 holds the response now, in seconds or metres: nothing may read
    // it as the values of a trace at a sweep point.
    traceValues.clear();
    hideHover();
    const QList<TimeDomainPoint> response = timeDomainTransform(sweep, timeDomain);
    QVector<double> keys;
    QVector<double> values;
    keys.reserve(response.size());
    values.reserve(response.size());
    for (const TimeDomainPoint &p : response) {
        keys.append(timeDomain.xAxis != 0 ? p.distance : p.time);
        if (timeDomain.yAxis == 1) {
            values.append(20.0 * std::log10(std::abs(p.value) + tdrFloor));
        } else if (timeDomain.yAxis == 2) {
            const double g = qBound(-tdrGammaLimit, p.value, tdrGammaLimit);
            values.append(z0 * (1.0 + g) / (1.0 - g));
        } else {
            values.append(p.value);
        }
    }
    QCPGraph *graph = plot->graph(0);
    graph->setValueAxis(plot->yAxis);
    graph->setPen(curvePen(timeDomainColour, 1.4, Qt::SolidLine));
    graph->setData(keys, values, false);
    graph->setVisible(true);
    plot->yAxis2->setVisible(false);
    plot->yAxis->setLabel(uiTr(timeDomain.yAxis == 1       ? QStringLiteral("TDR (dB)")
                                   : timeDomain.yAxis == 2 ? QStringLiteral("Impedance (\u03A9)")
                                                           : QStringLiteral("TDR")));
    for (QCPItemText *item : qAsConst(legendTexts))
        item->setVisible(false);
    for (QCPItemPixmap *badge : qAsConst(markerBadges))
        badge->setVisible(false);
    refArrowLeft->setVisible(false);
    refArrowRight->setVisible(false);
    positionsPlaced = false;
    plot->rescaleAxes(true);
    // The frequency view's divisions were cut for its own scale (10 dB
    // steps would leave a reflection of 0 to 1 with the one label "0"): the
    // response gets steps of its own.
    plot->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot->yAxis->setNumberFormat(QStringLiteral("gbd"));
    plot->yAxis->setNumberPrecision(6);
    if (timeDomain.xAxis == 1 && timeDomain.maxDistance > 0)
        plot->xAxis->setRange(0, timeDomain.maxDistance);
    updateLimitDisplay();
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPane::placeRefLabel(QCPItemText *arrow, int k, QCPAxis *axis, bool left, const QList<double> &perDiv,
                              const QList<double> &lower)
{
    if (!arrow)
        return;
    if (k < 0 || k >= traces.size() || !axis || !axis->visible() || !isRectangular(traces[k])) {
        arrow->setVisible(false);
        return;
    }
    const TraceSettings &t = traces[k];
    const double value = t.autoScale ? lower[k] + perDiv[k] * t.refPos : t.ref;
    const double y = axis->coordToPixel(value);
    const QRect rect = plot->axisRect(0)->rect();
    if (!std::isfinite(y) || y < rect.top() - refArrowSlackPx || y > rect.bottom() + refArrowSlackPx) {
        arrow->setVisible(false);
        return;
    }
    arrow->position->setCoords(left ? refArrowInsetPx : plot->width() - refArrowInsetPx, y);
    arrow->setColor(themedTraceColor(t.colour));
    static const QFont baseFont = arrow->font();
    QFont font = baseFont;
    font.setPointSizeF(qMax(baseFont.pointSizeF() * refArrowFontScale, refArrowMinPt));
    font.setWeight(QFont::Bold);
    arrow->setFont(font);
    arrow->setVisible(true);
}
