// One-port, response and enhanced-response calibration: slot rules, solves
// through synthetic error boxes, application with interpolation and port
// correction.
#include "calibration/calrecords.h"
#include "calibration/oneport.h"
#include "tests/support/calroundtrip.h"

#include <QtTest>
#include <cmath>

using cd = std::complex<double>;

// Registration lets a whole slot travel through a data column: addColumn stores it and QFETCH
// takes it out again by type.
Q_DECLARE_METATYPE(CalSlot)
Q_DECLARE_METATYPE(PortCorrection)

namespace {

constexpr double kPi = 3.14159265358979323846;
// Limit for results that went through a solve. Where the test repeats the formula on the same
// inputs, tighter limits or exact comparison are used instead.
constexpr double kTol = 1e-9;

// Both ends are included, so n must be at least 2: the step is the span over n - 1, and n = 1
// would divide by zero. With 1e6, 6e9 and 51 points the step is 5999e6 / 50 = 119.98 MHz.
QList<double> linearGrid(double start, double stop, int n)
{
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(start + (stop - start) * i / (n - 1));
    return f;
}

// Open, short, load and through all get values away from the ideal. A solve that took the plain 1,
// -1 and 0 for the reflections, or 1 for the through, would then miss the terms of the synthetic
// set-up.
CalKit lossyKit()
{
    CalKit k;
    k.name = QStringLiteral("lossy");
    k.open.C0 = 40.0;
    k.open.C1 = -120.0;
    k.open.delay = 30.0;
    k.open.loss = 1.5;
    k.short_.L0 = 12.0;
    k.short_.L2 = 4.0;
    k.short_.delay = 28.0;
    k.short_.loss = 1.2;
    k.load.resistance = 49.2;
    k.load.Lseries = 90.0;
    k.load.Cparallel = 0.1;
    k.through.delay = 50.0;
    k.through.loss = 0.8;
    return k;
}

// Callers pass 0 for open, 1 for short and 2 for load. The result has one value per frequency, in
// grid order, as the slot's lists need it.
ComplexList gammas(const CalKit &kit, int kind, const QList<double> &freqs)
{
    ComplexList out;
    for (double f : freqs)
        out.append(kit.standardGamma(kind, f));
    return out;
}

// Port-1 reflections of the synthetic set-up for each of the actual values.
ComplexList measured11(const CalRoundTrip &rt, const ComplexList &actual)
{
    // The same actual values go on both ports because only column 0, the S11 values, is kept.
    return CalRoundTrip::column(rt.reflections(actual, actual), 0);
}

// Builds a sweep with S12 and S22 fixed at nonzero values, so a correction that touches them by
// mistake shows up in the comparison.
QList<SweepPoint> sweepOf(const QList<double> &freqs, const ComplexList &s11, const ComplexList &s21)
{
    QList<SweepPoint> out;
    // value(i) gives zero past the end of a list, so callers may pass {} for a parameter they
    // don't look at. Plain indexing would run out of range there.
    for (qsizetype i = 0; i < freqs.size(); ++i)
        out.append({freqs[i], s11.value(i), s21.value(i), cd(0.25, 0.5), cd(0.1, -0.2)});
    return out;
}

} // namespace

// Qt Test calls the private slots one by one; a slot ending in _data fills the table from which
// the slot of the same name is run, once per row. The object has no fields, so each test builds
// its own slots and terms and none depends on another having run.
class TestOnePort : public QObject {
    Q_OBJECT
private slots:
    void validate_data();
    void validate();
    void solveRoundTrip_data();
    void solveRoundTrip();
    void closedFormMatchesGeneralSolve();
    void responseOnOneStandard();
    void transmissionOnly();
    void isolationOnly();
    void enhancedResponseWithDelayedThrough();
    void plainResponseWithDelayedThrough();
    void enhancedNeedsThru11AndReflection();
    void singularPointStaysLocal();
    void zeroTermsLeaveSweepUnchanged();
    void portCorrection_data();
    void portCorrection();
    void interpolatesOffGrid();
    void gridTolerance();
    void gridPredicates_data();
    void gridPredicates();
    void longSweepMatchesPointFormulas_data();
    void longSweepMatchesPointFormulas();
};

