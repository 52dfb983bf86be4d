// The main window's side of the chart grid: slot kinds from the traces,
// building and placing the panes, maximising one or showing it full screen,
// and the paths by which sweeps, traces and display options reach the panes.
// updatePlots is the single repaint entry point after a sweep or a change.
#include "app/mainwindow.h"

#include "charts/chartlayouts.h"
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "workflow/fullscreenclosewatch.h"
#include "workflow/sweeploop.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <cstdio>

namespace {

// Number of rows and of columns whose stretch is cleared before panes are placed. QGridLayout
// keeps the stretch of a row or column that has become empty, so one left at 1 would go on taking
// space.
constexpr int gridCells = 4;

} // namespace

// Works on copies, stamped with the trace's 1-based place in the whole list rather than within the
// slot. With charts 0, 1, 0 slot 0 gets traces numbered 1 and 3, the numbering onPaneActiveTrace
// expects back.
QList<TraceSettings> MainWindow::tracesForSlot(int slot) const
{
    QList<TraceSettings> out;
    for (int i = 0; i < traces.size(); ++i) {
        if (traces[i].chart != slot)
            continue;
        TraceSettings copy = traces[i];
        copy.traceNumber = i + 1;
        out.append(copy);
    }
    return out;
}

// Derives the kind of each slot in the layout from the formats of the traces on it; slots beyond
// the layout keep their old kind. New kinds are stored even when no rebuild follows, and a later
// call then sees no change, so a caller passing false has to see to the rebuild itself.
void MainWindow::applyChartLayout(bool rebuild)
{
    // The leading :: picks the free function; inside the class the plain name is the member
    // holding the layout index.
    const int n = qBound(1, ::chartLayout(chartLayout).charts, chartSlotCount);
    QList<int> formats;
    QList<int> charts;
    for (const TraceSettings &t : qAsConst(traces)) {
        formats.append(t.format);
        charts.append(t.chart);
    }
    bool changed = false;
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        const int kind = chartPlotKind(formats, charts, i);
        if (kind != chartSlotKinds[i]) {
            chartSlotKinds[i] = kind;
            changed = true;
        }
        parts << uiTrArgs(QStringLiteral("Chart {0}: {1}"),
                          {QString::number(i + 1), uiTr(chartKindSummary(kind))});
    }
    if (chartSummaryLabel)
        chartSummaryLabel->setText(parts.join(QStringLiteral("  \u00B7  ")));
    if (changed && rebuild && !chartsRebuilding)
        rebuildCharts();
}

