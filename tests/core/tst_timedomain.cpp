/*
 * Checks the conversion of a frequency sweep of S11 into a time record: axes, signal levels,
 * resampling and use from several threads. Sweeps are built by sweepOf with a reflection given as
 * a function of frequency and passed to timeDomainTransform with settings from settingsOf. The
 * results are compared with values known from theory, with directSum, which works out the same
 * transform by a slow double loop, or with another run of the transform. The helpers share no
 * state, so the test slots can run in any order.
 */
#include "core/timedomain.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

using cd = std::complex<double>;

namespace {

// Speed of light in metres per second, so the expected distances come out in metres.
constexpr double kC = 299792458.0;

// Both ends are included: 101 points from 0 to 1e9 are 10 MHz apart. n must be at least 2, because
// the step divides by n - 1. The function is called once per point in rising index order.
QList<SweepPoint> sweepOf(int n, double f0, double f1, const std::function<cd(double)> &s11)
{
    QList<SweepPoint> sweep;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = f0 + (f1 - f0) * i / (n - 1);
        p.s11 = s11(p.frequency);
        sweep.append(p);
    }
    return sweep;
}

TimeDomainSettings settingsOf(int mode, int window, double vf = 1.0)
{
    TimeDomainSettings s;
    s.mode = mode;
    s.window = window;
    s.velocityFactor = vf;
    return s;
}

// The transform written out as the plain sum it stands for.
QList<double> directSum(const QList<SweepPoint> &sweep, int mode, int window)
{
    const int n = int(sweep.size());
    // Modes 0 and 1 treat the sweep as the positive half of a spectrum and double its length to
    // 2n. Other modes transform the n points as they are.
    const bool lowPass = mode == 0 || mode == 1;
    const int N = lowPass ? 2 * n : n;
    const double beta = window == 1 ? 6 : window == 2 ? 13 : 0;
    std::vector<cd> X(static_cast<size_t>(N));
    for (int i = 0; i < n; ++i) {
        double w = 1;
        // In low pass the sweep gets the second half of a symmetric window of 2n - 1 points, so
        // the first point has weight 1 and the last the edge weight. With n = 57 that is indices
        // 56 to 112 of 113. Otherwise the window spans the sweep and peaks at its middle.
        if (beta > 0)
            w = lowPass ? kaiserWindow(n - 1 + i, 2 * n - 1, beta) : kaiserWindow(i, n, beta);
        X[size_t(i)] = w * sweep[i].s11; // the sweeps here are on an even grid
    }
    // Mirroring the conjugates into the upper bins makes the time signal real, apart from what an
    // imaginary part in bin 0 adds. Bin n has no partner in the sweep and stays zero.
    if (lowPass)
        for (int i = 1; i < n; ++i)
            X[size_t(N - i)] = std::conj(X[size_t(i)]);
    QList<double> values;
    double step = 0;
    for (int k = 0; k < N; ++k) {
        // Low-pass output starts at negative time: index 0 is sample -n and index n is time zero.
        const int m = lowPass ? k - n : k;
        cd x = 0;
        for (int l = 0; l < N; ++l)
            x += X[size_t(l)] * std::exp(cd(0, 2 * M_PI * double(l) * m / N));
        x /= double(N);
        // The running sum of the impulse response is the step response, so k has to rise from the
        // earliest time.
        step += x.real();
        values.append(mode == 1 ? step : mode == 2 ? std::abs(x) : x.real());
    }
    return values;
}

} // namespace

class TestTimeDomain : public QObject {
    Q_OBJECT

private slots:
    void bessel()
    {
        QCOMPARE(besselI0(0), 1.0);
        QVERIFY(std::abs(besselI0(1) - 1.2660658777520082) < 1e-15);
        QVERIFY(std::abs(besselI0(6) / 67.234406976477979 - 1) < 1e-14);
        QVERIFY(std::abs(besselI0(13) / 49444.489582217575 - 1) < 1e-12);
    }

    void kaiser()
    {
        // A window of one point has no width to scale by and must still give 1. For longer ones
        // the ends are 1 / I0(beta) and the centre is 1.
        QCOMPARE(kaiserWindow(0, 1, 6), 1.0);
        QCOMPARE(kaiserWindow(0, 11, 6), 1.0 / besselI0(6));
        QCOMPARE(kaiserWindow(10, 11, 6), 1.0 / besselI0(6));
        QCOMPARE(kaiserWindow(5, 11, 13), 1.0);
        QCOMPARE(kaiserWindow(2, 11, 6), kaiserWindow(8, 11, 6));
        QVERIFY(kaiserWindow(2, 11, 6) < kaiserWindow(3, 11, 6));
    }

    void tooShort()
    {
        // Three points or a zero frequency span give an empty result; four points are the fewest
        // accepted here.
        const auto flat = [](double) { return cd(-1, 0); };
        QVERIFY(timeDomainTransform(sweepOf(3, 0, 1e9, flat), settingsOf(0, 0)).isEmpty());
        QVERIFY(timeDomainTransform(sweepOf(5, 1e9, 1e9, flat), settingsOf(2, 0)).isEmpty());
        QVERIFY(!timeDomainTransform(sweepOf(4, 0, 1e9, flat), settingsOf(0, 0)).isEmpty());
    }

