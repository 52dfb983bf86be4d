// Twelve-term calibration: round trips through random error boxes with
// leakage, every numbered failure code from a crafted input, messages, and
// application on and off the grid.
#include "calibration/twelveterm.h"
#include "tests/support/calroundtrip.h"

#include <QtTest>
#include <functional>

using cd = std::complex<double>;
using Mutation = std::function<void(TwoPortStandards &)>;

// Lets a data row carry a function, so each failure case is stored as the one change it makes to
// good standards.
Q_DECLARE_METATYPE(Mutation)

namespace {

constexpr double kTol = 1e-9;
// Several rows and index checks depend on these five values: point 1 is 500 MHz, and points 2 and
// 3 are 1 and 2 GHz.
const QList<double> kGrid{1e8, 5e8, 1e9, 2e9, 3e9};

// The scale changes the reactances and delays of the reflection standards, while losses and
// through stay the same. Scales 1.0 and 1.7 give the two ports different standards joined by one
// through.
CalKit portKit(double scale)
{
    CalKit k;
    k.open.C0 = 30.0 * scale;
    k.open.delay = 20.0 * scale;
    k.open.loss = 1.0;
    k.short_.L0 = 10.0 * scale;
    k.short_.delay = 22.0 * scale;
    k.load.Lseries = 60.0 * scale;
    k.through.delay = 45.0;
    k.through.loss = 1.1;
    return k;
}

// Tabulates the kit's reflections on the grid, since the solver is given actual values per point
// and not a kit.
ActualStandards actualOf(const CalKit &kit, const QList<double> &freqs)
{
    ActualStandards a;
    for (double f : freqs) {
        a.open.append(kit.standardGamma(CalKit::Open, f));
        a.short_.append(kit.standardGamma(CalKit::Short, f));
        a.load.append(kit.standardGamma(CalKit::Load, f));
    }
    return a;
}

// thruActual is kept even when the solver isn't told about it, because correcting the measured
// through must return exactly this device.
struct Setup {
    TwoPortStandards standards;
    QList<SweepPoint> thruActual;
};

// Standards measured through `rt`; port 2 gets its own kit when `ownPort2`.
Setup measureStandards(const CalRoundTrip &rt, bool withIsolation, bool lossyThru, bool ownPort2)
{
    Setup s;
    const ActualStandards a1 = actualOf(portKit(1.0), rt.freqs());
    // Without its own kit, port 2 is measured with port 1's standards, and actualP2 stays unset
    // further down. The solver then has to use actualP1 for both ports.
    const ActualStandards a2 = ownPort2 ? actualOf(portKit(1.7), rt.freqs()) : a1;
    const QList<SweepPoint> opens = rt.reflections(a1.open, a2.open);
    const QList<SweepPoint> shorts = rt.reflections(a1.short_, a2.short_);
    const QList<SweepPoint> loads = rt.reflections(a1.load, a2.load);
    TwoPortStandards &st = s.standards;
    // One measurement has standards on both ports at once, so the same list serves as the port 1
    // and the port 2 reading. The tests can still spoil one side alone, as the lists are separate
    // values.
    st.openP1 = st.openP2 = opens;
    st.shortP1 = st.shortP2 = shorts;
    st.loadP1 = st.loadP2 = loads;
    st.actualP1 = a1;
    if (ownPort2)
        st.actualP2 = a2;
    ComplexList h = CalRoundTrip::constant(rt.size(), cd(1, 0));
    if (lossyThru) {
        const CalKit kit = portKit(1.0);
        for (qsizetype i = 0; i < rt.size(); ++i)
            h[i] = kit.throughTransmission(rt.freqs()[i]);
    }
    for (qsizetype i = 0; i < rt.size(); ++i)
        s.thruActual.append({rt.freqs()[i], cd(), h[i], h[i], cd()});
    st.thru = rt.matchedThrough(h);
    // Left unset, the solver has to take the through as ideal, which agrees with h = 1 in that
    // case.
    if (lossyThru)
        st.thruTrue = s.thruActual;
    if (withIsolation)
        st.isolation = loads; // loads on both ports: the leakage alone
    return s;
}

// Returns the largest deviation over the six term lists, so one comparison covers a whole
// direction.
double termDeviation(const TermSet &a, const TermSet &b)
{
    double worst = 0.0;
    for (ComplexList TermSet::*l : {&TermSet::directivity, &TermSet::sourceMatch, &TermSet::reflectionTracking,
                                    &TermSet::loadMatch, &TermSet::transmissionTracking, &TermSet::isolation})
        worst = std::max(worst, CalRoundTrip::maxDeviation(a.*l, b.*l));
    return worst;
}

// The order must be the one correctTwelveTerm() expects of a Complex6: directivity, source match,
// reflection tracking, load match, transmission tracking, isolation. All six are complex numbers,
// so the compiler can't notice a swap.
Complex6 pointTerms(const TermSet &s, qsizetype i)
{
    return {s.directivity[i], s.sourceMatch[i],          s.reflectionTracking[i],
            s.loadMatch[i],   s.transmissionTracking[i], s.isolation[i]};
}

} // namespace

