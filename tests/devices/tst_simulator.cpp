/*
 * Checks the simulated VNA from its model formulas up to whole sweeps: what the devices under test
 * reflect and pass, the error terms and noise laid over that, replay of an imported sweep, the
 * statistics and a simulated loss of the device. Slots ending in _data fill a table, and QtTest
 * runs the slot of the same name once per row. Sweeping tests build their own SimulatorVna, open
 * it, choose a model or replay where they need one, and compare the points with values worked out
 * here.
 */
#include "devices/simulator/simulatordevice.h"
#include "devices/simulator/simulatormodels.h"

#include <QtTest>
#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;

// The values grow linearly with the index, so one interpolated halfway must equal the mean of its
// neighbours, and the four parameters follow different lines, so a mix-up shows. n must be at
// least 2 because of the division by n - 1. With n = 201 from 1 MHz to 100 MHz the step is 99 MHz
// / 200 = 495 kHz.
QList<SweepPoint> importedSweep(int n, double f0, double f1)
{
    QList<SweepPoint> points;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = f0 + (f1 - f0) * i / (n - 1);
        p.s11 = {0.001 * i, -0.002 * i};
        p.s21 = {1.0 - 0.001 * i, 0.0};
        p.s12 = {0.0, 0.003 * i};
        p.s22 = {-0.5, 0.0005 * i};
        points.append(p);
    }
    return points;
}

} // namespace

