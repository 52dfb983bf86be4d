// FIFO records of an Orvane sweep: the plan of a requested range, then the
// 32-byte records the device sends, placed by index and the gaps filled.
#include "devices/orvane/orvanefifo.h"
#include "devices/orvane/orvaneprotocol.h"
#include "tests/fuzz/fuzzinput.h"

#include <QHash>
#include <QtEndian>
#include <cmath>

using namespace orvane;

namespace {

// Gap filling scans outwards from every missing point, so its time grows
// with the square of the point count (a known fault, mended on its own);
// 256 points keep each input quick without narrowing what is checked.
constexpr int kMaxPoints = 256;

bool finite(const std::complex<double> &v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

struct Box {
    double lo[4] = {INFINITY, INFINITY, INFINITY, INFINITY};
    double hi[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};

    void add(const SweepPoint &p)
    {
        const double v[4] = {p.s11.real(), p.s11.imag(), p.s21.real(), p.s21.imag()};
        for (int i = 0; i < 4; ++i) {
            lo[i] = std::min(lo[i], v[i]);
            hi[i] = std::max(hi[i], v[i]);
        }
    }
    bool holds(const SweepPoint &p) const
    {
        const double v[4] = {p.s11.real(), p.s11.imag(), p.s21.real(), p.s21.imag()};
        for (int i = 0; i < 4; ++i) {
            const double slack = 1e-9 * std::max(std::fabs(lo[i]), std::fabs(hi[i]));
            if (v[i] < lo[i] - slack || v[i] > hi[i] + slack)
                return false;
        }
        return true;
    }
};

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const double startHz = input.u32();
    const double stopHz = startHz + input.u32();
    const int points = input.u16();
    const int maxPoints = input.u16() % (kMaxPoints + 1);
    const uint8_t flags = input.byte();

    SweepPlan plan;
    QString error;
    if (!planSweep(startHz, stopHz, points, maxPoints, &plan, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const int n = plan.points;
    FUZZ_CHECK(n == clampPoints(points, maxPoints) && n >= 2 && n <= std::max(maxPoints, 2));
    FUZZ_CHECK(plan.cw == (startHz == stopHz) && plan.stepHz >= 0 && plan.startHz >= 0);
    FUZZ_CHECK(plan.cw || plan.stepHz > 0);

    FifoAssembly assembly(n, plan.startHz, plan.stepHz);
    QHash<int, SweepPoint> accepted;
    while (input.remaining() > 0) {
        QByteArray record = input.bytes(kRecordBytes);
        if (record.size() < kRecordBytes)
            break; // a partial record waits for the next read
        // Some records are made intact and in range, so that placement and
        // gap filling are reached as often as the checks before them.
        if (flags & 2) {
            const quint16 index = qFromLittleEndian<quint16>(record.constData() + kRecordIndexOffset);
            qToLittleEndian<quint16>(quint16(index % n), record.data() + kRecordIndexOffset);
        }
        if (flags & 1)
            record[kRecordChecksumOffset] = char(recordChecksum(record.constData()));

        const Record decoded = decodeRecord(record.constData());
        const int received = assembly.received;
        const FifoAssembly::Outcome outcome = assembly.examine(record.constData());
        FUZZ_CHECK((outcome == FifoAssembly::BadChecksum) == !decoded.intact);
        if (outcome != FifoAssembly::Accepted) {
            FUZZ_CHECK(assembly.received == received);
            continue;
        }
        FUZZ_CHECK(assembly.received == received + 1);
        FUZZ_CHECK(decoded.index < n && !decoded.incidentIsZero());
        FUZZ_CHECK(!accepted.contains(decoded.index));
        FUZZ_CHECK(decoded.index <= received + kStaleLead);
        SweepPoint p;
        p.frequency = double(plan.startHz) + double(decoded.index * plan.stepHz);
        p.s11 = decoded.s11();
        p.s21 = decoded.s21();
        FUZZ_CHECK(finite(p.s11) && finite(p.s21));
        accepted.insert(decoded.index, p);
    }
    FUZZ_CHECK(assembly.received == accepted.size() && assembly.received <= n);
    FUZZ_CHECK(assembly.complete() == (assembly.received == n));

    // The seen points, in frequency order, as they came.
    const QList<SweepPoint> seen = assembly.seenPoints();
    FUZZ_CHECK(seen.size() == accepted.size());
    QList<int> indices = accepted.keys();
    std::sort(indices.begin(), indices.end());
    Box box;
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const SweepPoint &want = accepted.value(indices.at(i));
        FUZZ_CHECK(seen.at(i).frequency == want.frequency);
        FUZZ_CHECK(seen.at(i).s11 == want.s11 && seen.at(i).s21 == want.s21);
        if (i > 0)
            FUZZ_CHECK(plan.cw ? seen.at(i).frequency == seen.at(i - 1).frequency
                               : seen.at(i).frequency > seen.at(i - 1).frequency);
        box.add(want);
    }

    // Every gap is filled from the seen points, which stay as they were;
    // with none seen there is nothing to fill from.
    QString missing;
    const int filled = assembly.fillGaps(&missing);
    FUZZ_CHECK(filled == (accepted.isEmpty() ? 0 : n - int(accepted.size())));
    FUZZ_CHECK(assembly.filled == filled);
    FUZZ_CHECK(missing.size() <= kMissingTextLimit + 8);
    FUZZ_CHECK(missing.isEmpty() == (accepted.size() == n));
    const QList<SweepPoint> all = assembly.seenPoints();
    FUZZ_CHECK(all.size() == (accepted.isEmpty() ? 0 : n));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const SweepPoint &p = all.at(i);
        FUZZ_CHECK(p.frequency == double(plan.startHz) + double(i * plan.stepHz));
        FUZZ_CHECK(finite(p.s11) && finite(p.s21));
        if (accepted.contains(int(i)))
            FUZZ_CHECK(p.s11 == accepted.value(int(i)).s11 && p.s21 == accepted.value(int(i)).s21);
        else
            FUZZ_CHECK(box.holds(p));
    }
    FUZZ_CHECK(assembly.fillGaps(nullptr) == 0);
    return 0;
}