// An empty message marks a row whose slot must be accepted. Any other row breaks one rule of a
// good slot, so the message can be traced to that rule.
void TestOnePort::validate_data()
{
    QTest::addColumn<CalSlot>("slot");
    QTest::addColumn<QString>("message");
    CalSlot good;
    good.freqs = {1e6, 2e6, 3e6};
    // Only the open is filled. The empty lists beside it must not count as wrong lengths, since a
    // standard that was not measured is allowed.
    good.open = ComplexList(3, cd(1, 0));
    QTest::addRow("valid") << good << QString();
    QTest::addRow("no points") << CalSlot() << "Calibration has no frequency points.";
    const QString order = QStringLiteral("Calibration frequencies must be finite, positive, and increasing.");
    // The grids hold a zero, a negative value, a repeated frequency, a NaN and an infinity. Each
    // has three points like the open list, so the length rule can't be what refuses them.
    for (const QList<double> &f : {QList<double>{0, 1, 2}, QList<double>{1, -1, 2}, QList<double>{1, 2, 2},
                                   QList<double>{1, NAN, 3}, QList<double>{1, INFINITY, 3}}) {
        CalSlot s = good;
        s.freqs = f;
        QTest::addRow("grid %g %g %g", f[0], f[1], f[2]) << s << order;
    }
    const QString length = QStringLiteral("Calibration data vector length does not match the frequency grid.");
    // Pointers to members let one loop shorten each list of the slot in turn. A list added to
    // CalSlot needs an entry here to have its length tested.
    const struct {
        const char *name;
        ComplexList CalSlot::*list;
    } lists[] = {{"open", &CalSlot::open},           {"short", &CalSlot::short_},      {"load", &CalSlot::load},
                 {"isolation", &CalSlot::isolation}, {"thru", &CalSlot::thru},         {"thru11", &CalSlot::thru11},
                 {"stdOpen", &CalSlot::stdOpen},     {"stdShort", &CalSlot::stdShort}, {"stdLoad", &CalSlot::stdLoad},
                 {"stdThru", &CalSlot::stdThru}};
    for (const auto &l : lists) {
        CalSlot s = good;
        // Two values against three frequencies. The member access l.list binds before .*, so this
        // assigns to the list of s that the entry points to.
        s.*l.list = ComplexList(2, cd());
        QTest::addRow("length of %s", l.name) << s << length;
    }
    // Known values for open and short without the load must be refused. The row stores a copy, so
    // adding stdLoad afterwards makes the next row without changing this one. Zeros are a proper
    // load: presence goes by the list's length, not its values.
    CalSlot ecal = good;
    ecal.stdOpen = ComplexList(3, cd(1, 0));
    ecal.stdShort = ComplexList(3, cd(-1, 0));
    QTest::addRow("ecal incomplete") << ecal << "Electronic calibration requires Open, Short, and Load standards.";
    ecal.stdLoad = ComplexList(3, cd());
    QTest::addRow("ecal complete") << ecal << QString();
    // A known through has no part in the reflection solve, so it must not bring in the demand for
    // the three reflection standards.
    CalSlot thruOnly = good;
    thruOnly.stdThru = ComplexList(3, cd(1, 0));
    QTest::addRow("stdThru alone") << thruOnly << QString();
}

void TestOnePort::validate()
{
    QFETCH(CalSlot, slot);
    QFETCH(QString, message);
    // The old text must be gone after the call: on valid rows the message is compared with an
    // empty string, which fails if validate() writes only on errors.
    QString error = QStringLiteral("stale");
    QCOMPARE(slot.validate(&error), message.isEmpty());
    QCOMPARE(error, message);
    QCOMPARE(slot.validate(nullptr), message.isEmpty());
    if (!message.isEmpty()) {
        // solve() is called on the refused slot as well and has to come back with empty lists, not
        // with terms for part of the grid.
        const ErrorTerms t = slot.solve();
        QVERIFY(!t.valid);
        QVERIFY(t.freqs.isEmpty() && t.directivity.isEmpty());
    }
}

// The row number picks the kit and also changes the number given to CalRoundTrip (17, 18 or 19).
void TestOnePort::solveRoundTrip_data()
{
    QTest::addColumn<int>("kitKind"); // 0 ideal, 1 lossy model, 2 electronic
    QTest::addRow("ideal kit") << 0;
    QTest::addRow("lossy kit") << 1;
    QTest::addRow("electronic") << 2;
}

// Known standards are measured through the error terms of rt, solve() has to find those terms
// again, and apply() has to recover a device that was not among the standards. Checking both
// halves catches errors that would cancel between solving and applying.
void TestOnePort::solveRoundTrip()
{
    QFETCH(int, kitKind);
    CalRoundTrip rt(17 + kitKind, linearGrid(1e6, 6e9, 51));
    CalSlot slot;
    slot.freqs = rt.freqs();
    // The electronic row keeps the ideal kit on purpose. Its standards are drawn below and differ
    // from 1, -1 and 0, so the terms only come out right if the std lists take precedence over the
    // kit.
    slot.kit = kitKind == 1 ? lossyKit() : CalKit::ideal();
    ComplexList o = gammas(slot.kit, 0, slot.freqs), s = gammas(slot.kit, 1, slot.freqs),
                l = gammas(slot.kit, 2, slot.freqs);
    if (kitKind == 2) {
        o = rt.randomList(0.8, 1.0);
        s = rt.randomList(0.8, 1.0);
        l = rt.randomList(0.0, 0.1);
        slot.stdOpen = o;
        slot.stdShort = s;
        slot.stdLoad = l;
    }
    slot.open = measured11(rt, o);
    slot.short_ = measured11(rt, s);
    slot.load = measured11(rt, l);
    const ErrorTerms t = slot.solve();
    QVERIFY(t.valid);
    QCOMPARE(t.freqs, slot.freqs);
    QVERIFY(CalRoundTrip::maxDeviation(t.directivity, rt.forward().directivity) < kTol);
    QVERIFY(CalRoundTrip::maxDeviation(t.sourceMatch, rt.forward().sourceMatch) < kTol);
    QVERIFY(CalRoundTrip::maxDeviation(t.reflectionTracking, rt.forward().reflectionTracking) < kTol);
    // Without a through or an isolation measurement these lists stay empty instead of being filled
    // with zeros or ones.
    QVERIFY(t.isolation.isEmpty() && t.transmissionTracking.isEmpty() && t.loadMatch.isEmpty());

    const ComplexList dut = rt.randomList(0.0, 0.95);
    const QList<SweepPoint> corrected = t.apply(sweepOf(slot.freqs, measured11(rt, dut), {}), PortCorrection::none());
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(corrected, 0), dut) < kTol);
}

