/*
 * Checks the RF analyses against circuits whose answers are known in closed form. Helpers build a
 * frequency grid, compute S11 or S21 of an ideal circuit on it and pack both into a sweep; the
 * analysis then has to return the values the circuit was built from. Tolerances are mostly tied to
 * the grid step, since an edge or resonance usually falls between two points. Separate edge cases
 * pin down what comes back for too few points or unusable input, which differs by field: a false
 * flag, zero, NaN or an empty list.
 */
#include "core/rfanalysis.h"

#include <QtTest>
#include <cmath>
#include <complex>
#include <functional>

using cd = std::complex<double>;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kZ0 = 50.0;

// Both ends are included. n has to be at least 2, because the step is divided by n - 1.
QList<double> linearGrid(double f0, double f1, int n)
{
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(f0 + (f1 - f0) * i / (n - 1));
    return f;
}

// Neighbouring points have a constant ratio, so f0 must be above zero. Steps in Hz grow with
// frequency, which is why tolerances ask gridStepAt for the local step.
QList<double> logGrid(double f0, double f1, int n)
{
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(f0 * std::pow(f1 / f0, double(i) / (n - 1)));
    return f;
}

// A sweep whose S21 (and S11 where given) follow the functions of frequency.
QList<SweepPoint> network(const QList<double> &grid, const std::function<cd(double)> &s21,
                          const std::function<cd(double)> &s11 = {})
{
    QList<SweepPoint> sweep;
    for (double f : grid) {
        SweepPoint p;
        p.frequency = f;
        // An empty std::function must not be called; a parameter without a function stays zero.
        p.s21 = s21 ? s21(f) : cd();
        p.s11 = s11 ? s11(f) : cd();
        sweep.append(p);
    }
    return sweep;
}

// A two-port of one series impedance z between the ports.
cd seriesS21(cd z)
{
    // z = 0 is a plain through with S21 = 1; 100 ohms in a 50 ohm system gives 0.5.
    return 2.0 * kZ0 / (2.0 * kZ0 + z);
}
// A two-port of one shunt impedance z from the line to ground.
cd shuntS21(cd z)
{
    // The opposite of the series case: a large z leaves the line alone with S21 near 1, and 25
    // ohms gives 0.5.
    return 2.0 * z / (2.0 * z + kZ0);
}
cd seriesRlc(double f, double r, double l, double c)
{
    const double w = kTwoPi * f;
    // The reactance is zero where w * l equals 1 / (w * c), and what remains there is r.
    return cd(r, w * l - 1.0 / (w * c));
}

// Largest grid step around frequency f.
double gridStepAt(const QList<double> &grid, double f)
{
    // Takes the interval that ends at the first point at or above f, and the last interval when f
    // is past the end. The grid needs two points.
    for (int i = 1; i < grid.size(); ++i)
        if (grid[i] >= f)
            return grid[i] - grid[i - 1];
    return grid.last() - grid[grid.size() - 2];
}

bool within(double value, double expected, double relative)
{
    // The tolerance scales with the expected value, so an expected 0 would demand an exact match.
    return std::abs(value - expected) <= relative * std::abs(expected);
}

cd reflectionOf(cd z)
{
    return (z - kZ0) / (z + kZ0);
}

// The impedance of an element text "L 12.3 nH" / "C 4.56 pF" at f.
cd elementImpedance(const QString &text, double f)
{
    // The text must have exactly three parts. Otherwise the NaN travels through the calculation
    // and fails the reflection check in lNetwork.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return cd(NAN, NAN);
    double value = parts[1].toDouble();
    const QString unit = parts[2];
    const QString prefixes = QStringLiteral("TGMkm\u00b5npf");
    // Same order as the prefixes: "p" is at index 7 and gives 1e-12. A prefix that is not in the
    // string would give index -1.
    const double factors[] = {1e12, 1e9, 1e6, 1e3, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15};
    // A one-letter unit has no prefix and needs no scaling.
    if (unit.size() == 2)
        value *= factors[prefixes.indexOf(unit[0])];
    const double w = kTwoPi * f;
    return parts[0] == QLatin1String("L") ? cd(0, w * value) : cd(0, -1.0 / (w * value));
}

