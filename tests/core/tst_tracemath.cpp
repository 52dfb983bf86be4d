/*
 * Checks the numeric side of traces with Qt Test: phase unwrapping, group delay, and turning
 * S-parameter sweeps into one list of numbers per display format. Several tests feed in an ideal
 * delay line, whose phase is linear in frequency, so the right answer is known in closed form.
 * Others compare two routes to one result, such as a plain loop against unwrapPhase, a series
 * against its single values, or a batch of series against the same series computed alone. The
 * tests share no state: each builds its own points, and random input comes from fixed seeds, so
 * every run sees the same data.
 */
#include "core/traceformat.h"
#include "core/tracemath.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

// The rows for a step of exactly half a turn depend on the strict comparisons in loopUnwrap and on
// this double: kPi is not greater than kPi, so such a step stays as it is. kTwoPi is exactly twice
// this value in double arithmetic.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using C = std::complex<double>;

// The plain loops the unwrapping must match wherever they terminate quickly.
QList<double> loopUnwrap(QList<double> p)
{
    // Works in place from left to right, so each step is measured from the already corrected
    // predecessor and a correction carries on to all later values. Starting at 1 leaves the first
    // phase untouched and covers empty and one-element lists.
    for (qsizetype i = 1; i < p.size(); ++i) {
        double d = p[i] - p[i - 1];
        // Ends only while subtracting a turn really changes d. An infinite step, or one as large
        // as 1e300, would loop forever, so such inputs are tested without this function. A NaN
        // fails both comparisons and passes through into the rest of the list.
        while (d > kPi)
            d -= kTwoPi;
        while (d < -kPi)
            d += kTwoPi;
        p[i] = p[i - 1] + d;
    }
    return p;
}

// A delay line of delay tau on S21 (and S11 for the reflection path).
QList<SweepPoint> delayLine(const QList<double> &frequencies, double tau)
{
    // The reflection travels the line twice, hence 2 * tau on S11 and S22 and plain tau on S21 and
    // S12. The magnitudes 0.9 and 0.5 do not affect the phase.
    QList<SweepPoint> points;
    for (double f : frequencies) {
        SweepPoint p;
        p.frequency = f;
        p.s21 = std::polar(0.9, -kTwoPi * f * tau);
        p.s11 = std::polar(0.5, -kTwoPi * f * 2 * tau);
        p.s12 = p.s21;
        p.s22 = p.s11;
        points.append(p);
    }
    return points;
}

QList<double> linearGrid(double start, double stop, int n)
{
    // Needs n of at least 2, because n - 1 is the divisor. Both ends are included: 1e6 to 10e6
    // with n = 10 gives steps of 1e6.
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(start + (stop - start) * i / (n - 1));
    return f;
}