class TestSimulator : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every test row. Without it, a drop count set by one dropSwitch row
    // would still apply to the rows that follow.
    void cleanup() { qunsetenv("PELORIX_SIM_DROP_AFTER"); }

    void modelList()
    {
        const auto &models = simulatorDutModels();
        const QStringList names{"Antenna", "Filter", "Crystal", "Cable",     "RLC",          "Open",
                                "Short",   "Load",   "Thru",    "Isolation", "Imported file"};
        QCOMPARE(models.size(), names.size());
        // A model's id is its place in the list. The tests below choose models by number (5 is
        // Open, 8 Thru, 10 the imported file), so inserting one in the middle would shift them.
        for (int i = 0; i < models.size(); ++i) {
            QCOMPARE(models.at(i).id, i);
            QCOMPARE(models.at(i).name, names.at(i));
        }
    }

    void identity_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<QString>("name");
        QTest::newRow("one-port") << false << QStringLiteral("Simulator");
        QTest::newRow("two-port") << true << QStringLiteral("Keldor demo");
    }

    void identity()
    {
        QFETCH(bool, twoPort);
        QFETCH(QString, name);
        SimulatorVna sim(twoPort);
        QCOMPARE(int(sim.kind), int(DeviceKind::Simulator));
        QVERIFY(!sim.isOpen());
        QVERIFY(sim.open(QString(), nullptr));
        QVERIFY(sim.isOpen());
        const DeviceInfo &info = sim.info();
        QCOMPARE(info.name, name);
        QCOMPARE(info.firmwareMajor, 2);
        QCOMPARE(info.firmwareMinor, 2);
        QCOMPARE(sim.maxPoints(), 1001);
        QCOMPARE(info.minHz, 1e4);
        QCOMPARE(info.maxHz, 6.3e9);
        QVERIFY(info.binaryProtocol);
        QCOMPARE(sim.isTwoPort(), twoPort);
        QVERIFY(!sim.isKeldor());
        QVERIFY(sim.supportsIfAverage());
        QCOMPARE(sim.ifBandwidthOptions(), (QList<int>{16000, 8000, 2000, 666, 200, 62}));
        QCOMPARE(sim.ifBandwidth(), 8000);
        // 123 is not among the options, yet it is kept as given: the simulator does not move to
        // the nearest option.
        sim.setIfBandwidth(123);
        QCOMPARE(sim.ifBandwidth(), 123);
        QCOMPARE(sim.batteryVoltage(), 4.012);
        QCOMPARE(sim.serialNumber(), QStringLiteral("5im00000-00000000-00000001"));
        QString error = QStringLiteral("untouched");
        QVERIFY(sim.setClock(1700000000, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        sim.close();
        QVERIFY(!sim.isOpen());
    }

    void onePortModels_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<double>("hz");
        QTest::addColumn<std::complex<double>>("s11");
        QTest::addColumn<std::complex<double>>("s21");
        // At resonance the two reactances cancel and the reflection is real. The formula gives
        // about 67.0 MHz for these two values.
        const double rlcResonance = 1.0 / (TwoPi * std::sqrt(1.2e-7 * 4.7e-11));
        // A delay of 6 ns at 145 MHz is 0.87 of a turn, a phase of about -5.47 rad.
        const double filterDelay = -TwoPi * 1.45e8 * 6e-9;
        QTest::newRow("antenna at resonance")
            << 0 << 4.35e8 << std::complex<double>(-12.0 / 88.0) << std::complex<double>();
        // An id outside the list falls back to the antenna instead of failing.
        QTest::newRow("unknown id is the antenna")
            << 99 << 4.35e8 << std::complex<double>(-12.0 / 88.0) << std::complex<double>();
        // The reflected amplitude is 0.97 of what a lossless filter passing 0.84 would send back:
        // 0.97 * 0.5426 = 0.526.
        QTest::newRow("filter centre") << 1 << 1.45e8 << std::complex<double>(0.97 * std::sqrt(1.0 - 0.84 * 0.84))
                                       << std::polar(0.84, filterDelay);
        QTest::newRow("rlc resonance") << 4 << rlcResonance << std::complex<double>(-17.0 / 83.0)
                                       << std::complex<double>();
        QTest::newRow("open") << 5 << 1e9 << std::complex<double>(1.0) << std::complex<double>();
        QTest::newRow("short") << 6 << 1e9 << std::complex<double>(-1.0) << std::complex<double>();
        QTest::newRow("load") << 7 << 1e9 << std::complex<double>() << std::complex<double>();
        QTest::newRow("thru") << 8 << 1e9 << std::complex<double>() << std::complex<double>(1.0);
        // The wave crosses the cable once for s21 and twice for s11, so loss and phase both
        // double. 0.0345 dB is an amplitude factor of 0.996 one way and 0.992 for the round trip.
        QTest::newRow("cable") << 3 << 1e8
                               << std::polar(std::pow(10.0, -2 * 0.0345 / 20), -2 * TwoPi * 1e8 * 3 / 1.98e8)
                               << std::polar(std::pow(10.0, -0.0345 / 20), -TwoPi * 1e8 * 3 / 1.98e8);
    }

    void onePortModels()
    {
        QFETCH(int, id);
        QFETCH(double, hz);
        QFETCH(std::complex<double>, s11);
        QFETCH(std::complex<double>, s21);
        const SParams s = onePortDutModel(id, hz);
        QVERIFY2(std::abs(s[0] - s11) < 1e-12, qPrintable(QString::number(std::abs(s[0] - s11))));
        QVERIFY(std::abs(s[1] - s21) < 1e-12);
        QCOMPARE(s[2], std::complex<double>());
        QCOMPARE(s[3], std::complex<double>());
    }

    void crystalPassesAtSeriesResonance()
    {
        // Near 10 MHz the motional branch (20 ohm) dominates the series element.
        const SParams s = onePortDutModel(2, 1e7);
        QVERIFY(std::abs(s[1]) > 0.8);
        QVERIFY(std::abs(onePortDutModel(2, 9e6)[1]) < 0.2);
    }

    void noiseBound_data()
    {
        QTest::addColumn<int>("ifAverage");
        QTest::addColumn<double>("bound");
        // The limit holds per component: with the real and the imaginary part each off by at most
        // 0.75e-4, the distance is at most sqrt(2) times that, about 1.06e-4. It falls with the
        // square root of the average count.
        const double full = std::sqrt(2.0) * 0.75e-4;
        QTest::newRow("0 counts as 1") << 0 << full;
        QTest::newRow("1") << 1 << full;
        QTest::newRow("4 halves it") << 4 << full / 2;
    }

    void noiseBound()
    {
        QFETCH(int, ifAverage);
        QFETCH(double, bound);
        SimulatorVna sim(false);
        sim.open(QString(), nullptr);
        sim.setDutModel(5);
        sim.setIfAverage(ifAverage);
        QString error;
        const QList<SweepPoint> points = sim.sweep(1e6, 3e9, 1001, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(points.size(), 1001);
        double worst = 0.0;
        for (const SweepPoint &p : points) {
            const double theta = -TwoPi * p.frequency * 1.2e-9;
            // The noise-free reading of an ideal open, whose reflection is 1: a directivity term
            // plus the tracking term over one minus the source match. All three turn with theta,
            // so the value is computed anew for each point.
            const std::complex<double> clean = 0.06 * std::polar(1.0, 0.3 * theta + 1.0)
                + 0.85 * std::polar(1.0, theta) / (1.0 - 0.08 * std::polar(1.0, theta / 2));
            worst = qMax(worst, std::abs(p.s11 - clean));
            QCOMPARE(p.s12, std::complex<double>());
            QCOMPARE(p.s22, std::complex<double>());
        }
        QVERIFY2(worst <= bound, qPrintable(QString::number(worst)));
        QVERIFY(worst > bound / 4); // there is noise at all
    }

    void twoPortThruHasNoNoise()
    {
        SimulatorVna sim(true);
        sim.open(QString(), nullptr);
        sim.setDutModel(8);
        // es * el is 0.00015 - 0.00205i, so the factor 1 / (1 - es * el) that both readings share
        // stays close to 1. No term here depends on frequency, which is why one pair of expected
        // values serves the whole sweep.
        const std::complex<double> es(0.035, -0.045), el(0.03, -0.02);
        const std::complex<double> s21 =
            std::complex<double>(0.0007, 0.0004) + std::complex<double>(0.975, -0.08) / (1.0 - es * el);
        const std::complex<double> s11 =
            std::complex<double>(0.02, 0.012) + std::complex<double>(0.92, 0.2) * el / (1.0 - es * el);
        for (const SweepPoint &p : sim.sweep(1e6, 6e9, 51, nullptr)) {
            QVERIFY(std::abs(p.s21 - s21) < 1e-12);
            QVERIFY(std::abs(p.s11 - s11) < 1e-12);
        }
    }

    void bandPassActual_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("s21");
        QTest::addColumn<double>("s11");
        QTest::newRow("pass band") << 2.2e9 << 0.945 << 0.141;
        QTest::newRow("stop band") << 1e9 << 0.006 << 0.86;
    }

    void bandPassActual()
    {
        QFETCH(double, hz);
        QFETCH(double, s21);
        QFETCH(double, s11);
        const SParams a = twoPortActual(1, hz);
        QVERIFY(std::abs(std::abs(a[1]) - s21) < 0.002);
        QVERIFY(std::abs(std::abs(a[0]) - s11) < 0.002);
        // The reverse transmission is not a copy of the forward one but s21 times a fixed complex
        // factor, the same at both frequencies.
        QVERIFY(std::abs(a[2] - a[1] * std::complex<double>(0.985, -0.04)) < 1e-15);
    }

    void replay()
    {
        SimulatorVna sim(false);
        sim.open(QString(), nullptr);
        const QList<SweepPoint> file = importedSweep(201, 1e6, 100e6);
        // Setting the replay also selects model 10 and turns the simulator, built as a one-port,
        // into a two-port.
        sim.setReplay(file, true);
        QCOMPARE(sim.dutModel(), 10);
        QVERIFY(sim.isTwoPort());

        // The limits are off by 0.5 Hz and 1 Hz, yet the file's own points must come back.
        // QCOMPARE lets doubles differ by about 1 part in 1e12, and 0.5 Hz at 1 MHz is 5e-7, so a
        // grid rebuilt from the request would fail.
        const QList<SweepPoint> same = sim.sweep(1e6 + 0.5, 100e6 - 1.0, 201, nullptr);
        QCOMPARE(same.size(), 201);
        for (int i = 0; i < 201; ++i) {
            QCOMPARE(same.at(i).frequency, file.at(i).frequency);
            QCOMPARE(same.at(i).s22, file.at(i).s22);
        }
        QCOMPARE(sim.stats.records, 201);

        // Half as many points fall on every second file point exactly.
        const QList<SweepPoint> coarse = sim.sweep(1e6, 100e6, 101, nullptr);
        QCOMPARE(coarse.size(), 101);
        // The coarse step is 990 kHz, twice the file's, so point 50 and file point 100 both lie at
        // 50.5 MHz.
        QVERIFY(std::abs(coarse.at(50).s11 - file.at(100).s11) < 1e-12);
        const SParams mid = replayValueAt(file, (file.at(3).frequency + file.at(4).frequency) / 2);
        QVERIFY(std::abs(mid[3] - (file.at(3).s22 + file.at(4).s22) / 2.0) < 1e-12);

        // Nothing is extrapolated outside the file's range: a sweep starting below 1 MHz takes the
        // first point there, and 1 GHz takes the last.
        const QList<SweepPoint> below = sim.sweep(1e5, 5e5, 3, nullptr);
        QCOMPARE(below.at(0).s21, file.first().s21);
        QCOMPARE(replayValueAt(file, 1e9)[0], file.last().s11);

        // Another model keeps the replay for a return to the imported file.
        sim.setDutModel(5);
        QVERIFY(!sim.isTwoPort());
        sim.setDutModel(10);
        QCOMPARE(sim.sweep(1e6, 100e6, 201, nullptr).at(7).s12, file.at(7).s12);
    }

    void importedModelWithoutFile_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::newRow("one-port: antenna") << false;
        QTest::newRow("two-port: band-pass") << true;
    }

    void importedModelWithoutFile()
    {
        QFETCH(bool, twoPort);
        SimulatorVna sim(twoPort);
        sim.open(QString(), nullptr);
        sim.setDutModel(10);
        // Without a file the imported model is not a two-port, even on a simulator constructed as
        // one.
        QVERIFY(!sim.isTwoPort());
        const SweepPoint p = sim.sweep(4.35e8, 4.35e8, 1, nullptr).first();
        // The two-port reading has no noise, so 1e-12 is enough. The one-port reading carries up
        // to about 1.06e-4 of it and is allowed 2e-4.
        if (twoPort)
            QVERIFY(std::abs(p.s11 - twoPortDutModel(1, 4.35e8)[0]) < 1e-12);
        else
            QVERIFY(std::abs(p.s11 - onePortMeasuredS11(-12.0 / 88.0, 4.35e8)) < 2e-4);
    }

    void gridAndStatistics_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lastSweepMs");
        // The expected duration follows from the point count, 1 ms plus 0.02 ms per point: 101
        // points give 1 + 2.02 = 3.02.
        QTest::newRow("0 points") << 0 << 0 << 1.0;
        QTest::newRow("1 point") << 1 << 1 << 1.02;
        QTest::newRow("101") << 101 << 101 << 3.02;
        QTest::newRow("1001") << 1001 << 1001 << 21.02;
    }

    void gridAndStatistics()
    {
        QFETCH(int, points);
        QFETCH(int, count);
        QFETCH(double, lastSweepMs);
        SimulatorVna sim(true);
        sim.open(QString(), nullptr);
        const QList<SweepPoint> got = sim.sweep(2e6, 12e6, points, nullptr);
        QCOMPARE(got.size(), count);
        if (count > 0)
            QCOMPARE(got.first().frequency, 2e6);
        if (count > 1)
            QCOMPARE(got.last().frequency, 12e6);
        QCOMPARE(sim.transportStats()->records, qint64(count));
        QCOMPARE(sim.transportStats()->badChecksums, qint64(0));
        QVERIFY(qFuzzyCompare(sim.transportStats()->lastSweepMs, lastSweepMs));
    }

    void dropSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("good"); // sweeps that succeed after open; -1 never fails
        QTest::newRow("2") << QByteArray("2") << 2;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("not a number") << QByteArray("soon") << 0;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("unset") << QByteArray() << -1;
    }

    void dropSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, good);
        if (!value.isNull())
            qputenv("PELORIX_SIM_DROP_AFTER", value);
        SimulatorVna sim(false);
        // The second round opens the same object again, which must restart the count. With the
        // value 2, sweeps one and two return 11 points and the third fails, in both rounds.
        for (int round = 0; round < 2; ++round) {
            sim.open(QString(), nullptr);
            const int tries = good < 0 ? 5 : good;
            for (int i = 0; i < tries; ++i)
                QCOMPARE(sim.sweep(1e6, 2e6, 11, nullptr).size(), 11);
            if (good < 0) {
                QVERIFY(!sim.isLost());
                continue;
            }
            QString error;
            const qint64 records = sim.stats.records;
            QVERIFY(sim.sweep(1e6, 2e6, 11, &error).isEmpty());
            QCOMPARE(error, QStringLiteral("no data from the device (cable unplugged?)"));
            QCOMPARE(sim.stats.records, records);
            QVERIFY(!sim.isOpen());
            QVERIFY(sim.isLost());
            QVERIFY(sim.sweep(1e6, 2e6, 11, nullptr).isEmpty());
            sim.close();
            QVERIFY(sim.isLost()); // only a new open clears it
        }
    }

    void screenshot_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QByteArray>("rgb");
        QTest::newRow("inside corner") << 2 << 2 << QByteArray("\x03\x04\x78", 3);
        QTest::newRow("far corner") << 157 << 117 << QByteArray("\xFA\xF8\x78", 3);
        // Zero bytes need this count-and-fill constructor: a string literal passed without a
        // length would end at the first of them.
        QTest::newRow("left frame") << 0 << 60 << QByteArray(3, '\0');
        QTest::newRow("bottom frame") << 80 << 118 << QByteArray(3, '\0');
    }

    void screenshot()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QByteArray, rgb);
        SimulatorVna sim(false);
        Screenshot shot;
        QVERIFY(sim.screenshot(&shot, nullptr));
        QCOMPARE(shot.width, 160);
        QCOMPARE(shot.height, 120);
        QCOMPARE(shot.pixels.size(), 57600);
        // Three bytes per pixel and no padding between rows: the pixel at 157, 117 starts at byte
        // (117 * 160 + 157) * 3 = 56631 of 57600.
        QCOMPARE(shot.pixels.mid((y * 160 + x) * 3, 3), rgb);
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