cd parallel(cd a, cd b)
{
    return a * b / (a + b);
}

} // namespace

class TestRfAnalysis : public QObject {
    Q_OBJECT

private slots:
    void swrBand()
    {
        // A load whose |S11| dips to 0.1 at 1 GHz, |S11| = 0.1 + 0.8 |f/1GHz - 1|.
        const QList<double> grid = linearGrid(0.5e9, 1.5e9, 101);
        auto s11 = [](double f) { return cd(0.1 + 0.8 * std::abs(f / 1e9 - 1.0), 0); };
        // The grid step is 10 MHz, so index 50 is exactly 1 GHz, where the SWR is 1.1 / 0.9 =
        // 1.22.
        const SwrBandResult r = swrBandAnalysis(network(grid, {}, s11), 2.0);
        QVERIFY(r.found);
        QCOMPARE(r.bestIndex, 50);
        QVERIFY(std::abs(r.bestSwr - 1.1 / 0.9) < 1e-12);
        // SWR 2 at |S11| = 1/3: f = 1 GHz +- (1/3 - 0.1)/0.8 GHz, linear between points.
        const double half = (1.0 / 3 - 0.1) / 0.8 * 1e9;
        // half is about 291.67 MHz, which puts the edges near 708.33 and 1291.67 MHz. Neither is a
        // grid point, and 1 MHz is a tenth of the step, so the crossing has to be interpolated.
        QVERIFY(std::abs(r.lowHz - (1e9 - half)) < 1e6);
        QVERIFY(std::abs(r.highHz - (1e9 + half)) < 1e6);
        QCOMPARE(r.bandwidthHz, r.highHz - r.lowHz);
        // Percent of 1 GHz: dividing by 1e7 combines that and the factor 100, giving about 58.3.
        QVERIFY(std::abs(r.bandwidthPercent - r.bandwidthHz / 1e7) < 1e-9);

        // The limit 1.1 is below the best SWR of 1.22. The best point is still reported, but the
        // band edges stay 0.
        const SwrBandResult never = swrBandAnalysis(network(grid, {}, s11), 1.1);
        QVERIFY(!never.found);
        QCOMPARE(never.bestIndex, 50);
        QCOMPARE(never.lowHz, 0.0);
        QCOMPARE(never.bandwidthHz, 0.0);

        // |S11| = 0.2 is SWR 1.5 everywhere. The first of the equal points is the best one, and
        // the band ends with the sweep.
        const SwrBandResult all = swrBandAnalysis(network(grid, {}, [](double) { return cd(0.2, 0); }), 2.0);
        QVERIFY(all.found);
        QCOMPARE(all.bestIndex, 0);
        QCOMPARE(all.lowHz, grid.first());
        QCOMPARE(all.highHz, grid.last());

        // Full reflection counts as SWR 1e9, never infinity or NaN.
        const SwrBandResult full = swrBandAnalysis(network(grid, {}, [](double) { return cd(-1, 0); }), 2.0);
        QCOMPARE(full.bestSwr, 1e9);
        QVERIFY(!full.found);

        // A single point is too little: even the best SWR stays 0, a value no real SWR can have.
        const SwrBandResult one = swrBandAnalysis(network({1e9}, {}, s11), 2.0);
        QCOMPARE(one.bestSwr, 0.0);
        QVERIFY(!one.found);
    }

