/*
 * Keeps a set of chart panes in step with the display model and passes sweeps to them. Model
 * signals arrive at small slots that loop over m_chartPanes. A change in the slot kinds goes
 * through applyChartLayout to rebuildCharts, which discards the panes and builds new ones, while
 * relayoutCharts only places those that exist. A rebuild loses what the panes were told, so it is
 * kept here or in the models and pushed again. m_maximizedSlot and m_fullscreenPane decide which
 * panes stand in the grid.
 */
#include "app/chartgrid.h"

#include "app/fullscreenclosewatch.h"
#include "charts/chartlayouts.h"
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "i18n/uitext.h"
#include "i18n/uitr.h"
#include "workflow/models/displaymodel.h"
#include "workflow/models/measuredsweep.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/models/sweepcontrol.h"
#include "workflow/rules/userprompts.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QShortcut>
#include <QStringList>
#include <cstdio>

namespace {

// The number of row and column indexes whose stretch is cleared, not the number of panes.
constexpr int gridCells = 4;
constexpr int chartAreaMargin = 8;

} // namespace

ChartGrid::ChartGrid(DisplayModel *display, SweepControl *sweep, StimulusModel *stimulus, MeasuredSweepModel *measured,
                     QWidget *parent)
    : QWidget(parent),
      m_display(display),
      m_sweep(sweep),
      m_stimulus(stimulus),
      m_measured(measured)
{
    m_chartGrid = new QGridLayout(this);
    m_chartGrid->setContentsMargins(chartAreaMargin, chartAreaMargin, chartAreaMargin, chartAreaMargin);
    m_chartGrid->setSpacing(chartAreaMargin);

    // Escape must work application-wide because a full-screen pane is a window of its own, outside
    // this widget. The shortcut is enabled only during full screen, so that Escape is otherwise
    // left to dialogs and other widgets.
    m_fullscreenShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_fullscreenShortcut->setContext(Qt::ApplicationShortcut);
    m_fullscreenShortcut->setEnabled(false);
    connect(m_fullscreenShortcut, &QShortcut::activated, this, &ChartGrid::leaveChartFullscreen);

    connect(m_measured, &MeasuredSweepModel::published, this, &ChartGrid::showMeasuredSweep);
    connect(m_measured, &MeasuredSweepModel::partialDue, this, &ChartGrid::showPartialSweep);
    connect(m_sweep, &SweepControl::continuousChanged, this, &ChartGrid::applyFastPaint);
    connect(m_stimulus, &StimulusModel::rangeChanged, this, &ChartGrid::onStimulusRangeChanged);
    // Memories are stored raw and corrected like the live sweep, so that a
    // quotient of an unchanged device stays flat under any correction. The
    // sweep itself is published again after this.
    connect(m_measured, &MeasuredSweepModel::correctionChanged, this, &ChartGrid::pushMemories);
    connect(m_display, &DisplayModel::memoriesChanged, this, &ChartGrid::pushMemories);
    // Here the slot kinds are worked out again, which may rebuild the panes; tracesChanged below
    // only updates the panes there are.
    connect(m_display, &DisplayModel::traceChartsChanged, this, [this] { applyChartLayout(true); });
    connect(m_display, &DisplayModel::tracesChanged, this, [this] {
        pushTracesToPanes();
        applyFormat();
    });
    connect(m_display, &DisplayModel::overlaysChanged, this, &ChartGrid::pushOverlaySweeps);
    connect(m_display, &DisplayModel::logXChanged, this, &ChartGrid::applyLogX);
    connect(m_display, &DisplayModel::timeDomainChanged, this, &ChartGrid::applyTimeDomainSettings);
    connect(m_display, &DisplayModel::smithReadoutChanged, this, &ChartGrid::onSmithReadoutChanged);
    connect(m_display, &DisplayModel::smithAdmittanceChanged, this, &ChartGrid::onSmithAdmittanceChanged);
    connect(m_display, &DisplayModel::activeTraceChanged, this, &ChartGrid::onActiveTraceChanged);
    connect(m_display, &DisplayModel::chartRebuildRequested, this, &ChartGrid::onChartRebuildRequested);
}

ChartGrid::~ChartGrid()
{
    // A pane shown full screen has no parent; back in the grid it goes with it.
    leaveChartFullscreen();
}

// The flag is held here and mirrored in the sweep control. Both must change together, so set it
// through this method only.
void ChartGrid::setRebuilding(bool on)
{
    m_chartsRebuilding = on;
    m_sweep->setChartsRebuilding(on);
}

