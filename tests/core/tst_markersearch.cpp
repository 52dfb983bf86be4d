#include "core/markersearch.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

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
        QTest::newRow("empty") << QList<double>() << 5.0 << 0;
        QTest::newRow("below") << grid << 1.0 << 0;
        QTest::newRow("on first") << grid << 10.0 << 0;
        QTest::newRow("above") << grid << 99.0 << 3;
        QTest::newRow("on last") << grid << 40.0 << 3;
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
        QTest::newRow("peak left steps up") << grid << 20.0 << int(MarkerSearchMode::PeakLeft) << 2;
        QTest::newRow("valley left at end") << grid << 40.0 << int(MarkerSearchMode::ValleyLeft) << 3;
        QTest::newRow("peak right steps down") << grid << 20.0 << int(MarkerSearchMode::PeakRight) << 0;
        QTest::newRow("valley right at start") << grid << 10.0 << int(MarkerSearchMode::ValleyRight) << 0;
        for (int mode = 0; mode <= 5; ++mode) {
            QTest::addRow("one point mode %d", mode) << QList<double>{5} << 9.0 << mode << 0;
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
        const QList<double> wave{0, 3, 1, 5, 2, 4, 0};
        QTest::newRow("empty") << QList<double>() << 0 << 3 << 0;
        QTest::newRow("one element max") << QList<double>{7} << 0 << 0 << 0;
        QTest::newRow("max") << wave << 0 << 0 << 3;
        QTest::newRow("min first of equals") << wave << 1 << 0 << 0;
        QTest::newRow("max first of equals") << QList<double>{1, 4, 2, 4} << 0 << 0 << 1;
        QTest::newRow("max skips leading NaN") << QList<double>{kNaN, 1, 2} << 0 << 0 << 2;
        QTest::newRow("min skips leading NaN") << QList<double>{kNaN, 5, 2} << 1 << 0 << 2;
        QTest::newRow("NaN never wins inside") << QList<double>{1, kNaN, 0.5} << 1 << 0 << 2;
        QTest::newRow("all NaN") << QList<double>{kNaN, kNaN} << 0 << 1 << 0;
        QTest::newRow("peak right") << wave << 2 + 1 << 1 << 3;
        QTest::newRow("peak right from peak stays next") << wave << 3 << 3 << 5;
        QTest::newRow("peak left") << wave << 2 << 5 << 3;
        QTest::newRow("valley right") << wave << 5 << 0 << 2;
        QTest::newRow("valley left") << wave << 4 << 5 << 4;
        QTest::newRow("mode above 5 is valley right") << wave << 9 << 0 << 2;
        QTest::newRow("no peak keeps start") << QList<double>{1, 2, 3, 4} << 3 << 1 << 1;
        QTest::newRow("ends are never peaks") << QList<double>{5, 1, 5} << 2 << 2 << 2;
        QTest::newRow("plateau is no peak") << QList<double>{0, 2, 2, 0, 3, 0} << 2 << 5 << 4;
        QTest::newRow("plateau only keeps start") << QList<double>{0, 2, 2, 0} << 2 << 3 << 3;
        QTest::newRow("NaN neighbour is no peak") << QList<double>{0, 2, kNaN, 1, 3, 0} << 3 << 0 << 4;
        // The stepped start lets a marker on a peak find that same peak.
        QTest::newRow("tracking peak left") << wave << 2 << 3 + 1 << 3;
        QTest::newRow("tracking peak right") << wave << 3 << 3 - 1 << 3;
    }
    void markerSearchIndex()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, mode);
        QFETCH(int, start);
        QFETCH(int, expected);
        QCOMPARE(::markerSearchIndex(values, mode, start), expected);
    }
};

QTEST_GUILESS_MAIN(TestMarkerSearch)
#include "tst_markersearch.moc"
