// One electronic calibration with a Fennix module: switches the module's
// standards, has the caller sweep through a callback until the relays have
// visibly switched, reads each standard's table and builds a one-port CalSlot
// or a twelve-term calibration. One blocking call on the caller's thread (the
// electronic calibration session's module thread); both callbacks run on it.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/ecalsteptext.h"
#include "calibration/fennixmodule.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class MonotonicClock;

namespace ecal {

// Waits of a settled sweep and its bounds.
constexpr int FirstSweepWaitMs = 180;  // before each standard's first sweep
constexpr int SettleRetryWaitMs = 150; // between sweeps that do not show the switch yet
constexpr int MaxSettleSweeps = 12;
constexpr int SweepAttempts = 3;
constexpr double SwitchThreshold = 0.02; // median change that confirms a switch

struct Request {
    QString coefficientSet;
    int port1 = 1; // module port on analyser port 1
    int port2 = 2; // module port on analyser port 2 (two-port only)
    double startHz = 1e7;
    double stopHz = 1e8;
    int points = 21;
    bool twoPort = false;

    bool validate(QString *error) const;
};

struct RunResult {
    bool ok = false;
    QString error;      // meaningful only when ok is false
    StepText errorStep; // translatable form of a failed solve
    CalSlot calibration;
    std::optional<TwelveTermCal> twelveTerm;
};

// A non-empty error text means the sweep failed, whatever the list holds.
using SweepFunction = std::function<QList<SweepPoint>(double startHz, double stopHz, int points, QString *error)>;
using StepFunction = std::function<void(const StepText &step, int percent)>;

// The module's serial port must be open. `clock` serves the fixed waits
// (null: the system clock).
RunResult run(FennixModule &module, const Request &request, const SweepFunction &sweep, const StepFunction &step,
              MonotonicClock *clock = nullptr);

// The column's value at a frequency: linear in real and imaginary part,
// the end values held outside the table.
std::complex<double> interpolateCoefficients(const FennixCoefficients &table, const QList<std::complex<double>> &column,
                                             double hz);
// Median over the points of the largest S-parameter change; infinite when
// the sweeps differ in length or are empty.
double sweepDifference(const QList<SweepPoint> &a, const QList<SweepPoint> &b);

} // namespace ecal
