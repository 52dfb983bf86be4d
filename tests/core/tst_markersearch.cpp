/*
 * Checks how a marker finds its point in a sweep: the nearest index to a frequency, the start
 * index for a repeated search, the search for extremes, peaks and valleys, and the target a
 * tracking marker moves to. The tables use short hand-made series whose answer can be read off,
 * then series of 1000 values that reach across search blocks. Modes are passed as plain integers:
 * 0 maximum, 1 minimum, 2 and 3 peak left and right, 4 and 5 valley left and right. The last test
 * combines the steps, going from a marker frequency to a target index.
 */
#include "core/markersearch.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Sets just the frequencies. The S-parameters keep their defaults, because the values to search
// are handed over separately.
QList<SweepPoint> sweepAt(const QList<double> &frequencies)
{
    QList<SweepPoint> sweep;
    for (double f : frequencies) {
        SweepPoint p;
        p.frequency = f;
        sweep.append(p);
    }
    return sweep;
}

// Comparisons with NaN are false, so a search that starts with the first value as its best would
// never leave a leading NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TestMarkerSearch : public QObject {
    Q_OBJECT

private slots:
    void nearestPointIndex_data()
    {
        QTest::addColumn<QList<double>>("frequencies");
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("expected");
        const QList<double> grid{10, 20, 30, 40};
        // An empty sweep gives 0, so the result is not proof that a point exists.
        QTest::newRow("empty") << QList<double>() << 5.0 << 0;
        QTest::newRow("below") << grid << 1.0 << 0;
        QTest::newRow("on first") << grid << 10.0 << 0;
        QTest::newRow("above") << grid << 99.0 << 3;
        QTest::newRow("on last") << grid << 40.0 << 3;
        // 25 is 5 away from both 20 and 30, and the lower index wins.
        QTest::newRow("half-way ties low") << grid << 25.0 << 1;
        QTest::newRow("nearer upper") << grid << 26.0 << 2;
        QTest::newRow("nearer lower") << grid << 34.0 << 2;
        QTest::newRow("exact inner") << grid << 30.0 << 2;
        QTest::newRow("one point") << QList<double>{7} << 100.0 << 0;
    }
    void nearestPointIndex()
    {
        QFETCH(QList<double>, frequencies);
        QFETCH(double, f);
        QFETCH(int, expected);
        QCOMPARE(::nearestPointIndex(sweepAt(frequencies), f), expected);
    }

    void steppedPointIndex_data()
    {
        QTest::addColumn<QList<double>>("frequencies");
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        const QList<double> grid{10, 20, 30, 40};
        QTest::newRow("max keeps") << grid << 20.0 << int(MarkerSearchMode::Max) << 1;
        QTest::newRow("min keeps") << grid << 20.0 << int(MarkerSearchMode::Min) << 1;
        // The nearest point to 20 is index 1. A left search starts one step to the right of it, at
        // 2, so that a peak at 1 itself can be found again.
        QTest::newRow("peak left steps up") << grid << 20.0 << int(MarkerSearchMode::PeakLeft) << 2;
        // The step is clamped to the sweep: the marker is on index 3, the last one, and stays
        // there.
        QTest::newRow("valley left at end") << grid << 40.0 << int(MarkerSearchMode::ValleyLeft) << 3;
        QTest::newRow("peak right steps down") << grid << 20.0 << int(MarkerSearchMode::PeakRight) << 0;
        QTest::newRow("valley right at start") << grid << 10.0 << int(MarkerSearchMode::ValleyRight) << 0;
        for (int mode = 0; mode <= 5; ++mode) {
            QTest::addRow("one point mode %d", mode) << QList<double>{5} << 9.0 << mode << 0;
            // For the two left modes the result on an empty sweep is -1, the last index of an
            // empty list. The other modes give 0.
            const int onEmpty = (mode == 2 || mode == 4) ? -1 : 0;
            QTest::addRow("empty mode %d", mode) << QList<double>() << 9.0 << mode << onEmpty;
        }
    }
    void steppedPointIndex()
    {
        QFETCH(QList<double>, frequencies);
        QFETCH(double, f);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QCOMPARE(::steppedPointIndex(sweepAt(frequencies), f, mode), expected);
    }

    void markerSearchIndex_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        // Inner peaks lie at 1, 3 and 5, inner valleys at 2 and 4. The zeros at both ends are the
        // equal minima.
        const QList<double> wave{0, 3, 1, 5, 2, 4, 0};
        // The start of 3 is not kept here: an empty series gives 0.
        QTest::newRow("empty") << QList<double>() << 0 << 3 << 0;
        QTest::newRow("one element max") << QList<double>{7} << 0 << 0 << 0;
        QTest::newRow("max") << wave << 0 << 0 << 3;
        QTest::newRow("min first of equals") << wave << 1 << 0 << 0;
        QTest::newRow("max first of equals") << QList<double>{1, 4, 2, 4} << 0 << 0 << 1;
        QTest::newRow("max skips leading NaN") << QList<double>{kNaN, 1, 2} << 0 << 0 << 2;
        QTest::newRow("min skips leading NaN") << QList<double>{kNaN, 5, 2} << 1 << 0 << 2;
        QTest::newRow("NaN never wins inside") << QList<double>{1, kNaN, 0.5} << 1 << 0 << 2;
        // With no number to choose, the extreme search falls back to index 0, not to the start of
        // 1.
        QTest::newRow("all NaN") << QList<double>{kNaN, kNaN} << 0 << 1 << 0;
        // Index 1 is itself a peak, but the directional search leaves the start out and goes on to
        // 3.
        QTest::newRow("peak right") << wave << 2 + 1 << 1 << 3;
        QTest::newRow("peak right from peak stays next") << wave << 3 << 3 << 5;
        QTest::newRow("peak left") << wave << 2 << 5 << 3;
        QTest::newRow("valley right") << wave << 5 << 0 << 2;
        QTest::newRow("valley left") << wave << 4 << 5 << 4;
        QTest::newRow("mode above 5 is valley right") << wave << 9 << 0 << 2;
        QTest::newRow("no peak keeps start") << QList<double>{1, 2, 3, 4} << 3 << 1 << 1;
        // A peak needs a lower neighbour on both sides, which the first and last value cannot
        // have.
        QTest::newRow("ends are never peaks") << QList<double>{5, 1, 5} << 2 << 2 << 2;
        QTest::newRow("plateau is no peak") << QList<double>{0, 2, 2, 0, 3, 0} << 2 << 5 << 4;
        QTest::newRow("plateau only keeps start") << QList<double>{0, 2, 2, 0} << 2 << 3 << 3;
        // The 2 at index 1 has NaN on its right and does not count, so the search goes on to the 3
        // at index 4.
        QTest::newRow("NaN neighbour is no peak") << QList<double>{0, 2, kNaN, 1, 3, 0} << 3 << 0 << 4;
        // The stepped start lets a marker on a peak find that same peak.
        QTest::newRow("tracking peak left") << wave << 2 << 3 + 1 << 3;
        QTest::newRow("tracking peak right") << wave << 3 << 3 - 1 << 3;

        // Long series, searched a block at a time: answers far from the
        // start, on block edges, and equal extremes in different blocks.
        auto ramp = [](int n, int top) {
            // One peak at top, falling by 1 per index on both sides. The peak is an inner one
            // unless top is 0 or n - 1.
            QList<double> v;
            for (int i = 0; i < n; ++i)
                v.append(-std::abs(i - top));
            return v;
        };
        QList<double> twoMaxima(1000, 0.0);
        twoMaxima[300] = twoMaxima[700] = 5;
        // 600 NaN values, then 1.0 with two equal dips of -2 at 650 and 900.
        QList<double> lateMin(1000, 1.0);
        for (int i = 0; i < 600; ++i)
            lateMin[i] = kNaN;
        lateMin[650] = lateMin[900] = -2;
        QTest::newRow("long max first of equals") << twoMaxima << 0 << 0 << 300;
        QTest::newRow("long min behind NaN") << lateMin << 1 << 0 << 650;
        QTest::newRow("long all NaN") << QList<double>(1000, kNaN) << 1 << 10 << 0;
        QTest::newRow("long peak right far") << ramp(1000, 800) << 3 << 10 << 800;
        QTest::newRow("long peak left far") << ramp(1000, 200) << 2 << 990 << 200;
        // Peaks just before, on and after multiples of 256. Both directions are tried, since a
        // peak on an edge has its neighbours in different blocks.
        for (int top : {255, 256, 257, 511, 512, 513}) {
            QTest::addRow("long peak right at %d", top) << ramp(1000, top) << 3 << 0 << top;
            QTest::addRow("long peak left at %d", top) << ramp(1000, top) << 2 << 999 << top;
        }
        // From the right the nearer dip at 900 is met first; the row below, coming from the left,
        // has to cross the 600 NaN values to reach 650.
        QTest::newRow("long valley left") << lateMin << 4 << 999 << 900;
        QTest::newRow("long valley right behind NaN") << lateMin << 5 << 0 << 650;
        // The highest value is the last one and so no peak, which leaves the start unchanged.
        QTest::newRow("long no peak keeps start") << ramp(1000, 999) << 3 << 500 << 500;
        // A start outside the series is returned as it is, although a peak at 500 lies in the
        // search direction.
        QTest::newRow("left from beyond the end keeps start") << ramp(1000, 500) << 2 << 1005 << 1005;
        QTest::newRow("right from before the start keeps start") << ramp(1000, 500) << 3 << -3 << -3;
    }
    void markerSearchIndex()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, mode);
        QFETCH(int, start);
        QFETCH(int, expected);
        QCOMPARE(::markerSearchIndex(values, mode, start), expected);
    }

    // Tracking follows its feature to the other side when none lies in its
    // direction; the one-off search keeps its direction and stays.
    void trackingSearchTarget_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("tracked");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("oneOff");
        const QList<double> wave{0, 3, 1, 5, 2, 4, 0};
        QTest::newRow("peak left found on its side") << wave << 2 << 4 << 3 << true << 3;
        // The peak is at 4 and the marker at 2. Nothing lies to the left, so tracking turns round
        // and goes to 4, while the one-off search stays at 2.
        QTest::newRow("peak left drifted right") << QList<double>{0, 1, 2, 3, 6, 2, 0} << 2 << 2 << 4 << true << 2;
        QTest::newRow("peak right drifted left") << QList<double>{0, 6, 5, 4, 3, 2, 1} << 3 << 4 << 1 << true << 4;
        QTest::newRow("nearest on the other side") << QList<double>{0, 5, 1, 2, 3, 4, 1, 5, 0} << 2 << 2 << 1
                                                   << true << 1;
        QTest::newRow("valley left drifted right") << QList<double>{9, 8, 7, 6, 1, 7, 9} << 4 << 1 << 4 << true << 1;
        QTest::newRow("valley right drifted left") << QList<double>{9, 1, 5, 6, 7, 8, 9} << 5 << 4 << 1 << true << 4;
        QTest::newRow("no peak at all stays") << QList<double>{1, 2, 3, 4, 5} << 2 << 2 << 2 << false << 2;
        QTest::newRow("plateau is no peak") << QList<double>{0, 2, 2, 0} << 3 << 1 << 1 << false << 1;
        // The stepped start makes this work: the right search begins at 2 and finds the peak at 3
        // again, where a search from 3 itself would go on to 5.
        QTest::newRow("on its peak stays") << wave << 3 << 3 << 3 << true << 3;
        QTest::newRow("max") << wave << 0 << 0 << 3 << true << 3;
        // The index falls back to 0 while found is false, so a caller has to look at the flag
        // before it trusts the index.
        QTest::newRow("max of NaN only") << QList<double>{kNaN, kNaN, kNaN} << 0 << 2 << 0 << false << 0;
    }
    void trackingSearchTarget()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, mode);
        QFETCH(int, at);
        QFETCH(int, tracked);
        QFETCH(bool, found);
        QFETCH(int, oneOff);
        // The functions take the marker as a frequency. An even 1 MHz grid places index "at"
        // exactly on a sweep point.
        QList<double> frequencies;
        for (int i = 0; i < values.size(); ++i)
            frequencies.append(100e6 + i * 1e6);
        const QList<SweepPoint> sweep = sweepAt(frequencies);
        // Starts as the opposite of what is expected, so the comparison also fails if the function
        // never writes the flag.
        bool wasFound = !found;
        QCOMPARE(::trackingSearchTarget(sweep, values, frequencies[at], mode, &wasFound), tracked);
        QCOMPARE(wasFound, found);
        QCOMPARE(::markerSearchTarget(sweep, values, frequencies[at], mode), oneOff);
    }
};

QTEST_GUILESS_MAIN(TestMarkerSearch)
#include "tst_markersearch.moc"