// Replaces every pane with new ones built from chartSlotKinds and the stored display options. An
// option that has to survive a layout change must therefore live in the window and be handed over
// here, not only be set on the panes.
void MainWindow::rebuildCharts()
{
    // Steps below call other window methods; the flag, also tested in applyChartLayout, stops one
    // rebuild from starting inside another.
    if (chartsRebuilding)
        return;
    // Has to come before the panes are dropped: it puts the pane back under chartArea and clears
    // fullscreenPane, which would otherwise point to a deleted pane.
    if (fullscreenPane)
        leaveChartFullscreen();
    chartsRebuilding = true;
    // Remembered before the stop, so that a timer that was idle is not started at the end.
    const bool timerWasRunning = continuousMode && sweepTimer->isActive();
    sweepTimer->stop();

    for (ChartPane *pane : qAsConst(chartPanes)) {
        chartGrid->removeWidget(pane);
        pane->hide();
        // Deletion waits for the event loop, so a pane whose own signal led here outlives its
        // handler. Until then it is hidden and out of both the grid and chartPanes.
        pane->deleteLater();
    }
    chartPanes.clear();
    for (int i = 0; i < gridCells; ++i) {
        chartGrid->setRowStretch(i, 0);
        chartGrid->setColumnStretch(i, 0);
    }

    QList<int> toBuild;
    const int limit = chartLayoutSlotLimit(chartLayout);
    for (int j = 0; j < chartSlotCount; ++j) {
        if (j < limit && chartSlotKinds[j] != ChartKind::None)
            toBuild.append(j);
    }
    // At least one pane is built: if no slot within the limit has a kind, slot 0 becomes a
    // rectangular chart.
    if (toBuild.isEmpty()) {
        chartSlotKinds[0] = ChartKind::Rectangular;
        toBuild.append(0);
    }

    // Slots are taken in rising order, and relayoutCharts relies on that order in chartPanes when
    // it fills the cells.
    for (int s : qAsConst(toBuild)) {
        const int kind = chartSlotKinds[s];
        const bool smith = kind == ChartKind::Smith;
        const QString title = QStringLiteral("%1 \u00B7 C%2")
                                  .arg(smith ? QStringLiteral("S11 SMITH") : QStringLiteral("S11 / S21"))
                                  .arg(s + 1);
        // Only a pure Smith slot is built as type 1. A RectangularSmith slot starts as a
        // rectangular pane and gets its Smith overlay further down.
        auto *pane = new ChartPane(smith ? 1 : 0, title, chartArea);
        pane->setTraces(tracesForSlot(s));
        if (!smith) {
            pane->setMemoryTraces(memories);
            pane->setConfigured(true);
        }
        // The slot is read from the pane when the signal arrives, not when the connection is made,
        // so it is enough that chartSlot is assigned a few lines later.
        connect(pane, &ChartPane::maximizeToggled, this, [this, pane] { onPaneMaximizeToggled(pane->chartSlot); });
        connect(pane, &ChartPane::fullscreenToggled, this, [this, pane] { toggleChartFullscreen(pane); });
        connect(pane, &ChartPane::activeTraceSelected, this, &MainWindow::onPaneActiveTrace);
        connect(pane, &ChartPane::displayPanelRequested, this, &MainWindow::onPaneDisplayPanelRequested);
        chartPanes.append(pane);
        pane->chartSlot = s;
        if (kind == ChartKind::RectangularSmith)
            pane->setSmithOverlay(true);
        pane->setSmithReadout(smithReadoutMode);
        pane->setSmithAdmittance(smithAdmittance);
        connect(pane, &ChartPane::smithReadoutChanged, this, &MainWindow::onSmithReadoutChanged);
        connect(pane, &ChartPane::smithAdmittanceChanged, this, &MainWindow::onSmithAdmittanceChanged);
        pane->setChartNumber(s + 1);
        pane->setActiveTrace(activeTrace + 1);
    }

    // The upper bound is tested first, so chartSlotKinds is not indexed with a slot above 3. A
    // maximised slot that has lost its chart falls back to the normal grid.
    if (maximizedSlot > 3 || (maximizedSlot >= 0 && chartSlotKinds[maximizedSlot] == ChartKind::None))
        maximizedSlot = -1;
    // Must precede updatePlots below: new panes stay hidden until they are shown here, and
    // updatePlots passes hidden panes over.
    relayoutCharts();
    // New panes start with antialiasing on; a rebuild while sweeping
    // continuously must not slow every later repaint.
    applyFastPaint();

    const int activeFormat = (activeTrace >= 0 && activeTrace < traces.size()) ? traces[activeTrace].format : 0;
    for (ChartPane *pane : qAsConst(chartPanes)) {
        if (!pane->isSmithPane())
            pane->setOverlayFormat(activeFormat);
    }
    pushTracesToPanes();
    applyTimeDomainSettings();
    applyLogX(logFreqCheck ? logFreqCheck->isChecked() : false);
    updatePlots();
    pushOverlaySweeps();

    chartsRebuilding = false;
    // Continuous mode is tested again because it may have ended during the rebuild.
    if (timerWasRunning && continuousMode)
        sweepTimer->start(chartRebuildRetryMs);
}

