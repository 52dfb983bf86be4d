// The FIFO sweep of the Orvane driver: programs the board, collects records in
// bounded read cycles and hands partial results to the sweep orchestration.
#include "devices/orvane/orvanedevice.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "devices/orvane/orvanefifo.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/serialwrite.h"

#include <QDateTime>
#include <atomic>

using namespace orvane;

namespace {

// Shared by every Orvane so that a flaky board cannot flood the log.
std::atomic<qint64> lastSummaryLogMs{0};
std::atomic<qint64> lastDetailLogMs{0};

// Lets a message through if more than intervalMs has passed on the wall clock since the last one,
// and claims the slot in doing so; call it only when the message will really be written. The
// initial 0 lets the first message through.
bool logDue(std::atomic<qint64> &last, qint64 intervalMs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - last.load() <= intervalMs)
        return false;
    last.store(now);
    return true;
}

QString vanishedMessage()
{
    return QStringLiteral("device disappeared (cable unplugged?)");
}

QString cancelledMessage()
{
    return QStringLiteral("Sweep cancelled.");
}

// The log lines of a finished swept sweep, rationed; fills the gaps of the
// assembly on the way.
void logSweep(FifoAssembly &assembly, const QString &progressText, MonotonicClock &clock, qint64 sweepStart,
              qint64 fifoStart)
{
    const int n = assembly.points();
    const auto sweepMs = [&] { return clock.nowMs() - sweepStart; };
    const auto fifoMs = [&] { return clock.nowMs() - fifoStart; };
    // The empty test comes first so that a sweep without progress text does not use up the summary
    // slot.
    if (!progressText.isEmpty() && logDue(lastSummaryLogMs, kSummaryLogIntervalMs)) {
        logMessage(LogLevel::Info,
                   QStringLiteral("Orvane sweep: %1 points in %2 ms, first idx %3, repeats %4 "
                                  "(points/ms: %5)")
                       .arg(assembly.received)
                       .arg(fifoMs())
                       .arg(assembly.first)
                       .arg(assembly.repeats)
                       .arg(progressText.trimmed()));
    }
    QString missing;
    // Runs on each call, outside the rationing, because tooLittleData judges the sweep by
    // assembly.filled afterwards.
    if (assembly.fillGaps(&missing) > 0) {
        logMessage(LogLevel::Warning,
                   QStringLiteral("Orvane sweep: interpolated %1 of %2 points (idx %3)")
                       .arg(assembly.filled)
                       .arg(n)
                       .arg(missing.trimmed()));
    }
    const bool irregular = assembly.filled > 0 || assembly.repeats > 0 || assembly.bad > 0 || assembly.zeroChecksum > 0
        || assembly.stale > 0 || assembly.first > 0 || assembly.received < n;
    if (irregular && logDue(lastDetailLogMs, kDetailLogIntervalMs)) {
        logMessage(LogLevel::Warning,
                   QStringLiteral("Orvane sweep: %1/%2 points, first idx %3, repeats %4, "
                                  "bad records %5, zero-checksum %6, stale dropped %7, "
                                  "interpolated %8 (%9 ms)")
                       .arg(assembly.received)
                       .arg(n)
                       .arg(assembly.first)
                       .arg(assembly.repeats)
                       .arg(assembly.bad)
                       .arg(assembly.zeroChecksum)
                       .arg(assembly.stale)
                       .arg(assembly.filled)
                       .arg(sweepMs()));
    }
}

// True with the message when too little of the sweep arrived to use it.
bool tooLittleData(const FifoAssembly &assembly, QString *error)
{
    const int n = assembly.points();
    if (assembly.received == 0) {
        if (error)
            *error = QStringLiteral("no data from the device (cable unplugged?)");
        return true;
    }
    // More than half interpolated is too much: of 101 points, 50 filled ones pass (100 > 101 is
    // false) and 51 do not.
    if (2 * assembly.filled > n) {
        if (error)
            *error = QStringLiteral("device stopped answering (%1 of %2 points missing)").arg(assembly.filled).arg(n);
        return true;
    }
    return false;
}

} // namespace