// roundTrip and failureCodes both start from measureStandards(), the first expecting the terms of
// the set-up back and the second a refusal after one change. No state is kept between the slots.
class TestTwelveTerm : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void failureCodes_data();
    void failureCodes();
    void messages_data();
    void messages();
    void guardedSolveRefusesSingular();
    void emptyCalibrationLeavesSweep();
    void applyOnAndOffGrid();
    void shortListUsesDefault();
};

// The rows switch the optional inputs: the isolation sweep, the known through and the actual
// values of port 2. The second row has none of them and so tests the defaults.
void TestTwelveTerm::roundTrip_data()
{
    QTest::addColumn<bool>("isolation");
    QTest::addColumn<bool>("lossyThru");
    QTest::addColumn<bool>("ownPort2");
    QTest::addRow("full") << true << true << true;
    QTest::addRow("ideal through, shared actuals, no isolation") << false << false << false;
    QTest::addRow("isolation, ideal through") << true << false << true;
}

void TestTwelveTerm::roundTrip()
{
    QFETCH(bool, isolation);
    QFETCH(bool, lossyThru);
    QFETCH(bool, ownPort2);
    CalRoundTrip rt(101, kGrid);
    // Leakage has to go from the set-up too. The solver would otherwise count it as part of the
    // through's transmission, and the tracking would come out wrong.
    if (!isolation)
        rt.zeroTerm(CalRoundTrip::Isolation);
    const Setup s = measureStandards(rt, isolation, lossyThru, ownPort2);
    CalError error;
    // A code that no success may leave behind: solving has to set it back to 0, not just leave the
    // record alone.
    error.code = 99;
    const std::optional<TwelveTermCal> cal = solveTwelveTerm(s.standards, &error);
    QCOMPARE(error.code, 0);
    QVERIFY(cal.has_value());
    QCOMPARE(cal->freqs, kGrid);
    QVERIFY(termDeviation(cal->forward, rt.forward()) < kTol);
    QVERIFY(termDeviation(cal->reverse, rt.reverse()) < kTol);
    // Missing isolation becomes a full list of zeros, not an empty one.
    if (!isolation)
        QCOMPARE(cal->forward.isolation, CalRoundTrip::constant(kGrid.size(), cd()));

    const QList<SweepPoint> dut = rt.randomDevice();
    // The device has all four parameters, so both directions must be combined. The through is a
    // second check: corrected, it gives h and not 1 when it has delay and loss.
    QVERIFY(CalRoundTrip::maxDeviation(cal->apply(rt.measure(dut)), dut) < kTol);
    QVERIFY(CalRoundTrip::maxDeviation(cal->apply(s.standards.thru), s.thruActual) < kTol);
}