    // Butterworth responses |H|^2 = 1/(1 + x^2N), x from the lowpass
    // prototype; the -3 dB edges (3 dB below the measured peak) are found
    // within one grid step of their analytic place.
    void butterworth_data()
    {
        QTest::addColumn<int>("kind"); // FilterType
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("logarithmic");
        // kind runs through the values of FilterType, because the test compares it directly with
        // the detected type.
        for (int kind = 0; kind < 4; ++kind)
            for (int order : {3, 5})
                for (bool logarithmic : {false, true})
                    QTest::addRow("%s order %d %s",
                                  kind == 0       ? "bandpass"
                                      : kind == 1 ? "bandstop"
                                      : kind == 2 ? "lowpass"
                                                  : "highpass",
                                  order, logarithmic ? "log" : "linear")
                        << kind << order << logarithmic;
    }
    void butterworth()
    {
        QFETCH(int, kind);
        QFETCH(int, order);
        QFETCH(bool, logarithmic);
        const double f0 = 100e6; // centre or cut-off
        const double b = 0.2;    // fractional bandwidth of bandpass and bandstop
        // Maps a frequency to the lowpass variable x, whose magnitude is 1 at the nominal edges.
        // Bandpass gives 0 at f0, bandstop the reciprocal and so infinity, where the response
        // becomes 0. The sign of x does not matter, as it is raised to the even power 2 * order.
        auto prototype = [&](double f) {
            switch (kind) {
            case FilterBandpass:
                return (f / f0 - f0 / f) / b;
            case FilterBandstop:
                return b / (f / f0 - f0 / f);
            case FilterLowpass:
                return f / f0;
            default:
                return f0 / f;
            }
        };
        auto h = [&](double f) { return cd(1.0 / std::sqrt(1.0 + std::pow(prototype(f), 2 * order)), 0); };
        const QList<double> grid = logarithmic ? logGrid(10e6, 1e9, 1001) : linearGrid(10e6, 1e9, 1001);
        const FilterResult r = filterAnalysis(network(grid, h));
        QVERIFY(r.valid);
        QCOMPARE(r.type, kind);
        // The grid need not hit the exact maximum, so the measured peak may lie slightly below 0
        // dB. The edges are therefore computed from the measured peak further down.
        QVERIFY(r.peakDb <= 0.0 && r.peakDb > -0.1);
        QCOMPARE(r.insertionLossDb, -r.peakDb);

        // The prototype value where the response is 3 dB below the peak.
        const double xp2n = std::pow(10.0, -r.peakDb / 10.0) - 1.0; // x^2N at the peak
        // 3 dB down means that 1 + x^2N has grown by 10^0.3 = 1.995. With a peak at exactly 0 dB
        // that leaves x^2N = 0.995, so x3 is just under 1.
        const double x3 = std::pow((1.0 + xp2n) * std::pow(10.0, 0.3) - 1.0, 1.0 / (2 * order));
        // Zero marks an edge this kind of filter does not have, and the comparisons below skip it.
        double lower = 0, upper = 0;
        switch (kind) {
        case FilterBandpass:
        case FilterBandstop: {
            const double u = kind == FilterBandpass ? x3 * b : b / x3; // |f/f0 - f0/f| at the edges
            // The positive root of (f/f0)^2 - u * (f/f0) - 1 = 0. With u = 0.2 the upper edge is
            // about 110.5 MHz. The edges mirror each other geometrically, so f0 squared / 110.5
            // gives about 90.5 MHz for the lower.
            upper = f0 * (u / 2 + std::sqrt(u * u / 4 + 1));
            lower = f0 * f0 / upper;
            break;
        }
        case FilterLowpass:
            upper = f0 * x3;
            break;
        default:
            lower = f0 / x3;
            break;
        }
        if (lower > 0)
            QVERIFY2(std::abs(r.lower3Hz - lower) <= gridStepAt(grid, lower),
                     qPrintable(QStringLiteral("%1 vs %2").arg(r.lower3Hz).arg(lower)));
        if (upper > 0)
            QVERIFY2(std::abs(r.upper3Hz - upper) <= gridStepAt(grid, upper),
                     qPrintable(QStringLiteral("%1 vs %2").arg(r.upper3Hz).arg(upper)));
        // A missing edge is NaN, while the width, centre and Q that would need it are 0.
        if (kind == FilterLowpass)
            QVERIFY(std::isnan(r.lower3Hz));
        if (kind == FilterHighpass)
            QVERIFY(std::isnan(r.upper3Hz));
        if (kind == FilterBandpass || kind == FilterBandstop) {
            // Each edge may be off by one step, so their difference may be off by two. The step at
            // the upper edge is the larger one on a logarithmic grid.
            QVERIFY(std::abs(r.bandwidth3Hz - (upper - lower)) <= 2 * gridStepAt(grid, upper));
            QVERIFY(within(r.centreHz, f0, 0.01));
            QVERIFY(within(r.q, r.centreHz / r.bandwidth3Hz, 1e-12));
            QVERIFY(r.bandwidth6Hz > 0);
        } else {
            QCOMPARE(r.centreHz, 0.0);
            QCOMPARE(r.bandwidth3Hz, 0.0);
            QCOMPARE(r.q, 0.0);
        }
        if (kind == FilterBandpass) {
            // Wider at -60 dB than at -6 dB.
            QVERIFY(r.bandwidth60Hz > r.bandwidth6Hz);
            QVERIFY(within(r.shapeFactor, r.bandwidth60Hz / r.bandwidth6Hz, 1e-12));
        }
    }