int ChartGrid::chartLayout() const
{
    return m_display->chartLayout();
}

const std::array<int, 4> &ChartGrid::chartSlotKinds() const
{
    return m_display->chartSlotKinds();
}

// Rebuilds even when the stored values did not change. The layout in the signal is read back from
// the model, not taken from the argument.
void ChartGrid::setChartSlots(int layout, const std::array<int, 4> &kinds)
{
    m_display->storeChartSlots(layout, kinds);
    rebuildCharts();
    emit chartLayoutChanged(chartLayout());
}

void ChartGrid::onChartRebuildRequested()
{
    // The kinds follow the traces first, as after any trace edit.
    applyChartLayout(false);
    // applyChartLayout was told not to rebuild, so the panes are built once, here, also when no
    // kind changed.
    rebuildCharts();
    emit chartLayoutChanged(chartLayout());
}

// The slot is stored unchecked; relayoutCharts sets it back to -1 when the layout has no pane for
// it.
void ChartGrid::setMaximizedSlot(int slot)
{
    m_maximizedSlot = slot;
    relayoutCharts();
}

// Derives the kind of each slot in the layout from the traces, stores the kinds if one differs and
// emits the summary. Slots beyond the layout's chart count keep their stored kind. With rebuild
// false, or during a rebuild, new kinds are stored but the panes stay as they are.
void ChartGrid::applyChartLayout(bool rebuild)
{
    // The leading :: picks the free function that looks up a layout by number; the member of the
    // same name returns the current number.
    const int n = qBound(1, ::chartLayout(chartLayout()).charts, chartSlotCount);
    std::array<int, 4> kinds = chartSlotKinds();
    // Two parallel lists: entry k of both describes trace k.
    QList<int> formats;
    QList<int> charts;
    for (const TraceSettings &t : qAsConst(m_display->traces)) {
        formats.append(t.format);
        charts.append(t.chart);
    }
    bool changed = false;
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        const int kind = chartPlotKind(formats, charts, i);
        if (kind != kinds[i]) {
            kinds[i] = kind;
            changed = true;
        }
        parts << uiTrArgs(QStringLiteral("Chart {0}: {1}"), {QString::number(i + 1), uiTr(chartKindSummary(kind))});
    }
    if (changed)
        m_display->storeChartSlots(chartLayout(), kinds);
    m_chartSummary = parts.join(QStringLiteral("  \u00B7  "));
    emit chartSummaryChanged(m_chartSummary);
    if (changed && rebuild && !m_chartsRebuilding)
        rebuildCharts();
}

// Replaces all panes. The gate closes and the sweep timer is held, the old panes go, new ones are
// built, placed and given their state, and then the gate opens again. A nested call returns at
// once because of the gate.
void ChartGrid::rebuildCharts()
{
    if (m_chartsRebuilding)
        return;
    // Must come before removePanes, which would otherwise discard the pane while m_fullscreenPane
    // still points to it.
    if (m_fullscreenPane)
        leaveChartFullscreen();
    setRebuilding(true);
    const bool timerWasRunning = m_sweep->holdForRebuild();

    removePanes();
    // A copy that slotsToBuild may change; addPane and the maximised check below need the changed
    // kinds.
    std::array<int, 4> kinds = chartSlotKinds();
    const QList<QList<SweepPoint>> memories = correctedMemories();
    for (int s : slotsToBuild(kinds))
        addPane(s, kinds[s], memories);
    m_sweep->setChartsShown(!m_chartPanes.isEmpty());

    // A slot above 3 lies outside the array, so it is ruled out before kinds is indexed.
    if (m_maximizedSlot > 3 || (m_maximizedSlot >= 0 && kinds[m_maximizedSlot] == ChartKind::None))
        m_maximizedSlot = -1;
    relayoutCharts();
    // New panes start with antialiasing on; a rebuild while sweeping
    // continuously must not slow every later repaint.
    applyFastPaint();
    pushStateToNewPanes();
    // Asked for after relayoutCharts has shown the panes, because showMeasuredSweep passes over
    // hidden ones.
    updatePlots();
    pushOverlaySweeps();

    // The gate is lifted before the retry, so the sweep control no longer has the rebuilding flag
    // set when it is asked to go on.
    setRebuilding(false);
    if (timerWasRunning)
        m_sweep->retryAfterRebuild();
}

