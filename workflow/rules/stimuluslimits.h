// The stimulus limits and the stimulus arithmetic of the Stimulus page: the
// device's or the profile's frequency and point limits, the band presets and
// points presets, the range clamp of setSweepRange and the edit handlers'
// range math. Pure functions, any thread; all ranges in MHz unless named Hz.
#pragma once

#include "devices/devicerecords.h"

#include <QList>
#include <QString>
#include <utility>

class QWidget;

// Limits of the stimulus fields: those of the open device where it reports
// them (values above 0), else the active settings profile's defaults.
struct StimulusLimits {
    double minHz = 1e4;
    double maxHz = 6.3e9;
    double extendedMaxHz = 6.3e9;
    int maxPoints = 65535;

    double minMHz() const { return minHz / 1e6; }
    // At least 1 Hz above the minimum, so that a range always exists.
    double maxMHz() const;
};

// Without an open device (or a limit it reports) the settings profile's
// family's reach gives the limit.
StimulusLimits stimulusLimitsFor(bool deviceOpen, const DeviceInfo &info, DeviceKind family);

// One band button: its band and whether its top follows the device's usable
// (extended) maximum.
struct BandPreset {
    QString name;
    double lowHz = 0.0;
    double highHz = 0.0;
    bool usableMax = false;
    QWidget *button = nullptr;
};

// The 25 presets in button order; "Full range" last.
const QList<BandPreset> &bandPresetTable();
// The range a preset sets: the band widened by 10 % of its width on each side
// within the device range; the full range without margin up to the usable
// maximum.
std::pair<double, double> bandPresetRangeMHz(const BandPreset &preset, const StimulusLimits &limits);
// The upper end its tooltip names.
double bandPresetTopHz(const BandPreset &preset, const StimulusLimits &limits);

// 11 ... 65535 in order; the presets offered stop at the device maximum.
const QList<int> &pointsPresetValues();
QList<int> pointsPresetsFor(int maxPoints);

// setSweepRange's clamp: each end into the device range, rounded to whole
// hertz, the pair ordered.
std::pair<double, double> clampSweepRange(double startMHz, double stopMHz, const StimulusLimits &limits);

// The edit handlers' new ranges (before the clamp).
std::pair<double, double> centerEditRange(double centerMHz, double spanMHz, const StimulusLimits &limits);
std::pair<double, double> spanEditRange(double spanMHz, double centerMHz, const StimulusLimits &limits);
std::pair<double, double> zoomOutRange(double startMHz, double stopMHz);
std::pair<double, double> zoomInRange(double startMHz, double stopMHz);
std::pair<double, double> shiftRange(double startMHz, double stopMHz, int direction);
// Leaving zero span for linear mode: the last non-zero span (at least 1 MHz)
// around the old frequency, narrowed to fit the device range.
std::pair<double, double> linearFromZeroSpanRange(double startMHz, double lastSpanMHz, const StimulusLimits &limits);
