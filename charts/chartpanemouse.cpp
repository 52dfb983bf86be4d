// What a chart pane does with the user: the scale tools and the mouse wheel
// and drag in the axis gutter, picking traces and markers, dragging a marker,
// asking for a marker and its menu, the hover read-out, the theme and the PNG
// export. The pane applies none of these edits itself: it asks through its
// signals and shows what the window hands back.
#include "charts/chartaxiscontroller.h"
#include "charts/chartpane.h"
#include "charts/charttoolstrip.h"
#include "charts/limitlayer.h"
#include "charts/pngfile.h"
#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "charts/tracegraphbuilder.h"

#include "core/markersearch.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Hit distances in device-independent pixels.
constexpr double traceHitPx = 12.0;
constexpr double markerHitPx = 14.0;
// This slack applies above the axis rectangle alone; a gutter press below the bottom edge is
// refused at once.
constexpr int gutterPressSlackPx = 4;
constexpr int besideAxisSlackPx = 6;
// The hover read-out box: a text line is 15 px high and a character about
// 7 px wide; 12 px from the cursor, texts 6 px inside the box.
constexpr int hoverLinePx = 15;
constexpr int hoverCharPx = 7;
constexpr int hoverPaddingPx = 12;
constexpr int hoverOffsetPx = 12;
constexpr int hoverInsetPx = 6;

QString hoverValueText(double value, const QString &unit)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    const bool twoDecimals = unit == QLatin1String("dB") || unit == QStringLiteral("\u00B0");
    return (twoDecimals ? QString::number(value, 'f', 2) : QString::number(value, 'g', 4)) + unit;
}

} // namespace

// --- Scale actions --------------------------------------------------------------

bool ChartPane::timeDomainShown() const
{
    return plot && smithMode == 0 && timeDomain.enabled;
}

// isVisibleTo asks whether the strip is shown within the pane, whatever the state of the windows
// around it. A hidden strip therefore also switches off the wheel and the drag in the gutter.
bool ChartPane::scaleToolsUsable() const
{
    QWidget *strip = tools->scaleTools();
    return !timeDomain.enabled && !traces.isEmpty() && strip && strip->isVisibleTo(this);
}

// Turns the scale trace's number into its position in the list, which is what the axes and the
// trace list are indexed by. Callers must handle -1, returned when no trace carries that number.
int ChartPane::scaleTracePosition() const
{
    const int number = scaleTraceNumber();
    for (int k = 0; k < traces.size(); ++k) {
        if (chartTraceNumber(traces[k], k) == number)
            return k;
    }
    return -1;
}

// The new scale is worked out from the trace's present settings and its present value axis, and
// leaves as a request. Nothing is stored here, and an action that yields no scale sends no signal.
void ChartPane::applyScaleAction(int code)
{
    const int position = scaleTracePosition();
    if (position < 0)
        return;
    const std::optional<ScaleRequest> scale =
        ChartAxisController::scaleAction(code, traces[position], axes->valueAxisOf(position));
    if (scale)
        emit scaleChanged(scaleTraceNumber(), scale->autoScale, scale->perDiv, scale->ref);
}

// --- Mouse ----------------------------------------------------------------------