// The same ideal standards go through solve() and, point by point, through solveThreeStandards().
// Both must give the same three terms, so a change to either one is checked against the other.
void TestOnePort::closedFormMatchesGeneralSolve()
{
    CalRoundTrip rt(5, linearGrid(1e6, 3e9, 21));
    CalSlot slot;
    slot.freqs = rt.freqs();
    slot.kit = CalKit::ideal();
    const qsizetype n = slot.freqs.size();
    slot.open = measured11(rt, CalRoundTrip::constant(n, cd(1, 0)));
    slot.short_ = measured11(rt, CalRoundTrip::constant(n, cd(-1, 0)));
    slot.load = measured11(rt, CalRoundTrip::constant(n, cd()));
    const ErrorTerms closed = slot.solve();
    for (qsizetype i = 0; i < n; ++i) {
        // Measured and actual values are matched by position: open with 1, short with -1, load
        // with 0. Swapping two in only one of the lists would solve a different problem.
        const OnePortTerms g =
            solveThreeStandards({slot.open[i], slot.short_[i], slot.load[i]}, {cd(1, 0), cd(-1, 0), cd(0, 0)});
        QVERIFY(std::abs(g.e00 - closed.directivity[i]) < 1e-12);
        QVERIFY(std::abs(g.e11 - closed.sourceMatch[i]) < 1e-12);
        QVERIFY(std::abs(g.e10e01 - closed.reflectionTracking[i]) < 1e-12);
    }
}

// Walks one slot through the reduced sets of standards by adding and clearing lists. The order of
// steps matters, as each solve sees what the steps before it left in the slot.
void TestOnePort::responseOnOneStandard()
{
    CalSlot slot;
    slot.freqs = {1e9, 2e9};
    slot.kit = lossyKit();
    slot.open = {cd(0.8, 0.1), cd(0.7, -0.3)};
    ErrorTerms t = slot.solve();
    QVERIFY(t.valid);
    for (int i = 0; i < 2; ++i) {
        // The two unused terms are present as exact zeros, one per point. The one-port formula x /
        // (r + s·x) then shrinks to a division by the tracking.
        QCOMPARE(t.directivity[i], cd());
        QCOMPARE(t.sourceMatch[i], cd());
        QCOMPARE(t.reflectionTracking[i], slot.open[i] / slot.kit.standardGamma(0, slot.freqs[i]));
    }
    // With a load the measurement itself becomes the directivity, although this kit's load is 49.2
    // ohms with parasitics. The tracking is then (open - load) over the open's actual reflection.
    slot.load = {cd(0.01, 0.02), cd(-0.03, 0.01)};
    t = slot.solve();
    QCOMPARE(t.directivity, slot.load);
    QCOMPARE(t.reflectionTracking[1], (slot.open[1] - slot.load[1]) / slot.kit.standardGamma(0, slot.freqs[1]));
    // A short next to the open without a load: still a response on the open.
    slot.load.clear();
    slot.short_ = {cd(-0.9, 0), cd(-0.8, 0.1)};
    t = slot.solve();
    QCOMPARE(t.reflectionTracking[0], slot.open[0] / slot.kit.standardGamma(0, slot.freqs[0]));
    // A short alone is the reference.
    slot.open.clear();
    t = slot.solve();
    // Kind 1 matters here: the divisor must be the short's own reflection, near -1. Using the
    // open's would turn the phase by about half a turn.
    QCOMPARE(t.reflectionTracking[1], slot.short_[1] / slot.kit.standardGamma(1, slot.freqs[1]));
}

// With only a through and isolation, the measured S21 of the through is isolation + h·tracking, so
// the solve gives (thru - isolation) / h.
void TestOnePort::transmissionOnly()
{
    CalRoundTrip rt(8, linearGrid(1e8, 3e9, 11));
    // Both matches are removed from the set-up because a slot without reflection standards can't
    // know them. Left in, they would change S21 by the factor of the reflections between device
    // and ports, and the comparison with the device would fail.
    rt.zeroTerm(CalRoundTrip::SourceMatch);
    rt.zeroTerm(CalRoundTrip::LoadMatch);
    CalSlot slot;
    slot.freqs = rt.freqs();
    slot.kit = lossyKit();
    ComplexList h;
    for (double f : slot.freqs)
        h.append(slot.kit.throughTransmission(f));
    slot.thru = CalRoundTrip::column(rt.matchedThrough(h), 1);
    slot.isolation = rt.forward().isolation;
    const ErrorTerms t = slot.solve();
    // A through alone is enough for valid terms. The directivity list stays empty, while the load
    // match is filled with zeros to go with the tracking.
    QVERIFY(t.valid);
    QVERIFY(t.directivity.isEmpty());
    QCOMPARE(t.loadMatch, CalRoundTrip::constant(slot.freqs.size(), cd()));
    QVERIFY(CalRoundTrip::maxDeviation(t.transmissionTracking, rt.forward().transmissionTracking) < kTol);
    QList<SweepPoint> dut = rt.randomDevice();
    const QList<SweepPoint> raw = rt.measure(dut);
    const QList<SweepPoint> c = t.apply(raw, PortCorrection::none());
    QCOMPARE(CalRoundTrip::column(c, 0), CalRoundTrip::column(raw, 0)); // S11 left alone
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(c, 1), CalRoundTrip::column(dut, 1)) < kTol);
}

