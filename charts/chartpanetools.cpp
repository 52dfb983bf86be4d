// What a chart pane does with the user: the scale tools and the mouse wheel
// and drag in the axis gutter, picking traces and markers, dragging a marker,
// asking for a marker and its menu, the hover read-out, the theme and the PNG
// export. The pane applies none of these edits itself: it asks through its
// signals and shows what the window hands back.
#include "charts/chartpane.h"
#include "charts/pngfile.h"
#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"

#include "core/axisstep.h"
#include "core/markersearch.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace {

constexpr int toolSpacing = 2;
constexpr int traceComboMinWidth = 76;
// Together with the minimum width this keeps the combo's size within 76 to 130 px, however long
// the entries are.
constexpr int traceComboMaxWidth = 130;
constexpr int comboMinimumContents = 7;
// Hit distances in device-independent pixels.
constexpr double traceHitPx = 12.0;
// Slightly wider than the reach for a trace, as a marker is a single point to hit. It serves both
// picking a marker and starting to drag the active one.
constexpr double markerHitPx = 14.0;
// Lets a gutter drag start a little above the axis rectangle; there is no such slack below it.
constexpr int gutterPressSlackPx = 4;
// Slack above and below the axis rectangle for a double click beside the axes.
constexpr int besideAxisSlackPx = 6;
// The hover read-out box: a text line is 15 px high and a character about
// 7 px wide; 12 px from the cursor, texts 6 px inside the box.
constexpr int hoverLinePx = 15;
constexpr int hoverCharPx = 7;
constexpr int hoverPaddingPx = 12;
constexpr int hoverOffsetPx = 12;
constexpr int hoverInsetPx = 6;
// Stands for a value that doesn't exist. Callers test with std::isfinite, so a missing value and a
// non-finite sample are passed over in the same way.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace ScaleAction {
// The codes travel as plain int from the buttons and the wheel to applyScaleAction, which ignores
// a number it doesn't know.
enum Code : int { ZoomIn = 0, ZoomOut = 1, MoveUp = 2, MoveDown = 3, Auto = 4 };
} // namespace ScaleAction

// An index outside the table is moved to its nearest end, so -1 reads S11 and 7 reads S22.
QString sParamName(int index)
{
    static const char *const names[] = {"S11", "S21", "S12", "S22"};
    return QString::fromLatin1(names[qBound(0, index, 3)]);
}

// A trace numbered 0 goes by its place in the list, counted from one: position 2 gives number 3.
// Hit tests and the search for the scale trace share this rule, so both name a trace alike.
int traceNumberOf(const TraceSettings &t, int position)
{
    return t.traceNumber != 0 ? t.traceNumber : position + 1;
}

// Decibels and degrees get two fixed decimals, other units four significant digits: -12.3456 dB
// becomes -12.35dB and 1.23456 becomes 1.235. A value that is not finite shows as a dash without
// its unit.
QString hoverValueText(double value, const QString &unit)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    const bool twoDecimals = unit == QLatin1String("dB") || unit == QStringLiteral("\u00B0");
    return (twoDecimals ? QString::number(value, 'f', 2) : QString::number(value, 'g', 4)) + unit;
}

} // namespace

// --- Tool strips ------------------------------------------------------------------

QToolButton *ChartPane::makeScaleButton(QWidget *strip, const QString &text, const QString &tip, int code)
{
    QToolButton *button = makeViewButton(strip, text, tip);
    // The clicked signal comes from the user's click and not from setChecked, so code that updates
    // the Auto button's check mark doesn't set off a scale change.
    connect(button, &QToolButton::clicked, this, [this, code] { applyScaleAction(code); });
    return button;
}