// Points are counted from 0 in the error and from 1 in the message, so point 2 goes with "point
// 3". A row needs its code to win over other faults the same change may cause.
void TestTwelveTerm::failureCodes_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("point");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("message");
    const QString lengths = QStringLiteral("The standards have no points or different lengths.");
    const QString missing = QStringLiteral("The %1 standard was not measured.");
    const QString degenerate = QStringLiteral("The standards are degenerate at point %1.");

    // An empty openP1 gives code 1 and no name, unlike the other standards below, whose absence
    // gives code 2 with the name.
    QTest::addRow("no points") << Mutation([](TwoPortStandards &s) { s.openP1.clear(); }) << 1 << qint64(-1)
                               << QString() << lengths;
    QTest::addRow("thru one point short")
        << Mutation([](TwoPortStandards &s) { s.thru.removeLast(); }) << 1 << qint64(-1) << QString() << lengths;
    QTest::addRow("isolation one point short")
        << Mutation([](TwoPortStandards &s) { s.isolation->removeLast(); }) << 1 << qint64(-1) << QString() << lengths;
    QTest::addRow("actual port 1 short") << Mutation([](TwoPortStandards &s) { s.actualP1.load.removeLast(); }) << 1
                                         << qint64(-1) << QString() << lengths;
    QTest::addRow("actual port 2 short") << Mutation([](TwoPortStandards &s) { s.actualP2->open.removeLast(); }) << 1
                                         << qint64(-1) << QString() << lengths;

    const struct {
        const char *name;
        QList<SweepPoint> TwoPortStandards::*list;
    } required[] = {{"shortP1", &TwoPortStandards::shortP1}, {"loadP1", &TwoPortStandards::loadP1},
                    {"openP2", &TwoPortStandards::openP2},   {"shortP2", &TwoPortStandards::shortP2},
                    {"loadP2", &TwoPortStandards::loadP2},   {"thru", &TwoPortStandards::thru}};
    for (const auto &r : required) {
        // The lambda runs long after this loop, so it captures a copy of the member pointer and
        // not the loop's entry.
        auto list = r.list;
        QTest::addRow("%s missing", r.name)
            << Mutation([list](TwoPortStandards &s) { (s.*list).clear(); }) << 2 << qint64(-1)
            << QString::fromLatin1(r.name) << missing.arg(QLatin1String(r.name));
    }
    // An optional list that is set but empty counts as a missing measurement. Leaving the optional
    // unset is allowed, as roundTrip shows.
    QTest::addRow("isolation empty") << Mutation([](TwoPortStandards &s) { s.isolation->clear(); }) << 2 << qint64(-1)
                                     << "isolation" << missing.arg("isolation");
    QTest::addRow("thruTrue empty") << Mutation([](TwoPortStandards &s) { s.thruTrue->clear(); }) << 2 << qint64(-1)
                                    << "thruTrue" << missing.arg("thruTrue");

    // The other lists still begin at 1e8, so they no longer agree with openP1 either. The bad grid
    // of openP1 has to be reported, at its own point.
    QTest::addRow("zero frequency") << Mutation([](TwoPortStandards &s) { s.openP1[0].frequency = 0.0; }) << 3
                                    << qint64(0) << QString() << degenerate.arg(1);
    QTest::addRow("grid not increasing") << Mutation([](TwoPortStandards &s) {
        s.openP1[2].frequency = s.openP1[1].frequency;
    }) << 3 << qint64(2) << QString() << degenerate.arg(3);
    QTest::addRow("loadP2 off the grid") << Mutation([](TwoPortStandards &s) { s.loadP2[3].frequency += 5.0; }) << 3
                                         << qint64(3) << QString() << degenerate.arg(4);
    QTest::addRow("thruTrue off the grid") << Mutation([](TwoPortStandards &s) { (*s.thruTrue)[1].frequency -= 5.0; })
                                           << 3 << qint64(1) << QString() << degenerate.arg(2);
    // Open and short are only 5e-10 apart, not equal. Values this close already count as alike,
    // because the solve would divide by almost nothing.
    QTest::addRow("open and short alike")
        << Mutation([](TwoPortStandards &s) { s.actualP1.short_[1] = s.actualP1.open[1] + cd(5e-10, 0); }) << 3
        << qint64(1) << QString() << degenerate.arg(2);
    // With S21 equal to the leakage, nothing is left after the isolation is subtracted. Exactly
    // zero is degenerate, code 3, while the small remainder in the last row gives code 7.
    QTest::addRow("tracking exactly zero")
        << Mutation([](TwoPortStandards &s) { s.thru[2].s21 = (*s.isolation)[2].s21; }) << 3 << qint64(2) << QString()
        << degenerate.arg(3);
    // The load match is seen through S21·S12 of the through. With S12 zero it drops out of the
    // equation and can't be solved for, already at the first point.
    QTest::addRow("through equation without solution") << Mutation([](TwoPortStandards &s) {
        for (SweepPoint &p : *s.thruTrue)
            p.s12 = cd();
    }) << 3 << qint64(0) << QString() << degenerate.arg(1);

    const QString notFinite =
        QStringLiteral("A standard measurement at point %1 is not a finite number - check the connection.");
    QTest::addRow("NaN in thru") << Mutation([](TwoPortStandards &s) { s.thru[2].s21 = cd(NAN, 0); }) << 4 << qint64(2)
                                 << QString() << notFinite.arg(3);
    QTest::addRow("infinity in isolation S12")
        << Mutation([](TwoPortStandards &s) { (*s.isolation)[4].s12 = cd(0, INFINITY); }) << 4 << qint64(4) << QString()
        << notFinite.arg(5);
    // The S21 of a port 2 open has no part in the reflection solve, yet a NaN there is refused
    // too.
    QTest::addRow("NaN in an unused parameter") << Mutation([](TwoPortStandards &s) { s.openP2[1].s21 = cd(NAN, NAN); })
                                                << 4 << qint64(1) << QString() << notFinite.arg(2);
    QTest::addRow("NaN in port 2 actual load")
        << Mutation([](TwoPortStandards &s) { s.actualP2->load[3] = cd(0, NAN); }) << 4 << qint64(3) << QString()
        << notFinite.arg(4);

    QTest::addRow("thru off the grid")
        << Mutation([](TwoPortStandards &s) {
               // Starts at 1, so point 0 still fits and the error must name the first point that
               // doesn't. A shifted through has its own code, while the other shifted lists above
               // give code 3.
               for (qsizetype i = 1; i < s.thru.size(); ++i)
                   s.thru[i].frequency += 5.0;
           })
        << 5 << qint64(1) << QString()
        << QStringLiteral(
               "The THROUGH was measured on a different frequency grid (point 2) - re-measure it in the same sweep.");
    // A load reading of 3 on port 2 puts that port's directivity near 3, while a passive set-up
    // stays below 1.
    QTest::addRow("directivity above one")
        << Mutation([](TwoPortStandards &s) { s.loadP2[2].s22 = cd(3.0, 0.0); }) << 6 << qint64(2) << QString()
        << QStringLiteral("The solved error terms are implausible at point 3 - check that OPEN, SHORT and LOAD are "
                          "connected to the measured port.");
    const QString noTransmission =
        QStringLiteral("The THROUGH has no usable transmission at point %1 - check the THROUGH connection.");
    QTest::addRow("thruTrue without transmission") << Mutation([](TwoPortStandards &s) {
        (*s.thruTrue)[1].s21 = cd(1e-13, 0);
        (*s.thruTrue)[1].s12 = cd(); // would be degenerate too: 7 comes first
    }) << 7 << qint64(1) << QString() << noTransmission.arg(2);
    // Once the leakage is subtracted, 1e-5 is left in the reverse direction, well under the limit
    // of 0.001. The forward S21 is untouched, so both directions have to be checked.
    QTest::addRow("tracking below 0.001")
        << Mutation([](TwoPortStandards &s) { s.thru[3].s12 = (*s.isolation)[3].s12 + cd(1e-5, 0); }) << 7 << qint64(3)
        << QString() << noTransmission.arg(4);
}