    // A series RLC (reactance rising through zero) and a parallel RLC
    // (falling) seen at port 1.
    void resonances()
    {
        const double l = 100e-9, c = 25e-12; // 100.66 MHz
        const double f0 = 1.0 / (kTwoPi * std::sqrt(l * c));
        const QList<double> grid = linearGrid(50e6, 150e6, 1001);
        auto series = [&](double f) { return reflectionOf(seriesRlc(f, 12.0, l, c)); };
        const QList<Resonance> s = findResonances(network(grid, {}, series), 16);
        QCOMPARE(s.size(), 1);
        QVERIFY(s[0].series);
        // The step is 100 kHz, so this allows 1 kHz and requires interpolation between the two
        // points around the crossing.
        QVERIFY(std::abs(s[0].frequencyHz - f0) < 0.01 * gridStepAt(grid, f0));
        // The resistance is 12 ohms at each point, so interpolating it adds no error and the limit
        // can be tight.
        QVERIFY(std::abs(s[0].resistance - 12.0) < 1e-9);

        auto parallelRlc = [&](double f) {
            const double w = kTwoPi * f;
            return reflectionOf(1.0 / cd(1.0 / 200.0, w * c - 1.0 / (w * l)));
        };
        const QList<Resonance> p = findResonances(network(grid, {}, parallelRlc), 16);
        QCOMPARE(p.size(), 1);
        QVERIFY(!p[0].series);
        // Ten times the tolerance of the series case: here resistance and reactance both curve
        // between the points, and a straight line between them is less exact.
        QVERIFY(std::abs(p[0].frequencyHz - f0) < 0.1 * gridStepAt(grid, f0));
        QVERIFY(within(p[0].resistance, 200.0, 0.01));

        // Reactances -1, 0, -1 touch zero once: no crossing; -1, 0, +1 one.
        auto fromX = [](const QList<double> &xs) {
            // Builds points 1 MHz apart with 50 ohms and the given reactances, so the crossings
            // can be counted by eye.
            QList<SweepPoint> sweep;
            for (int i = 0; i < xs.size(); ++i) {
                SweepPoint pt;
                pt.frequency = 1e6 * (i + 1);
                pt.s11 = reflectionOf(cd(50, xs[i]));
                sweep.append(pt);
            }
            return sweep;
        };
        QCOMPARE(findResonances(fromX({-1, 0, -1}), 0).size(), 1); // -1 -> 0 counts, 0 -> -1 does not
        QCOMPARE(findResonances(fromX({-1, 0, 1}), 0).size(), 1);
        QCOMPARE(findResonances(fromX({1, 0, -1}), 0).size(), 1);
        // Four sign changes give four resonances with a limit of 0, which thus means no limit. The
        // next line cuts the same series off at 2.
        QCOMPARE(findResonances(fromX({-1, 1, -1, 1, -1}), 0).size(), 4);
        QCOMPARE(findResonances(fromX({-1, 1, -1, 1, -1}), 2).size(), 2);
        QCOMPARE(findResonances(fromX({-1}), 0).size(), 0);
    }