// Leakage alone does not make the terms valid, yet it is kept and apply() still subtracts it from
// S21. A caller that skips apply() when valid is false would lose this correction.
void TestOnePort::isolationOnly()
{
    CalSlot slot;
    slot.freqs = {1e9, 2e9};
    slot.isolation = {cd(0.001, 0.002), cd(-0.003, 0.0)};
    const ErrorTerms t = slot.solve();
    QVERIFY(!t.valid);
    QCOMPARE(t.isolation, slot.isolation);
    const QList<SweepPoint> c =
        t.apply(sweepOf(slot.freqs, {cd(0.5, 0), cd(0.4, 0)}, {cd(0.2, 0), cd(0.3, 0)}), PortCorrection::none());
    // There are no reflection terms, so S11 passes unchanged.
    QCOMPARE(c[0].s11, cd(0.5, 0));
    QCOMPARE(c[0].s21, cd(0.2, 0) - slot.isolation[0]);
    QCOMPARE(c[1].s21, cd(0.3, 0) - slot.isolation[1]);
}

// A THROUGH with 50 ps delay at 3 GHz: the tracking must use G as it is (it
// already holds h^2 e22); correcting the slot's own THROUGH then gives h.
void TestOnePort::enhancedResponseWithDelayedThrough()
{
    // At 3 GHz the through turns the phase by -2π·3e9·50e-12 = -0.942 rad, or -54 degrees. That is
    // enough for a factor h too many or too few to stand out.
    CalRoundTrip rt(23, {1e9, 2e9, 3e9, 4e9});
    CalSlot slot;
    slot.freqs = rt.freqs();
    slot.kit = CalKit::ideal();
    slot.kit.through.delay = 50.0;
    slot.enhanced = true;
    const qsizetype n = slot.freqs.size();
    slot.open = measured11(rt, CalRoundTrip::constant(n, cd(1, 0)));
    slot.short_ = measured11(rt, CalRoundTrip::constant(n, cd(-1, 0)));
    slot.load = measured11(rt, CalRoundTrip::constant(n, cd()));
    ComplexList h;
    for (double f : slot.freqs)
        h.append(slot.kit.throughTransmission(f));
    const QList<SweepPoint> thru = rt.matchedThrough(h);
    slot.thru = CalRoundTrip::column(thru, 1);
    // The S11 seen through the through is what reveals the load match. Once the port 1 terms are
    // removed it equals h·e22·h, since the wave passes the through twice.
    slot.thru11 = CalRoundTrip::column(thru, 0);
    slot.isolation = rt.forward().isolation;

    // The through measures S21 = isolation + h·tracking / (1 - e11·G). The tracking is therefore
    // (S21 - isolation)·(1 - e11·G) / h; squaring h into G again would give a wrong phase for a
    // through with delay.
    const ErrorTerms t = slot.solve();
    QVERIFY(t.valid);
    const QList<SweepPoint> own = t.apply(thru, PortCorrection::none());
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(own, 1), h) < 1e-12);
    // std::remainder brings the expected phase into the range from -π to π that std::arg returns,
    // so the check also holds for delays of more than half a turn.
    QVERIFY(std::abs(std::arg(h[2]) - std::remainder(-2 * kPi * 3e9 * 50e-12, 2 * kPi)) < 1e-12);
    // loadMatch holds G = h^2 e22; the tracking is the true one.
    for (qsizetype i = 0; i < n; ++i)
        QVERIFY(std::abs(t.loadMatch[i] - h[i] * h[i] * rt.forward().loadMatch[i]) < kTol);
    QVERIFY(CalRoundTrip::maxDeviation(t.transmissionTracking, rt.forward().transmissionTracking) < kTol);

    // A unilateral device with a matched output is corrected exactly.
    QList<SweepPoint> dut = rt.randomDevice();
    for (SweepPoint &p : dut) {
        // With S12 zero the load match can't reach port 1, and with S22 zero it can't reflect at
        // the device output. What remains is the factor 1 - e11·S11, which the forward terms can
        // take out without a reverse sweep.
        p.s12 = cd();
        p.s22 = cd();
    }
    const QList<SweepPoint> c = t.apply(rt.measure(dut), PortCorrection::none());
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(c, 0), CalRoundTrip::column(dut, 0)) < kTol);
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(c, 1), CalRoundTrip::column(dut, 1)) < kTol);
}