bool ChartPane::eventFilter(QObject *watched, QEvent *event)
{
    // A Smith-chart pane has no plot, so this test is what lets filterPlotEvent use the plot
    // without checking it. Returning true keeps the event from the plot, and with it from the
    // plot's own mouse handling.
    if (plot && watched == plot && filterPlotEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// True when the event was the pane's alone.
bool ChartPane::filterPlotEvent(QEvent *event)
{
    const QRect r = plot->axisRect(0)->rect();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return gutterPress(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return gutterMove(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        // The button is not looked at: while a gutter drag runs, the release of any button ends
        // it. Ending the drag and giving the cursor back belong together, as in gutterMove.
        if (!axes->gutterDragging())
            return false;
        axes->endGutterDrag();
        plot->unsetCursor();
        return true;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF p = mouse->position();
        // Both sides of the axis rectangle count here, unlike the press and the wheel, which act
        // on the left gutter alone. A double click inside the rectangle goes on to the plot, where
        // it asks for a marker.
        if ((p.x() < r.left() || p.x() > r.right()) && p.y() >= r.top() - besideAxisSlackPx
            && p.y() <= r.bottom() + besideAxisSlackPx && mouse->button() == Qt::LeftButton) {
            emit displayPanelRequested();
            return true;
        }
        return false;
    }
    case QEvent::Leave:
        // The items must be hidden before the layer is drawn, or the old read-out would stay on
        // screen. The false return lets the plot see the event too.
        hoverShown = false;
        hideHover();
        replotHoverLayer();
        return false;
    case QEvent::Wheel: {
        // Every wheel turn over the plot ends here: the plot never zooms or
        // scrolls its own axes, which would part the left scale from the
        // curves drawn against their hidden value axes.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF p = wheel->position();
        // Just the sign of the vertical turn matters: one event is one step, however large its
        // angle. A purely horizontal turn has delta 0 and changes no scale, but is still
        // swallowed.
        const int delta = wheel->angleDelta().y();
        if (scaleToolsUsable() && p.x() < r.left() && p.y() >= r.top() && p.y() <= r.bottom() && delta != 0) {
            if (wheel->modifiers() & Qt::ShiftModifier)
                applyScaleAction(delta > 0 ? ScaleAction::MoveUp : ScaleAction::MoveDown);
            else
                applyScaleAction(delta > 0 ? ScaleAction::ZoomIn : ScaleAction::ZoomOut);
        }
        return true;
    }
    default:
        return false;
    }
}

bool ChartPane::gutterPress(const QMouseEvent *mouse)
{
    const QRect r = plot->axisRect(0)->rect();
    const QPointF p = mouse->position();
    // With the rectangle's top at y = 20, a press at y = 16 is taken and one at y = 15 is left to
    // the plot. The scale tools' own condition comes first, so the time-domain view has no gutter
    // drag.
    if (!scaleToolsUsable() || mouse->button() != Qt::LeftButton || p.x() >= r.left()
        || p.y() < r.top() - gutterPressSlackPx || p.y() > r.bottom())
        return false;
    const int position = scaleTracePosition();
    // The axes may refuse the drag, and then the press goes on to the plot. The cursor changes
    // after the drag has begun, so a refused press leaves no resize cursor behind.
    if (position < 0 || !axes->beginGutterDrag(p.y(), position, traces[position]))
        return false;
    plot->setCursor(Qt::SizeVerCursor);
    return true;
}

bool ChartPane::gutterMove(const QMouseEvent *mouse)
{
    if (!axes->gutterDragging())
        return false;
    if (!(mouse->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a menu, another window): the drag
        // is over and the hover read-out follows the mouse again.
        axes->endGutterDrag();
        plot->unsetCursor();
        return false;
    }
    // Height and trace number are read afresh on each move, so a resize during the drag counts at
    // once. If either is unusable no scale is requested, but the move is still consumed and cannot
    // reach the hover read-out.
    const int height = plot->axisRect(0)->rect().height();
    const int number = scaleTraceNumber();
    if (height > 0 && number > 0) {
        const ScaleRequest scale = axes->gutterDragScale(mouse->position().y(), height);
        // The false switches auto scale off: a dragged scale is a manual one.
        emit scaleChanged(number, false, scale.perDiv, scale.ref);
    }
    return true;
}

void ChartPane::onPlotDoubleClick(QMouseEvent *event)
{
    // In the time-domain view the x axis is time or distance, not a sweep point.
    if (timeDomainShown())
        return;
    // The position is snapped to a sweep point. With an empty sweep the request still goes out,
    // with index 0.
    emit markerRequested(pointIndexAt(event->position()));
}

void ChartPane::handlePlotPress(QMouseEvent *event)
{
    if (timeDomainShown())
        return;
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        // The menu may run its own event loop here and take the release
        // and the moves: afterwards the read-out is where the mouse now is.
        const QPointer<ChartPane> self(this);
        emit markerContextRequested(event->globalPosition().toPoint(), pointIndexAt(pos), markerAt(pos));
        // The pane is tested through the guarded pointer before its members are read, because a
        // receiver of the signal may have deleted it. The order of these conditions must stay.
        if (self && plot && plot->underMouse())
            followMouse(plot->mapFromGlobal(QCursor::pos()));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // The overlay is asked first and a hit there ends the press, so the traces beneath its badge
    // are not picked as well. The drag remembers where it began, because the overlay and the plot
    // turn a position into a sweep point differently.
    const int overlayMarker = overlayMarkerAt(pos);
    if (overlayMarker > 0) {
        emit markerPointSelected(overlayMarker);
        draggedMarker = overlayMarker;
        dragOnOverlay = true;
        return;
    }
    const int trace = traceAt(pos);
    if (trace > 0) {
        // The trace is announced before the marker. Both signals come before the drag test below,
        // so a new active marker set by a receiver during them already counts, and one press can
        // then pick a marker and start dragging it.
        emit activeTraceSelected(trace);
        const int marker = markerAt(pos);
        if (marker > 0)
            emit markerPointSelected(marker);
    }

    // A press on or near the active marker's point starts dragging it.
    if (const int marker = activeMarkerAt(pos))
        draggedMarker = marker;
}

// The one active marker has a point on each visible trace, and being near any of them is enough.
// Unlike markerAt, this stops at the first point within reach instead of looking for the nearest,
// and reports a miss as 0, not -1.
int ChartPane::activeMarkerAt(const QPointF &pos) const
{
    const double reach = markerHitPx * devicePixelRatio();
    const QList<QList<double>> &values = graphs->values();
    for (const ChartMarker &m : qAsConst(markers)) {
        if (m.number != activeMarker || m.number <= 0)
            continue;
        // A marker may outlive the sweep it was set on; an index past the present sweep has no
        // point to grab. Returning rather than continuing treats marker numbers as unique.
        if (m.pointIndex < 0 || m.pointIndex >= sweep.size())
            return 0;
        const double px = plot->xAxis->coordToPixel(xValueAt(m.pointIndex));
        // Trace, value list and graph share one position. The three lists can differ in length, so
        // the loop stops at the shortest.
        for (int j = 0; j < traces.size() && j < values.size() && j < plot->graphCount(); ++j) {
            const double v = traceValueAt(j, m.pointIndex);
            if (!plot->graph(j)->visible() || !std::isfinite(v))
                continue;
            const double py = axes->valueAxisOf(j)->coordToPixel(v);
            if (std::hypot(pos.x() - px, pos.y() - py) <= reach)
                return m.number;
        }
        return 0;
    }
    return 0;
}

void ChartPane::onPlotMove(QMouseEvent *event)
{
    if (axes->gutterDragging())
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
    // On a Smith chart the horizontal position is not frequency, so a drag begun on the overlay
    // looks for the nearest point of its curve. The signal goes out on each move of the drag, even
    // when the index is unchanged.
    emit markerDragged(dragOnOverlay && smithOverlay ? overlayNearestPoint(pos) : pointIndexAt(pos));
}

// The layer is redrawn even when updateHover shows nothing, since that is what wipes the previous
// read-out off the screen.
void ChartPane::followMouse(const QPointF &pos)
{
    lastHoverPos = pos;
    hoverShown = updateHover(pos);
    replotHoverLayer();
}

void ChartPane::onPlotRelease(QMouseEvent *event)
{
    // Releasing another button leaves the marker drag running.
    if (draggedMarker > 0 && event->button() == Qt::LeftButton) {
        draggedMarker = 0;
        dragOnOverlay = false;
        // The read-out was held while the marker moved: back at once.
        followMouse(event->position());
    }
}

int ChartPane::overlayMarkerAt(const QPointF &pos) const
{
    // The overlay object stays after it is hidden, so its existence alone does not mean that it
    // can be hit.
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
    return graphs->valueAt(position, index);
}

// Gives an index within the sweep, or 0 when the sweep is empty or the position has no finite
// coordinate, which could not be rounded to an integer. Callers that need a real point must check
// for an empty sweep themselves, as updateHover does.
int ChartPane::pointIndexAt(const QPointF &pos) const
{
    if (!plot || sweep.isEmpty())
        return 0;
    const double x = plot->xAxis->pixelToCoord(pos.x());
    if (!std::isfinite(x))
        return 0;
    // The point axis counts from 1. With 201 points, x = 3.4 gives index 2, x = 0.2 gives -1 and
    // is held at 0, and x = 250 is held at 200.
    if (axes->pointAxis())
        return qBound(0, int(std::lround(x)) - 1, int(sweep.size()) - 1);
    // The frequency axis is in MHz and the sweep in Hz.
    return nearestPointIndex(sweep, x * 1e6);
}

int ChartPane::markerAt(const QPointF &pos) const
{
    if (!plot)
        return -1;
    // The best distance starts at the reach, so one comparison both rejects far points and finds
    // the nearest. It is strict: where two markers share a point, the one earlier in the list
    // wins.
    double best = markerHitPx * devicePixelRatio();
    int result = -1;
    for (const ChartMarker &m : qAsConst(markers)) {
        if (m.pointIndex < 0 || m.pointIndex >= sweep.size())
            continue;
        const double px = plot->xAxis->coordToPixel(xValueAt(m.pointIndex));
        for (int i = 0; i < traces.size() && i < graphs->values().size() && i < plot->graphCount(); ++i) {
            const double v = traceValueAt(i, m.pointIndex);
            if (!plot->graph(i)->visible() || !std::isfinite(v))
                continue;
            const double distance = std::hypot(pos.x() - px, pos.y() - axes->valueAxisOf(i)->coordToPixel(v));
            if (distance < best) {
                best = distance;
                result = m.number;
            }
        }
    }
    return result;
}

int ChartPane::traceAt(const QPointF &pos) const
{
    if (!plot)
        return -1;
    // Distances run to the graph's data points, not to the lines between them. A press halfway
    // between two points 40 px apart is 20 px from both and, at a pixel ratio of 1, hits neither.
    // The search walks all points of the visible traces, which suits a press but would be costly
    // on each mouse move.
    double best = traceHitPx * devicePixelRatio();
    int result = -1;
    for (int j = 0; j < traces.size() && j < plot->graphCount(); ++j) {
        QCPGraph *graph = plot->graph(j);
        if (!graph->visible() || graph->data()->isEmpty())
            continue;
        // Traces have their own value axes, so the same value can lie at different heights; each
        // graph must be measured on its own axes.
        QCPAxis *keyAxis = graph->keyAxis();
        QCPAxis *valueAxis = graph->valueAxis();
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            const double distance =
                std::hypot(pos.x() - keyAxis->coordToPixel(it->key), pos.y() - valueAxis->coordToPixel(it->value));
            if (distance < best) {
                best = distance;
                result = chartTraceNumber(traces[j], j);
            }
        }
    }
    return result;
}

// --- Hover read-out -------------------------------------------------------------

void ChartPane::hideHover()
{
    // The items are missing until they are built, hence the tests. This only changes visibility;
    // the caller has to redraw the hover layer.
    if (hoverLine)
        hoverLine->setVisible(false);
    if (hoverBox)
        hoverBox->setVisible(false);
    for (QCPItemText *text : qAsConst(hoverTexts))
        text->setVisible(false);
}

bool ChartPane::updateHover(const QPointF &pos)
{
    if (!plot || !hoverLine || !hoverBox || hoverTexts.isEmpty())
        return false;
    const QRect r = plot->axisRect(0)->rect();
    if (timeDomainShown() || !r.contains(pos.toPoint()) || sweep.size() <= 1) {
        hideHover();
        return false;
    }
    // The read-out snaps to a sweep point, so the values shown are those of that point and not
    // interpolated between neighbours.
    const int e = pointIndexAt(pos);
    const double x = xValueAt(e);
    // A straight-line item runs on beyond its two points, so they need the same x and two
    // different heights, nothing more.
    hoverLine->point1->setCoords(x, plot->yAxis->range().lower);
    hoverLine->point2->setCoords(x, plot->yAxis->range().upper);
    hoverLine->setVisible(true);

    const UiPalette &palette = uiPalette();
    QStringList lines;
    QList<QColor> colours;
    // Six significant digits: 2412345678 Hz reads 2412.35 MHz. On the point axis index 0 is shown
    // as point 1, as the axis counts.
    lines << (axes->pointAxis() ? uiTrArgs(QStringLiteral("Point {0}"), {QString::number(e + 1)})
                                : QStringLiteral("%1 MHz").arg(sweep[e].frequency / 1e6, 0, 'g', 6));
    colours << palette[UiColour::TextBright];
    const QList<QList<double>> &values = graphs->values();
    for (int t = 0; t < traces.size() && t < values.size(); ++t) {
        // A trace without a value at this point gets no line. Texts and colours are appended in
        // pairs, so the two lists stay in step when a trace is skipped.
        if (e >= values[t].size())
            continue;
        const TraceSettings &trace = traces[t];
        const TraceFormatInfo &info = traceFormatInfo(trace.format);
        lines << QStringLiteral("%1 %2: %3")
                     .arg(chartSParamName(trace.sParam), info.name, hoverValueText(values[t][e], info.unit));
        colours << themedTraceColor(trace.colour);
    }

    int longest = 1;
    for (const QString &line : qAsConst(lines))
        longest = qMax(longest, int(line.size()));
    // The size is estimated, not measured. Three lines with at most 18 characters give 7 * 18 + 12
    // = 138 by 15 * 3 + 12 = 57 px. With the cursor at x = 700 and the right edge at 799, 712 +
    // 138 passes the edge, so the box flips to 700 - 138 - 12 = 550.
    const int w = hoverCharPx * longest + hoverPaddingPx;
    const int h = hoverLinePx * int(lines.size()) + hoverPaddingPx;
    double bx = pos.x() + hoverOffsetPx;
    if (bx + w > r.right())
        bx = pos.x() - w - hoverOffsetPx;
    double by = pos.y() + hoverOffsetPx;
    if (by + h > r.bottom())
        by = pos.y() - h - hoverOffsetPx;
    // After a flip the box may start outside the rectangle. It is held at the left and top edges,
    // so in a pane smaller than the box the start of the text stays visible and the rest overhangs
    // right and below.
    const int left = int(qMax(bx, double(r.left())));
    const int top = int(qMax(by, double(r.top())));
    hoverBox->topLeft->setCoords(left, top);
    hoverBox->bottomRight->setCoords(left + w, top + h);
    hoverBox->setVisible(true);
    // The text items are reused and none are added here: spare ones are hidden, and lines beyond
    // their number are not shown.
    for (int i = 0; i < hoverTexts.size(); ++i) {
        QCPItemText *text = hoverTexts[i];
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
    // If no such layer exists the whole plot is redrawn instead, queued so that several requests
    // in one turn of the event loop become one repaint.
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
    limits->applyTheme();
    // The hover texts are left out because updateHover sets their colours each time it shows them.
    if (hoverBox) {
        hoverBox->setBrush(palette[UiColour::ReadoutBox]);
        hoverBox->setPen(QPen(palette[UiColour::Border]));
    }
    if (hoverLine)
        hoverLine->setPen(QPen(palette[UiColour::TextDim], 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    // The Smith chart's repaint joins here with the Smith chart.
    if (plot) {
        // The colours are set before the rebuild, so that the picture it draws already has them.
        applyPlotColors();
        rebuildPlot();
    }
    update();
}

QString ChartPane::defaultPngName(int chartSlot, const QDateTime &when)
{
    // The time is written with hyphens throughout: a colon is not allowed in a Windows file name.
    return QStringLiteral("vna-C%1-%2.png")
        .arg(chartSlot < 0 ? 0 : chartSlot + 1)
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")));
}

QString ChartPane::pngFileName(const QString &chosen)
{
    // Any suffix counts, not just png: "sweep" becomes "sweep.png", while "run.1" stays as it is.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".png") : chosen;
}

QWidget *ChartPane::chartArea() const
{
    return plot ? static_cast<QWidget *>(plot) : static_cast<QWidget *>(smithChart);
}

void ChartPane::savePng()
{
    // Nothing is written here. The name goes out with the signal, and the image is made later,
    // when writePng is called with the chosen file.
    if (!chartArea())
        return;
    emit pngSaveRequested(defaultPngName(chartSlot, QDateTime::currentDateTime()));
}

bool ChartPane::writePng(const QString &fileName, QString *error)
{
    QString failure;
    // The area's geometry is relative to its parent, while grab expects the pane's coordinates.
    // The two agree as long as the plot or Smith chart is a direct child of the pane.
    QWidget *area = chartArea();
    if (!area) {
        failure = QStringLiteral("Nothing to save");
    } else {
        // Grabbed through the pane, so that what lies over the chart (the
        // PASS/FAIL badge, the chart number) is in the picture as on screen.
        savePngFile(grab(area->geometry()).toImage(), fileName, &failure);
    }
    // The text is handed over on success too, so an old message in the caller's string is cleared.
    // An empty text is the sole sign of success.
    if (error)
        *error = failure;
    return failure.isEmpty();
}

QString chartToolStyleSheet()
{
    // The colours are fixed into the text when it is built, so a label must be given a new style
    // sheet after a theme change, as applyTheme does.
    const UiPalette &palette = uiPalette();
    const QColor &strip = palette[UiColour::ChartToolStrip];
    return QStringLiteral("background:rgba(%1,%2,%3,%4); border:none; border-radius:3px; padding:0px; margin:0px; "
                          "color:%5; font-size:11px; font-weight:700;")
        .arg(strip.red())
        .arg(strip.green())
        .arg(strip.blue())
        .arg(strip.alpha())
        .arg(palette[UiColour::TextDim].name());
}
