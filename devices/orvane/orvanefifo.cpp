/*
 * Plans a sweep on a whole-hertz grid and rebuilds its points from records that may be damaged,
 * repeated or missing. The start, step and count of planSweep() describe the grid a FifoAssembly
 * works on; examine() takes one record at a time, fillGaps() estimates what never came and
 * seenPoints() adds the frequencies. Call fillGaps() after the last record: a filled index counts
 * as seen, so a real record for it would be rejected as a repeat.
 */
#include "devices/orvane/orvanefifo.h"

#include "devices/orvane/orvaneprotocol.h"

#include <algorithm>
#include <cmath>

namespace orvane {

int clampPoints(int points, int maxPoints)
{
    // The inner max keeps the bounds in order when maxPoints is 0, as std::clamp requires. At
    // least two points also keep n - 1 above zero in planSweep().
    return std::clamp(points, 2, std::max(maxPoints, 2));
}

bool planSweep(double startHz, double stopHz, int points, int maxPoints, SweepPlan *plan, QString *error)
{
    // The upper bound is 2^63, so that both rounded frequencies fit in a qint64.
    if (!std::isfinite(startHz) || !std::isfinite(stopHz) || startHz < 0 || startHz > stopHz
        || stopHz >= 9.223372036854776e18) {
        if (error)
            *error = QStringLiteral("Invalid Orvane sweep range.");
        return false;
    }
    const int n = clampPoints(points, maxPoints);
    const qint64 f0 = std::llround(startHz);
    const qint64 span = std::llround(stopHz) - f0;
    const qint64 step = span > 0 ? std::llround(double(span) / double(n - 1)) : 0;
    // With 1024 points a span of 511 Hz rounds to step 0 and is refused, while 512 Hz gives 1.
    // Unequal ends that round to the same hertz are refused too, so cw is set only for equal ones.
    if (startHz != stopHz && step <= 0) {
        if (error)
            *error = QStringLiteral("Sweep span is too narrow for this point count on Orvane.");
        return false;
    }
    if (plan) {
        plan->startHz = f0;
        plan->stepHz = step;
        plan->points = n;
        plan->cw = span == 0;
    }
    return true;
}

int cycleLimit(int points)
{
    // For 101 points, 116 / 16 gives 7 reads, hence 7 * 4 + 4 = 32 cycles.
    return (points + kRecordsPerRead - 1) / kRecordsPerRead * 4 + 4;
}

int fifoReadTimeoutMs(int records, int ifAverage, bool afterEmptyCycle)
{
    if (afterEmptyCycle)
        return kIdleReadTimeoutMs;
    // 16 records without averaging give (80 + 250) * 8 = 2640 ms.
    return (records * std::max(ifAverage, 1) * 5 + 250) * 8;
}

FifoAssembly::FifoAssembly(int points, qint64 startHz, qint64 stepHz)
    : n(points),
      f0(startHz),
      step(stepHz),
      s11(size_t(points)),
      s21(size_t(points)),
      seen(size_t(points), false)
{
}

FifoAssembly::Outcome FifoAssembly::examine(const char *bytes)
{
    const Record record = decodeRecord(bytes);
    if (!record.intact) {
        ++bad;
        return BadChecksum;
    }
    if (record.checksum == 0)
        ++zeroChecksum; // suspicious but intact: still used
    // This must come before the lookup in seen, which has only n entries.
    if (record.index >= n)
        return OutOfRange;
    // With nothing received yet, index 64 passes and 65 is stale; the window moves up with each
    // accepted record.
    if (record.index > received + kStaleLead) {
        ++stale;
        return Stale;
    }
    if (seen[size_t(record.index)]) {
        ++repeats;
        return Repeat;
    }
    // The index stays unseen, so a later good record can still fill it.
    if (record.incidentIsZero()) {
        ++bad;
        return ZeroIncident;
    }
    ++received;
    seen[size_t(record.index)] = true;
    if (first < 0)
        first = record.index;
    s11[size_t(record.index)] = record.s11();
    s21[size_t(record.index)] = record.s21();
    return Accepted;
}

QList<SweepPoint> FifoAssembly::seenPoints() const
{
    QList<SweepPoint> points;
    points.reserve(received + filled);
    for (int i = 0; i < n; ++i) {
        if (!seen[size_t(i)])
            continue;
        SweepPoint p;
        p.frequency = double(i * step) + double(f0);
        p.s11 = s11[size_t(i)];
        p.s21 = s21[size_t(i)];
        points.append(p);
    }
    return points;
}

int FifoAssembly::fillGaps(QString *missingText)
{
    // One pass upward. The nearest seen index below a gap is the last index
    // passed that is seen (a point filled on the way counts as seen); the
    // nearest above is found by a second index that only ever moves forward.
    int added = 0;
    int k = -1; // nearest seen index below j, -1 when none
    int l = 0;  // nearest seen index above j, n when none
    for (int j = 0; j < n; ++j) {
        if (seen[size_t(j)]) {
            k = j;
            continue;
        }
        // The length is tested before appending, so the text can end slightly over the limit.
        if (missingText && missingText->size() < kMissingTextLimit)
            *missingText += QStringLiteral("%1 ").arg(j);
        // Within one gap l stays at the same upper neighbour; it is searched again only once j has
        // reached it.
        if (l <= j) {
            l = j + 1;
            while (l < n && !seen[size_t(l)])
                ++l;
        }
        const bool below = k >= 0;
        const bool above = l < n;
        if (below && above) {
            // With 10 and 14 seen, 11 lies 1/4 of the way. Then 12 goes 1/3 of the way from 11 to
            // 14, which is the middle, so the gap still follows one straight line.
            const double along = double(j - k);
            const double across = double(l - k);
            s11[size_t(j)] = s11[size_t(k)] + (s11[size_t(l)] - s11[size_t(k)]) * along / across;
            s21[size_t(j)] = s21[size_t(k)] + (s21[size_t(l)] - s21[size_t(k)]) * along / across;
        } else if (above) {
            s11[size_t(j)] = s11[size_t(l)];
            s21[size_t(j)] = s21[size_t(l)];
        } else if (below) {
            s11[size_t(j)] = s11[size_t(k)];
            s21[size_t(j)] = s21[size_t(k)];
        } else {
            // Reached only when no point was seen at all; nothing is filled then.
            continue;
        }
        seen[size_t(j)] = true;
        k = j;
        ++added;
    }
    filled += added;
    return added;
}

} // namespace orvane