// The counterpart without thru11. The source match stays in the set-up, so S21 comes out right
// only if apply() multiplies by 1 - e11·S11 although the load match is zero.
void TestOnePort::plainResponseWithDelayedThrough()
{
    CalRoundTrip rt(29, {1e9, 2e9, 3e9});
    rt.zeroTerm(CalRoundTrip::LoadMatch); // plain response is exact with a matched port 2
    CalSlot slot;
    slot.freqs = rt.freqs();
    slot.kit = CalKit::ideal();
    slot.kit.through.delay = 50.0;
    const qsizetype n = slot.freqs.size();
    slot.open = measured11(rt, CalRoundTrip::constant(n, cd(1, 0)));
    slot.short_ = measured11(rt, CalRoundTrip::constant(n, cd(-1, 0)));
    slot.load = measured11(rt, CalRoundTrip::constant(n, cd()));
    ComplexList h;
    for (double f : slot.freqs)
        h.append(slot.kit.throughTransmission(f));
    const QList<SweepPoint> thru = rt.matchedThrough(h);
    slot.thru = CalRoundTrip::column(thru, 1);
    slot.isolation = rt.forward().isolation;
    const ErrorTerms t = slot.solve();
    QCOMPARE(t.loadMatch, CalRoundTrip::constant(n, cd()));
    // Dividing by h is needed here as well. Without it the tracking would carry the phase of the
    // 50 ps delay, and each device would seem to have that much less delay.
    QVERIFY(CalRoundTrip::maxDeviation(t.transmissionTracking, rt.forward().transmissionTracking) < kTol);
    QList<SweepPoint> dut = rt.randomDevice();
    for (SweepPoint &p : dut)
        p.s12 = cd();
    const QList<SweepPoint> c = t.apply(rt.measure(dut), PortCorrection::none());
    QVERIFY(CalRoundTrip::maxDeviation(CalRoundTrip::column(c, 1), CalRoundTrip::column(dut, 1)) < kTol);
}

// Enhanced response needs both the reflection standards and thru11. Each half leaves one of them
// out and expects the plain response with zero load match, not a failure.
void TestOnePort::enhancedNeedsThru11AndReflection()
{
    CalSlot slot;
    slot.freqs = {1e9};
    slot.enhanced = true;
    slot.thru = {cd(0.5, 0.5)};
    slot.thru11 = {cd(0.1, 0.0)};
    ErrorTerms t = slot.solve(); // no reflection part
    // No isolation is given and the kit is left at its default, so the tracking has to be the
    // measured through itself, bit for bit.
    QCOMPARE(t.transmissionTracking[0], cd(0.5, 0.5));
    QCOMPARE(t.loadMatch[0], cd());
    slot.open = {cd(0.9, 0.1)};
    slot.short_ = {cd(-0.9, 0.1)};
    slot.load = {cd(0.05, 0.0)};
    // Now the three reflection standards are there and only thru11 is missing.
    slot.thru11.clear();
    t = slot.solve();
    QCOMPARE(t.transmissionTracking[0], cd(0.5, 0.5));
    QCOMPARE(t.loadMatch[0], cd());
}

// For ideal standards, source match and tracking both have open - short as divisor. At point 0
// that is 0.5 - 0.5 = 0, so these terms have no finite value, while point 1 is an ordinary solve.
void TestOnePort::singularPointStaysLocal()
{
    CalSlot slot;
    slot.freqs = {1e9, 2e9};
    slot.kit = CalKit::ideal();
    slot.open = {cd(0.5, 0.0), cd(0.9, 0.1)};
    slot.short_ = {cd(0.5, 0.0), cd(-0.9, 0.1)}; // point 0: open and short alike
    slot.load = {cd(0.0, 0.0), cd(0.05, 0.0)};
    const ErrorTerms t = slot.solve();
    // One bad point must not make the whole calibration invalid. It shows up as a result that is
    // not finite at that frequency alone.
    QVERIFY(t.valid);
    const QList<SweepPoint> c = t.apply(sweepOf(slot.freqs, {cd(0.2, 0), cd(0.2, 0)}, {}), PortCorrection::none());
    QVERIFY(!std::isfinite(std::abs(c[0].s11)));
    QVERIFY(std::isfinite(std::abs(c[1].s11)));
}

// Terms without any lists must hand the sweep through, including a NaN already in the data and an
// empty sweep.
void TestOnePort::zeroTermsLeaveSweepUnchanged()
{
    const QList<SweepPoint> in =
        sweepOf({1e6, 5e6, 7e9}, {cd(0.1, 0.2), cd(NAN, 0), cd(-0.3, 0.4)}, {cd(0.5, 0), cd(0.6, 0.1), cd(0.7, 0.2)});
    const QList<SweepPoint> out = ErrorTerms().apply(in, PortCorrection::none());
    QCOMPARE(out.size(), in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        QCOMPARE(out[i].frequency, in[i].frequency);
        QCOMPARE(out[i].s21, in[i].s21);
        QCOMPARE(out[i].s12, in[i].s12);
        QCOMPARE(out[i].s22, in[i].s22);
    }
    QCOMPARE(out[0].s11, in[0].s11);
    // A NaN is not equal to itself, so the value is tested with isnan instead of being compared
    // with the input.
    QVERIFY(std::isnan(out[1].s11.real()));
    QVERIFY(ErrorTerms().apply({}, PortCorrection::none()).isEmpty());
}