void TestTwelveTerm::failureCodes()
{
    QFETCH(Mutation, mutate);
    QFETCH(int, code);
    QFETCH(qint64, point);
    QFETCH(QString, standard);
    QFETCH(QString, message);
    CalRoundTrip rt(7, kGrid);
    // The optional parts are all present because rows reach into isolation, thruTrue and actualP2,
    // which must hold a value for that.
    Setup s = measureStandards(rt, true, true, true);
    mutate(s.standards);
    CalError error;
    const std::optional<TwelveTermCal> cal = solveTwelveTerm(s.standards, &error);
    QVERIFY(!cal.has_value());
    QCOMPARE(error.code, code);
    // For code 1 the point carries no meaning and is not compared.
    if (code != 1)
        QCOMPARE(error.point, point);
    QCOMPARE(error.standardName ? QString::fromLatin1(error.standardName) : QString(), standard);
    const ecal::StepText text = twoPortCalErrorMessage(error);
    QString shown = text.text;
    // Puts the arguments in for {0}, {1} and so on, which gives the text a user reads: argument
    // "3" turns "point {0}" into "point 3".
    for (qsizetype i = text.args.size() - 1; i >= 0; --i)
        shown.replace(QStringLiteral("{%1}").arg(i), text.args[i]);
    QCOMPARE(shown, message);
    // The error record is optional; a refusal without one must still return no calibration.
    QVERIFY(!solveTwelveTerm(s.standards, nullptr).has_value());
}