// The strip must already have its layout, because the button is added to it here. The strip owns
// the button, and the button takes no keyboard focus from the chart.
QToolButton *ChartPane::makeViewButton(QWidget *strip, const QString &text, const QString &tip)
{
    auto *button = new QToolButton(strip);
    button->setObjectName(QStringLiteral("chartTool"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(tip);
    strip->layout()->addWidget(button);
    return button;
}

QWidget *ChartPane::buildScaleTools()
{
    scaleTools = new QWidget(this);
    // Built with the strip as its parent, the row becomes the strip's layout, which has to happen
    // before the first button is made.
    auto *row = new QHBoxLayout(scaleTools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolSpacing);
    scaleTraceCombo = new QComboBox(scaleTools);
    scaleTraceCombo->setObjectName(QStringLiteral("chartScale"));
    scaleTraceCombo->setFocusPolicy(Qt::NoFocus);
    scaleTraceCombo->setMinimumContentsLength(comboMinimumContents);
    scaleTraceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    scaleTraceCombo->setToolTip(QStringLiteral("Trace the scale tools act on"));
    scaleTraceCombo->setMinimumWidth(traceComboMinWidth);
    scaleTraceCombo->setMaximumWidth(traceComboMaxWidth);
    row->addWidget(scaleTraceCombo);
    makeScaleButton(scaleTools, QStringLiteral("\u2212"),
                    QStringLiteral("Zoom out (scale/div up) \u00B7 wheel down over the Y-axis labels"),
                    ScaleAction::ZoomOut);
    makeScaleButton(scaleTools, QStringLiteral("+"),
                    QStringLiteral("Zoom in (scale/div down) \u00B7 wheel up over the Y-axis labels"),
                    ScaleAction::ZoomIn);
    makeScaleButton(scaleTools, QStringLiteral("\u25B2"),
                    QStringLiteral("Move trace up \u00B7 Shift+wheel or drag in the Y-axis gutter"),
                    ScaleAction::MoveUp);
    makeScaleButton(scaleTools, QStringLiteral("\u25BC"),
                    QStringLiteral("Move trace down \u00B7 Shift+wheel or drag in the Y-axis gutter"),
                    ScaleAction::MoveDown);
    autoButton = makeScaleButton(scaleTools, QStringLiteral("Auto"), QStringLiteral("Auto scale"), ScaleAction::Auto);
    autoButton->setCheckable(true);
    autoButton->setChecked(true);
    // The combo is still empty here; its entries come from rebuildTraceCombo, which blocks this
    // signal while it fills them in.
    connect(scaleTraceCombo, &QComboBox::currentIndexChanged, this, &ChartPane::onScaleTraceChosen);
    // Hidden until something shows it, and as long as it is hidden scaleToolsUsable also keeps the
    // wheel and the drag in the gutter switched off.
    scaleTools->hide();
    return scaleTools;
}

// Refills the combo from the traces and keeps the choice where it can: first the trace chosen
// before, then the active trace, then the first entry. With no entries the index stays -1.
void ChartPane::rebuildTraceCombo()
{
    if (!scaleTraceCombo)
        return;
    const QVariant remembered = scaleTraceCombo->currentData();
    // Clearing and filling the combo changes its current index. Without the block each change
    // would run onScaleTraceChosen, which selects another active trace and rebuilds the plot in
    // the middle of the refill.
    const QSignalBlocker block(scaleTraceCombo);
    scaleTraceCombo->clear();
    for (const TraceSettings &t : qAsConst(traces)) {
        // Polar traces are left out because they have no scale per division to act on, and so are
        // traces without a number, since the number is the entry's data and the key for findData.
        if (t.traceNumber > 0 && !traceFormatInfo(t.format).polar)
            scaleTraceCombo->addItem(QStringLiteral("TR%1 %2").arg(t.traceNumber).arg(traceFormatInfo(t.format).name),
                                     t.traceNumber);
    }
    int index = remembered.isValid() ? scaleTraceCombo->findData(remembered) : -1;
    if (index < 0 && activeTrace > 0)
        index = scaleTraceCombo->findData(activeTrace);
    if (index < 0 && scaleTraceCombo->count() > 0)
        index = 0;
    scaleTraceCombo->setCurrentIndex(index);
}

void ChartPane::onScaleTraceChosen(int index)
{
    // An empty selection has index -1 and counts as number 0, which ends the call before the
    // active trace is touched.
    const int number = index >= 0 ? scaleTraceCombo->itemData(index).toInt() : 0;
    if (number <= 0)
        return;
    // Stored before the signal goes out, so that receivers and the rebuild below already meet the
    // new choice.
    activeTrace = number;
    emit activeTraceSelected(number);
    updateAutoScaleButton();
    // The left axis shows the scale of the chosen trace.
    rebuildPlot();
}

// --- Scale actions --------------------------------------------------------------

bool ChartPane::timeDomainShown() const
{
    // The time-domain view is drawn only while the Smith mode is 0; with another mode the plot
    // keeps its frequency view even if the time domain is enabled.
    return plot && smithMode == 0 && timeDomain.enabled;
}

bool ChartPane::scaleToolsUsable() const
{
    // isVisibleTo asks whether the strip would show if the pane did, so the answer doesn't depend
    // on the pane's own window being open.
    return !timeDomain.enabled && !traces.isEmpty() && scaleTools && scaleTools->isVisibleTo(this);
}

// Turns the scale trace's number into its place in the list, which indexes traces and value axes
// alike. Gives -1 when no trace carries the number.
int ChartPane::scaleTracePosition() const
{
    const int number = scaleTraceNumber();
    for (int k = 0; k < traces.size(); ++k) {
        if (traceNumberOf(traces[k], k) == number)
            return k;
    }
    return -1;
}

QCPAxis *ChartPane::valueAxisOf(int position) const
{
    // A trace without a value axis of its own falls back on the plot's left axis, so the result is
    // null only when there is no plot.
    if (position >= 0 && position < valueAxes.size())
        return valueAxes[position];
    return plot ? plot->yAxis : nullptr;
}

// Works out the new scale per division and reference and sends them with scaleChanged. The trace
// itself is not changed here, so the next call starts from whatever settings the pane has been
// given by then.
void ChartPane::applyScaleAction(int code)
{
    const int position = scaleTracePosition();
    if (position < 0)
        return;
    const int number = scaleTraceNumber();
    const TraceSettings &t = traces[position];
    double perDiv = t.perDiv;
    double ref = t.ref;
    if (t.autoScale) {
        // Auto acts as a toggle: on an automatic trace it sends the stored manual values back
        // unchanged, on a manual trace it turns the automatic scale on.
        if (code == ScaleAction::Auto) {
            // Back to the manual scale the trace keeps.
            emit scaleChanged(number, false, perDiv, ref);
            return;
        }
        // A zoom or move starts from the scale on screen.
        QCPAxis *axis = valueAxisOf(position);
        if (!axis)
            return;
        const QCPRange range = axis->range();
        const double span = range.upper - range.lower;
        // Written as a negated comparison so that a NaN span is turned away along with zero and
        // negative ones.
        if (!(span > 0.0))
            return;
        perDiv = span / chartDivisions;
        // The reference is the value at division refPos, counted up from the bottom. With a lower
        // end of -90, 10 per division and refPos 5 it is -90 + 10 * 5 = -40.
        ref = range.lower + perDiv * t.refPos;
    } else if (code == ScaleAction::Auto) {
        emit scaleChanged(number, true, perDiv, ref);
        return;
    }
    // From 10 per division and a reference of -40, a move up sends -50 and a move down -30, both
    // still at 10 per division. A zoom changes the step and leaves the reference value alone.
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
        return;
    }
    // The false turns automatic scaling off, so a zoom or move on an automatic trace leaves it
    // with a manual scale.
    emit scaleChanged(number, false, perDiv, ref);
}

// --- Mouse ----------------------------------------------------------------------

bool ChartPane::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the plot's events before the plot does. Returning true ends an event here; a
    // break passes it on, so the plot's own handlers still get it.
    if (!plot || watched != plot)
        return QWidget::eventFilter(watched, event);
    const QRect r = plot->axisRect(0)->rect();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF p = mouse->position();
        // A drag starts only left of the axis rectangle with the left button. Other presses go on
        // to the plot, where they pick traces and markers.
        if (!scaleToolsUsable() || mouse->button() != Qt::LeftButton || p.x() >= r.left()
            || p.y() < r.top() - gutterPressSlackPx || p.y() > r.bottom())
            break;
        const int position = scaleTracePosition();
        if (position < 0)
            break;
        const QCPRange range = valueAxisOf(position)->range();
        const double span = range.upper - range.lower;
        if (!(span > 0.0))
            break;
        // The start position, step and reference are frozen here. The axis range changes while the
        // drag runs, and reading it again on each move would add up the shifts already made.
        gutterDrag = true;
        dragStartY = int(p.y());
        dragPerDiv = span / chartDivisions;
        dragStartRef = range.lower + dragPerDiv * traces[position].refPos;
        plot->setCursor(Qt::SizeVerCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!gutterDrag)
            break;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            // The release went elsewhere (a menu, another window): the drag
            // is over and the hover read-out follows the mouse again.
            gutterDrag = false;
            plot->unsetCursor();
            break;
        }
        // Travel is measured from the press and not from the last move, so rounding doesn't build
        // up. With divisions 40 px high and 10 units each, 20 px downwards raises the reference by
        // 5, which lowers the trace.
        const double division = r.height() / double(chartDivisions);
        const int number = scaleTraceNumber();
        // One division of mouse travel moves the reference by one frozen division.
        if ((mouse->buttons() & Qt::LeftButton) && division > 0.0 && number > 0)
            emit scaleChanged(number, false, dragPerDiv,
                              (mouse->position().y() - dragStartY) / division * dragPerDiv + dragStartRef);
        return true;
    }
    // A release without a gutter drag passes on to the plot, where it can end the drag of a
    // marker.
    case QEvent::MouseButtonRelease:
        if (!gutterDrag)
            break;
        gutterDrag = false;
        plot->unsetCursor();
        return true;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF p = mouse->position();
        // Both sides of the axis rectangle count, left and right. A double click inside it goes on
        // to the plot.
        if ((p.x() < r.left() || p.x() > r.right()) && p.y() >= r.top() - besideAxisSlackPx
            && p.y() <= r.bottom() + besideAxisSlackPx && mouse->button() == Qt::LeftButton) {
            emit displayPanelRequested();
            return true;
        }
        break;
    }
    // The read-out is taken away when the mouse leaves, as no further move would come to clear it.
    // The event is still passed on.
    case QEvent::Leave:
        hoverShown = false;
        hideHover();
        replotHoverLayer();
        break;
    case QEvent::Wheel: {
        // Every wheel turn over the plot ends here: the plot never zooms or
        // scrolls its own axes, which would part the left scale from the
        // curves drawn against their hidden value axes.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF p = wheel->position();
        const int delta = wheel->angleDelta().y();
        // Only turns over the left gutter change the scale. A delta of 0, as from a purely
        // horizontal turn, is left out because it would otherwise count as downwards.
        if (scaleToolsUsable() && p.x() < r.left() && p.y() >= r.top() && p.y() <= r.bottom() && delta != 0) {
            if (wheel->modifiers() & Qt::ShiftModifier)
                applyScaleAction(delta > 0 ? ScaleAction::MoveUp : ScaleAction::MoveDown);
            else
                applyScaleAction(delta > 0 ? ScaleAction::ZoomIn : ScaleAction::ZoomOut);
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChartPane::onPlotDoubleClick(QMouseEvent *event)
{
    // In the time-domain view the x axis is time or distance, not a sweep point.
    if (timeDomainShown())
        return;
    emit markerRequested(pointIndexAt(event->position()));
}

// Tests in order: the context menu, the markers of the Smith overlay, then traces and their
// markers, and last the start of a marker drag. The overlay goes first because a hit on it must
// not also pick a curve beneath.
void ChartPane::handlePlotPress(QMouseEvent *event)
{
    if (timeDomainShown())
        return;
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        // The menu may run its own event loop here and take the release
        // and the moves: afterwards the read-out is where the mouse now is.
        const QPointer<ChartPane> self(this);
        // A receiver may destroy the pane before the signal returns. The guarded pointer is then
        // null and is tested first, so no member is read after that.
        emit markerContextRequested(event->globalPosition().toPoint(), pointIndexAt(pos), markerAt(pos));
        if (self && plot && plot->underMouse())
            followMouse(plot->mapFromGlobal(QCursor::pos()));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    const int overlayMarker = overlayMarkerAt(pos);
    if (overlayMarker > 0) {
        emit markerPointSelected(overlayMarker);
        // The drag is noted together with where it began, because a position on the overlay is
        // turned into a sweep point by another search than one on the plot.
        draggedMarker = overlayMarker;
        dragOnOverlay = true;
        return;
    }
    const int trace = traceAt(pos);
    if (trace > 0) {
        emit activeTraceSelected(trace);
        // A marker is selected only if the press also hit a trace, and the trace is announced
        // before the marker.
        const int marker = markerAt(pos);
        if (marker > 0)
            emit markerPointSelected(marker);
    }

    // A press on or near the active marker's point starts dragging it.
    const double reach = markerHitPx * devicePixelRatio();
    // The active marker is looked up after the signals above, so if a receiver makes the pressed
    // marker active at once, the same press can go on to drag it.
    for (const ChartMarker &m : qAsConst(markers)) {
        if (m.number != activeMarker || m.number <= 0)
            continue;
        if (m.pointIndex < 0 || m.pointIndex >= sweep.size())
            return;
        const double px = plot->xAxis->coordToPixel(xValueAt(m.pointIndex));
        // Trace, values and graph belong together by position, so the loop stops at the shortest
        // of the three lists. The marker can be gripped on each visible curve it stands on.
        for (int j = 0; j < traces.size() && j < traceValues.size() && j < plot->graphCount(); ++j) {
            const double v = traceValueAt(j, m.pointIndex);
            if (!plot->graph(j)->visible() || !std::isfinite(v))
                continue;
            const double py = valueAxisOf(j)->coordToPixel(v);
            if (std::hypot(pos.x() - px, pos.y() - py) <= reach) {
                draggedMarker = m.number;
                return;
            }
        }
        return;
    }
}

void ChartPane::onPlotMove(QMouseEvent *event)
{
    if (gutterDrag)
        return;
    const QPointF pos = event->position();
    if (draggedMarker > 0 && !(event->buttons() & Qt::LeftButton)) {
        // A drag whose release never came here has ended all the same.
        draggedMarker = 0;
        dragOnOverlay = false;
    }
    if (draggedMarker <= 0) {
        followMouse(pos);
        return;
    }
    emit markerDragged(dragOnOverlay && smithOverlay ? overlayNearestPoint(pos) : pointIndexAt(pos));
}

// Remembers the position, updates the read-out there and redraws its layer. Moves, the end of a
// marker drag and the return from the context menu share this path.
void ChartPane::followMouse(const QPointF &pos)
{
    lastHoverPos = pos;
    hoverShown = updateHover(pos);
    replotHoverLayer();
}

void ChartPane::onPlotRelease(QMouseEvent *event)
{
    // Only the left button ends the drag; releasing another one meanwhile leaves it running.
    if (draggedMarker > 0 && event->button() == Qt::LeftButton) {
        draggedMarker = 0;
        dragOnOverlay = false;
        // The read-out was held while the marker moved: back at once.
        followMouse(event->position());
    }
}

// Gives the number of the overlay marker under the position, or -1 when the overlay is absent, not
// shown or not hit. Callers need only test for a number above 0.
int ChartPane::overlayMarkerAt(const QPointF &pos) const
{
    if (!smithOverlay || !smithOverlayShown)
        return -1;
    const int number = smithOverlay->markerAt(pos);
    return number > 0 ? number : -1;
}

int ChartPane::overlayNearestPoint(const QPointF &pos) const
{
    if (!smithOverlay || !smithOverlayShown)
        return -1;
    return smithOverlay->nearestPoint(pos);
}

// --- Hit tests ------------------------------------------------------------------

double ChartPane::traceValueAt(int position, int index) const
{
    // Checks both indices, because the stored values may cover fewer traces or points than the
    // current lists, and gives NaN for what is not there.
    if (position < 0 || position >= traceValues.size())
        return kNaN;
    const QList<double> &values = traceValues[position];
    return index >= 0 && index < values.size() ? values[index] : kNaN;
}

// Turns a horizontal position into a sweep index. Without a plot or a sweep, or with a coordinate
// that is not finite, the result is 0, so a caller that reads the sweep must check first that it
// isn't empty.
int ChartPane::pointIndexAt(const QPointF &pos) const
{
    if (!plot || sweep.isEmpty())
        return 0;
    const double x = plot->xAxis->pixelToCoord(pos.x());
    if (!std::isfinite(x))
        return 0;
    // The point axis counts from one and the sweep from zero: 3.4 rounds to point 3, which is
    // index 2. Positions beyond either end give the first or last point.
    if (pointAxis)
        return qBound(0, int(std::lround(x)) - 1, int(sweep.size()) - 1);
    // The frequency axis is in MHz while the sweep holds Hz, hence the factor of a million.
    return nearestPointIndex(sweep, x * 1e6);
}

int ChartPane::markerAt(const QPointF &pos) const
{
    if (!plot)
        return -1;
    // Starts at the greatest allowed distance and shrinks with each closer hit, so the nearest
    // marker wins. On equal distances the one found first stays.
    double best = markerHitPx * devicePixelRatio();
    int result = -1;
    for (const ChartMarker &m : qAsConst(markers)) {
        if (m.pointIndex < 0 || m.pointIndex >= sweep.size())
            continue;
        const double px = plot->xAxis->coordToPixel(xValueAt(m.pointIndex));
        for (int i = 0; i < traces.size() && i < traceValues.size() && i < plot->graphCount(); ++i) {
            const double v = traceValueAt(i, m.pointIndex);
            if (!plot->graph(i)->visible() || !std::isfinite(v))
                continue;
            // Each curve is measured against its own value axis. The left axis shows the scale of
            // one trace and would put the others at the wrong height.
            const double distance = std::hypot(pos.x() - px, pos.y() - valueAxisOf(i)->coordToPixel(v));
            if (distance < best) {
                best = distance;
                result = m.number;
            }
        }
    }
    return result;
}

// Finds the trace with the sample nearest to the position. Distances go to the samples and not to
// the lines between them: with samples 40 px apart, a press halfway is 20 px from both and misses
// at a reach of 12.
int ChartPane::traceAt(const QPointF &pos) const
{
    if (!plot)
        return -1;
    double best = traceHitPx * devicePixelRatio();
    int result = -1;
    for (int j = 0; j < traces.size() && j < plot->graphCount(); ++j) {
        QCPGraph *graph = plot->graph(j);
        if (!graph->visible() || graph->data()->isEmpty())
            continue;
        QCPAxis *keyAxis = graph->keyAxis();
        QCPAxis *valueAxis = graph->valueAxis();
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            const double distance =
                std::hypot(pos.x() - keyAxis->coordToPixel(it->key), pos.y() - valueAxis->coordToPixel(it->value));
            if (distance < best) {
                best = distance;
                result = traceNumberOf(traces[j], j);
            }
        }
    }
    return result;
}

// --- Hover read-out -------------------------------------------------------------

void ChartPane::hideHover()
{
    if (hoverLine)
        hoverLine->setVisible(false);
    if (hoverBox)
        hoverBox->setVisible(false);
    for (QCPItemText *text : qAsConst(hoverTexts))
        text->setVisible(false);
}

// Places the line and box for the sweep point under the mouse and returns whether they are shown.
// Drawing is left to the caller, which replots the hover layer afterwards.
bool ChartPane::updateHover(const QPointF &pos)
{
    if (!plot || !hoverLine || !hoverBox || hoverTexts.isEmpty())
        return false;
    const QRect r = plot->axisRect(0)->rect();
    // At least two sweep points are needed, and the time-domain view has no read-out because its x
    // axis doesn't stand for sweep points.
    if (timeDomainShown() || !r.contains(pos.toPoint()) || sweep.size() <= 1) {
        hideHover();
        return false;
    }
    const int e = pointIndexAt(pos);
    const double x = xValueAt(e);
    // The line spans the left axis from end to end, so it reaches over the full height whichever
    // trace's scale that axis shows.
    hoverLine->point1->setCoords(x, plot->yAxis->range().lower);
    hoverLine->point2->setCoords(x, plot->yAxis->range().upper);
    hoverLine->setVisible(true);

    const UiPalette &palette = uiPalette();
    QStringList lines;
    QList<QColor> colours;
    lines << (pointAxis ? uiTrArgs(QStringLiteral("Point {0}"), {QString::number(e + 1)})
                        : QStringLiteral("%1 MHz").arg(sweep[e].frequency / 1e6, 0, 'g', 6));
    // Lines and colours grow in step, since the loop over the texts below uses one index for both.
    colours << palette[UiColour::TextBright];
    for (int t = 0; t < traces.size() && t < traceValues.size(); ++t) {
        // A trace without a value at this point is left out of the box and the lines after it move
        // up.
        if (e >= traceValues[t].size())
            continue;
        const TraceSettings &trace = traces[t];
        const TraceFormatInfo &info = traceFormatInfo(trace.format);
        lines << QStringLiteral("%1 %2: %3")
                     .arg(sParamName(trace.sParam), info.name, hoverValueText(traceValues[t][e], info.unit));
        colours << themedTraceColor(trace.colour);
    }

    int longest = 1;
    for (const QString &line : qAsConst(lines))
        longest = qMax(longest, int(line.size()));
    // The size is estimated from character counts and not measured. Two lines of at most 20
    // characters give 7 * 20 + 12 = 152 px by 15 * 2 + 12 = 42 px.
    const int w = hoverCharPx * longest + hoverPaddingPx;
    const int h = hoverLinePx * int(lines.size()) + hoverPaddingPx;
    double bx = pos.x() + hoverOffsetPx;
    // A box that would cross the right edge flips to the left of the cursor. With the edge at 500,
    // the mouse at 400 and a width of 152, 412 + 152 is too far, so it starts at 400 - 152 - 12 =
    // 236.
    if (bx + w > r.right())
        bx = pos.x() - w - hoverOffsetPx;
    double by = pos.y() + hoverOffsetPx;
    if (by + h > r.bottom())
        by = pos.y() - h - hoverOffsetPx;
    // After a flip the box could start before the left or top edge; it is then held at that edge,
    // even if it comes to lie under the cursor.
    const int left = int(qMax(bx, double(r.left())));
    const int top = int(qMax(by, double(r.top())));
    hoverBox->topLeft->setCoords(left, top);
    hoverBox->bottomRight->setCoords(left + w, top + h);
    hoverBox->setVisible(true);
    for (int i = 0; i < hoverTexts.size(); ++i) {
        QCPItemText *text = hoverTexts[i];
        // Text items are reused from one read-out to the next, so those beyond the current lines
        // must be hidden or they would keep showing old values.
        if (i >= lines.size()) {
            text->setVisible(false);
            continue;
        }
        text->setText(lines[i]);
        text->setColor(colours[i]);
        text->position->setCoords(left + hoverInsetPx, top + hoverInsetPx + hoverLinePx * i);
        text->setVisible(true);
    }
    return true;
}

void ChartPane::replotHoverLayer()
{
    if (!plot)
        return;
    // Only the buffered hover layer is drawn again, not the traces.
    if (QCPLayer *layer = plot->layer(QStringLiteral("hover")))
        layer->replot();
    else
        plot->replot(QCustomPlot::rpQueuedReplot);
}

// --- Theme and PNG --------------------------------------------------------------

void ChartPane::applyTheme()
{
    const UiPalette &palette = uiPalette();
    chartNoLabel->setStyleSheet(chartToolStyleSheet());
    limitBadge->setStyleSheet(limitBadgeStyleSheet(limitPass));
    // The hover items keep the brush and pens they were given, so a change of theme has to set
    // them again.
    if (hoverBox) {
        hoverBox->setBrush(palette[UiColour::ReadoutBox]);
        hoverBox->setPen(QPen(palette[UiColour::Border]));
    }
    if (hoverLine)
        hoverLine->setPen(QPen(palette[UiColour::TextDim], 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // The Smith chart's repaint joins here with the Smith chart.
    if (plot) {
        applyPlotColors();
        rebuildPlot();
    }
    update();
}

// The slot counts from zero and the name from one: slot 0 gives C1, and a negative slot gives C0.
// The time is written with hyphens, since a colon is not allowed in file names on Windows.
QString ChartPane::defaultPngName(int chartSlot, const QDateTime &when)
{
    return QStringLiteral("vna-C%1-%2.png")
        .arg(chartSlot < 0 ? 0 : chartSlot + 1)
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
}

// Adds .png only when the name has no suffix: run1 becomes run1.png, while run1.jpg stays as
// chosen.
QString ChartPane::pngFileName(const QString &chosen)
{
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".png") : chosen;
}

// The plot comes first and the Smith chart stands in when there is none. The result is null when
// the pane has neither, which both PNG methods check.
QWidget *ChartPane::chartArea() const
{
    return plot ? static_cast<QWidget *>(plot) : static_cast<QWidget *>(smithChart);
}

// Only asks for the save with a suggested name; the picture is taken and written by writePng.
void ChartPane::savePng()
{
    if (!chartArea())
        return;
    emit pngSaveRequested(defaultPngName(chartSlot, QDateTime::currentDateTime()));
}

// An empty failure text means success. The text is copied to the caller's string in both cases, so
// an older message there is cleared, and a null pointer is allowed.
bool ChartPane::writePng(const QString &fileName, QString *error)
{
    QString failure;
    QWidget *area = chartArea();
    if (!area) {
        failure = QStringLiteral("Nothing to save");
    } else {
        // Grabbed through the pane, so that what lies over the chart (the
        // PASS/FAIL badge, the chart number) is in the picture as on screen.
        savePngFile(grab(area->geometry()).toImage(), fileName, &failure);
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

QString chartToolStyleSheet()
{
    const UiPalette &palette = uiPalette();
    const QColor &strip = palette[UiColour::ChartToolStrip];
    // The strip's colour is written channel by channel because it may be translucent and
    // QColor::name() leaves out the alpha value; the text colour needs no alpha and uses the name.
    return QStringLiteral("background:rgba(%1,%2,%3,%4); border:none; border-radius:3px; padding:0px; margin:0px; "
                          "color:%5; font-size:11px; font-weight:700;")
        .arg(strip.red())
        .arg(strip.green())
        .arg(strip.blue())
        .arg(strip.alpha())
        .arg(palette[UiColour::TextDim].name());
}