// Empties the grid and fills it again from chartPanes, showing either the maximised pane alone or
// the panes whose slot lies within the layout. Panes are hidden, not deleted, so un-maximising
// brings them back with their state.
void MainWindow::relayoutCharts()
{
    for (int i = 0; i < gridCells; ++i) {
        chartGrid->setRowStretch(i, 0);
        chartGrid->setColumnStretch(i, 0);
    }
    for (ChartPane *pane : qAsConst(chartPanes)) {
        // The full-screen pane is a window of its own and was taken out of the grid when it became
        // one.
        if (pane != fullscreenPane)
            chartGrid->removeWidget(pane);
    }
    const int n = ::chartLayout(chartLayout).charts;
    bool maximizedBuilt = false;
    for (ChartPane *pane : qAsConst(chartPanes))
        maximizedBuilt = maximizedBuilt || (maximizedSlot >= 0 && pane->chartSlot == maximizedSlot);
    // Maximising holds only while the slot is part of the layout and has a pane; otherwise all
    // other panes would be hidden with nothing in their place.
    if (!(maximizedSlot >= 0 && maximizedSlot < n && maximizedBuilt))
        maximizedSlot = -1;

    QList<ChartPane *> visible;
    for (ChartPane *pane : qAsConst(chartPanes)) {
        if (pane == fullscreenPane)
            continue;
        if (maximizedSlot < 0) {
            pane->setMaximized(false);
            if (pane->chartSlot < n)
                visible.append(pane);
            else
                pane->hide();
        } else if (pane->chartSlot == maximizedSlot) {
            pane->setMaximized(true);
            visible.append(pane);
        } else {
            pane->setMaximized(false);
            pane->hide();
        }
    }

    const int v = visible.size();
    int rows = 1;
    int columns = chartGridColumns(v);
    if (maximizedSlot >= 0 && v == 1) {
        chartGrid->addWidget(visible.first(), 0, 0, 1, 1);
        visible.first()->show();
        columns = 1;
    } else {
        for (int i = 0; i < v; ++i) {
            // Cells go by position among the visible panes, not by slot: if only slots 0 and 2 are
            // shown, slot 2 takes the second cell and no gap is left for slot 1.
            const ChartCell cell = chartCellFor(chartLayout, v, i);
            chartGrid->addWidget(visible[i], cell.row, cell.column, cell.rowSpan, cell.columnSpan);
            visible[i]->show();
        }
        rows = chartGridRows(chartLayout, v);
    }
    // Equal stretch on the used columns and rows shares the space evenly; the others stay at the 0
    // set above.
    for (int c = 0; c < columns; ++c)
        chartGrid->setColumnStretch(c, 1);
    for (int r = 0; r < rows; ++r)
        chartGrid->setRowStretch(r, 1);

    // Follows a layout set from elsewhere; the blocker keeps the combo from reporting this as a
    // user's choice.
    if (layoutCombo && layoutCombo->currentIndex() != chartLayout) {
        const QSignalBlocker block(layoutCombo);
        layoutCombo->setCurrentIndex(chartLayout);
    }
}

void MainWindow::pushTracesToPanes()
{
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setTraces(tracesForSlot(pane->chartSlot));
}

// May be called as often as wanted: planRepaint compares the serials and the times of the last
// work, and decides whether to repaint, refresh the read-outs, do both or only come back later.
void MainWindow::updatePlots()
{
    const bool indexAxis = sweepModeCombo && sweepModeCombo->currentData().toInt() == SweepCw;
    const double startMHz = startSpin ? startSpin->value() : 0.0;
    const double stopMHz = stopSpin ? stopSpin->value() : 0.0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const RepaintPlan plan =
        planRepaint(continuousMode, sweepSerial, paintedSerial, readoutSerial, now, lastRepaintMs, lastReadoutMs);
    // A negative delay means no catch-up is needed. A timer already running is left alone, so a
    // quick run of calls cannot keep pushing the postponed repaint back.
    if (plan.catchUpMs >= 0 && !repaintCatchUpTimer->isActive())
        repaintCatchUpTimer->start(plan.catchUpMs);
    if (!plan.repaint && !plan.readout)
        return;
    // Corrected once, after the early return, and shared by all panes; the raw sweep stays
    // untouched, so a changed calibration can be applied to it again.
    const QList<SweepPoint> sweep = correctedSweep(lastRawSweep, true);

    if (plan.repaint) {
        QElapsedTimer clock;
        clock.start();
        lastRepaintMs = now;
        paintedSerial = sweepSerial;
        int shown = 0;
        for (ChartPane *pane : qAsConst(chartPanes)) {
            // isHidden concerns the pane itself, so a pane that has been shown still gets its
            // sweep while the main window is not visible.
            if (pane->isHidden())
                continue;
            pane->setIndexAxis(indexAxis);
            pane->setXRange(startMHz, stopMHz);
            pane->setSweep(sweep);
            ++shown;
        }
        if (timingLogEnabled())
            std::fprintf(stderr, "TIMING sweep: %d pts, %d panes rebuilt in %lld ms\n", int(sweep.size()), shown,
                         static_cast<long long>(clock.elapsed()));
    }
    if (plan.readout) {
        lastReadoutMs = now;
        readoutSerial = sweepSerial;
        // The marker, analysis and trace read-outs refresh here from `sweep`
        // once they are part of the window.
    }
}

