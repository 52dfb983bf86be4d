/*
 * Works out the scale of the traces and puts it on the plot's axes, tickers and reference arrows.
 * In the frequency view fitScales gives the hidden value axes their ranges, showScales copies up
 * to two of them to the left and right axes, and placeRefArrows turns reference values into pixels
 * on those axes, so they have to run in that order. The x state (logarithmic, point numbers,
 * stimulus range) is kept apart from the plot and works without one. The scale tools and the
 * gutter drag leave the axes alone and hand back a ScaleRequest for the caller to apply.
 */
#include "charts/chartaxiscontroller.h"

#include "charts/chartcommon.h"
#include "charts/chartxticker.h"
#include "core/axisstep.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <cmath>
#include <qcustomplot.h>

namespace {

// A standing wave ratio cannot be below 1, so an automatic SWR scale is given that floor.
constexpr double swrFloor = 1.0;
constexpr double swrCeiling = 30.0;
// A sweep whose first and last frequencies differ by less than this counts as staying on one
// frequency.
constexpr double cwSpanHz = 1.0;
// A range without height would give a tick step of 0, which QCPAxisTickerFixed refuses.
constexpr double minTickStep = 1e-9;
constexpr double refArrowInsetPx = 10.0;
// Tolerance for a reference on the top or bottom edge, whose pixel may round to just outside the
// axis rectangle.
constexpr double refArrowSlackPx = 2.0;
constexpr double refArrowFontScale = 0.9;
constexpr double refArrowMinPt = 6.0;

// The value axes' ticker: fixed divisions, labelled with the fewest digits
// that tell neighbouring ticks apart ("4.2", not "4.16667"), with the point.
class ValueTicker : public QCPAxisTickerFixed {
public:
    // The label format is worked out once from this range and step, so an axis with a new range
    // needs a new ticker.
    ValueTicker(const QCPRange &range, double step) : m_format(tickLabelFormat(range.lower, range.upper, step))
    {
        setTickStep(step);
        // The other strategies may change the step to limit the tick count; then the ticks would
        // leave the divisions and the digits chosen for the step would no longer suit them.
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

// Cuts the range into equal divisions. With ten of them, a range of -80 to 20 gives a step of 10.
QSharedPointer<QCPAxisTickerFixed> divisionTicker(const QCPRange &range)
{
    return QSharedPointer<QCPAxisTickerFixed>(
        new ValueTicker(range, qMax((range.upper - range.lower) / chartDivisions, minTickStep)));
}

QString frequencyAxisLabel(bool pointAxis)
{
    return uiTr(pointAxis ? QStringLiteral("Sweep point") : QStringLiteral("Frequency (MHz)"));
}

} // namespace

// With a null plot the ticker, the axis list and the arrows stay empty, and only the x state is
// usable.
ChartAxisController::ChartAxisController(QCustomPlot *plot) : plot(plot)
{
    if (!plot)
        return;
    plot->xAxis->setLabel(frequencyAxisLabel(points));
    xTicker.reset(new ChartXTicker(plot->xAxis));
    plot->xAxis->setTicker(xTicker);
    // The loop runs over the addresses of the two members, so it both fills them and can tell by
    // address which glyph an arrow needs. The plot owns the items.
    for (QCPItemText **arrow : {&arrowLeft, &arrowRight}) {
        *arrow = new QCPItemText(plot);
        (*arrow)->setText(arrow == &arrowLeft ? QStringLiteral("\u25B6") : QStringLiteral("\u25C0"));
        (*arrow)->setClipToAxisRect(false);
        (*arrow)->setPositionAlignment(Qt::AlignCenter);
        (*arrow)->position->setType(QCPItemPosition::ptAbsolute);
        (*arrow)->setVisible(false);
    }
    // These axes are never drawn. They hold one range per trace position, so traces with different
    // units can share the axis rectangle.
    QCPAxisRect *rect = plot->axisRect(0);
    for (int i = 0; i < chartMaxTraces; ++i) {
        QCPAxis *axis = rect->addAxis(QCPAxis::atRight);
        axis->setVisible(false);
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->setSubTicks(false);
        axes.append(axis);
    }
    // The right axis stays hidden until showScales finds a second trace for it.
    plot->yAxis2->setVisible(false);
    plot->yAxis2->setLabel(QString());
    plot->yAxis2->setTickLabelFont(plot->yAxis->tickLabelFont());
}

bool ChartAxisController::setLogX(bool on)
{
    if (on == logX)
        return false;
    logX = on;
    return true;
}

// Stores the request only; the axis changes to point numbers when followSweep next runs.
bool ChartAxisController::setIndexAxis(bool on)
{
    if (on == indexAxis)
        return false;
    indexAxis = on;
    return true;
}

void ChartAxisController::followSweep(const QList<SweepPoint> &sweep)
{
    // At least two points are needed to recognise a CW sweep, so an empty or one-point sweep stays
    // on the frequency axis unless point numbers were asked for.
    points = indexAxis || (sweep.size() >= 2 && std::abs(sweep.last().frequency - sweep.first().frequency) < cwSpanHz);
}

void ChartAxisController::setXRange(double lowMHz, double highMHz)
{
    // Written as a negation so that NaN limits are turned away too.
    if (!(lowMHz < highMHz))
        return;
    // Repeating the same range, give or take rounding, leaves the axis untouched, so a zoom of the
    // x axis is not undone by it.
    if (rangeSet && qFuzzyCompare(lowMHz, rangeMin) && qFuzzyCompare(highMHz, rangeMax)) {
        rangeMin = lowMHz;
        rangeMax = highMHz;
        return;
    }
    rangeMin = lowMHz;
    rangeMax = highMHz;
    rangeSet = true;
    if (plot && plot->xAxis)
        plot->xAxis->setRange(lowMHz, highMHz);
}

double ChartAxisController::xValueAt(const QList<SweepPoint> &sweep, int index) const
{
    // Point numbers start at 1, as in chartKeys: index 0 gives 1.
    if (points)
        return index + 1;
    if (index >= 0 && index < sweep.size())
        return sweep[index].frequency / 1e6;
    return 0.0;
}

QCPAxis *ChartAxisController::valueAxisOf(int position) const
{
    if (position >= 0 && position < axes.size())
        return axes[position];
    return plot ? plot->yAxis : nullptr;
}

// Needs a plot, and followSweep before it, because the label depends on whether the axis shows
// point numbers.
void ChartAxisController::prepareFrequencyView()
{
    plot->xAxis->setLabel(frequencyAxisLabel(points));
    plot->xAxis->setScaleType(logX ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
}

TraceScales ChartAxisController::fitScales(const QList<TraceSettings> &traces, const QList<QList<double>> &values,
                                           int sweepPoints)
{
    const int count = int(traces.size());
    // There is an entry for each trace, so positions match the trace list. Polar traces keep 1 per
    // division from 0, which stands for no scale of their own.
    TraceScales scales{QList<double>(count, 1.0), QList<double>(count, 0.0)};
    // Stops at chartMaxTraces, the number of value axes the constructor made.
    for (int k = 0; k < chartMaxTraces && k < count; ++k) {
        const TraceSettings &t = traces[k];
        if (!isRectangularTrace(t))
            continue;
        double &perDiv = scales.perDiv[k];
        double &lower = scales.lower[k];
        if (sweepPoints == 0 && t.autoScale) {
            // No sweep yet: the format's default scale.
            const TraceScale scale = defaultTraceScale(t.format);
            perDiv = scale.perDivision;
            lower = scale.referenceValue - scale.referencePosition * scale.perDivision;
        } else if (t.autoScale) {
            // The limits are passed for SWR alone; other formats pass 0 for both. A position
            // without values gives niceAxisRange an empty list.
            const bool swr = t.format == TraceFormat::Swr;
            const auto range =
                niceAxisRange(values.value(k), chartDivisions, swr ? swrFloor : 0.0, swr ? swrCeiling : 0.0);
            perDiv = range.first;
            lower = range.second;
        } else {
            perDiv = t.perDiv;
            // The reference lies refPos divisions above the bottom: ref 0 at division 8 with 10
            // per division puts the bottom at 0 - 8 * 10 = -80.
            lower = t.ref - t.refPos * t.perDiv;
        }
        // The height is a whole number of divisions, so divisionTicker gets perDiv back when it
        // divides the range again.
        valueAxisOf(k)->setRange(lower, lower + chartDivisions * perDiv);
    }
    return scales;
}

// A single key leaves the range as it is, since one point has no width to show.
void ChartAxisController::placeXRange(const QVector<double> &keys)
{
    if (points && keys.size() >= 2) {
        // From the first to the last point number: 201 keys give 1 to 201.
        plot->xAxis->setRange(1, keys.size());
    } else if (keys.size() >= 2) {
        // The stimulus range that was set wins over the sweep's own ends.
        const double low = rangeSet ? rangeMin : keys.first();
        const double high = rangeSet ? rangeMax : keys.last();
        if (high > low)
            plot->xAxis->setRange(low, high);
    } else if (keys.isEmpty() && !points && rangeSet) {
        // Without a sweep the axis can already show the stimulus range.
        plot->xAxis->setRange(rangeMin, rangeMax);
    }
}

// Graph k has to exist for trace k before this runs, because the search for the right-hand scale
// asks the graphs whether they are visible.
ShownScales ChartAxisController::showScales(const QList<TraceSettings> &traces, int scaleTraceNumber)
{
    const int count = int(traces.size());
    ShownScales shown;
    for (int k = 0; k < count; ++k) {
        if (traces[k].traceNumber == scaleTraceNumber && isRectangularTrace(traces[k])) {
            shown.left = k;
            break;
        }
    }
    // The scale trace is missing or polar: the first rectangular trace takes the left axis.
    for (int k = 0; k < count && shown.left < 0; ++k) {
        if (isRectangularTrace(traces[k]))
            shown.left = k;
    }
    for (int k = 0; k < count && k < chartMaxTraces; ++k) {
        if (k != shown.left && isRectangularTrace(traces[k]) && plot->graph(k)->visible()) {
            shown.right = k;
            break;
        }
    }

    const UiPalette &palette = uiPalette();
    plot->yAxis->setLabel(QString());
    if (shown.left >= 0) {
        // Copies the range fitScales set, so a call before it would show the previous scale.
        plot->yAxis->setRange(valueAxisOf(shown.left)->range());
        plot->yAxis->setTickLabelColor(themedTraceColor(traces[shown.left].colour));
        plot->yAxis->setTickLabelFont(plot->yAxis2->tickLabelFont());
    }
    QCPAxis *right = plot->yAxis2;
    if (shown.right >= 0) {
        const QColor colour = themedTraceColor(traces[shown.right].colour);
        right->setRange(valueAxisOf(shown.right)->range());
        right->setVisible(true);
        right->setTickLabels(true);
        right->setTicks(true);
        right->setSubTicks(true);
        right->setLabel(QString());
        right->setBasePen(QPen(palette[UiColour::AxisLine]));
        right->setTickPen(QPen(palette[UiColour::AxisTick]));
        right->setTickLabelColor(colour);
        right->setLabelColor(colour);
    } else {
        right->setVisible(false);
    }

    // Tickers. The x ticker places ten divisions from start to stop and
    // labels as many as fit at the width the plot is drawn at.
    xTicker->setScale(points     ? ChartXTicker::Scale::PointNumbers
                          : logX ? ChartXTicker::Scale::Logarithmic
                                 : ChartXTicker::Scale::Linear);
    // The time-domain view puts another ticker on the x axis; this brings the frequency view's
    // back.
    if (plot->xAxis->ticker() != xTicker)
        plot->xAxis->setTicker(xTicker);
    // Point numbers are written as plain integers; frequencies get up to six significant digits.
    plot->xAxis->setNumberFormat(points ? QStringLiteral("f") : QStringLiteral("gbd"));
    plot->xAxis->setNumberPrecision(points ? 0 : 6);
    // Comes after the ranges are set, because the ticker takes its step and digits from them.
    plot->yAxis->setTicker(divisionTicker(plot->yAxis->range()));
    if (shown.right >= 0)
        right->setTicker(divisionTicker(right->range()));
    return shown;
}

void ChartAxisController::placeRefArrows(const QList<TraceSettings> &traces, const ShownScales &shown,
                                         const TraceScales &scales)
{
    placeRefArrow(arrowLeft, shown.left, plot->yAxis, true, traces, scales);
    placeRefArrow(arrowRight, shown.right, plot->yAxis2, false, traces, scales);
}

void ChartAxisController::placeRefArrow(QCPItemText *arrow, int k, QCPAxis *axis, bool left,
                                        const QList<TraceSettings> &traces, const TraceScales &scales)
{
    if (!arrow)
        return;
    // Position -1 means the axis shows no trace. Other positions index `scales` directly, so it
    // must come from the same trace list.
    if (k < 0 || k >= traces.size() || !axis || !axis->visible() || !isRectangularTrace(traces[k])) {
        arrow->setVisible(false);
        return;
    }
    const TraceSettings &t = traces[k];
    // An automatic scale has its own reference value: bottom -80, 10 per division and position 8
    // give 0. On a manual scale the trace's reference is that value already.
    const double value = t.autoScale ? scales.lower[k] + scales.perDiv[k] * t.refPos : t.ref;
    const double y = axis->coordToPixel(value);
    const QRect rect = plot->axisRect(0)->rect();
    // The finite test is needed because NaN fails both comparisons and would otherwise count as
    // inside.
    if (!std::isfinite(y) || y < rect.top() - refArrowSlackPx || y > rect.bottom() + refArrowSlackPx) {
        arrow->setVisible(false);
        return;
    }
    arrow->position->setCoords(left ? refArrowInsetPx : plot->width() - refArrowInsetPx, y);
    arrow->setColor(themedTraceColor(t.colour));
    // Read once and kept, because the arrow's own font is overwritten below. Scaling that again at
    // each call would shrink 10 pt to 9, then 8.1, and so on.
    static const QFont baseFont = arrow->font();
    QFont font = baseFont;
    // A font sized in pixels reports -1 points; the minimum covers that case too.
    font.setPointSizeF(qMax(baseFont.pointSizeF() * refArrowFontScale, refArrowMinPt));
    font.setWeight(QFont::Bold);
    arrow->setFont(font);
    arrow->setVisible(true);
}

void ChartAxisController::hideRefArrows()
{
    if (arrowLeft)
        arrowLeft->setVisible(false);
    if (arrowRight)
        arrowRight->setVisible(false);
}

void ChartAxisController::prepareTimeDomainView(const TimeDomainSettings &settings)
{
    // Time and distance may start at 0, which a logarithmic axis cannot show. The logarithmic
    // setting itself is kept, and prepareFrequencyView applies it again.
    plot->xAxis->setScaleType(QCPAxis::stLinear);
    plot->xAxis->setLabel(uiTr(settings.xAxis != 0 ? QStringLiteral("Distance (m)") : QStringLiteral("Time (s)")));
    // The frequency view's tickers have steps and end labels in MHz or point
    // numbers; seconds and metres get QCustomPlot's own ticker and format.
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot->xAxis->setNumberFormat(QStringLiteral("gbd"));
    plot->xAxis->setNumberPrecision(6);
}

void ChartAxisController::showTimeDomainValues(const TimeDomainSettings &settings)
{
    plot->yAxis2->setVisible(false);
    plot->yAxis->setLabel(uiTr(settings.yAxis == 1       ? QStringLiteral("TDR (dB)")
                                   : settings.yAxis == 2 ? QStringLiteral("Impedance (\u03A9)")
                                                         : QStringLiteral("TDR")));
}

void ChartAxisController::finishTimeDomainView(const TimeDomainSettings &settings)
{
    // The frequency view's divisions were cut for its own scale (10 dB
    // steps would leave a reflection of 0 to 1 with the one label "0"): the
    // response gets steps of its own.
    plot->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot->yAxis->setNumberFormat(QStringLiteral("gbd"));
    plot->yAxis->setNumberPrecision(6);
    // Without a positive maximum distance the range from the rescale stays.
    if (settings.xAxis == 1 && settings.maxDistance > 0)
        plot->xAxis->setRange(0, settings.maxDistance);
}

bool ChartAxisController::frequencyTickerShown() const
{
    return plot && plot->xAxis->ticker() == xTicker;
}

bool ChartAxisController::refitXLabels()
{
    if (!frequencyTickerShown())
        return false;
    // The x labels were fitted before the layout of this paint; when the axis
    // came out longer or shorter, fit them again to what it is now.
    const double length = plot->axisRect(0)->rect().width();
    // Differences below a pixel are ignored, so a settled layout asks for no further replot. The
    // labels are refitted only when the length test passes, and the result is then up to
    // setLengthHint.
    return length > 0 && std::abs(length - xTicker->lengthUsedPx()) >= 1.0 && xTicker->setLengthHint(length);
}

std::optional<ScaleRequest> ChartAxisController::scaleAction(int code, const TraceSettings &t, const QCPAxis *axis)
{
    double perDiv = t.perDiv;
    double ref = t.ref;
    if (t.autoScale) {
        if (code == ScaleAction::Auto) {
            // Back to the manual scale the trace keeps.
            return ScaleRequest{false, perDiv, ref};
        }
        // A zoom or move starts from the scale on screen.
        if (!axis)
            return std::nullopt;
        const QCPRange range = axis->range();
        const double span = range.upper - range.lower;
        // An empty or NaN range offers no scale to start from.
        if (!(span > 0.0))
            return std::nullopt;
        // With ten divisions, an axis from -80 to 20 and refPos 8 give 10 per division and a
        // reference of -80 + 8 * 10 = 0.
        perDiv = span / chartDivisions;
        ref = range.lower + perDiv * t.refPos;
    } else if (code == ScaleAction::Auto) {
        return ScaleRequest{true, perDiv, ref};
    }
    // A zoom changes the step and keeps the reference value, so the trace grows or shrinks around
    // its reference line.
    switch (code) {
    case ScaleAction::ZoomIn:
        perDiv = niceScaleStep(perDiv, -1);
        break;
    case ScaleAction::ZoomOut:
        perDiv = niceScaleStep(perDiv, +1);
        break;
    case ScaleAction::MoveUp:
        // The reference keeps its division, so a lower reference value
        // lifts the trace.
        ref -= perDiv;
        break;
    case ScaleAction::MoveDown:
        ref += perDiv;
        break;
    default:
        return std::nullopt;
    }
    // Any zoom or move ends automatic scaling, since a refit would discard it.
    return ScaleRequest{false, perDiv, ref};
}

bool ChartAxisController::beginGutterDrag(double y, int position, const TraceSettings &trace)
{
    const QCPAxis *axis = valueAxisOf(position);
    if (!axis)
        return false;
    const QCPRange range = axis->range();
    const double span = range.upper - range.lower;
    if (!(span > 0.0))
        return false;
    dragging = true;
    dragStartY = int(y);
    // Frozen for the whole drag: the travel is counted from the start, so measuring it on an axis
    // that already moved would count it twice.
    dragPerDiv = span / chartDivisions;
    dragStartRef = range.lower + dragPerDiv * trace.refPos;
    return true;
}

// The height must be above 0, since the travel is divided by the height of a division. At 400 px
// and ten divisions one is 40 px, so 80 px downwards at 10 per division adds 20 to the reference.
// A higher reference lowers the trace, which thus follows the mouse.
ScaleRequest ChartAxisController::gutterDragScale(double y, double axisHeightPx) const
{
    // One division of mouse travel moves the reference by one frozen division.
    const double division = axisHeightPx / double(chartDivisions);
    return ScaleRequest{false, dragPerDiv, (y - dragStartY) / division * dragPerDiv + dragStartRef};
}