void ChartGrid::removePanes()
{
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        m_chartGrid->removeWidget(pane);
        pane->hide();
        // Deletion waits for the event loop, so a pane whose own signal led to this rebuild still
        // exists when control returns to it. Until then it remains a child widget, hence the hide.
        pane->deleteLater();
    }
    m_chartPanes.clear();
    // QGridLayout keeps the stretch of rows and columns that have lost their widgets; left at 1,
    // they would still claim space.
    for (int i = 0; i < gridCells; ++i) {
        m_chartGrid->setRowStretch(i, 0);
        m_chartGrid->setColumnStretch(i, 0);
    }
}

// In the fallback the first kind is changed both in the model and in the caller's array, so that
// addPane is given the same kind as the one stored.
QList<int> ChartGrid::slotsToBuild(std::array<int, 4> &kinds)
{
    QList<int> toBuild;
    const int limit = chartLayoutSlotLimit(chartLayout());
    for (int j = 0; j < chartSlotCount; ++j) {
        if (j < limit && kinds[j] != ChartKind::None)
            toBuild.append(j);
    }
    // A layout never shows no chart at all: the first slot becomes a
    // rectangular chart, and is stored so.
    if (toBuild.isEmpty()) {
        kinds[0] = ChartKind::Rectangular;
        m_display->storeChartSlots(chartLayout(), kinds);
        toBuild.append(0);
    }
    return toBuild;
}

// Builds and connects one pane and appends it to m_chartPanes; placing and showing it is left to
// relayoutCharts. Slots count from 0 but titles and chart numbers from 1, so slot 2 is titled C3.
void ChartGrid::addPane(int slot, int kind, const QList<QList<SweepPoint>> &memories)
{
    const bool smith = kind == ChartKind::Smith;
    const QString title = QStringLiteral("%1 \u00B7 C%2")
                              .arg(smith ? QStringLiteral("S11 SMITH") : QStringLiteral("S11 / S21"))
                              .arg(slot + 1);
    auto *pane = new ChartPane(smith ? 1 : 0, title, this);
    pane->setTraces(m_display->tracesForSlot(slot));
    // Smith panes draw memory curves too.
    pane->setMemoryTraces(memories);
    // A RectangularSmith slot takes this branch too: it is built as a rectangular pane and gets
    // its Smith overlay further down.
    if (!smith) {
        pane->setConfigured(true);
        connect(pane, &ChartPane::scaleChanged, m_display, &DisplayModel::onTraceScaleChanged);
    }
    // The lambda reads chartSlot when the signal fires, so it does not matter that the slot is
    // assigned only below.
    connect(pane, &ChartPane::maximizeToggled, this, [this, pane] { onPaneMaximizeToggled(pane->chartSlot); });
    connect(pane, &ChartPane::fullscreenToggled, this, [this, pane] { toggleChartFullscreen(pane); });
    connect(pane, &ChartPane::activeTraceSelected, m_display, &DisplayModel::setActiveTrace);
    connect(pane, &ChartPane::displayPanelRequested, this, &ChartGrid::displayPanelRequested);
    connectPaneSignals(pane);
    m_chartPanes.append(pane);
    pane->chartSlot = slot;
    if (kind == ChartKind::RectangularSmith)
        pane->setSmithOverlay(true);
    // Set before the change signals are connected, so that a new pane's starting values do not
    // come back to the model as changes.
    pane->setSmithReadout(m_display->smithReadoutMode());
    pane->setSmithAdmittance(m_display->smithAdmittance());
    connect(pane, &ChartPane::smithReadoutChanged, m_display, &DisplayModel::setSmithReadoutMode);
    connect(pane, &ChartPane::smithAdmittanceChanged, m_display, &DisplayModel::setSmithAdmittance);
    pane->setChartNumber(slot + 1);
    // The model's index counts from 0 and the pane's trace number from 1: index 0 is passed as 1.
    pane->setActiveTrace(m_display->activeTrace() + 1);
}

// Repeats for new panes what the setters gave to the old ones. Any further state pushed to the
// panes must be added here or in rebuildCharts, or it is lost at the next rebuild.
void ChartGrid::pushStateToNewPanes()
{
    const int activeFormat = m_display->activeFormat();
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (!pane->isSmithPane())
            pane->setOverlayFormat(activeFormat);
    }
    pushTracesToPanes();
    applyTimeDomainSettings();
    applyLogX(m_display->logX());
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        pane->setMarkers(m_chartMarkers, m_activeMarkerNumber);
        pane->setLimitTest(m_limitDisplay.active, m_limitDisplay.traceNumber, m_limitDisplay.upper,
                           m_limitDisplay.lower, m_limitDisplay.pass, m_limitDisplay.violations,
                           uiTrText(m_limitDisplay.note));
    }
}