    // Every L-network solution, built from its element texts, matches the
    // load: the input reflection is below 0.01.
    void lNetwork_data()
    {
        QTest::addColumn<cd>("load");
        QTest::addColumn<int>("rows");
        // A shunt at the load works when the load's conductance is below 1/z0, a series element
        // first when its resistance is not above z0. Each possible topology gives two rows. 200
        // ohms is above z0, which leaves the first.
        QTest::newRow("high R, inductive") << cd(200, 80) << 2;
        QTest::newRow("high R, capacitive") << cd(150, -300) << 2;
        // The low resistance allows the second topology, and the conductance 10 / 725 = 0.0138 is
        // below 0.02, so the first works too: four rows.
        QTest::newRow("low R, inductive") << cd(10, 25) << 4;
        QTest::newRow("low R, capacitive") << cd(5, -40) << 4;
        // The conductance 45 / 2125 = 0.0212 is above 0.02, which rules out the shunt at the load
        // and leaves two rows.
        QTest::newRow("near match, G above 1/z0") << cd(45, 10) << 2;
        QTest::newRow("R = z0 with reactance") << cd(50, 30) << 4;
    }
    void lNetwork()
    {
        QFETCH(cd, load);
        QFETCH(int, rows);
        const double f = 144e6;
        const QList<MatchRow> match = lNetworkMatch(load, f, kZ0);
        QCOMPARE(match.size(), rows);
        for (const MatchRow &row : match) {
            cd zin;
            // The shunt sits across the load and the series element follows towards the source, so
            // the impedances are combined in that order. A dash means that no element is fitted at
            // that place.
            if (row.topology == QStringLiteral("load \u2225 shunt \u2192 series")) {
                QCOMPARE(row.sourceShunt, QStringLiteral("\u2014"));
                const cd loaded = row.loadShunt == QStringLiteral("\u2014")
                    ? load
                    : parallel(load, elementImpedance(row.loadShunt, f));
                zin = row.series == QStringLiteral("\u2014") ? loaded : loaded + elementImpedance(row.series, f);
            } else {
                QCOMPARE(row.topology, QStringLiteral("series \u2192 source shunt"));
                QCOMPARE(row.loadShunt, QStringLiteral("\u2014"));
                const cd through =
                    row.series == QStringLiteral("\u2014") ? load : load + elementImpedance(row.series, f);
                // Here the series element comes first and the shunt lies across the sum. Swapping
                // the two steps would describe the other network.
                zin = row.sourceShunt == QStringLiteral("\u2014")
                    ? through
                    : parallel(through, elementImpedance(row.sourceShunt, f));
            }
            // The elements are read back from rounded text, so the match is close but not exact.
            QVERIFY2(std::abs(reflectionOf(zin)) < 0.01,
                     qPrintable(row.topology + QLatin1Char('|') + row.sourceShunt + QLatin1Char('|') + row.series
                                + QLatin1Char('|') + row.loadShunt));
        }
    }

    void lNetworkEdgeCases()
    {
        // No resistance, a negative one, a zero frequency or a zero reference impedance each give
        // an empty list, not rows with infinite or NaN elements.
        QVERIFY(lNetworkMatch(cd(0, 10), 1e6, kZ0).isEmpty());
        QVERIFY(lNetworkMatch(cd(-5, 10), 1e6, kZ0).isEmpty());
        QVERIFY(lNetworkMatch(cd(50, 0), 0, kZ0).isEmpty());
        QVERIFY(lNetworkMatch(cd(50, 0), 1e6, 0).isEmpty());
        // A matched load needs nothing: four rows of "—".
        const QList<MatchRow> matched = lNetworkMatch(cd(50, 0), 1e6, kZ0);
        QCOMPARE(matched.size(), 4);
        for (const MatchRow &row : matched) {
            QCOMPARE(row.series, QStringLiteral("\u2014"));
            QCOMPARE(row.sourceShunt, QStringLiteral("\u2014"));
            QCOMPARE(row.loadShunt, QStringLiteral("\u2014"));
        }
        // The order is part of what is checked: rows with the shunt at the load come before those
        // with it at the source.
        QCOMPARE(matched[0].topology, QStringLiteral("load \u2225 shunt \u2192 series"));
        QCOMPARE(matched[2].topology, QStringLiteral("series \u2192 source shunt"));
    }

