// The Stimulus page's behaviour: the device limits every field is held to,
// the range setter, the zero-span sync, the presets and hints, and the edit
// handlers that turn a user edit into a new sweep range.
#include "app/mainwindow.h"

#include "core/valuetext.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "workflow/sweeploop.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

namespace {

// Fields are rewritten only when they differ by this much (MHz).
constexpr double fieldWriteToleranceMHz = 5e-7;
// 1 Hz: a span must exceed this to be remembered in lastSpanMHz, and the span field's upper limit
// does not drop below it.
constexpr double minRangeMHz = 1e-6;
constexpr double zeroSpanMHz = 1e-9;
constexpr int frequencyTextDecimals = 6;

// Signals are blocked so that a value written by the program does not come back as a user edit. A
// field within 0.5 Hz of the value is left alone, which keeps the text being typed there.
void writeField(QDoubleSpinBox *spin, double value)
{
    if (!spin || std::abs(spin->value() - value) < fieldWriteToleranceMHz)
        return;
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

} // namespace

StimulusLimits MainWindow::stimulusLimits() const
{
    // Without a connection a default DeviceInfo is passed, so activeProfile is what still tells
    // the device families apart.
    const bool open = deviceService && deviceService->isConnected();
    return stimulusLimitsFor(open, open ? deviceService->deviceInfo() : DeviceInfo(), activeProfile);
}

double MainWindow::deviceMinFrequency() const
{
    return stimulusLimits().minHz;
}

double MainWindow::deviceMaxFrequency() const
{
    return stimulusLimits().maxHz;
}

double MainWindow::deviceExtendedMaxFrequency() const
{
    return stimulusLimits().extendedMaxHz;
}

int MainWindow::deviceMaxPoints() const
{
    return stimulusLimits().maxPoints;
}

// The common path for range changes: it clamps the pair, then derives the other fields from the
// clamped result, so the four agree. 100 to 200 MHz gives centre 150 and span 100. While the
// fields are written, stimulusUpdating makes the edit handlers return at once.
void MainWindow::setSweepRange(double startMHz, double stopMHz)
{
    const auto range = clampSweepRange(startMHz, stopMHz, stimulusLimits());
    stimulusUpdating = true;
    const double span = range.second - range.first;
    // A zero span is not remembered, so 435 to 435 MHz leaves the last real span for
    // onSweepModeChanged to restore.
    if (span > minRangeMHz)
        lastSpanMHz = span;
    writeField(startSpin, range.first);
    writeField(stopSpin, range.second);
    writeField(centerSpin, (range.first + range.second) * 0.5);
    writeField(spanSpin, span);
    stimulusUpdating = false;
    updateStimulusHints();
    if (!chartsRebuilding && !chartPanes.isEmpty() && !lastRawSweep.isEmpty() && !continuousMode)
        updatePlots();
}

// Makes the sweep mode follow the range, the reverse of onSweepModeChanged. 435 to 435 MHz in
// linear mode switches to CW; widening the range again in CW switches to linear.
void MainWindow::syncZeroSpanMode(double startMHz, double stopMHz)
{
    if (!sweepModeCombo || stimulusUpdating)
        return;
    const bool zero = std::abs(stopMHz - startMHz) < zeroSpanMHz;
    const int mode = sweepModeCombo->currentData().toInt();
    // A non-zero span in logarithmic mode stays logarithmic: the sync only
    // moves between CW and a swept mode.
    int target = mode;
    if (zero && mode != SweepCw)
        target = SweepCw;
    else if (!zero && mode == SweepCw)
        target = SweepLinear;
    if (target == mode)
        return;
    if (target == SweepCw && cwSpin) {
        const QSignalBlocker block(cwSpin);
        cwSpin->setValue(startMHz);
    }
    {
        // Blocked because onSweepModeChanged would set the range again in the middle of an edit.
        // The hints it would have refreshed are updated by hand below.
        const QSignalBlocker block(sweepModeCombo);
        sweepModeCombo->setCurrentIndex(sweepModeCombo->findData(target));
    }
    updateStimulusHints();
}

void MainWindow::refreshRangeLabels()
{
    if (!startSpin || !pointsSpin)
        return;
    const StimulusLimits limits = stimulusLimits();
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    // Not blocked: a value Qt pulls into the new range reaches the handlers
    // like a user edit.
    for (QDoubleSpinBox *spin : {startSpin, stopSpin, centerSpin, cwSpin}) {
        if (spin)
            spin->setRange(lo, hi);
    }
    // Keeps the maximum above zero even if the device's lowest and highest frequencies coincide.
    if (spanSpin)
        spanSpin->setRange(0, std::max(hi - lo, minRangeMHz));
    pointsSpin->setRange(2, limits.maxPoints);
    for (const BandPreset &preset : qAsConst(bandPresets)) {
        if (!preset.button)
            continue;
        // A band needs some room above its lower edge: a device whose maximum equals lowHz hides
        // the button. Presets marked usableMax stay visible on every device.
        preset.button->setVisible(preset.usableMax || limits.maxHz > preset.lowHz);
        preset.button->setToolTip(QStringLiteral("%1 \u2013 %2")
                                      .arg(formatFrequency(preset.lowHz, frequencyTextDecimals),
                                           formatFrequency(bandPresetTopHz(preset, limits), frequencyTextDecimals)));
    }
    syncPointsPreset();
    updateStimulusHints();
    // Last, once the fields have their new limits: the range is clamped again and centre and span
    // are worked out from the start and stop that remain.
    setSweepRange(startSpin->value(), stopSpin ? stopSpin->value() : startSpin->value());
}

void MainWindow::syncPointsPreset()
{
    if (!pointsPresetCombo || !pointsSpin)
        return;
    // Clearing and refilling the list changes its current index; unblocked, that would reach
    // onPointsPreset and overwrite the point count this list is meant to mirror.
    const QSignalBlocker block(pointsPresetCombo);
    pointsPresetCombo->clear();
    for (int n : pointsPresetsFor(deviceMaxPoints()))
        pointsPresetCombo->addItem(QString::number(n), n);
    pointsPresetCombo->addItem(uiTr(QStringLiteral("Custom\u2026")), -1);
    // A count missing from the list gives -1 from findData and selects the last entry, Custom,
    // whose own data of -1 onPointsPreset ignores.
    const int index = pointsPresetCombo->findData(pointsSpin->value());
    pointsPresetCombo->setCurrentIndex(index >= 0 ? index : pointsPresetCombo->count() - 1);
}

void MainWindow::updateStimulusHints()
{
    if (!stimulusHintLabel || !startSpin || !stopSpin || !pointsSpin)
        return;
    const double spanHz = stopSpin->value() * 1e6 - startSpin->value() * 1e6;
    const int points = pointsSpin->value();
    // The step divides by the intervals, not the points: 100 to 200 MHz with 201 points gives 500
    // kHz. A single point has no interval and would divide by zero.
    const double stepHz = points > 1 ? spanHz / (points - 1) : 0.0;
    if (std::abs(spanHz) < 1.0) {
        stimulusHintLabel->setText(uiTr(QStringLiteral("Zero span (CW): all points are measured at the same frequency.")));
    } else {
        stimulusHintLabel->setText(uiTrArgs(QStringLiteral("Type MHz values (e.g. 435). Step {0}. Range {1} \u2013 {2}."),
                                            {formatFrequency(stepHz, frequencyTextDecimals),
                                             formatFrequency(deviceMinFrequency(), frequencyTextDecimals),
                                             formatFrequency(deviceMaxFrequency(), frequencyTextDecimals)}));
    }
    const int mode = sweepModeCombo ? sweepModeCombo->currentData().toInt() : -1;
    if (cwLabel)
        cwLabel->setVisible(mode == SweepCw);
    if (cwSpin)
        cwSpin->setVisible(mode == SweepCw);
    if (logSweepNoteLabel)
        logSweepNoteLabel->setVisible(mode == SweepLogarithmic);
}

// Runs after setSweepRange, so the mode is judged by the clamped fields and not by the raw edit.
// Starting a timer that is already running restarts it, so quick successive edits share one
// pending sweep.
void MainWindow::stimulusEditTail()
{
    if (startSpin && stopSpin)
        syncZeroSpanMode(startSpin->value(), stopSpin->value());
    if (continuousMode && sweepTimer)
        sweepTimer->start(nextSweepDelayMs);
}

void MainWindow::onStartEdited(double value)
{
    if (stimulusUpdating)
        return;
    // A start above the stop pushes the stop along: typing 300 with the stop at 200 gives 300 to
    // 300 MHz, which the tail then turns into CW mode.
    setSweepRange(value, std::max(value, stopSpin->value()));
    stimulusEditTail();
}

void MainWindow::onStopEdited(double value)
{
    if (stimulusUpdating)
        return;
    // Mirrors onStartEdited: a stop below the start pulls the start down to it, so the pair stays
    // in order.
    setSweepRange(std::min(value, startSpin->value()), value);
    stimulusEditTail();
}

void MainWindow::onCenterEdited(double value)
{
    if (stimulusUpdating)
        return;
    // The span field still holds its value from before this edit, so moving the centre asks for
    // the same width at a new place, within the device limits.
    const auto range = centerEditRange(value, spanSpin->value(), stimulusLimits());
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onSpanEdited(double value)
{
    if (stimulusUpdating)
        return;
    // The centre field is the anchor here, as the span is in onCenterEdited; setSweepRange then
    // rewrites both from the resulting range.
    const auto range = spanEditRange(value, centerSpin->value(), stimulusLimits());
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onZoomOut()
{
    // Works from the fields as they stand, so repeated zooms build on the range already clamped by
    // the previous one.
    const auto range = zoomOutRange(startSpin->value(), stopSpin->value());
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onZoomIn()
{
    const auto range = zoomInRange(startSpin->value(), stopSpin->value());
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onShiftLeft()
{
    const auto range = shiftRange(startSpin->value(), stopSpin->value(), -1);
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onShiftRight()
{
    const auto range = shiftRange(startSpin->value(), stopSpin->value(), 1);
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onBandPreset(double lowHz, double highHz, bool usableMax)
{
    BandPreset preset;
    preset.lowHz = lowHz;
    preset.highHz = highHz;
    preset.usableMax = usableMax;
    // The preset's edges are in Hz; the helper returns MHz, the unit setSweepRange and the fields
    // use.
    const auto range = bandPresetRangeMHz(preset, stimulusLimits());
    setSweepRange(range.first, range.second);
    stimulusEditTail();
}

void MainWindow::onPointsPreset(int index)
{
    // The index is -1 when the list has no current entry, and such an index has no point count to
    // apply.
    if (!pointsPresetCombo || !pointsSpin || index < 0)
        return;
    const int points = pointsPresetCombo->itemData(index).toInt();
    if (points > 0)
        pointsSpin->setValue(points);
}

void MainWindow::onPointsChanged(int)
{
    syncPointsPreset();
    updateStimulusHints();
    if (continuousMode && sweepTimer)
        sweepTimer->start(nextSweepDelayMs);
}

void MainWindow::onSweepModeChanged(int)
{
    const int mode = sweepModeCombo->currentData().toInt();
    if (mode == SweepCw && cwSpin) {
        // The range collapses onto the CW frequency. No call to syncZeroSpanMode is needed, as the
        // mode is already the one a zero span asks for.
        setSweepRange(cwSpin->value(), cwSpin->value());
    } else if (mode == SweepLogarithmic) {
        applyLogX(true);
    } else if (mode == SweepLinear && std::abs(stopSpin->value() - startSpin->value()) < zeroSpanMHz) {
        // Coming back from CW, start equals stop and a linear sweep would have no width, so the
        // last real span is brought back. A range that already has a width is kept.
        const auto range = linearFromZeroSpanRange(startSpin->value(), lastSpanMHz, stimulusLimits());
        setSweepRange(range.first, range.second);
    }
    updateStimulusHints();
    if (continuousMode && sweepTimer)
        sweepTimer->start(nextSweepDelayMs);
}

void MainWindow::onCwEdited(double value)
{
    // The mode test matters because refreshRangeLabels changes this field's limits with signals
    // on: a value moved by Qt in a swept mode must not collapse the range to one frequency.
    if (sweepModeCombo && sweepModeCombo->currentData().toInt() == SweepCw)
        setSweepRange(value, value);
}
