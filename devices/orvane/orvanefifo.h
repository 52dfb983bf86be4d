// The pure half of an Orvane sweep: the range check and sweep plan, and the
// collection of FIFO records into points (validation, placement by index,
// counters and gap filling). No I/O; used on the device worker thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>
#include <vector>

namespace orvane {

constexpr int kRecordsPerRead = 16;
constexpr int kCwRecordsPerRead = 8;
constexpr int kStaleLead = 64; // an index this far beyond the count is stale
constexpr int kIdleCycleLimit = 12;
constexpr int kCwIdleCycleLimit = 4;
constexpr int kIdleReadTimeoutMs = 400;
constexpr int kCwFirstReadTimeoutMs = 2000;
constexpr int kSettleDelayMs = 20; // after open, before programming the first sweep
constexpr int kFifoClearDelayMs = 2;
constexpr int kProgressTextLimit = 512;
constexpr int kProgressAfterMs = 150;
constexpr int kMissingTextLimit = 80;
constexpr qint64 kSummaryLogIntervalMs = 10000;
constexpr qint64 kDetailLogIntervalMs = 2000;

// What the device is programmed with for one sweep.
struct SweepPlan {
    qint64 startHz = 0;
    qint64 stepHz = 0;
    int points = 0;
    bool cw = false;
};

// Point count clamped to 2 .. max(maxPoints, 2).
int clampPoints(int points, int maxPoints);
// The range check; fills the plan when the range can be swept.
bool planSweep(double startHz, double stopHz, int points, int maxPoints, SweepPlan *plan, QString *error);
// Cycle limit of one swept sweep: ceil(n / 16) * 4 + 4.
int cycleLimit(int points);
// Read timeout of a cycle: long after progress, short after an empty cycle.
int fifoReadTimeoutMs(int records, int ifAverage, bool afterEmptyCycle);

class FifoAssembly {
public:
    enum Outcome { Accepted, BadChecksum, OutOfRange, Stale, Repeat, ZeroIncident };

    FifoAssembly(int points, qint64 startHz, qint64 stepHz);

    Outcome examine(const char *record);
    int points() const { return n; }
    bool complete() const { return received >= n; }
    // The seen points in frequency order, built from scratch.
    QList<SweepPoint> seenPoints() const;
    // Fills every missing index from its nearest seen neighbours (a point
    // filled on the way counts as seen), in one pass; returns the number
    // filled and lists the first missing indices in missingText.
    int fillGaps(QString *missingText);

    int received = 0;
    int first = -1;
    int repeats = 0;
    int bad = 0;
    int zeroChecksum = 0;
    int stale = 0;
    int filled = 0;

private:
    int n;
    qint64 f0;
    qint64 step;
    std::vector<std::complex<double>> s11;
    std::vector<std::complex<double>> s21;
    std::vector<bool> seen;
};

} // namespace orvane