    // A cable of known delay and loss, open or shorted at the far end.
    void cable_data()
    {
        QTest::addColumn<bool>("isShort");
        QTest::newRow("open") << false;
        QTest::newRow("short") << true;
    }
    void cable()
    {
        QFETCH(bool, isShort);
        const double vf = 0.66, length = 3.0;             // m
        // 3 m at 0.66 of the speed of light take about 15.16 ns.
        const double delay = length / (vf * 299792458.0); // one way
        const double lossAtMiddle = 0.8;                  // dB one way at the middle point
        const QList<double> grid = linearGrid(1e6, 500e6, 501);
        // The middle of the 501 points, 250.5 MHz. The analysis reports its loss for this point.
        const double fMid = grid[250];
        auto s11 = [&](double f) {
            const double oneWayDb = lossAtMiddle * std::sqrt(f / fMid);
            // The wave travels the cable twice, so loss and delay are both doubled: 0.8 dB one way
            // makes |S11| about 0.83. The phase turns by about 11 degrees per grid step, far below
            // the half turn at which unwrapping becomes ambiguous.
            return (isShort ? -1.0 : 1.0) * std::polar(std::pow(10.0, -2 * oneWayDb / 20), -kTwoPi * f * 2 * delay);
        };
        const CableResult r = cableAnalysis(network(grid, {}, s11), vf);
        QVERIFY(r.valid);
        QVERIFY2(within(r.delay, delay, 1e-6), qPrintable(QString::number(r.delay)));
        QVERIFY(within(r.physicalLength, length, 1e-6));
        // The electrical length is what the same delay covers in vacuum: 3 m / 0.66 = 4.55 m.
        QVERIFY(within(r.electricalLength, length / vf, 1e-6));
        QVERIFY(std::abs(r.lossDb - lossAtMiddle) < 1e-9);
        QVERIFY(within(r.lossPer100m, lossAtMiddle / length * 100, 1e-6));

        // A velocity factor of 0 gives no valid result, nor do two points; three points are
        // enough.
        QVERIFY(!cableAnalysis(network(grid, {}, s11), 0).valid);
        QVERIFY(!cableAnalysis(network(grid.mid(0, 2), {}, s11), vf).valid);
        const CableResult three = cableAnalysis(network(grid.mid(0, 3), {}, s11), vf);
        QVERIFY(three.valid);
        QVERIFY(within(three.delay, delay, 1e-6));
    }

    void filterEdgeCases()
    {
        QVERIFY(!filterAnalysis(network(linearGrid(1e6, 2e6, 2), [](double) { return cd(1, 0); })).valid);
        // A flat response has no edges. The result is still valid, with bandpass as the type,
        // widths of 0 and the peak at the first of the equal points.
        const FilterResult flat = filterAnalysis(network(linearGrid(1e6, 2e6, 11), [](double) { return cd(0.5, 0); }));
        QVERIFY(flat.valid);
        QCOMPARE(flat.type, int(FilterBandpass));
        QCOMPARE(flat.bandwidth3Hz, 0.0);
        QCOMPARE(flat.bandwidth6Hz, 0.0);
        QCOMPARE(flat.bandwidth60Hz, 0.0);
        QCOMPARE(flat.centreHz, 0.0);
        QCOMPARE(flat.peakHz, 1e6);
        // A shallow dip (under 10 dB) is no notch.
        const FilterResult dip = filterAnalysis(
            network(linearGrid(1e6, 3e6, 21), [](double f) { return cd(std::abs(f - 2e6) < 0.15e6 ? 0.5 : 1.0, 0); }));
        // The dip to 0.5 is 6 dB deep.
        QVERIFY(dip.type != FilterBandstop);
    }