// Builds three parallel lists in which entry i of each belongs to the same sweep, so a skipped
// reference must be left out of all three.
void MainWindow::pushOverlaySweeps()
{
    QList<QList<SweepPoint>> sweeps;
    QList<QColor> colours;
    QList<int> masks;
    for (int i = 0; i < referenceSweeps.size(); ++i) {
        // Choice 3 drops the reference, 1 and 2 become masks 1 and 2, and anything else, a missing
        // choice included, becomes mask 3. Three sweeps with choices 3 and 1 give two overlays,
        // with masks 1 and 3.
        const int choice = i < referenceChoices.size() ? referenceChoices[i] : 0;
        if (choice == 3)
            continue;
        sweeps.append(referenceSweeps[i]);
        colours.append(i < referenceColours.size() ? referenceColours[i] : QColor());
        masks.append(choice == 1 ? 1 : (choice == 2 ? 2 : 3));
    }
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setOverlaySweeps(sweeps, colours, masks);
}

// Reads the controls afresh on each call; one that does not exist leaves its field at the
// TimeDomainSettings default. The combos supply their item data, not their index.
void MainWindow::applyTimeDomainSettings()
{
    if (!timeDomainCheck)
        return;
    TimeDomainSettings td;
    td.enabled = timeDomainCheck->isChecked();
    if (tdModeCombo)
        td.mode = tdModeCombo->currentData().toInt();
    if (tdWindowCombo)
        td.window = tdWindowCombo->currentData().toInt();
    if (tdXAxisCombo)
        td.xAxis = tdXAxisCombo->currentData().toInt();
    if (tdYAxisCombo)
        td.yAxis = tdYAxisCombo->currentData().toInt();
    if (tdMaxDistanceSpin)
        td.maxDistance = tdMaxDistanceSpin->value();
    if (tdVelocityFactorSpin)
        td.velocityFactor = tdVelocityFactorSpin->value();
    for (ChartPane *pane : qAsConst(chartPanes)) {
        if (!pane->isSmithPane())
            pane->setTimeDomain(td);
    }
}

// Depends on continuousMode and fullscreenPane, so it has to be called again after either changes
// and after panes are created.
void MainWindow::applyFastPaint()
{
    const bool on = continuousMode && !fullscreenPane;
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setFastPaint(on);
}

// The check box and the menu action mirror each other. Both are set with signals blocked, so
// neither sets off a second round of updates.
void MainWindow::applyLogX(bool on)
{
    if (logFreqCheck) {
        const QSignalBlocker block(logFreqCheck);
        logFreqCheck->setChecked(on);
    }
    if (logFreqAction) {
        const QSignalBlocker block(logFreqAction);
        logFreqAction->setChecked(on);
    }
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setLogX(on);
}

// Without a valid active trace the panes fall back to format 0, as in rebuildCharts.
void MainWindow::applyFormat()
{
    const int format = (activeTrace >= 0 && activeTrace < traces.size()) ? traces[activeTrace].format : 0;
    for (ChartPane *pane : qAsConst(chartPanes)) {
        if (!pane->isSmithPane())
            pane->setOverlayFormat(format);
    }
}

// Kept in the window as well as sent to the panes, because rebuildCharts hands it to the ones it
// creates.
void MainWindow::onSmithAdmittanceChanged(bool on)
{
    smithAdmittance = on;
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setSmithAdmittance(on);
}

void MainWindow::onSmithReadoutChanged(int mode)
{
    smithReadoutMode = mode;
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setSmithReadout(mode);
}

// Panes count traces from 1 and activeTrace from 0; a number outside the list changes nothing.
void MainWindow::onPaneActiveTrace(int traceNumber)
{
    if (traceNumber < 1 || traceNumber > traces.size())
        return;
    activeTrace = traceNumber - 1;
    for (ChartPane *pane : qAsConst(chartPanes))
        pane->setActiveTrace(traceNumber);
}

