// What one model reads of another, as small interfaces: a model is handed
// the inputs it needs and knows nothing of the model behind them, so the
// models form a graph without loops and each can be built alone in a test.
#pragma once

#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "devices/devicerecords.h"
#include "i18n/uitext.h"
#include "workflow/rules/drawnmemories.h"

#include <QList>
#include <QString>
#include <QStringList>

// The window's connection. It alone owns "connected"; the others ask it.
class ConnectionState {
public:
    virtual ~ConnectionState() = default;
    // The window regards an analyser as open (set once its opening has been
    // acted on, cleared at every disconnection and loss).
    virtual bool connected() const = 0;
    // The family whose settings profile and calibrations the open device
    // uses; the active family without one.
    virtual DeviceKind deviceFamily() const = 0;
    // Whether the last reading of the ports listed a Fennix module.
    virtual bool fennixPresent() const = 0;
    // Reads the ports again for the Fennix module, at most once per poll.
    virtual void watchFennix() = 0;
};

// What the sweep loop asks of the calibration's standard captures.
class CaptureHandler {
public:
    virtual ~CaptureHandler() = default;
    virtual bool capturePending() const = 0;
    // A sweep the loop awaited finished while a capture is pending.
    virtual void checkCaptureSweep(qulonglong finishedId, const QList<SweepPoint> &points, const QString &error) = 0;
    // Ends a pending capture; a message is shown and logged.
    virtual void cancelCapture(const UiText &message) = 0;
};

// The sweep loop as the others read it.
class SweepLoopState {
public:
    virtual ~SweepLoopState() = default;
    virtual bool continuousMode() const = 0;
    // The last sweep taken, uncorrected.
    virtual const QList<SweepPoint> &lastRawSweep() const = 0;
};

// The sweep loop as a standard capture uses it.
class CaptureSweeps : public SweepLoopState {
public:
    // The handler validates capture results before the loop keeps them.
    virtual void setCaptureHandler(CaptureHandler *handler) = 0;
    // Starts a capture sweep; its sweep id.
    virtual qulonglong startCaptureSweep(const SweepRequest &request) = 0;
};

// The sweep loop as the calibration drives it: captures, and a fresh sweep
// or the continuous loop again once a calibration changes what is shown.
class SweepLoopControl : public CaptureSweeps {
public:
    // One sweep now (a no-op while one is in flight).
    virtual void runSweep() = 0;
    virtual void toggleContinuous(bool on) = 0;
};

// The calibration's switch for the device's own calibration.
class DeviceCalibrationChoice {
public:
    virtual ~DeviceCalibrationChoice() = default;
    // The device's own calibration is what the data carries now.
    virtual bool deviceCalibrationInUse() const = 0;
    virtual void setUseDeviceCalibration(bool on) = 0;
};

// The sweep as measured and as shown: the last sweep taken with the
// correction in force, and what its publication asks of the charts and the
// read-outs.
struct MeasuredSweep {
    QList<SweepPoint> raw;
    // The raw sweep with every correction, as the charts show it.
    QList<SweepPoint> corrected;
    // The sweep loop's count of the sweeps taken: a sweep shown again under
    // another correction keeps its number.
    qint64 serial = 0;
    bool twoPort = false;
    // "Hardware: …" and "Firmware: …" of the device that measured it.
    QStringList deviceLines;
    // What this publication asks: the charts redraw, the read-outs (markers,
    // analysis, limit test) run again. A value read between publications
    // asks neither.
    bool repaint = false;
    bool readout = false;
};

// Where the read-outs, the exports and the charts take the measured sweep.
class MeasuredSweepSource {
public:
    virtual ~MeasuredSweepSource() = default;
    // The last sweep taken, corrected as the charts would show it now.
    virtual const MeasuredSweep &measuredSweep() const = 0;
    // That correction, for the memories drawn against the sweep.
    virtual SweepCorrection shownCorrection() const = 0;
};

// The port extension as a marker's "To delay" adds to it.
class PortDelayTarget {
public:
    virtual ~PortDelayTarget() = default;
    virtual void addPortDelay(int sParam, double seconds) = 0;
};