// Places the existing panes without building any: the grid is emptied, the maximised slot checked,
// the visible panes chosen, and each is put in its cell. The full-screen pane is left out of the
// placing, since it is a separate window at that time.
void ChartGrid::relayoutCharts()
{
    for (int i = 0; i < gridCells; ++i) {
        m_chartGrid->setRowStretch(i, 0);
        m_chartGrid->setColumnStretch(i, 0);
    }
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (pane != m_fullscreenPane)
            m_chartGrid->removeWidget(pane);
    }
    const int n = ::chartLayout(chartLayout()).charts;
    bool maximizedBuilt = false;
    // The full-screen pane counts as built, so a chart that was maximised before going full screen
    // is maximised again on its return.
    for (ChartPane *pane : qAsConst(m_chartPanes))
        maximizedBuilt = maximizedBuilt || (m_maximizedSlot >= 0 && pane->chartSlot == m_maximizedSlot);
    // With a layout of two charts n is 2, so a maximised slot 2 fails the test and becomes -1, the
    // normal grid.
    if (!(m_maximizedSlot >= 0 && m_maximizedSlot < n && maximizedBuilt))
        m_maximizedSlot = -1;

    QList<ChartPane *> visible;
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (pane == m_fullscreenPane)
            continue;
        if (m_maximizedSlot < 0) {
            pane->setMaximized(false);
            if (pane->chartSlot < n)
                visible.append(pane);
            else
                pane->hide();
        } else if (pane->chartSlot == m_maximizedSlot) {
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
    if (m_maximizedSlot >= 0 && v == 1) {
        m_chartGrid->addWidget(visible.first(), 0, 0, 1, 1);
        visible.first()->show();
        columns = 1;
    } else {
        // The position i counts visible panes, not slots: if only slots 0 and 2 of a three-chart
        // layout were built, slot 2 is placed as i = 1.
        for (int i = 0; i < v; ++i) {
            const ChartCell cell = chartCellFor(chartLayout(), v, i);
            m_chartGrid->addWidget(visible[i], cell.row, cell.column, cell.rowSpan, cell.columnSpan);
            visible[i]->show();
        }
        rows = chartGridRows(chartLayout(), v);
    }
    // The used columns and rows share the space equally; the rest keep the 0 set at the top.
    for (int c = 0; c < columns; ++c)
        m_chartGrid->setColumnStretch(c, 1);
    for (int r = 0; r < rows; ++r)
        m_chartGrid->setRowStretch(r, 1);
}

void ChartGrid::pushTracesToPanes()
{
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setTraces(m_display->tracesForSlot(pane->chartSlot));
}

// Returns one corrected copy for each memory, in the same order. The stored memories stay as they
// are, so a later correction starts from the raw data again.
QList<QList<SweepPoint>> ChartGrid::correctedMemories() const
{
    QList<QList<SweepPoint>> out;
    const SweepCorrection correct = m_measured->shownCorrection();
    for (const QList<SweepPoint> &memory : qAsConst(m_display->memories))
        out.append(correct(memory));
    return out;
}

void ChartGrid::pushMemories()
{
    const QList<QList<SweepPoint>> memories = correctedMemories();
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setMemoryTraces(memories);
}

// Draws nothing itself; the sweep reaches the panes through the model's published signal and
// showMeasuredSweep.
void ChartGrid::updatePlots()
{
    m_measured->refresh();
}

void ChartGrid::showMeasuredSweep(const MeasuredSweep &sweep)
{
    if (!sweep.repaint)
        return;
    // The axis kind and range are set before the sweep, so that the points meet the axis that
    // belongs to them.
    const bool indexAxis = m_stimulus->mode() == SweepCw;
    QElapsedTimer clock;
    clock.start();
    int shown = 0;
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        // isHidden is true only for a pane that was itself hidden or not yet shown. Unlike a test
        // of isVisible, it lets panes be filled while the main window is not on screen.
        if (pane->isHidden())
            continue;
        pane->setIndexAxis(indexAxis);
        pane->setXRange(m_stimulus->startMHz(), m_stimulus->stopMHz());
        pane->setSweep(sweep.corrected);
        ++shown;
    }
    if (timingLogEnabled())
        std::fprintf(stderr, "TIMING sweep: %d pts, %d panes rebuilt in %lld ms\n", int(sweep.corrected.size()), shown,
                     static_cast<long long>(clock.elapsed()));
}

