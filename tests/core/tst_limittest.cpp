/*
 * Checks two functions: one reads a limit line at a frequency, the other compares a trace with an
 * upper and a lower line and reports violations, the largest excess and pass or fail. Tables cover
 * the ordinary and the edge cases, with NaN standing for "no limit here". A final random run
 * builds sweeps whose ends coincide with the line's ends and demands that no point escapes the
 * test, since rounding could push an end point just outside the line.
 */
#include "core/limittest.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <limits>

// Lets a LimitLine be stored as a column of the test tables.
Q_DECLARE_METATYPE(LimitLine)

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class TestLimitTest : public QObject {
    Q_OBJECT

private slots:
    void interpolateLimit_data()
    {
        QTest::addColumn<LimitLine>("line");
        QTest::addColumn<double>("f");
        QTest::addColumn<double>("expected");                   // NaN: no limit
        // In order of frequency the points are (100, 10), (200, 40) and (300, 30). At 150 that
        // gives 10 + 30 / 2 = 25, and at 250 it gives 40 - 10 / 2 = 35.
        const LimitLine slope{{300, 30}, {100, 10}, {200, 40}}; // any order
        QTest::newRow("empty") << LimitLine() << 5.0 << kNaN;
        // A line of one point holds at any frequency, while a longer line has no limit outside its
        // ends.
        QTest::newRow("one point below") << LimitLine{{100, -3}} << 1.0 << -3.0;
        QTest::newRow("one point above") << LimitLine{{100, -3}} << 1e12 << -3.0;
        QTest::newRow("below range") << slope << 99.0 << kNaN;
        QTest::newRow("above range") << slope << 301.0 << kNaN;
        QTest::newRow("first point") << slope << 100.0 << 10.0;
        QTest::newRow("last point") << slope << 300.0 << 30.0;
        QTest::newRow("inside first segment") << slope << 150.0 << 25.0;
        QTest::newRow("inside second segment") << slope << 250.0 << 35.0;
        QTest::newRow("on inner point") << slope << 200.0 << 40.0;
        // At the step itself the segment that ends there decides, giving 2 and not 7.
        QTest::newRow("vertical step uses second") << LimitLine{{100, 1}, {200, 2}, {200, 7}, {300, 7}} << 200.0 << 2.0;
        QTest::newRow("equal frequencies") << LimitLine{{100, 1}, {100, 5}} << 100.0 << 5.0;
    }
    void interpolateLimit()
    {
        QFETCH(LimitLine, line);
        QFETCH(double, f);
        QFETCH(double, expected);
        const LimitLine before = line;
        // The leading :: is needed because the test slot of the same name hides the free function.
        const double got = ::interpolateLimit(line, f);
        // NaN does not equal itself, so "no limit" needs its own check.
        if (std::isnan(expected))
            QVERIFY(std::isnan(got));
        else
            QCOMPARE(got, expected);
        QCOMPARE(line.size(), before.size());
        if (!line.isEmpty())
            QCOMPARE(line.first().frequencyHz, before.first().frequencyHz); // caller's order kept
    }

    void limitTest_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("frequencies");
        QTest::addColumn<LimitLine>("upper");
        QTest::addColumn<LimitLine>("lower");
        QTest::addColumn<int>("violations");
        QTest::addColumn<double>("maxExcess");
        const QList<double> f3{100, 200, 300};
        const LimitLine upper0{{0, 0}};
        const LimitLine lowerMinus10{{0, -10}};
        QTest::newRow("no lines") << QList<double>{1, 2, 3} << f3 << LimitLine() << LimitLine() << 0 << 0.0;
        QTest::newRow("on the limit") << QList<double>{0, -10, -5} << f3 << upper0 << lowerMinus10 << 0 << 0.0;
        // 0.5 and 2 exceed the limit of 0, so there are two violations, and the larger excess is
        // 2.
        QTest::newRow("above upper") << QList<double>{0.5, 2, -1} << f3 << upper0 << LimitLine() << 2 << 2.0;
        QTest::newRow("below lower") << QList<double>{-11, -5, -14} << f3 << LimitLine() << lowerMinus10 << 2 << 4.0;
        // 5 is 2 above the upper line and 3 below the lower one. The point counts once, with the
        // larger excess of 3.
        QTest::newRow("crossed lines") << QList<double>{5} << QList<double>{100} << LimitLine{{0, 3}}
                                       << LimitLine{{0, 8}} << 1 << 3.0;
        // Of the three frequencies only 200 lies between 150 and 250, so one of the equal values
        // is tested.
        QTest::newRow("outside sloped range untested")
            << QList<double>{99, 99, 99} << f3 << LimitLine{{150, 0}, {250, 0}} << LimitLine() << 1 << 99.0;
        QTest::newRow("shorter list counts")
            << QList<double>{5, 5, 5} << QList<double>{100} << upper0 << LimitLine() << 1 << 5.0;
        QTest::newRow("NaN skipped") << QList<double>{kNaN, kNaN} << QList<double>{1, 2} << upper0 << lowerMinus10 << 0
                                     << 0.0;
        // An SWR of infinity (|S| >= 1) must fail an upper SWR limit.
        QTest::newRow("+kInf above upper")
            << QList<double>{kInf, 1.2} << QList<double>{1, 2} << LimitLine{{0, 2}} << LimitLine() << 1 << kInf;
        QTest::newRow("-kInf below lower")
            << QList<double>{-kInf} << QList<double>{1} << LimitLine() << lowerMinus10 << 1 << kInf;
        QTest::newRow("+kInf with lower only passes")
            << QList<double>{kInf} << QList<double>{1} << LimitLine() << lowerMinus10 << 0 << 0.0;
        QTest::newRow("-kInf with upper only passes")
            << QList<double>{-kInf} << QList<double>{1} << upper0 << LimitLine() << 0 << 0.0;
        // A computed grid lands a hair beside the typed ends: within a
        // millionth of the point spacing a point is on the line's end.
        const LimitLine toStop{{100, 0}, {300, 0}};
        // With a spacing of 100 Hz the tolerance is 1e-4 Hz: 50e-6 beyond the end is still tested,
        // 1e-3 is not.
        QTest::newRow("last point a hair above the line's end")
            << QList<double>{1, 1, 1} << QList<double>{100, 200, 300 + 50e-6} << toStop << LimitLine() << 3 << 1.0;
        QTest::newRow("first point a hair below the line's start")
            << QList<double>{1, 1, 1} << QList<double>{100 - 50e-6, 200, 300} << toStop << LimitLine() << 3 << 1.0;
        QTest::newRow("beyond the tolerance untested")
            << QList<double>{1, 1, 1} << QList<double>{100, 200, 300 + 1e-3} << toStop << LimitLine() << 2 << 1.0;
        // The end's value is 5, so 7 exceeds it by 2. The first point, 0, is below the 2.5 that
        // holds at 200.
        QTest::newRow("a hair past a sloped end takes the end's value")
            << QList<double>{0, 7} << QList<double>{200, 300 + 1e-6} << LimitLine{{100, 0}, {300, 5}} << LimitLine()
            << 1 << 2.0;
    }
    void limitTest()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, frequencies);
        QFETCH(LimitLine, upper);
        QFETCH(LimitLine, lower);
        QFETCH(int, violations);
        QFETCH(double, maxExcess);
        const LimitTestResult r = ::limitTest(values, frequencies, upper, lower);
        QCOMPARE(r.violations, violations);
        QCOMPARE(r.pass, violations == 0);
        QCOMPARE(r.maxExcess, maxExcess);
    }

    // Lines from start to stop over grids computed as the simulator computes
    // them (start + i · step): every point is tested, also where rounding
    // puts the last one above stop or the first below start.
    void linesToTheSweepEndsTestEveryPoint()
    {
        // A fixed seed repeats the same sweeps on each run, so a failure can be reproduced.
        QRandomGenerator random(20260101);
        for (int run = 0; run < 20000; ++run) {
            const double start = 1e5 + random.bounded(3e9);
            const double stop = start + 1e3 + random.bounded(3e9);
            // Gives 2 to 1001 points; with fewer than two the step below would divide by zero.
            const int points = 2 + random.bounded(1000);
            const double step = (stop - start) / (points - 1);
            QList<double> frequencies;
            for (int i = 0; i < points; ++i)
                frequencies.append(start + i * step);
            // The values are 1 and the limit is 0, so a tested point is always a violation and the
            // count of violations equals the count of points tested.
            const QList<double> values(points, 1.0);
            const LimitTestResult r = ::limitTest(values, frequencies, {{start, 0.0}, {stop, 0.0}}, {});
            if (r.violations != points)
                QFAIL(qPrintable(QStringLiteral("%1 of %2 points tested from %3 to %4 Hz")
                                     .arg(r.violations)
                                     .arg(points)
                                     .arg(start, 0, 'f', 3)
                                     .arg(stop, 0, 'f', 3)));
        }
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLimitTest)
#include "tst_limittest.moc"