// Plans the sweep, hands a cw plan to sweepCw, and otherwise starts the board, reads the FIFO and
// fills gaps before judging the data. A refused plan, a cancel, a vanished port or too little data
// gives an empty list.
QList<SweepPoint> Orvane::sweep(double startHz, double stopHz, int points, QString *error)
{
    if (error)
        error->clear();
    SweepPlan plan;
    if (!planSweep(startHz, stopHz, points, deviceInfo.maxPoints, &plan, error))
        return {};
    MonotonicClock &clock = *link.clock;
    const qint64 sweepStart = clock.nowMs();
    if (plan.cw)
        return sweepCw(plan.startHz, plan.points, error);

    const qint64 fifoStart = startFifoSweep(plan, error);
    QString progressText;
    FifoAssembly assembly(plan.points, plan.startHz, plan.stepHz);
    if (!readFifo(assembly, std::max(ifAverage, 1), fifoStart, &progressText, error))
        return {};

    logSweep(assembly, progressText, clock, sweepStart, fifoStart);
    if (tooLittleData(assembly, error))
        return {};
    const QList<SweepPoint> result = assembly.seenPoints();
    stats.lastSweepMs = double(clock.nowMs() - sweepStart);
    if (error)
        error->clear(); // a short read on the way is no failure
    return result;
}

// Programs the range and returns the clock reading at which collecting begins, so the setup time
// is not counted in the FIFO timings. The four range registers have to be written before the FIFO
// register, since that last write starts the sweep.
qint64 Orvane::startFifoSweep(const SweepPlan &plan, QString *error)
{
    MonotonicClock &clock = *link.clock;
    sendSync();
    settleBeforeFirstSweep();
    write8(kRegStartHz, uint64_t(plan.startHz), error);
    write8(kRegStepHz, uint64_t(plan.stepHz), error);
    write2(kRegPoints, uint64_t(plan.points), error);
    write2(kRegValuesPerPoint, 1, error);

    write1(kRegFifo, 0, error); // clears the FIFO and starts the sweep
    clock.sleepMs(kFifoClearDelayMs);
    // Draining after the pause also discards leftovers that arrived during it; otherwise they
    // would shift the 32-byte record boundaries.
    drainSerialPort(link);
    return clock.nowMs();
}

// Collects records in request and read cycles until all points are in. False means cancelled or
// port gone, with the message set. Running out of cycles or of idle reads returns true, and the
// caller decides from the assembly whether the data is enough.
bool Orvane::readFifo(FifoAssembly &assembly, int repeats, qint64 fifoStart, QString *progressText, QString *error)
{
    MonotonicClock &clock = *link.clock;
    const auto fifoMs = [&] { return clock.nowMs() - fifoStart; };
    const int n = assembly.points();
    const int maxCycles = cycleLimit(n);
    int cycles = 0;
    int idle = 0;
    // The first bytes of a record cut off by a read time-out: the rest of the
    // record is still on its way, so the next read completes it rather than
    // reading every later record out of step.
    QByteArray partialRecord;
    while (assembly.received < n) {
        if (cancelCheck && cancelCheck()) {
            if (error)
                *error = cancelledMessage();
            return false;
        }
        // The idle counter restarts at each gain, so a board that trickles in a point now and then
        // needs this second bound.
        if (++cycles > maxCycles)
            break;
        const int k = std::min(n - assembly.received, kRecordsPerRead);
        const int before = assembly.received;
        writeSerialCommand(link, fifoReadCommand(kRegFifo, k));
        // The carried bytes are deducted from the request: with k = 4 and 10 bytes left over, 118
        // are read. If only 90 arrive, the 100 bytes at hand make 3 records and 4 bytes carry
        // over. The leftover is always shorter than a record, so the count stays positive.
        const QByteArray data = partialRecord
            + readSerialExact(link, kRecordBytes * k - int(partialRecord.size()),
                              fifoReadTimeoutMs(k, repeats, idle > 0), error);
        int offset = 0;
        for (; offset + kRecordBytes <= data.size(); offset += kRecordBytes) {
            ++stats.records;
            if (assembly.examine(data.constData() + offset) == FifoAssembly::BadChecksum)
                ++stats.badChecksums;
        }
        partialRecord = data.mid(offset);
        if (progressText->size() < kProgressTextLimit && fifoMs() > kProgressAfterMs)
            *progressText += QStringLiteral("%1/%2 ").arg(assembly.received).arg(fifoMs());
        // Progress is measured in points, not bytes: a cycle whose records leave received
        // unchanged counts as idle, which also feeds into the time-out of the next read.
        if (assembly.received == before) {
            if (serialPortVanished(link)) {
                if (error)
                    *error = vanishedMessage();
                return false;
            }
            if (++idle >= kIdleCycleLimit)
                break;
        } else {
            idle = 0;
            // The last batch is not sent as a partial result, as the caller gets the finished
            // sweep instead.
            if (assembly.received < n && reportProgress(assembly.received))
                partialSink(assembly.seenPoints());
        }
    }
    return true;
}