// Codes the solver never reports as failures, 0 and 42, fall back to the text for lengths. A
// missing name shows as "?" instead of an empty gap, and point 9 reads as "10".
void TestTwelveTerm::messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("point");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addRow("0") << 0 << qint64(-1) << "The standards have no points or different lengths." << QStringList();
    QTest::addRow("unknown") << 42 << qint64(3) << "The standards have no points or different lengths."
                             << QStringList();
    QTest::addRow("2 without a name") << 2 << qint64(-1) << "The {0} standard was not measured." << QStringList{"?"};
    QTest::addRow("3") << 3 << qint64(9) << "The standards are degenerate at point {0}." << QStringList{"10"};
}

void TestTwelveTerm::messages()
{
    QFETCH(int, code);
    QFETCH(qint64, point);
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    CalError e;
    e.code = code;
    e.point = point;
    const ecal::StepText t = twoPortCalErrorMessage(e);
    QCOMPARE(t.text, text);
    QCOMPARE(t.args, args);
}

void TestTwelveTerm::guardedSolveRefusesSingular()
{
    const Complex3x3 zero{};
    QVERIFY(!solveLinear3Guarded(zero, {cd(), cd(), cd()}).has_value());
    // The second row is twice the first. The right side (1, 2, 3) agrees with that, so solutions
    // exist, but not a single one, and the solve has to refuse.
    Complex3x3 singular{
        {{cd(1, 0), cd(2, 0), cd(3, 0)}, {cd(2, 0), cd(4, 0), cd(6, 0)}, {cd(0, 1), cd(1, 0), cd(0, 0)}}};
    QVERIFY(!solveLinear3Guarded(singular, {cd(1, 0), cd(2, 0), cd(3, 0)}).has_value());
    // All diagonal entries are zero, so elimination works only if rows are exchanged to find a
    // pivot; dividing by a[0][0] would fail at once.
    Complex3x3 a{{{cd(0, 0), cd(2, 1), cd(1, 0)}, {cd(1, 0), cd(0, 0), cd(0, 1)}, {cd(3, 0), cd(1, 1), cd(0, 0)}}};
    const Complex3 x{cd(1, 2), cd(-1, 0.5), cd(0.25, -3)};
    Complex3 b;
    // The right side is made from a known x, so the solve can be compared with it. The first entry
    // is (2+i)(-1+0.5i) + (0.25-3i) = -2.25 - 3i.
    for (int r = 0; r < 3; ++r)
        b[r] = a[r][0] * x[0] + a[r][1] * x[1] + a[r][2] * x[2];
    const std::optional<Complex3> solved = solveLinear3Guarded(a, b);
    QVERIFY(solved.has_value());
    for (int k = 0; k < 3; ++k)
        QVERIFY(std::abs((*solved)[k] - x[k]) < 1e-14);
    // The matrix is the one just solved. A NaN on the right side alone must also lead to no
    // result.
    QVERIFY(!solveLinear3Guarded(a, {cd(NAN, 0), cd(), cd()}).has_value());
}

// A default calibration has no frequencies and must return the sweep as it is, NaN included,
// instead of reading terms that aren't there.
void TestTwelveTerm::emptyCalibrationLeavesSweep()
{
    const QList<SweepPoint> in{{1e9, cd(NAN, 0), cd(0.5, 0), cd(0.1, 0), cd(0.2, 0)}};
    const QList<SweepPoint> out = TwelveTermCal().apply(in);
    QCOMPARE(out.size(), 1);
    QVERIFY(std::isnan(out[0].s11.real()));
    QCOMPARE(out[0].s21, in[0].s21);
}