    void axes()
    {
        // The points are 10 MHz apart. Low pass gives 202 samples of 1 / (202 * 10 MHz) = 0.495
        // ns, from -50 ns up to one step short of +50 ns. Mode 2 gives 101 samples of 0.990 ns
        // starting at zero.
        const QList<SweepPoint> sweep = sweepOf(101, 0, 1e9, [](double) { return cd(0, 0); });
        const QList<TimeDomainPoint> low = timeDomainTransform(sweep, settingsOf(0, 1, 0.66));
        QCOMPARE(low.size(), 202);
        QVERIFY(std::abs(low.first().time + 50e-9) < 1e-21);
        QCOMPARE(low[101].time, 0.0);
        QVERIFY(std::abs(low[1].time - low[0].time - 0.495e-9) < 0.001e-9);
        QVERIFY(low.last().time < 50e-9);
        const QList<TimeDomainPoint> band = timeDomainTransform(sweep, settingsOf(2, 1, 0.66));
        QCOMPARE(band.size(), 101);
        QCOMPARE(band.first().time, 0.0);
        QVERIFY(std::abs(band[1].time - 0.990e-9) < 0.001e-9);
        // Distance is one way while time is the round trip, hence the factor 0.5.
        for (const TimeDomainPoint &p : low)
            QVERIFY(std::abs(p.distance - 0.66 * kC * p.time * 0.5) < 1e-15);
        // 1 ns at a velocity factor of 0.66 is about 0.0989 m.
        QVERIFY(std::abs(0.66 * kC * 1e-9 * 0.5 - 0.0989) < 0.0001);
        QVERIFY(std::abs(band[10].distance / band[10].time * 1e-9 - 0.0989) < 0.0001);
    }

    // Standards at the reference plane, and a short at the end of 0.5 ns of
    // line, with every window and mode.
    void standards_data()
    {
        QTest::addColumn<int>("standard"); // 0 short, 1 open, 2 load, 3 delayed short
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("window");
        const char *names[] = {"short", "open", "load", "delayed short"};
        for (int standard = 0; standard < 4; ++standard)
            for (int mode = 0; mode < 3; ++mode)
                for (int window = 0; window < 3; ++window)
                    QTest::addRow("%s mode %d window %d", names[standard], mode, window) << standard << mode << window;
    }
    void standards()
    {
        QFETCH(int, standard);
        QFETCH(int, mode);
        QFETCH(int, window);
        const double oneWay = 0.5e-9;
        const double vf = 0.7;
        const auto s11 = [&](double f) {
            switch (standard) {
            case 0:
                return cd(-1, 0);
            case 1:
                return cd(1, 0);
            case 2:
                return cd(0, 0);
            default:
                return -std::exp(cd(0, -2 * M_PI * f * 2 * oneWay));
            }
        };
        // With 20 MHz spacing a time step is about 0.124 ns in low pass and 0.249 ns in mode 2, so
        // the 1 ns echo falls close to sample 8 or sample 4 after zero.
        const int n = 201;
        const QList<SweepPoint> sweep = sweepOf(n, 0, 4e9, s11);
        const QList<TimeDomainPoint> td = timeDomainTransform(sweep, settingsOf(mode, window, vf));
        QCOMPARE(td.size(), mode == 2 ? n : 2 * n);
        const double dt = td[1].time - td[0].time;
        const double edge = standard == 3 ? 2 * oneWay : 0.0; // round trip
        const double level = standard == 1 ? 1.0 : standard == 2 ? 0.0 : -1.0;

        // With no reflection each sample must be exactly zero, since QCOMPARE leaves no tolerance
        // around 0.0. The peak search below would have nothing to find.
        if (standard == 2) {
            for (const TimeDomainPoint &p : td)
                QCOMPARE(p.value, 0.0);
            return;
        }
        // The response sits at the reflection's time and distance.
        int extreme = 0;
        for (int k = 0; k < td.size(); ++k) {
            // Multiplying by the level turns the negative impulse of a short into a maximum. Mode
            // 2 gives magnitudes, which need no sign.
            const double v = mode == 2 ? td[k].value : td[k].value * level;
            const double best = mode == 2 ? td[extreme].value : td[extreme].value * level;
            if (mode != 1 && v > best)
                extreme = k;
        }
        if (mode != 1) {
            // The true time can lie between two samples, so the nearest one may be half a step
            // away; 0.51 leaves room for rounding.
            QVERIFY2(std::abs(td[extreme].time - edge) <= dt * 0.51, qPrintable(QString::number(td[extreme].time)));
            QVERIFY(std::abs(td[extreme].distance - vf * kC * edge / 2) <= vf * kC * dt / 2 * 0.51);
            // The peak height is roughly the mean window weight. That is about 0.344 for Kaiser
            // 13, the lowest of the three windows, so 0.3 holds for them all.
            if (mode == 2)
                QVERIFY(td[extreme].value > 0.3);
            else
                QVERIFY(td[extreme].value * level > 0.3); // the short's impulse is negative
        }
        if (mode == 1) {
            // The step settles at the standard's reflection, with every window,
            // away from the edge (20 time steps cover Kaiser 13's main lobe).
            for (const TimeDomainPoint &p : td) {
                if (p.time < edge - 20 * dt)
                    QVERIFY2(std::abs(p.value) < 0.01, qPrintable(QString::number(p.value)));
                else if (p.time > edge + 20 * dt)
                    QVERIFY2(std::abs(p.value - level) < 0.01, qPrintable(QString::number(p.value)));
            }
            // The sum over the whole record equals the 0 Hz bin, whose window weight is 1, so the
            // last step value is S11 at 0 Hz.
            QVERIFY(std::abs(td.last().value - level) < 0.01);
        }
    }

