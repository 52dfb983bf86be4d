// Stepping through a grid gives the brackets of searching it, on grids with
// repeated frequencies and for frequencies below, on, between and above
// the grid points, also when the frequencies jump back.
#include "calibration/gridinterpolation.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>

class TestGridInterpolation : public QObject {
    Q_OBJECT

private slots:
    void walkMatchesSearch_data()
    {
        QTest::addColumn<QList<double>>("grid");
        QTest::newRow("one point") << QList<double>{1e9};
        QTest::newRow("two points") << QList<double>{1e9, 2e9};
        QTest::newRow("even") << QList<double>{1e8, 2e8, 3e8, 4e8, 5e8, 6e8};
        QTest::newRow("repeated inside") << QList<double>{1e8, 2e8, 2e8, 2e8, 3e8, 4e8};
        QTest::newRow("repeated ends") << QList<double>{1e8, 1e8, 2e8, 3e8, 3e8};
    }

    void walkMatchesSearch()
    {
        QFETCH(QList<double>, grid);
        const qsizetype n = grid.size();
        QList<double> frequencies{0.0, grid.first()};
        for (qsizetype i = 0; i + 1 < n; ++i)
            frequencies << grid[i] << (grid[i] + grid[i + 1]) / 2 << std::nextafter(grid[i + 1], 0.0);
        frequencies << grid.last() << grid.last() * 2;
        QRandomGenerator rng(5);
        for (int i = 0; i < 200; ++i)
            frequencies << grid.first() * 0.9 + rng.generateDouble() * (grid.last() - grid.first()) * 1.2;
        std::sort(frequencies.begin(), frequencies.end());
        // Rising, then once more from the start: the walk also steps back.
        frequencies += QList<double>(frequencies);
        QVERIFY(gridRises(grid));

        GridWalk walk(grid, n);
        for (double f : frequencies) {
            const GridBracket stepped = walk.locate(f);
            const GridBracket searched = locateOnGrid(grid, n, f);
            QVERIFY2(stepped.lo == searched.lo && stepped.hi == searched.hi && stepped.t == searched.t,
                     qPrintable(QString::number(f, 'g', 17)));
        }
    }

    void gridRisesRejectsFallsAndNaN()
    {
        QVERIFY(gridRises({1.0, 1.0, 2.0}));
        QVERIFY(!gridRises({1.0, 3.0, 2.0}));
        QVERIFY(!gridRises({1.0, std::nan(""), 2.0}));
        QVERIFY(!gridRises({}));
    }
};

QTEST_GUILESS_MAIN(TestGridInterpolation)
#include "tst_gridinterpolation.moc"