void ChartGrid::connectPaneSignals(ChartPane *pane)
{
    // Every pane's marker gestures, whatever view it draws: a Smith view
    // hands its own through the same signals of its pane.
    connect(pane, &ChartPane::markerRequested, this, &ChartGrid::markerRequested);
    connect(pane, &ChartPane::markerDragged, this, &ChartGrid::markerDragged);
    connect(pane, &ChartPane::markerPointSelected, this, &ChartGrid::markerPointSelected);
    connect(pane, &ChartPane::markerContextRequested, this, &ChartGrid::markerContextRequested);
    // The signal carries only a file name, so the lambda adds the pane to be written.
    connect(pane, &ChartPane::pngSaveRequested, this,
            [this, pane](const QString &defaultName) { savePanePng(pane, defaultName); });
}

void ChartGrid::setChartMarkers(const QList<ChartMarker> &markers, int activeMarkerNumber)
{
    m_chartMarkers = markers;
    m_activeMarkerNumber = activeMarkerNumber;
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setMarkers(markers, activeMarkerNumber);
}

void ChartGrid::changeEvent(QEvent *event)
{
    // The limit note is kept untranslated: shown again in the new language.
    if (event->type() == QEvent::LanguageChange)
        setLimitDisplay(m_limitDisplay);
    QWidget::changeEvent(event);
}

// changeEvent passes the stored value itself; the assignment then changes nothing and only the new
// translation of the note matters.
void ChartGrid::setLimitDisplay(const LimitDisplay &display)
{
    m_limitDisplay = display;
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setLimitTest(display.active, display.traceNumber, display.upper, display.lower, display.pass,
                           display.violations, uiTrText(display.note));
}

// An empty name from the prompt ends the export without a message; a failed write is shown as a
// warning.
void ChartGrid::savePanePng(ChartPane *pane, const QString &defaultName)
{
    if (!m_prompts || !pane)
        return;
    const UiText title = UiText::translated(QStringLiteral("Save chart as PNG"));
    const QString chosen = m_prompts->saveFileName(title, defaultName, QStringLiteral("PNG (*.png)"));
    if (chosen.isEmpty())
        return;
    // From here on only path is used, so a warning names the file that was really tried.
    const QString path = ChartPane::pngFileName(chosen);
    if (!pane->writePng(path))
        m_prompts->warn(title, UiText::translated(QStringLiteral("Could not write {0}."), {path}));
}

// The range arrives in Hz but setXRange takes MHz: 900000000 Hz becomes 900. The index axis stays
// as the last full sweep left it.
void ChartGrid::showPartialSweep(const QList<SweepPoint> &shown, double startHz, double stopHz)
{
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (pane->isHidden())
            continue;
        pane->setXRange(startHz / 1e6, stopHz / 1e6);
        pane->setSweep(shown);
    }
}

// Nothing is asked for during a rebuild, because rebuildCharts does so itself near its end, nor
// during continuous sweeping.
void ChartGrid::onStimulusRangeChanged()
{
    // With a sweep on screen the charts are redrawn over the new range;
    // before the first sweep the empty charts show it.
    if (!m_chartsRebuilding && !m_chartPanes.isEmpty() && !m_sweep->continuousMode())
        updatePlots();
}

void ChartGrid::pushOverlaySweeps()
{
    const OverlaySweeps overlay = m_display->overlaySweeps();
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setOverlaySweeps(overlay.sweeps, overlay.colours, overlay.masks);
}

// Without settings from the model the panes keep what they have.
void ChartGrid::applyTimeDomainSettings()
{
    const TimeDomainSettings *td = m_display->timeDomain();
    if (!td)
        return;
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (!pane->isSmithPane())
            pane->setTimeDomain(*td);
    }
}

// Fast painting is on during continuous sweeping, except while a pane is full screen; then the
// panes left in the grid lose it too. The result depends on m_fullscreenPane, so this must be
// called again whenever that pointer changes.
void ChartGrid::applyFastPaint()
{
    const bool on = m_sweep->continuousMode() && !m_fullscreenPane;
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setFastPaint(on);
}

void ChartGrid::applyLogX(bool on)
{
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setLogX(on);
}

void ChartGrid::applyFormat()
{
    const int format = m_display->activeFormat();
    for (ChartPane *pane : qAsConst(m_chartPanes)) {
        if (!pane->isSmithPane())
            pane->setOverlayFormat(format);
    }
}