void TestTwelveTerm::applyOnAndOffGrid()
{
    CalRoundTrip rt(55, kGrid);
    const Setup s = measureStandards(rt, true, true, true);
    const std::optional<TwelveTermCal> cal = solveTwelveTerm(s.standards, nullptr);
    QVERIFY(cal.has_value());
    const QList<SweepPoint> raw = rt.measure(rt.randomDevice());
    const QList<SweepPoint> onGrid = cal->apply(raw);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // On the grid each point must equal the single-point formula with its own stored terms,
        // exactly and without rounding from interpolation.
        const SweepPoint e = correctTwelveTerm(raw[i], pointTerms(cal->forward, i), pointTerms(cal->reverse, i));
        QCOMPARE(onGrid[i].s11, e.s11);
        QCOMPARE(onGrid[i].s12, e.s12);
    }
    // Within 1e-9 relative still counts as the grid.
    QList<SweepPoint> near = raw;
    // Half a hertz at 1 GHz. The result must be identical to the one on the grid, which shows that
    // the stored terms were used.
    near[2].frequency *= 1.0 + 0.5e-9;
    QCOMPARE(cal->apply(near)[2].s21, onGrid[2].s21);

    // Moved further: every point is interpolated; in range between neighbours,
    // outside the grid with the end terms.
    QList<SweepPoint> moved = raw;
    moved[0].frequency = 1e6;   // below the grid
    moved[2].frequency = 1.5e9; // half-way between 1 and 2 GHz
    moved[4].frequency = 9e9;   // above the grid
    const QList<SweepPoint> out = cal->apply(moved);
    auto half = [&](const TermSet &t) {
        // Points 2 and 3 are 1 and 2 GHz, so at 1.5 GHz each term is the mean of the two. Terms
        // are interpolated before the correction, as the formula is not linear in them.
        const Complex6 a = pointTerms(t, 2), b = pointTerms(t, 3);
        Complex6 m;
        for (int k = 0; k < 6; ++k)
            m[k] = a[k] + (b[k] - a[k]) * 0.5;
        return m;
    };
    const SweepPoint mid = correctTwelveTerm(moved[2], half(cal->forward), half(cal->reverse));
    QVERIFY(std::abs(out[2].s21 - mid.s21) < 1e-15 && std::abs(out[2].s11 - mid.s11) < 1e-15);
    const SweepPoint low = correctTwelveTerm(moved[0], pointTerms(cal->forward, 0), pointTerms(cal->reverse, 0));
    QCOMPARE(out[0].s22, low.s22);
    const SweepPoint high = correctTwelveTerm(moved[4], pointTerms(cal->forward, 4), pointTerms(cal->reverse, 4));
    QCOMPARE(out[4].s12, high.s12);
    // Holding the end terms must not change the point itself: the frequency stays 9 GHz and is not
    // moved to the end of the grid.
    QCOMPARE(out[4].frequency, 9e9);
}

// Term lists may be shorter than the grid or empty. A missing value counts as the neutral one: 0
// for directivity, matches and isolation, 1 for the trackings.
void TestTwelveTerm::shortListUsesDefault()
{
    TwelveTermCal cal;
    cal.freqs = {1e9, 2e9};
    cal.forward.directivity = {cd(0.1, 0)}; // one value short; everything else defaults
    const QList<SweepPoint> in{{1e9, cd(0.3, 0), cd(0.5, 0), cd(0.4, 0), cd(0.2, 0)},
                               {2e9, cd(0.3, 0), cd(0.5, 0), cd(0.4, 0), cd(0.2, 0)}};
    const QList<SweepPoint> out = cal.apply(in);
    QVERIFY(std::abs(out[0].s11 - cd(0.2, 0)) < 1e-15); // directivity subtracted
    QVERIFY(std::abs(out[1].s11 - cd(0.3, 0)) < 1e-15); // default 0 beyond the end
    QVERIFY(std::abs(out[1].s21 - cd(0.5, 0)) < 1e-15); // identity terms
    // Off the grid a short list is interpolated over its own length.
    const QList<SweepPoint> mid{{1.5e9, cd(0.3, 0), cd(0.5, 0), cd(0.4, 0), cd(0.2, 0)}};
    // With a single value there is no neighbour to go to, so 0.1 is held and S11 is 0.3 - 0.1 =
    // 0.2. Fading to the default 0 would give 0.25.
    QVERIFY(std::abs(cal.apply(mid)[0].s11 - cd(0.2, 0)) < 1e-15);
    // Now both ends are known: half-way between 0.1 and 0.3 is 0.2, and S11 becomes 0.1. The zeros
    // for the source match say the same as leaving it out.
    cal.forward.directivity.append(cd(0.3, 0));
    cal.forward.sourceMatch = {cd(), cd()};
    QVERIFY(std::abs(cal.apply(mid)[0].s11 - cd(0.1, 0)) < 1e-15);
}

QTEST_GUILESS_MAIN(TestTwelveTerm)
#include "tst_twelveterm.moc"