// Each row gives the complex factors expected on S11, S21 and S22. S12 has no column because the
// test expects it unchanged.
void TestOnePort::portCorrection_data()
{
    QTest::addColumn<PortCorrection>("pc");
    QTest::addColumn<cd>("s11Factor");
    QTest::addColumn<cd>("s21Factor");
    QTest::addColumn<cd>("s22Factor");
    // Must equal the frequency of the point in portCorrection(), since the factors are worked out
    // for it.
    const double f = 2e9; // the sweep point of the test
    const double w = 2 * kPi * f;
    PortCorrection p;
    QTest::addRow("none") << p << cd(1, 0) << cd(1, 0) << cd(1, 0);
    p = {};
    p.s11Delay = 37e-12;
    // A positive delay turns the phase forward, by 2π·2e9·37e-12 = 0.465 rad. The delay is used
    // once as given, not doubled for the way there and back.
    QTest::addRow("s11 delay") << p << std::polar(1.0, w * 37e-12) << cd(1, 0) << cd(1, 0);
    p = {};
    p.s21Delay = -20e-12;
    p.s21OffsetDb = 6.0;
    // The offset is a gain in dB over 20: 6 dB gives about 1.995. The negative delay turns the
    // phase by -0.251 rad.
    QTest::addRow("s21 delay and offset")
        << p << cd(1, 0) << std::polar(std::pow(10.0, 6.0 / 20.0), -w * 20e-12) << cd(1, 0);
    p = {};
    p.s11DcLossDb = 0.5;
    p.s11LossDb = 1.0;
    // A reference frequency of zero switches off the 1 dB part instead of dividing by it. The 0.5
    // dB left is passed twice by a reflection, so the factor is 10^(2·0.5/20) = 10^0.05, about
    // 1.122.
    p.s11LossFreq = 0.0; // no frequency-dependent part
    QTest::addRow("s11 dc loss") << p << cd(std::pow(10.0, 0.05), 0) << cd(1, 0) << cd(1, 0);
    // p is not reset, so both losses still hold. The second part grows with the root of frequency:
    // 1.0·sqrt(2e9/8e9) = 0.5 dB, and together 10^(1.0/10), about 1.259.
    p.s11LossFreq = 8e9;
    QTest::addRow("s11 loss with frequency")
        << p << cd(std::pow(10.0, (0.5 + 1.0 * std::sqrt(f / 8e9)) / 10.0), 0) << cd(1, 0) << cd(1, 0);
    p = {};
    p.s22Delay = 10e-12;
    p.s22LossDb = 2.0;
    p.s22LossFreq = 1e9;
    QTest::addRow("s22 delay and loss") << p << cd(1, 0) << cd(1, 0)
                                        << std::polar(std::pow(10.0, 2.0 * std::sqrt(2.0) / 10.0), w * 10e-12);
}

// One point without error terms is corrected, so the output over the input is the port correction
// alone.
void TestOnePort::portCorrection()
{
    QFETCH(PortCorrection, pc);
    QFETCH(cd, s11Factor);
    QFETCH(cd, s21Factor);
    QFETCH(cd, s22Factor);
    const SweepPoint in{2e9, cd(0.3, -0.2), cd(0.6, 0.1), cd(0.25, 0.5), cd(-0.1, 0.4)};
    // Zero terms act on the port correction alone; so do solved terms on top.
    const SweepPoint out = ErrorTerms().apply({in}, pc).first();
    QVERIFY(std::abs(out.s11 - in.s11 * s11Factor) < 1e-15);
    QVERIFY(std::abs(out.s21 - in.s21 * s21Factor) < 1e-15);
    QCOMPARE(out.s12, in.s12);
    QVERIFY(std::abs(out.s22 - in.s22 * s22Factor) < 1e-15);
}

void TestOnePort::interpolatesOffGrid()
{
    ErrorTerms t;
    // The spacing is uneven on purpose: a fraction taken from the wrong interval gives a different
    // number. 3.5 GHz lies (3.5 - 2) / (4 - 2) = 0.75 of the way from point 1 to point 2.
    t.freqs = {1e9, 2e9, 4e9};
    t.directivity = {cd(0.1, 0), cd(0.2, 0.1), cd(0.4, -0.1)};
    t.sourceMatch = {cd(0.0, 0.1), cd(0.1, 0.1), cd(0.2, 0.3)};
    t.reflectionTracking = {cd(1, 0), cd(0.8, 0.2), cd(0.6, 0.4)};
    t.valid = true;
    // The expected value interpolates each term first and then corrects with the result.
    // Correcting with both neighbours and interpolating the outcome would differ, because the
    // formula is not linear in the terms.
    auto expected = [&](const SweepPoint &p, int lo, int hi, double frac) {
        auto lerp = [&](const ComplexList &v) { return v[lo] + (v[hi] - v[lo]) * frac; };
        return correctOnePort(p.s11, lerp(t.directivity), lerp(t.sourceMatch), lerp(t.reflectionTracking));
    };
    // Descending order too: the shared search hint walks both ways.
    const QList<SweepPoint> in = sweepOf({3.5e9, 1.5e9, 0.5e9, 5e9, 2e9, 3e9}, ComplexList(6, cd(0.3, 0.2)), {});
    const QList<SweepPoint> out = t.apply(in, PortCorrection::none());
    QVERIFY(std::abs(out[0].s11 - expected(in[0], 1, 2, 0.75)) < 1e-15);
    QVERIFY(std::abs(out[1].s11 - expected(in[1], 0, 1, 0.5)) < 1e-15);
    QVERIFY(std::abs(out[2].s11 - expected(in[2], 0, 0, 0.0)) < 1e-15); // below: first terms
    QVERIFY(std::abs(out[3].s11 - expected(in[3], 2, 2, 0.0)) < 1e-15); // above: last terms
    QVERIFY(std::abs(out[4].s11 - expected(in[4], 1, 1, 0.0)) < 1e-15);
    QVERIFY(std::abs(out[5].s11 - expected(in[5], 1, 2, 0.5)) < 1e-15);
}