    // A series RLC in the through path and a series LC from the line to
    // ground: R, L and C come back from the |S21| resonance.
    void lcResonator_data()
    {
        QTest::addColumn<bool>("shunt");
        QTest::addColumn<double>("r");
        QTest::newRow("series 5 ohm") << false << 5.0;
        QTest::newRow("series 20 ohm") << false << 20.0;
        QTest::newRow("shunt 1 ohm") << true << 1.0;
        QTest::newRow("shunt 4 ohm") << true << 4.0;
    }
    void lcResonator()
    {
        QFETCH(bool, shunt);
        QFETCH(double, r);
        const double l = 1e-6, c = 10e-12; // f0 = 50.33 MHz
        const double f0 = 1.0 / (kTwoPi * std::sqrt(l * c));
        // 10 kHz steps across 40 MHz, wide enough to hold the -3 dB points of the resonance, which
        // the 50 ohm ports broaden.
        const QList<double> grid = linearGrid(30e6, 70e6, 4001);
        // The same RLC is used both ways: in the through path it gives a maximum of |S21| at f0,
        // to ground a minimum.
        auto s21 = [&](double f) { return shunt ? shuntS21(seriesRlc(f, r, l, c)) : seriesS21(seriesRlc(f, r, l, c)); };
        const LcResonatorResult res = lcResonatorAnalysis(network(grid, s21), shunt, kZ0);
        QVERIFY(res.valid);
        QVERIFY(std::abs(res.resonanceHz - f0) <= gridStepAt(grid, f0));
        QVERIFY2(within(res.resistance, r, 0.01), qPrintable(QString::number(res.resistance)));
        QVERIFY2(within(res.inductance, l, 0.03), qPrintable(QString::number(res.inductance)));
        QVERIFY2(within(res.capacitance, c, 0.03), qPrintable(QString::number(res.capacitance)));
        // The Q of the element alone, without the ports: about 316 ohms of reactance over r, so 63
        // for 5 ohms.
        QVERIFY(within(res.q, kTwoPi * f0 * l / r, 0.03));
        QVERIFY(res.bandwidthHz > 0);

        // The -3 dB points must lie inside the sweep.
        const LcResonatorResult narrow =
            lcResonatorAnalysis(network(linearGrid(f0 - 1e4, f0 + 1e4, 11), s21), shunt, kZ0);
        // The sweep covers just 10 kHz on each side of f0, so the response hardly changes and the
        // edges are not reached. The element values stay 0.
        QVERIFY(!narrow.valid);
        QCOMPARE(narrow.inductance, 0.0);
        QVERIFY(!lcResonatorAnalysis(network(linearGrid(1e6, 2e6, 4), s21), shunt, kZ0).valid);
    }

    // A quartz crystal (motional R, L, C with the holder capacitance across
    // them) in series between the ports.
    void crystal()
    {
        const double rm = 20.0, lm = 10e-3, cm = 25.330295910584444e-15, cp = 5e-12; // fs = 10 MHz
        const double fs = 1.0 / (kTwoPi * std::sqrt(lm * cm));
        // cm / cp is about 0.005, which puts the antiresonance about 25.3 kHz above fs.
        const double fp = fs * std::sqrt(1.0 + cm / cp);
        auto z = [&](double f) {
            const cd zm = seriesRlc(f, rm, lm, cm);
            const cd zp = 1.0 / cd(0, kTwoPi * f * cp);
            // The motional branch and the holder capacitance in parallel. Above fs the branch is
            // inductive and resonates with cp, which gives the antiresonance at fp.
            return zm * zp / (zm + zp);
        };
        // 10 Hz steps from 20 kHz below fs to 40 kHz above it, so both resonances are inside.
        const QList<double> grid = linearGrid(fs - 20e3, fs + 40e3, 6001);
        const CrystalResult r = crystalAnalysis(network(grid, [&](double f) { return seriesS21(z(f)); }), kZ0);
        QVERIFY(r.valid);
        QVERIFY(std::abs(r.seriesHz - fs) <= 2 * gridStepAt(grid, fs));
        QVERIFY(std::abs(r.parallelHz - fp) <= 2 * gridStepAt(grid, fp));
        QVERIFY2(within(r.motionalR, rm, 0.02), qPrintable(QString::number(r.motionalR)));
        QVERIFY2(within(r.motionalL, lm, 0.03), qPrintable(QString::number(r.motionalL)));
        QVERIFY2(within(r.motionalC, cm, 0.03), qPrintable(QString::number(r.motionalC)));
        QVERIFY2(within(r.parallelC, cp, 0.05), qPrintable(QString::number(r.parallelC)));
        QVERIFY(within(r.q, kTwoPi * fs * lm / rm, 0.03));

        // Without the antiresonance in the sweep fp and Cp are not found.
        const CrystalResult noFp = crystalAnalysis(
            network(linearGrid(fs - 20e3, fs + 10e3, 3001), [&](double f) { return seriesS21(z(f)); }), kZ0);
        // The sweep stops at fs + 10 kHz, short of fp. The motional values need just the series
        // resonance, so the result is valid while the two parallel fields are NaN.
        QVERIFY(noFp.valid);
        QVERIFY(std::isnan(noFp.parallelHz));
        QVERIFY(std::isnan(noFp.parallelC));
        // An edge at the end of the sweep is not valid.
        QVERIFY(
            !crystalAnalysis(network(linearGrid(fs, fs + 40e3, 101), [&](double f) { return seriesS21(z(f)); }), kZ0)
                 .valid);
        QVERIFY(!crystalAnalysis(network(linearGrid(1, 4, 4), [&](double f) { return seriesS21(z(f)); }), kZ0).valid);
    }

