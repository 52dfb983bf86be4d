// The decisions of the calibration workflow that need no state of their own:
// what a finished capture sweep counts as, the texts, marks and colours of the
// calibration badge and header chip, which buttons and rows of the Calibrate
// page are live, the kit coefficient fields and the port-extension length
// conversions. Pure functions over small input records, any thread.
#pragma once

#include "calibration/calkit.h"
#include "calibration/calrecords.h"

#include <QList>
#include <QString>
#include <array>

// The standard a capture measures; also the index of its button.
namespace StandardKind {
enum Id : int {
    Open = 0,
    Short = 1,
    Load = 2,
    Thru = 3,
    Isolation = 4,
    Port2Open = 5,
    Port2Short = 6,
    Port2Load = 7,
};
constexpr int count = 8;
constexpr int lastOnePort = Isolation;
constexpr int lastTwoPort = Port2Load;
} // namespace StandardKind

// "OPEN", "SHORT", ... for the log; "P2 OPEN" and its siblings for kinds 5..7.
QString standardKindName(int kind);
// The simulator model that plays each standard on the two-port simulator.
int simulatorModelForStandard(int kind);

// A two-port setup: a device that measures both ports is connected (the
// simulator started two-port among them).
struct SetupInputs {
    bool connected = false;
    bool twoPort = false; // DeviceCapabilities::twoPort
};
bool isTwoPortSetup(const SetupInputs &in);

// What a finished capture sweep is checked against, in the order of the checks.
struct CaptureCheck {
    qulonglong captureSweepId = 0;
    qulonglong finishedSweepId = 0;
    bool failed = false; // the sweep reported an error
    int pointCount = 0;
    double firstHz = 0.0;
    double lastHz = 0.0;
    double startHz = 0.0; // of the capture request
    double stopHz = 0.0;
    int requestedPoints = 0;
    int mode = 0;                  // SweepMode of the request
    bool roundedGrid = false;      // DeviceCapabilities::roundedGrid
    bool twoPortSimulator = false; // staged whatever the trace shows
    bool haveSweepBefore = false;
    double changeFromBefore = 0.0; // sweepDifference of the sweep before and this one
};
enum class CaptureVerdict {
    IdentityMismatch,
    Failed,
    Incomplete,
    Unchanged,
    Stage,
};
CaptureVerdict captureVerdict(const CaptureCheck &in);
// How far the last frequency of a capture may lie from the requested stop:
// 1 Hz, more on a device whose grid rounds the step (the Orvane's FIFO grid).
double captureStopToleranceHz(bool roundedGrid, double startHz, double stopHz, int points, int mode);

// " ✓" appended or removed: the text without any "✓", trimmed, plus the mark.
QString checkMarkedText(const QString &text, bool on);

// The standards that are there: staged (two-port staging) or measured.
struct CalMarkInputs {
    bool twoPortStaging = false; // the staged two-port map holds an entry
    std::array<bool, StandardKind::count> staged{};
    bool hasOpen = false; // the working slot's lists
    bool hasShort = false;
    bool hasLoad = false;
    bool hasThru = false;
    bool hasIsolation = false;
    bool twelveTerm = false;
};
// One mark per StandardKind.
std::array<bool, StandardKind::count> standardMarks(const CalMarkInputs &in);

// The badge of the Calibrate page: what the applied calibration corrects
// ("SOL", "S11 response", "enhanced response", "12-term SOLT" ...), or the
// standards measured so far; while standards are staged, how many of the
// setup's standards ("staging 7/8").
struct CalBadgeInputs {
    bool calApplied = false;
    bool twelveTerm = false;
    CalCoverage applied; // of the applied one-port and response terms
    bool staged = false;
    int stagedCount = 0;   // standards there while staged
    int standardCount = 0; // standards the setup captures
    bool hasOpen = false;  // the working slot's lists
    bool hasShort = false;
    bool hasLoad = false;
    bool hasThru = false;
    bool hasIsolation = false;
};
QString calBadgeText(const CalBadgeInputs &in);

// The calibration chip of the header bar.
enum class CalTone { Pass, Warning, Fail };
struct CalChipInputs {
    bool deviceCalibration = false; // the device applies its own calibration
    bool calApplied = false;
    // The applied calibration corrects S11 fully (SOL or twelve-term), not
    // only a response.
    bool fullyCorrected = true;
    bool showCalibrated = true;
    bool termsHaveGrid = false; // the error terms carry a frequency grid
    bool outOfRange = false;    // of the last raw sweep against the terms
    bool gridDiffers = false;
    bool anyStandard = false; // a list of the working slot is not empty
    bool slotHasGrid = false; // the working slot's grid is not empty
};
struct CalChip {
    QString text;
    QString explanation;
    CalTone tone = CalTone::Fail;
    // The explanation, then how to reach the Calibrate panel.
    QString tooltip() const;
};
CalChip calChip(const CalChipInputs &in);

// Which calibration buttons take a press.
struct CalButtonInputs {
    bool capturePending = false;
    bool calStaged = false;
    bool calApplied = false;
    bool anyStandard = false;
    bool ecalAvailable = false; // a device to sweep and a module to switch
};
struct CalButtons {
    bool standards = false; // every capture button, port 1 and port 2
    bool apply = false;
    bool discard = false;
    bool reset = false;
    bool ecal = false;
};
CalButtons calButtons(const CalButtonInputs &in);

// The rows of the Calibrate page that follow the connected device.
struct CalibrateControlInputs {
    bool connected = false;
    bool twoPort = false; // DeviceCapabilities::twoPort
    bool updateMode = false;
    bool flashing = false;
    bool canUseDeviceCalibration = false;
    bool fennixListed = false;
};
struct CalibrateControls {
    bool port2Shown = false; // port-2 standards and port-2 extension
    bool enhancedShown = true;
    bool deviceCalibrationShown = false;
    bool ecalAvailable = false;
    QString ecalTip; // empty while available
};
CalibrateControls calibrateControls(const CalibrateControlInputs &in);

// The 19 kit coefficient fields in page order, in the units of their labels.
constexpr int kitFieldCount = 19;
using KitFieldValues = std::array<double, kitFieldCount>;
const QList<QString> &kitFieldLabels();
double kitFieldMinimum(int field);
constexpr double kitFieldMaximum = 1e9;
KitFieldValues kitFieldValues(const CalKit &kit);
// The first field whose value is not a finite number within its field's
// limits, or -1 when every value is one a field can hold.
int kitFieldOutOfRange(const KitFieldValues &values);
// A copy of the kit with the field values and the load's C-first flag; the
// name is the kit's, or "Custom" for a kit without one.
CalKit kitFromFields(const CalKit &kit, const KitFieldValues &values, bool loadCapFirst);

// Port extension: delays are there and back, so a length is half the delay
// times the velocity of the line.
constexpr double speedOfLight = 299792458.0;
constexpr double minVelocityFactor = 0.1;
// The factor used: 0.1 for anything not above it, NaN included.
double effectiveVelocityFactor(double velocityFactor);
double portExtensionLength(double delaySeconds, double velocityFactor);
double portExtensionDelay(double lengthMetres, double velocityFactor);