void ChartGrid::onSmithAdmittanceChanged(bool on)
{
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setSmithAdmittance(on);
}

void ChartGrid::onSmithReadoutChanged(int mode)
{
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setSmithReadout(mode);
}

void ChartGrid::onActiveTraceChanged(int traceNumber)
{
    for (ChartPane *pane : qAsConst(m_chartPanes))
        pane->setActiveTrace(traceNumber);
}

// Choosing the maximised slot again restores the grid: from -1, slot 2 gives 2, and slot 2 once
// more gives -1. Another slot takes over directly. During full screen the request is ignored.
void ChartGrid::onPaneMaximizeToggled(int slot)
{
    if (m_fullscreenPane)
        return;
    m_maximizedSlot = m_maximizedSlot == slot ? -1 : slot;
    relayoutCharts();
}

// Turns a grid pane into a window of its own. While one is full screen, a call for any pane leaves
// that state instead of switching panes.
void ChartGrid::toggleChartFullscreen(ChartPane *pane)
{
    if (m_fullscreenPane) {
        leaveChartFullscreen();
        return;
    }
    if (!pane)
        return;
    m_chartGrid->removeWidget(pane);
    m_fullscreenPane = pane;
    // Without a parent the pane can be a top-level window. setParent also hides it, until
    // showFullScreen below.
    pane->setParent(nullptr);
    pane->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    pane->setWindowTitle(QStringLiteral("Pelorix chart"));
    // The chart window never keeps the program running on its own, and a
    // close from the window system brings it back into the grid.
    pane->setAttribute(Qt::WA_QuitOnClose, false);
    // The return is queued because leaveChartFullscreen removes this very filter, which is still
    // running when the close is seen. The grid is the context object, so a call still waiting when
    // the grid is destroyed is dropped.
    pane->installEventFilter(new FullscreenCloseWatch(pane, [this] {
        QMetaObject::invokeMethod(
            this, [this] { leaveChartFullscreen(); }, Qt::QueuedConnection);
    }));
    pane->setFullscreenActive(true);
    pane->showFullScreen();
    pane->setFocus(Qt::OtherFocusReason);
    m_fullscreenShortcut->setEnabled(true);
    applyFastPaint();
}

// Returns at once when no pane is full screen, so the shortcut, a queued close, a rebuild and the
// destructor can call it without asking first.
void ChartGrid::leaveChartFullscreen()
{
    if (!m_fullscreenPane)
        return;
    ChartPane *pane = m_fullscreenPane;
    // Cleared early, because relayoutCharts and applyFastPaint below must treat this pane as part
    // of the grid again.
    m_fullscreenPane = nullptr;
    pane->hide();
    // Each entry into full screen installs a new watch; without this removal they would add up on
    // the pane.
    const QList<FullscreenCloseWatch *> watches = pane->findChildren<FullscreenCloseWatch *>();
    for (FullscreenCloseWatch *watch : watches) {
        pane->removeEventFilter(watch);
        watch->deleteLater();
    }
    pane->setWindowFlags(Qt::Widget);
    pane->setParent(this);
    pane->setFullscreenActive(false);
    m_fullscreenShortcut->setEnabled(false);
    // Puts the pane back in its cell and shows it, unless another slot is maximised. The focus is
    // set after that.
    relayoutCharts();
    pane->setFocus(Qt::OtherFocusReason);
    applyFastPaint();
}

// A negative index, which a combo box gives for no selection, is ignored. An index past the end
// becomes the last layout: with eight layouts, 9 gives 7.
void ChartGrid::onLayoutChosen(int index)
{
    if (index < 0)
        return;
    const int layout = qMin(index, chartLayoutCount - 1);
    std::array<int, 4> kinds = chartSlotKinds();
    // Slots the new layout shows for the first time start as rectangular; applyChartLayout may
    // still change them to what their traces call for.
    for (int i = 0; i < ::chartLayout(layout).charts; ++i) {
        if (kinds[i] == ChartKind::None)
            kinds[i] = ChartKind::Rectangular;
    }
    // Stored first, because applyChartLayout and rebuildCharts read the layout from the model.
    m_display->storeChartSlots(layout, kinds);
    applyChartLayout(true);
    // applyChartLayout rebuilds only when a kind changed, but a new layout needs its panes in any
    // case.
    rebuildCharts();
    applyFastPaint();
    emit layoutChosen(layout);
    emit chartLayoutChanged(layout);
}