void MainWindow::onPaneDisplayPanelRequested()
{
    openPanelByTitle();
}

void MainWindow::onPaneMaximizeToggled(int slot)
{
    if (fullscreenPane)
        return;
    // A second toggle on the same slot returns to the grid, while a toggle on another slot moves
    // the maximised state there.
    maximizedSlot = maximizedSlot == slot ? -1 : slot;
    relayoutCharts();
}

// While a chart is full screen, a toggle from whichever pane ends that state instead of switching
// to the pane given.
void MainWindow::toggleChartFullscreen(ChartPane *pane)
{
    if (fullscreenPane) {
        leaveChartFullscreen();
        return;
    }
    if (!pane)
        return;
    chartGrid->removeWidget(pane);
    fullscreenPane = pane;
    // Without a parent the pane becomes a top-level window, which showFullScreen needs.
    // Reparenting hides it until then.
    pane->setParent(nullptr);
    pane->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    pane->setWindowTitle(QStringLiteral("Pelorix chart"));
    // The chart window never keeps the program running on its own, and a
    // close from the window system brings it back into the grid.
    pane->setAttribute(Qt::WA_QuitOnClose, false);
    // The call is queued so that the pane is not reparented, nor its filter removed, while the
    // close event is still being handled. The watch is a child of the pane, which is how
    // leaveChartFullscreen finds it.
    pane->installEventFilter(new FullscreenCloseWatch(pane, [this] {
        QMetaObject::invokeMethod(this, [this] { leaveChartFullscreen(); }, Qt::QueuedConnection);
    }));
    pane->setFullscreenActive(true);
    pane->showFullScreen();
    pane->setFocus(Qt::OtherFocusReason);
    fullscreenShortcut->setEnabled(true);
    applyFastPaint();
}

void MainWindow::leaveChartFullscreen()
{
    // Also covers a queued close request that arrives after the chart has already been brought
    // back.
    if (!fullscreenPane)
        return;
    ChartPane *pane = fullscreenPane;
    // Cleared before the calls below, since relayoutCharts skips the pane stored here and
    // applyFastPaint stays off while one is set.
    fullscreenPane = nullptr;
    pane->hide();
    // Without this, each further trip to full screen would add another watch to the same pane.
    const QList<FullscreenCloseWatch *> watches = pane->findChildren<FullscreenCloseWatch *>();
    for (FullscreenCloseWatch *watch : watches) {
        pane->removeEventFilter(watch);
        watch->deleteLater();
    }
    // Clears the frameless hint, which setParent alone would keep. The pane is still hidden after
    // reparenting, and relayoutCharts shows it again.
    pane->setWindowFlags(Qt::Widget);
    pane->setParent(chartArea);
    pane->setFullscreenActive(false);
    fullscreenShortcut->setEnabled(false);
    relayoutCharts();
    pane->setFocus(Qt::OtherFocusReason);
    applyFastPaint();
}

void MainWindow::onLayoutChosen(int index)
{
    // A combo box reports -1 when nothing is selected.
    if (index < 0)
        return;
    chartLayout = qMin(index, chartLayoutCount - 1);
    for (int i = 0; i < ::chartLayout(chartLayout).charts; ++i) {
        if (chartSlotKinds[i] == ChartKind::None)
            chartSlotKinds[i] = ChartKind::Rectangular;
    }
    applyChartLayout(true);
    if (layoutCombo) {
        const QSignalBlocker block(layoutCombo);
        layoutCombo->setCurrentIndex(chartLayout);
    }
    // Needed even after applyChartLayout, which rebuilds only if a slot kind changed; a new layout
    // may leave all kinds as they were.
    rebuildCharts();
    applyFastPaint();
    if (sessionSaveEnabled && saveDebounceTimer)
        saveDebounceTimer->start();
}

void MainWindow::onTimeDomainYAxisChanged(int index)
{
    // The third Y axis entry goes with the mode whose data is 1, so that mode is selected along
    // with it. With the combo's signals blocked, the settings go to the panes once, through the
    // call below.
    if (index == 2 && tdModeCombo && tdModeCombo->currentData().toInt() != 1) {
        const QSignalBlocker block(tdModeCombo);
        tdModeCombo->setCurrentIndex(tdModeCombo->findData(1));
    }
    applyTimeDomainSettings();
}
