// The main window's state for the workflow tests, through the friend class
// the window declares.
#pragma once

#include "app/mainwindow.h"

// Defines a method named like the window's member that returns a reference to it. auto & takes on
// the member's type, so a new entry needs only its name, and assigning to the result changes the
// window itself.
#define PELORIX_ACCESS(member) auto &member() { return w.member; }

// Access works only because MainWindow names this class as a friend, so renaming it breaks the
// tests. The methods just forward and add no checks of their own.
class MainWindowTestAccess {
public:
    // Keeps a reference and owns nothing, so the window must outlive this object. In w(w) the
    // outer name is the member and the inner one the parameter.
    explicit MainWindowTestAccess(MainWindow &w) : w(w) {}
    MainWindow &w;

    // Writing through these sets the bare member: connected() = true runs none of the window's
    // code that would normally go with it.
    PELORIX_ACCESS(deviceService)
    PELORIX_ACCESS(connected)
    PELORIX_ACCESS(continuousMode)
    PELORIX_ACCESS(sweepInFlight)
    PELORIX_ACCESS(expectedSweepId)
    PELORIX_ACCESS(lastFinishedSweepId)
    PELORIX_ACCESS(sweepSerial)
    PELORIX_ACCESS(lastRawSweep)
    PELORIX_ACCESS(lastCompleteSweep)
    PELORIX_ACCESS(lastRepaintMs)
    PELORIX_ACCESS(sweepInfoLines)
    PELORIX_ACCESS(chartsRebuilding)
    PELORIX_ACCESS(sweepTimer)
    PELORIX_ACCESS(stallWatchdog)
    PELORIX_ACCESS(statusLabel)
    PELORIX_ACCESS(activeProfile)
    PELORIX_ACCESS(lastSpanMHz)
    PELORIX_ACCESS(startSpin)
    PELORIX_ACCESS(stopSpin)
    PELORIX_ACCESS(centerSpin)
    PELORIX_ACCESS(spanSpin)
    PELORIX_ACCESS(cwSpin)
    PELORIX_ACCESS(cwLabel)
    PELORIX_ACCESS(pointsSpin)
    PELORIX_ACCESS(pointsPresetCombo)
    PELORIX_ACCESS(sweepModeCombo)
    PELORIX_ACCESS(averagingCombo)
    PELORIX_ACCESS(logSweepNoteLabel)
    PELORIX_ACCESS(stimulusHintLabel)
    PELORIX_ACCESS(bandPresets)
    PELORIX_ACCESS(continuousButton)
    PELORIX_ACCESS(headerRunButton)
    PELORIX_ACCESS(headerInfoLabel)
    PELORIX_ACCESS(chartPanes)
    PELORIX_ACCESS(chartGrid)
    PELORIX_ACCESS(chartArea)
    PELORIX_ACCESS(chartLayout)
    PELORIX_ACCESS(chartSlotKinds)
    PELORIX_ACCESS(maximizedSlot)
    PELORIX_ACCESS(fullscreenPane)
    PELORIX_ACCESS(fullscreenShortcut)
    PELORIX_ACCESS(traces)
    PELORIX_ACCESS(referenceSweeps)
    PELORIX_ACCESS(referenceColours)
    PELORIX_ACCESS(referenceChoices)
    PELORIX_ACCESS(portCorrection)
    PELORIX_ACCESS(tdModeCombo)
    PELORIX_ACCESS(tdYAxisCombo)
    PELORIX_ACCESS(timeDomainCheck)
    PELORIX_ACCESS(chartSummaryLabel)

    void runSweep() { w.runSweep(); }
    void startSweep() { w.startSweep(); }
    void toggleContinuous(bool on) { w.toggleContinuous(on); }
    SweepRequest request() const { return w.makeSweepRequest(); }
    // Calls the handler directly, so a test can hand in any sweep id, such as an outdated one, or
    // an error text, without a device.
    void finished(qulonglong id, const QList<SweepPoint> &points, const QString &error)
    {
        w.onSweepFinishedSignal(id, points, error);
    }
    void partial(qulonglong id, const QList<SweepPoint> &points) { w.onSweepPartial(id, points); }
    // Runs the handler at once, so a test need not wait for a timer.
    void stallWatchdogFired() { w.onStallWatchdog(); }
    void setSweepRange(double a, double b) { w.setSweepRange(a, b); }
    void refreshRangeLabels() { w.refreshRangeLabels(); }
    void rebuildCharts() { w.rebuildCharts(); }
    void applyChartLayout(bool rebuild) { w.applyChartLayout(rebuild); }
    void updatePlots() { w.updatePlots(); }
    void layoutChosen(int index) { w.onLayoutChosen(index); }
    void maximizeToggled(int slot) { w.onPaneMaximizeToggled(slot); }
    void toggleFullscreen(ChartPane *pane) { w.toggleChartFullscreen(pane); }
    void pushOverlaySweeps() { w.pushOverlaySweeps(); }
    void applyFastPaint() { w.applyFastPaint(); }
    void timeDomainYAxisChanged(int index) { w.onTimeDomainYAxisChanged(index); }
    // Fixes the second argument of correctedSweep() at true. The const covers this accessor only,
    // not the window behind the reference.
    QList<SweepPoint> corrected(const QList<SweepPoint> &p) const { return w.correctedSweep(p, true); }
};

#undef PELORIX_ACCESS