void TestOnePort::gridTolerance()
{
    ErrorTerms t;
    t.freqs = {1e6, 2e6, 3e6};
    t.directivity = {cd(0.1, 0), cd(0.2, 0), cd(0.3, 0)};
    // Zero source match and unit tracking leave S11 minus the directivity, so the result shows
    // directly which directivity was used.
    t.sourceMatch = {cd(), cd(), cd()};
    t.reflectionTracking = {cd(1, 0), cd(1, 0), cd(1, 0)};
    t.valid = true;
    const ComplexList s11(3, cd(0.5, 0));
    // These offsets, up to 1 Hz, count as on the grid. One part in 1e9 would allow only about
    // 0.001 Hz at 1 MHz, so the tolerance has a floor of 1 Hz at low frequencies.
    const QList<SweepPoint> near = sweepOf({1e6 + 0.9, 2e6 - 0.9, 3e6 + 1.0}, s11, {});
    QList<SweepPoint> out = t.apply(near, PortCorrection::none());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(out[i].s11, cd(0.5, 0) - t.directivity[i]); // grid entries as they are
    QList<SweepPoint> off = near;
    // Point 1 is still only 0.9 Hz off, but now gets 0.1 + 0.1·0.9999991 = 0.19999991 as
    // directivity instead of the stored 0.2. The choice between grid and interpolation is made for
    // the sweep as a whole.
    off[0].frequency = 1e6 + 2.0; // one point beyond: the whole sweep interpolates
    out = t.apply(off, PortCorrection::none());
    QVERIFY(out[0].s11 != cd(0.5, 0) - t.directivity[0]);
    QVERIFY(out[1].s11 != cd(0.5, 0) - t.directivity[1]);
}

// The two answers are independent: a sweep can differ from the grid and still lie in its range. An
// empty grid or an empty sweep gives false for both.
void TestOnePort::gridPredicates_data()
{
    QTest::addColumn<QList<double>>("grid");
    QTest::addColumn<QList<double>>("sweep");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<bool>("outOfRange");
    const QList<double> g{1e9, 2e9, 3e9};
    QTest::addRow("same") << g << g << false << false;
    QTest::addRow("empty sweep") << g << QList<double>{} << false << false;
    QTest::addRow("empty grid") << QList<double>{} << g << false << false;
    // At these frequencies the tolerance follows the frequency: 1.9 Hz passes at 2 GHz, while 2.1
    // Hz in the next row does not.
    QTest::addRow("within tolerance") << g << QList<double>{1e9 + 0.9, 2e9 + 1.9, 3e9 - 2.9} << false << false;
    QTest::addRow("beyond tolerance") << g << QList<double>{1e9, 2e9 + 2.1, 3e9} << true << false;
    QTest::addRow("fewer points") << g << QList<double>{1e9, 3e9} << true << false;
    QTest::addRow("below range") << g << QList<double>{1e9 - 4, 2e9, 3e9} << true << true;
    // The range allows more at its lower end than the grid comparison does: 2.9 Hz below 1 GHz is
    // a different grid but still in range, while 4 Hz below is outside.
    QTest::addRow("just inside range") << g << QList<double>{1e9 - 2.9, 2e9, 3e9 + 2.9} << true << false;
    QTest::addRow("above range") << g << QList<double>{1e9, 2e9, 3e9 + 4} << true << true;
}

void TestOnePort::gridPredicates()
{
    QFETCH(QList<double>, grid);
    QFETCH(QList<double>, sweep);
    QFETCH(bool, differs);
    QFETCH(bool, outOfRange);
    ErrorTerms t;
    // Only the frequencies are set, as both predicates have to work without any terms.
    t.freqs = grid;
    const QList<SweepPoint> points = sweepOf(sweep, {}, {});
    QCOMPARE(t.gridDiffers(points), differs);
    QCOMPARE(t.outOfRange(points), outOfRange);
}