// Measures one frequency repeatedly: the board is programmed for one point with step 0, and
// records are appended in arrival order, without regard to their index, until enough are in.
// Cancel or a vanished port gives an empty list; too many idle cycles in a row give whatever has
// been collected, possibly fewer than points.
QList<SweepPoint> Orvane::sweepCw(qint64 hz, int points, QString *error)
{
    MonotonicClock &clock = *link.clock;
    const qint64 sweepStart = clock.nowMs();
    const auto sweepMs = [&] { return clock.nowMs() - sweepStart; };
    sendSync();
    settleBeforeFirstSweep();
    write8(kRegStartHz, uint64_t(hz), error);
    write8(kRegStepHz, 0, error);
    write2(kRegPoints, 1, error);
    write2(kRegValuesPerPoint, 1, error);
    write1(kRegFifo, 0, error);
    clock.sleepMs(kFifoClearDelayMs);
    drainSerialPort(link);

    QList<SweepPoint> result;
    result.reserve(points);
    int idle = 0;
    QByteArray partialRecord; // as in the swept path
    while (result.size() < points) {
        if (cancelCheck && cancelCheck()) {
            if (error)
                *error = cancelledMessage();
            return {};
        }
        const int k = std::min(points - int(result.size()), kCwRecordsPerRead);
        writeSerialCommand(link, fifoReadCommand(kRegFifo, k));
        const QByteArray data = partialRecord
            + readSerialExact(link, kRecordBytes * k - int(partialRecord.size()),
                              idle == 0 ? kCwFirstReadTimeoutMs : kIdleReadTimeoutMs, error);
        int appended = 0;
        int offset = 0;
        for (; offset + kRecordBytes <= data.size(); offset += kRecordBytes) {
            ++stats.records;
            const Record record = decodeRecord(data.constData() + offset);
            // s11 and s21 divide by the incident wave, so a zero one has to be dropped even if the
            // checksum holds. It is counted in badChecksums as well.
            if (!record.intact || record.incidentIsZero()) {
                ++stats.badChecksums;
                continue;
            }
            SweepPoint p;
            p.frequency = double(hz);
            p.s11 = record.s11();
            p.s21 = record.s21();
            result.append(p);
            ++appended;
        }
        partialRecord = data.mid(offset);
        if (appended > 0) {
            idle = 0;
            if (result.size() < points && reportProgress(int(result.size())))
                partialSink(result);
        } else {
            if (serialPortVanished(link)) {
                if (error)
                    *error = vanishedMessage();
                return {};
            }
            if (++idle >= kCwIdleCycleLimit)
                break;
        }
    }
    stats.lastSweepMs = double(sweepMs());
    // The time-out text of a short read is dropped once there is a point to return; with an empty
    // result it stays and tells the caller why.
    if (error && !result.isEmpty())
        error->clear();
    return result;
}