QList<double> logGrid(double start, double stop, int n)
{
    // Neighbouring points have a constant ratio, so start and stop must be non-zero and of the
    // same sign, and n at least 2. The cast to double keeps i / (n - 1) from being an integer
    // division, which would give 0 for every point but the last.
    QList<double> f;
    for (int i = 0; i < n; ++i)
        f.append(start * std::pow(stop / start, double(i) / (n - 1)));
    return f;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only fills a table,
// and the slot with the same base name then runs once per row and reads its cells with QFETCH.
class TestTraceMath : public QObject {
    Q_OBJECT

private slots:
    void unwrap_data()
    {
        QTest::addColumn<QList<double>>("in");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("empty") << QList<double>{} << QList<double>{};
        QTest::newRow("single passes") << QList<double>{5.0} << QList<double>{5.0};
        QTest::newRow("step +pi kept") << QList<double>{0, kPi} << QList<double>{0, kPi};
        QTest::newRow("step -pi kept") << QList<double>{0, -kPi} << QList<double>{0, -kPi};
        QTest::newRow("step 3pi/2") << QList<double>{0, 1.5 * kPi} << QList<double>{0, 1.5 * kPi - kTwoPi};
        // From 3.0 to -3.0 the step is -6.0, below -π, so a turn is added and the value becomes
        // about 3.283. The next phase, -2.5, is then 5.783 below that and gets the same turn,
        // although its raw step was only 0.5.
        QTest::newRow("wrap across 180") << QList<double>{3.0, -3.0, -2.5}
                                         << QList<double>{3.0, -3.0 + kTwoPi, -2.5 + kTwoPi};
        QTest::newRow("NaN stays NaN") << QList<double>{0, kNaN} << QList<double>{0, kNaN};
        // No number of whole turns brings an infinite step into range, so the result is NaN rather
        // than infinity.
        QTest::newRow("infinite step") << QList<double>{0, kInf} << QList<double>{0, kNaN};
        QTest::newRow("-infinite step") << QList<double>{0, -kInf} << QList<double>{0, kNaN};
    }

    void unwrap()
    {
        QFETCH(QList<double>, in);
        QFETCH(QList<double>, expected);
        const QList<double> out = unwrapPhase(in);
        QCOMPARE(out.size(), expected.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            // Expected NaN entries are tested by kind, so the check does not depend on how a
            // comparison treats NaN.
            if (std::isnan(expected[i]))
                QVERIFY(std::isnan(out[i]));
            else
                QCOMPARE(out[i], expected[i]);
        }
    }

    // Bit for bit the plain loop on ordinary phases, including steps of many turns.
    void unwrapMatchesLoop()
    {
        QRandomGenerator rng(12345);
        QList<double> phases;
        // Every seventh phase is drawn from ±30 rad, the others from ±π. Steps can therefore span
        // several turns, and they grow further as the unwrapped predecessor drifts away from the
        // raw phases.
        for (int i = 0; i < 5000; ++i)
            phases.append((rng.generateDouble() - 0.5) * (i % 7 == 0 ? 60.0 : 2 * kPi));
        const QList<double> expected = loopUnwrap(phases);
        const QList<double> actual = unwrapPhase(phases);
        for (qsizetype i = 0; i < phases.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
    }

    // Huge steps finish at once and still land in [−π, π] by whole turns.
    void unwrapHugeSteps()
    {
        // At 1e300 neighbouring doubles lie much further apart than 2π, so subtracting single
        // turns would leave the value unchanged.
        const QList<double> in{0.0, 1e300, -1e300, 1e9, 2.0, -4e15};
        const QList<double> out = unwrapPhase(in);
        QCOMPARE(out.size(), in.size());
        for (qsizetype i = 1; i < out.size(); ++i) {
            const double step = out[i] - out[i - 1];
            QVERIFY2(std::isfinite(step) && std::abs(step) <= kPi * (1 + 1e-12), qPrintable(QString::number(i)));
        }
        // An ordinary input after them still moves by whole turns only.
        const double turns = (out[4] - in[4]) / kTwoPi;
        // The entry 2.0 follows three huge ones, whose reduced values are not predicted here. Only
        // the difference between output and input is checked, which has to be an integer number of
        // turns.
        QVERIFY(std::abs(turns - std::round(turns)) < 1e-9);
    }

    void groupDelay_data()
    {
        QTest::addColumn<QList<double>>("grid");
        QTest::addColumn<double>("tau");
        // In each row the phase moves by less than half a turn between neighbours, even on the
        // reflection path, so unwrapping is unambiguous. The two-point row moves by 1e6 * 50e-9 =
        // 0.05 turns, and by 0.1 for the reflection.
        QTest::newRow("uniform") << linearGrid(1e6, 100e6, 201) << 12e-9;
        QTest::newRow("logarithmic") << logGrid(1e5, 1e9, 401) << 1e-9;
        QTest::newRow("two points") << QList<double>{1e6, 2e6} << 50e-9;
    }

    // A delay line has the same group delay at every point, whatever the grid:
    // central differences of a linear phase are exact.
    void groupDelay()
    {
        QFETCH(QList<double>, grid);
        QFETCH(double, tau);
        const QList<SweepPoint> points = delayLine(grid, tau);
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside this class.
        const QList<double> through = ::groupDelay(points, false);
        const QList<double> reflection = ::groupDelay(points, true);
        QCOMPARE(through.size(), grid.size());
        for (qsizetype i = 0; i < grid.size(); ++i) {
            QVERIFY2(std::abs(through[i] - tau) <= 1e-6 * tau, qPrintable(QString::number(i)));
            QVERIFY(std::abs(reflection[i] - 2 * tau) <= 1e-6 * tau);
        }
        // In a delayLine sweep S12 equals S21 and S22 equals S11, so parameters 2 and 3 must
        // reproduce the through and reflection results. The two lines after that reach the same
        // lists through the Delay format.
        QCOMPARE(groupDelayForParam(points, 2), through);
        QCOMPARE(groupDelayForParam(points, 3), reflection);
        QCOMPARE(traceValuesForParam(points, 1, TraceFormat::Delay), through);
        QCOMPARE(traceValues(points, true, TraceFormat::Delay), reflection);
    }

    void groupDelayEdges()
    {
        QVERIFY(groupDelayForParam({}, 1).isEmpty());
        QVERIFY(traceValuesForParam({}, 1, TraceFormat::LogMag).isEmpty());
        QVERIFY(traceValuesForParam({}, 1, TraceFormat::UnwrappedPhase).isEmpty());

        // A lone point has no neighbour to take a difference with. Its delay is 0 even though its
        // phase is 90 degrees, and the list still has one entry per point.
        SweepPoint one;
        one.frequency = 1e6;
        one.s21 = C(0, 1);
        QCOMPARE(groupDelayForParam({one}, 1), QList<double>{0.0});

        // Two points on one frequency: df counts as 1 Hz.
        SweepPoint a, b, c;
        a.frequency = b.frequency = 1e6;
        c.frequency = 2e6;
        a.s21 = std::polar(1.0, 0.0);
        b.s21 = std::polar(1.0, -0.1);
        c.s21 = std::polar(1.0, -0.2);
        const QList<double> tau = groupDelayForParam({a, b, c}, 1);
        // The ends use one-sided differences and the middle a central one. The first pair has a
        // phase step of -0.1 over a df taken as 1, the middle value spans -0.2 over 1e6 Hz, and
        // the last spans -0.1 over 1e6 Hz.
        QCOMPARE(tau.size(), 3);
        QCOMPARE(tau[0], 0.1 / kTwoPi);
        QCOMPARE(tau[1], 0.2 / (kTwoPi * 1e6));
        QCOMPARE(tau[2], 0.1 / (kTwoPi * 1e6));
    }

    void unwrappedPhaseInDegrees()
    {
        // The phase runs from -36 degrees at 1 MHz to -360 at 10 MHz in steps of 36. The first
        // point lies within half a turn of zero, so the unwrapped series has no constant offset.
        const QList<SweepPoint> points = delayLine(linearGrid(1e6, 10e6, 10), 100e-9);
        const QList<double> deg = traceValuesForParam(points, 1, TraceFormat::UnwrappedPhase);
        QCOMPARE(deg.size(), points.size());
        for (qsizetype i = 0; i < deg.size(); ++i)
            QVERIFY(std::abs(deg[i] - (-360.0 * points[i].frequency * 100e-9)) < 1e-9);
        // Both formats need neighbouring points, so the conversion of a single value has nothing
        // to work from and answers NaN.
        QVERIFY(std::isnan(traceFormatValue(TraceFormat::UnwrappedPhase, C(1, 0), 1e6, true)));
        QVERIFY(std::isnan(traceFormatValue(TraceFormat::Delay, C(1, 0), 1e6, true)));
    }

    // The dB formats over a whole series: exact at the powers of ten (a chart
    // scales to them), the floor below 1e-12, and finite far above 1 where
    // |S|² no longer fits a double.
    void decibelSeries_data()
    {
        QTest::addColumn<C>("s");
        QTest::addColumn<double>("db");
        for (int e = -12; e <= 1; ++e)
            QTest::addRow("10^%d", e) << C(std::pow(10.0, e), 0) << 20.0 * e;
        QTest::newRow("10^-2 as imaginary") << C(0, 0.01) << -40.0;
        // The magnitude is about 1.005e-13, under the 1e-12 floor, and 20 * log10(1e-12) is -240.
        QTest::newRow("below the floor") << C(1e-13, 1e-14) << -240.0;
        QTest::newRow("zero") << C(0, 0) << -240.0;
        // Squaring 1e200 would overflow to infinity, while 20 * 200 = 4000 dB is an ordinary
        // number.
        QTest::newRow("1e200") << C(1e200, 0) << 4000.0;
        QTest::newRow("infinite") << C(kInf, 0) << kInf;
    }
    void decibelSeries()
    {
        QFETCH(C, s);
        QFETCH(double, db);
        SweepPoint p;
        p.frequency = 1e6;
        p.s11 = s;
        const QList<SweepPoint> points(3, p);
        for (int format : {int(TraceFormat::LogMag), int(TraceFormat::Gain), int(TraceFormat::ReturnLoss)}) {
            // Return loss is the same level with the opposite sign: a magnitude of 0.01 is -40 dB
            // as LogMag and 40 dB here.
            const double sign = format == TraceFormat::ReturnLoss ? -1.0 : 1.0;
            // Uses == because the values must be exact. It also accepts -0.0 for 0.0, which the
            // sign gives for a return loss at magnitude 1.
            for (double v : traceValues(points, true, format))
                QVERIFY2(v == sign * db, qPrintable(QString::number(v, 'g', 17)));
        }
    }

    // Delay and unwrapped phase of a sweep are those of its unwrapped phases
    // (to rounding), also across phase wraps and with a NaN point: behind a
    // NaN every unwrapped value is NaN. Also over sweeps longer than the
    // blocks the series are computed in, with the NaN point at the ends, on
    // block edges, or absent (-1).
    void seriesFollowUnwrappedPhases_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("nan");
        QTest::addColumn<double>("delay");
        QTest::newRow("301 points, NaN at 200") << 301 << 200 << 7e-9;
        for (int n : {2, 3, 1500}) {
            // The set drops positions that coincide in short sweeps: for n = 2 the values -1, 0,
            // 1, 0, 1 become -1, 0, 1, so no row is added twice. With 2 or 3 points the phase
            // moves many turns per step, which does no harm because the expected values come from
            // the unwrapped phases and not from the nominal delay.
            for (int at : std::set<int>{-1, 0, 1, n - 2, n - 1})
                QTest::addRow("%d points, NaN at %d", n, at) << n << at << 7e-9;
        }
        for (int at : {510, 511, 512, 513, 514, 1023, 1024, 1025})
            QTest::addRow("1500 points, NaN at %d", at) << 1500 << at << 7e-9;
        // A turn every 500 points or so: whole blocks without one between.
        for (int at : {-1, 1300})
            QTest::addRow("1500 points of a short delay, NaN at %d", at) << 1500 << at << 1e-9;
    }
    void seriesFollowUnwrappedPhases()
    {
        QFETCH(int, n);
        QFETCH(int, nan);
        QFETCH(double, delay);
        QList<SweepPoint> points = delayLine(linearGrid(1e6, 3e9, n), delay);
        // One NaN part is enough to make atan2 return NaN. Only S21 is changed, since this test
        // reads parameter 1 alone.
        if (nan >= 0)
            points[nan].s21 = C(kNaN, 0.5);
        QList<double> phases;
        for (const SweepPoint &p : points)
            phases.append(std::atan2(p.s21.imag(), p.s21.real()));
        const QList<double> unwrapped = unwrapPhase(phases);
        const QList<double> deg = traceValuesForParam(points, 1, TraceFormat::UnwrappedPhase);
        const QList<double> tau = groupDelayForParam(points, 1);
        QCOMPARE(deg.size(), points.size());
        QCOMPARE(tau.size(), points.size());
        // Without a NaN point this is n, which no index reaches, so every point takes the numeric
        // branch.
        const qsizetype firstNaN = nan >= 0 ? nan : n;
        for (qsizetype i = 0; i < n; ++i) {
            // Clamping the neighbours turns the central difference into a one-sided one at both
            // ends. For i = 0 it spans points 0 and 1.
            const qsizetype lo = std::max<qsizetype>(i - 1, 0);
            const qsizetype hi = std::min<qsizetype>(i + 1, n - 1);
            const double expected = -(unwrapped[hi] - unwrapped[lo])
                / (kTwoPi * (points[hi].frequency - points[lo].frequency));
            const QString at = QString::number(i);
            if (i >= firstNaN)
                QVERIFY2(std::isnan(deg[i]), qPrintable(at));
            else
                QVERIFY2(std::abs(deg[i] - unwrapped[i] * 180 / kPi) <= 1e-9 * std::max(1.0, std::abs(deg[i])),
                         qPrintable(at));
            // A delay looks one point ahead, so it turns NaN one point earlier than the phase:
            // with NaN at 200, the phase fails from 200 on and the delay from 199 on.
            if (hi >= firstNaN)
                QVERIFY2(std::isnan(tau[i]), qPrintable(at));
            else
                QVERIFY2(std::abs(tau[i] - expected) <= 1e-9 * 7e-9, qPrintable(at));
        }
    }

    // Each parameter is read from its own field, S11 and S22 as reflections,
    // S21 and S12 as transmissions.
    void seriesPerParameter()
    {
        // Four different magnitudes make any mix-up of fields show up as a wrong number.
        SweepPoint p;
        p.frequency = 1e6;
        p.s11 = C(0.1, 0);
        p.s21 = C(0.2, 0);
        p.s12 = C(0.3, 0);
        p.s22 = C(0.4, 0);
        const QList<SweepPoint> points{p, p};
        QCOMPARE(sweepPointParam(p, 0), p.s11);
        QCOMPARE(sweepPointParam(p, 1), p.s21);
        QCOMPARE(sweepPointParam(p, 2), p.s12);
        QCOMPARE(sweepPointParam(p, 3), p.s22);
        for (int param = 0; param < 4; ++param) {
            const C s = sweepPointParam(p, param);
            const bool reflection = param == 0 || param == 3;
            const QList<double> r = traceValuesForParam(points, param, TraceFormat::Resistance);
            QCOMPARE(
                r, (QList<double>{impedanceFromS(s, reflection, 50).real(), impedanceFromS(s, reflection, 50).real()}));
        }
        // The flag chooses between S11 for true and S21 for false, seen here as 0.1 and 0.2.
        QCOMPARE(traceValues(points, true, TraceFormat::Linear), (QList<double>{0.1, 0.1}));
        QCOMPARE(traceValues(points, false, TraceFormat::Linear), (QList<double>{0.2, 0.2}));
    }

    // The series of every format is the single-value rule, point by point
    // and bit for bit, including points with a NaN part and infinite impedances.
    void seriesMatchValues()
    {
        QRandomGenerator rng(99);
        // Parts between -1.2 and 1.2 also give magnitudes above 1, so formats that treat those
        // specially are compared too.
        auto r = [&] { return rng.generateDouble() * 2.4 - 1.2; };
        QList<SweepPoint> points;
        for (int i = 0; i < 200; ++i) {
            SweepPoint p;
            // The first point lies at 0 Hz, which brings formats that depend on frequency to their
            // edge case.
            p.frequency = 1e6 * i;
            p.s11 = C(r(), r());
            p.s21 = C(r(), r());
            p.s12 = C(r(), r());
            p.s22 = C(r(), r());
            points.append(p);
        }
        points[7].s11 = points[7].s21 = points[7].s12 = points[7].s22 = C(0.3, kNaN);
        points[8].s11 = points[8].s21 = points[8].s12 = points[8].s22 = C(kNaN, 0.3);
        points[9].s11 = points[9].s22 = C(1, 0); // ideal open: no finite reflection impedance
        points[9].s21 = points[9].s12 = C(0, 0); // no transmission at all
        for (int param = 0; param < 4; ++param) {
            const bool reflection = param == 0 || param == 3;
            for (int format = 0; format < TraceFormat::Count; ++format) {
                // These two depend on neighbouring points and have no single-value rule to compare
                // with.
                if (format == TraceFormat::UnwrappedPhase || format == TraceFormat::Delay)
                    continue;
                const QList<double> series = traceValuesForParam(points, param, format);
                QCOMPARE(series.size(), points.size());
                for (qsizetype i = 0; i < points.size(); ++i) {
                    const double one =
                        traceFormatValue(format, sweepPointParam(points[i], param), points[i].frequency, reflection);
                    // Comparing bytes tells 0.0 from -0.0, which == would not. NaN is compared by
                    // kind only, as its bit pattern may differ between the two routes.
                    const bool same =
                        std::isnan(one) ? std::isnan(series[i]) : std::memcmp(&one, &series[i], sizeof one) == 0;
                    QVERIFY2(
                        same,
                        qPrintable(
                            QStringLiteral("%1 S%2 point %3").arg(traceFormats().at(format).name).arg(param).arg(i)));
                }
            }
        }
        // Point 7 has a valid real part of 0.3 and point 8 a valid imaginary part, yet a NaN in
        // the other part makes the whole value NaN.
        QVERIFY(std::isnan(traceValues(points, true, TraceFormat::Real)[7]));
        QVERIFY(std::isnan(traceValues(points, false, TraceFormat::Imag)[8]));
    }

    // Several series of one sweep at once are those computed one at a time,
    // bit for bit, over more than one block of points, into lists that held
    // other values before; the angles in radians are those of the degrees.
    void seriesTogetherMatchAlone()
    {
        QList<SweepPoint> points = delayLine(linearGrid(1e6, 6e9, 1300), 3e-9);
        // Varies the S11 magnitude between about 0.1 and 0.45 and keeps its phase, so the
        // magnitude keys below are tested on changing values.
        for (qsizetype i = 0; i < points.size(); ++i)
            points[i].s11 *= 0.2 + 0.7 * std::abs(std::sin(0.01 * i));
        points[700].s22 = C(kNaN, 0.1);
        points[900].s11 = C(1, 0);
        // The same parameter appears in several formats, and the last two entries, a Smith format
        // and parameter 5, have no real values and must still match their NaN series.
        const QList<std::pair<int, int>> wanted{{0, TraceFormat::Delay},          {1, TraceFormat::Delay},
                                                {0, TraceFormat::UnwrappedPhase}, {3, TraceFormat::UnwrappedPhase},
                                                {0, TraceFormat::ParallelL},      {1, TraceFormat::LogMag},
                                                {2, TraceFormat::MismatchLoss},   {3, TraceFormat::Delay},
                                                {0, TraceFormat::Smith},          {5, TraceFormat::Real}};
        // The requests keep pointers to these inner lists, so the outer list must not be resized
        // once they are taken. Seven stale values in each show that output lists are replaced and
        // not appended to.
        QList<QList<double>> together(wanted.size() + 2, QList<double>(7, 1.0));
        QList<TraceSeriesRequest> requests;
        for (qsizetype k = 0; k < wanted.size(); ++k)
            requests.append({wanted[k].first, wanted[k].second, false, &together[k]});
        // Setting the third field asks for a form suited to searching: radians for the two angle
        // formats, |S|² for magnitude formats, and the plain values for the rest.
        requests.append({0, TraceFormat::Phase, true, &together[wanted.size()]});
        requests.append({1, TraceFormat::ZPhase, true, &together[wanted.size() + 1]});
        QList<double> returnLossKeys;
        QList<double> swrKeys;
        QList<double> delayKeys;
        requests.append({0, TraceFormat::ReturnLoss, true, &returnLossKeys});
        requests.append({3, TraceFormat::Swr, true, &swrKeys});
        requests.append({1, TraceFormat::Delay, true, &delayKeys});
        traceSeries(points, requests);
        auto same = [](const QList<double> &a, const QList<double> &b) {
            // Here NaN entries must match in their bits too, so both routes have to produce them
            // in the same way.
            return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), sizeof(double) * a.size()) == 0;
        };
        for (qsizetype k = 0; k < wanted.size(); ++k) {
            QVERIFY2(same(together[k], traceValuesForParam(points, wanted[k].first, wanted[k].second)),
                     qPrintable(QString::number(k)));
        }
        QVERIFY(same(together[wanted.size()], wrappedPhases(points, 0)));
        const QList<double> zPhase = traceValuesForParam(points, 1, TraceFormat::ZPhase);
        const QList<double> &angles = together[wanted.size() + 1];
        QCOMPARE(angles.size(), points.size());
        for (qsizetype i = 0; i < points.size(); ++i)
            QVERIFY2(std::abs(angles[i] * 180 / kPi - zPhase[i]) <= 1e-12 * 180, qPrintable(QString::number(i)));
        // The magnitude formats are searched on |S|², floored and signed as
        // their values; every other format on its values.
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double m11 = std::norm(points[i].s11);
            const double m22 = std::norm(points[i].s22);
            // The floor 1e-24 is the square of 1e-12, the same -240 dB limit as for the values.
            // The minus sign keeps the order: magnitude 0.1 gives -0.01 and 20 dB, magnitude 0.5
            // gives -0.25 and about 6 dB.
            QCOMPARE(returnLossKeys[i], -std::max(m11, 1e-24));
            // SWR rises with |S|², so the key sorts points as the SWR would: a key of 0.25 stands
            // for magnitude 0.5 and an SWR of 3. From 1 upwards the SWR counts as infinite, and so
            // does the key.
            if (std::isnan(m22))
                QVERIFY(std::isnan(swrKeys[i]));
            else
                QCOMPARE(swrKeys[i], m22 >= 1.0 ? kInf : m22);
        }
        QVERIFY(same(delayKeys, together[1]));
        for (int format = 0; format < TraceFormat::Count; ++format) {
            // For these formats a key found in a search has to be converted before it is shown as
            // a value.
            const bool standIn = format == TraceFormat::Phase || format == TraceFormat::ZPhase
                || format == TraceFormat::LogMag || format == TraceFormat::Gain || format == TraceFormat::ReturnLoss
                || format == TraceFormat::Linear || format == TraceFormat::Swr;
            QCOMPARE(searchKeyIsValues(format), !standIn);
        }
        // Reuses the requests, whose lists are full by now, to show that an empty sweep empties
        // them.
        traceSeries({}, requests);
        QVERIFY(together[0].isEmpty());
    }

    void unknownParameterIsNaN_data()
    {
        QTest::addColumn<int>("param");
        QTest::newRow("4") << 4;
        QTest::newRow("-1") << -1;
    }

    void unknownParameterIsNaN()
    {
        QFETCH(int, param);
        const C s = sweepPointParam(SweepPoint{}, param);
        QVERIFY(std::isnan(s.real()) && std::isnan(s.imag()));
        // An unknown parameter still yields one entry per point, so lists stay aligned with the
        // sweep.
        const QList<SweepPoint> points = delayLine(linearGrid(1e6, 2e6, 3), 1e-9);
        for (int format = 0; format < TraceFormat::Count; ++format) {
            const QList<double> v = traceValuesForParam(points, param, format);
            QCOMPARE(v.size(), points.size());
            for (double x : v)
                QVERIFY2(std::isnan(x), qPrintable(traceFormats().at(format).name));
        }
    }

    void polarFormatsGiveNaNSeries()
    {
        const QList<SweepPoint> points = delayLine(linearGrid(1e6, 2e6, 3), 1e-9);
        for (int format : {int(TraceFormat::Smith), int(TraceFormat::Polar)}) {
            for (double x : traceValues(points, true, format))
                QVERIFY(std::isnan(x));
        }
    }
};

// Supplies main with a QCoreApplication and no GUI. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestTraceMath)
#include "tst_tracemath.moc"