    // Resampling onto the even grid: an uneven sweep of a linear S11 gives
    // the same response as the even one.
    void resampling()
    {
        const auto s11 = [](double f) { return cd(0.5 - f / 4e9, f / 8e9); };
        const QList<SweepPoint> even = sweepOf(64, 0, 2e9, s11);
        QList<SweepPoint> uneven;
        for (int i = 0; i < 64; ++i) {
            SweepPoint p;
            const double x = double(i) / 63;
            // Squaring x crowds the points towards 0 Hz but keeps both end frequencies, so the
            // even grid spans the same range as the other sweep.
            p.frequency = 2e9 * x * x;
            p.s11 = s11(p.frequency);
            uneven.append(p);
        }
        const QList<TimeDomainPoint> a = timeDomainTransform(even, settingsOf(0, 1));
        const QList<TimeDomainPoint> b = timeDomainTransform(uneven, settingsOf(0, 1));
        QCOMPARE(a.size(), b.size());
        for (int k = 0; k < a.size(); ++k)
            QVERIFY(std::abs(a[k].value - b[k].value) < 1e-12);

        // Points out of order (the first still below the last) are resampled
        // too, one record per output and finite values.
        QList<SweepPoint> shuffled = uneven;
        std::swap(shuffled[10], shuffled[50]);
        std::swap(shuffled[62], shuffled[63]);
        const QList<TimeDomainPoint> c = timeDomainTransform(shuffled, settingsOf(0, 1));
        QCOMPARE(c.size(), a.size());
        for (const TimeDomainPoint &p : c)
            QVERIFY(std::isfinite(p.value));
    }

    void matchesDirectSum_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("window");
        // Mode 3 and window 3 are included to pin the fallbacks: directSum takes them as the real
        // part without doubling and as no window.
        for (int mode = 0; mode < 4; ++mode)
            for (int window = 0; window < 4; ++window)
                QTest::addRow("mode %d window %d", mode, window) << mode << window;
    }
    void matchesDirectSum()
    {
        QFETCH(int, mode);
        QFETCH(int, window);
        // The fixed seed makes failures repeatable. The sweep starts at 1 MHz, not 0, so this also
        // checks that the first point goes into bin 0 whatever its frequency.
        QRandomGenerator rng(42);
        const QList<SweepPoint> sweep = sweepOf(
            57, 1e6, 3e9, [&](double) { return cd(rng.generateDouble() * 2 - 1, rng.generateDouble() * 2 - 1); });
        const QList<TimeDomainPoint> td = timeDomainTransform(sweep, settingsOf(mode, window));
        const QList<double> expected = directSum(sweep, mode, window);
        QCOMPARE(td.size(), expected.size());
        for (int k = 0; k < td.size(); ++k)
            QVERIFY2(std::abs(td[k].value - expected[k]) < 1e-9, qPrintable(QString::number(k)));
    }

    // Planning is serialised inside; transforms may run on many threads.
    void concurrentCalls()
    {
        const QList<SweepPoint> sweep =
            sweepOf(301, 0, 3e9, [](double f) { return -std::exp(cd(0, -2 * M_PI * f * 1e-9)); });
        const QList<TimeDomainPoint> reference = timeDomainTransform(sweep, settingsOf(1, 2));
        std::vector<std::thread> threads;
        std::vector<int> mismatches(8, 0);
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop changes it while the threads run. Each
            // thread counts in its own element, so no lock is needed. Lengths differ per thread,
            // from 101 to 276 points, so transforms of different sizes overlap.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    const int n = 101 + t * 25;
                    if (timeDomainTransform(sweep.mid(0, n), settingsOf(1, 2)).size() != 2 * n)
                        ++mismatches[size_t(t)];
                }
                const QList<TimeDomainPoint> td = timeDomainTransform(sweep, settingsOf(1, 2));
                for (int k = 0; k < td.size(); ++k)
                    if (td[k].value != reference[k].value)
                        ++mismatches[size_t(t)];
            });
        }
        // Joining comes before the checks, because a failed QCOMPARE returns at once and
        // destroying a joinable thread ends the program.
        for (std::thread &thread : threads)
            thread.join();
        for (int m : mismatches)
            QCOMPARE(m, 0);
    }
};

QTEST_GUILESS_MAIN(TestTimeDomain)
#include "tst_timedomain.moc"