// In these rows match is set only together with reflection and transmission. The test relies on
// it, since the S21 factor for the match reads the source match.
void TestOnePort::longSweepMatchesPointFormulas_data()
{
    QTest::addColumn<bool>("reflection");
    QTest::addColumn<bool>("isolation");
    QTest::addColumn<bool>("transmission");
    QTest::addColumn<bool>("match");
    QTest::addColumn<int>("singular"); // point whose reflection divisor is zero, or -1
    QTest::addColumn<int>("shifted");  // point moved off the grid, or -1
    QTest::addRow("reflection") << true << false << false << false << -1 << -1;
    QTest::addRow("transmission") << false << false << true << false << -1 << -1;
    QTest::addRow("isolation") << false << true << false << false << -1 << -1;
    QTest::addRow("enhanced with isolation") << true << true << true << true << -1 << -1;
    QTest::addRow("singular point in a later run") << true << false << true << true << 1100 << -1;
    QTest::addRow("off the grid in a later run") << true << false << true << true << -1 << 1300;
}

// Sweeps longer than one run of the array loop against the plain complex
// formulas: every term, every run, the point a divisor vanishes at and a
// point off the grid after the runs before it were corrected.
void TestOnePort::longSweepMatchesPointFormulas()
{
    QFETCH(bool, reflection);
    QFETCH(bool, isolation);
    QFETCH(bool, transmission);
    QFETCH(bool, match);
    QFETCH(int, singular);
    QFETCH(int, shifted);
    const int n = 1500;
    ErrorTerms t;
    t.freqs = linearGrid(1e6, 6e9, n);
    QList<SweepPoint> in;
    for (int i = 0; i < n; ++i) {
        // The terms and readings change from point to point at different rates, so a value taken
        // from a neighbouring point or from the wrong run doesn't pass unnoticed.
        const double x = 0.37 * i;
        if (reflection) {
            t.directivity.append(cd(0.05 * std::cos(x), 0.04 * std::sin(1.3 * x)));
            t.sourceMatch.append(cd(0.1 * std::sin(x), -0.08 * std::cos(0.7 * x)));
            t.reflectionTracking.append(std::polar(0.9, -0.2 * x));
        }
        if (isolation)
            t.isolation.append(cd(1e-3 * std::cos(x), 1e-3));
        if (transmission) {
            t.transmissionTracking.append(std::polar(0.8, -0.3 * x));
            t.loadMatch.append(match ? cd(0.02, 0.01) : cd());
        }
        in.append({t.freqs[i], std::polar(0.7, 0.5 * x), std::polar(0.6, -0.9 * x), cd(0.25, 0.5), cd(0.1, -0.2)});
    }
    // Valid follows the reflection part only. The rows with just transmission or isolation thus
    // also check that apply() works from the lists that are present.
    t.valid = reflection;
    if (!match)
        t.loadMatch.clear();
    if (singular >= 0) {
        // r + s·(m − d) = 0: the library's division gives no finite value
        t.sourceMatch[singular] = cd();
        t.reflectionTracking[singular] = cd();
    }
    // Half a grid step, about 2 MHz, is far beyond the tolerance, so the whole sweep has to be
    // interpolated, including runs that would otherwise have used the stored terms directly.
    if (shifted >= 0)
        in[shifted].frequency += 0.5 * (t.freqs[1] - t.freqs[0]);
    const QList<SweepPoint> out = t.apply(in, PortCorrection::none());
    QCOMPARE(out.size(), in.size());
    for (int i = 0; i < n; ++i) {
        // The terms at the point: part way to the next ones for the shifted point.
        const double frac = i == shifted ? (in[i].frequency - t.freqs[i]) / (t.freqs[i + 1] - t.freqs[i]) : 0.0;
        auto term = [&](const ComplexList &v) { return i == shifted ? v[i] + (v[i + 1] - v[i]) * frac : v[i]; };
        // S11 is corrected first because the S21 factor below uses the corrected value, not the
        // measured one.
        cd s11 = in[i].s11;
        if (reflection) {
            const cd x = s11 - term(t.directivity);
            s11 = x / (term(t.reflectionTracking) + term(t.sourceMatch) * x);
        }
        cd s21 = isolation ? in[i].s21 - term(t.isolation) : in[i].s21;
        if (transmission)
            s21 /= term(t.transmissionTracking);
        if (match)
            s21 *= 1.0 - term(t.sourceMatch) * s11;
        QCOMPARE(out[i].frequency, in[i].frequency);
        QCOMPARE(out[i].s12, in[i].s12);
        QCOMPARE(out[i].s22, in[i].s22);
        // S21 is not compared here, since the match factor has carried the S11 without a finite
        // value into it. The untouched parameters were checked before the skip.
        if (i == singular) {
            QVERIFY(!std::isfinite(std::abs(out[i].s11)));
            continue;
        }
        // The limit is relative, because the array loop may round differently from complex
        // division. With <= an expected value of exactly zero could still pass.
        QVERIFY2(std::abs(out[i].s11 - s11) <= 1e-14 * std::abs(s11), qPrintable(QString::number(i)));
        QVERIFY2(std::abs(out[i].s21 - s21) <= 1e-14 * std::abs(s21), qPrintable(QString::number(i)));
    }
}

// Runs the tests with a core application and no display. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOnePort)
#include "tst_oneport.moc"