    // An open or a short behind a lossy line of known delay, on linear and
    // logarithmic grids.
    void portExtension_data()
    {
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<bool>("isShort");
        QTest::addColumn<double>("delay");
        // The delays are one way; the fit is expected to return twice as much, 170 ps in this row.
        QTest::newRow("open linear") << false << false << 85e-12;
        QTest::newRow("short linear") << false << true << 85e-12;
        QTest::newRow("open log") << true << false << 120e-12;
        QTest::newRow("short log") << true << true << 40e-12;
    }
    void portExtension()
    {
        QFETCH(bool, logarithmic);
        QFETCH(bool, isShort);
        QFETCH(double, delay);
        const double dcLoss = 0.05, loss = 0.4; // one way, dB, loss at the last frequency
        const QList<double> f = logarithmic ? logGrid(1e6, 3e9, 401) : linearGrid(1e6, 3e9, 401);
        QList<cd> gammas;
        for (double fi : f) {
            // A constant part plus one that grows with the square root of frequency. At the last
            // point this is 0.05 + 0.4 = 0.45 dB one way.
            const double oneWayDb = dcLoss + loss * std::sqrt(fi / f.last());
            const double magnitude = std::pow(10.0, -2.0 * oneWayDb / 20.0);
            // The short differs from the open by a constant factor of -1. That shifts the phase by
            // half a turn but leaves its slope, and so the delay, unchanged.
            gammas.append((isShort ? -1.0 : 1.0) * std::polar(magnitude, -kTwoPi * fi * 2.0 * delay));
        }
        const PortExtensionFit fit = fitPortExtension(gammas, f);
        // The fitted delay is the round trip's phase slope.
        QVERIFY2(within(fit.delay, 2.0 * delay, 1e-9), qPrintable(QString::number(fit.delay)));
        // Unlike the delay, both losses come back as one-way values.
        QVERIFY(std::abs(fit.dcLossDb - dcLoss) < 1e-9);
        QVERIFY(std::abs(fit.lossDb - loss) < 1e-9);
        QCOMPARE(fit.lossFrequencyHz, f.last());
    }

    void portExtensionEdgeCases()
    {
        const QList<cd> three{1, 1, 1};
        // Three reflections against two frequencies cannot be paired, so the fit stays at its
        // zeros. The same holds below for two points, which are too few.
        const PortExtensionFit mismatched = fitPortExtension(three, {1, 2});
        QCOMPARE(mismatched.delay, 0.0);
        QCOMPARE(mismatched.lossFrequencyHz, 0.0);
        QCOMPARE(fitPortExtension({1, 1}, {1, 2}).lossFrequencyHz, 0.0);
        // A repeated first frequency no longer hides the delay.
        const QList<double> f{1e6, 1e6, 2e6, 3e6};
        QList<cd> g;
        // The phase slope is 1e-8 s without the factor 2 for the round trip, so the fit has to
        // return 1e-8 as it is.
        for (double fi : f)
            g.append(std::polar(1.0, -kTwoPi * fi * 1e-8));
        QVERIFY(within(fitPortExtension(g, f).delay, 1e-8, 1e-9));
        // No frequency span: no delay.
        QCOMPARE(fitPortExtension(three, {5, 5, 5}).delay, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestRfAnalysis)
#include "tst_rfanalysis.moc"
