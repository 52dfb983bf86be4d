// The Tamsel driver against the shell fake on a pseudo-terminal: identification,
// the three scan methods with their exact command texts, IF bandwidth, power,
// battery, clock, screen capture, and sweeps that lose their data or port.
#include "core/logsink.h"
#include "devices/screendump.h"
#include "devices/tamsel/tamseldevice.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/tamselshellfake.h"

#include <QtTest>
#include <memory>

// The driver talks through the port to a fake shell that records the commands it gets, and all
// four partners are built anew for each test row. Tests set the fake's replies or faults, open
// with openWith() and then check both sides: what the driver returned and which lines the fake
// received.
class TestTamselDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<TamselShellFake> fake;
    std::unique_ptr<FakeSerialDevice> port;
    std::unique_ptr<FakeClock> fakeClock; // the driver's reply time-outs
    std::unique_ptr<Tamsel> driver;

    QStringList log;

    // The replies have to be set first, because open() itself asks for info and version. The error
    // starts as "stale" to show that a successful open clears it.
    void openWith(const QString &info, const QString &version)
    {
        fake->setInfo(info);
        fake->setVersion(version);
        QString error = QStringLiteral("stale");
        log.clear();
        setLogSink([this](LogLevel, const QString &text) { log << text; });
        const bool ok = driver->open(port->portName(), &error);
        // The sink is removed before the checks, because a failing QVERIFY2 returns at once and
        // would leave it installed with its captured this pointer.
        setLogSink({});
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(error.isEmpty());
    }

    // Gives the points a sweep is expected to return. Frequencies are whole hertz, computed in 64
    // bits because 899000000 * 400 does not fit an int; 401 points from 1 MHz to 900 MHz are
    // 2247500 Hz apart. n must be at least 2, and s12 and s22 stay zero.
    static QList<SweepPoint> modelPoints(qint64 start, qint64 stop, int n)
    {
        QList<SweepPoint> points;
        for (int i = 0; i < n; ++i) {
            SweepPoint p;
            p.frequency = double(start + (stop - start) * i / (n - 1));
            std::tie(p.s11, p.s21) = defaultTamselModel(p.frequency);
            points.append(p);
        }
        return points;
    }

    static void compareExactly(const QList<SweepPoint> &got, const QList<SweepPoint> &want)
    {
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got.at(i).frequency, want.at(i).frequency);
            QCOMPARE(got.at(i).s11, want.at(i).s11);
            QCOMPARE(got.at(i).s21, want.at(i).s21);
            QCOMPARE(got.at(i).s12, std::complex<double>());
            QCOMPARE(got.at(i).s22, std::complex<double>());
        }
    }

private slots:
    void init()
    {
        fake = std::make_unique<TamselShellFake>();
        port = std::make_unique<FakeSerialDevice>(*fake);
        QVERIFY2(port->isOpen(), qPrintable(port->error()));
        fakeClock = std::make_unique<FakeClock>();
        driver = std::make_unique<Tamsel>(fakeClock.get());
    }

    void cleanup()
    {
        // This is the reverse of the order in init(): the driver was given a pointer to the clock
        // and talks through the port, and the port was built on the fake, so each goes before what
        // it depends on.
        driver.reset();
        fakeClock.reset();
        port.reset();
        fake.reset();
    }

    void identification_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("method");
        // The version picks the method: 0.7.1 and 1.0 give 2, 0.7.0 gives 1 and 0.1.9 gives 0. The
        // board name is matched without regard to case and decides between 401 and 101 points.
        QTest::newRow("q7, mask") << "Board: Tamsel-Q7"
                                  << "0.7.1"
                                  << "Tamsel-Q7" << 401 << 2;
        // The space before the q makes this a plain Q, whereas "TAMSELQ 7" below still counts as a
        // Q7.
        QTest::newRow("q7 spaced, scan") << "tamsel q 7"
                                         << "Version 0.7.0"
                                         << "Tamsel-Q" << 101 << 1;
        QTest::newRow("q, sweep") << "Tamsel-Q\nhw 1"
                                  << "0.1.9"
                                  << "Tamsel-Q" << 101 << 0;
        QTest::newRow("q7 no hyphen, 1.0") << "TAMSELQ 7"
                                           << "1.0"
                                           << "Tamsel-Q7" << 401 << 2;
    }

    void identification()
    {
        QFETCH(QString, info);
        QFETCH(QString, version);
        QFETCH(QString, name);
        QFETCH(int, maxPoints);
        QFETCH(int, method);
        openWith(info, version);
        QCOMPARE(driver->info().name, name);
        QCOMPARE(driver->maxPoints(), maxPoints);
        QCOMPARE(driver->scanMethod(), method);
        QCOMPARE(int(driver->kind), int(DeviceKind::Tamsel));
        QCOMPARE(driver->info().sweepMaxHz, 1.5e9);
        QVERIFY(!driver->info().binaryProtocol);
        QCOMPARE(fake->lines(), (QStringList{"info", "version", "bandwidth"}));
        const tamsel::FirmwareVersion v = tamsel::parseVersion(version);
        QCOMPARE(log,
                 (QStringList{QStringLiteral("%1 (fw %2.%3.%4, max %5 points, IF bandwidth 8000 Hz, method %6)")
                                  .arg(name)
                                  .arg(v.major)
                                  .arg(v.minor)
                                  .arg(v.patch)
                                  .arg(maxPoints)
                                  .arg(tamsel::scanMethodName(method))}));
        // "bandwidth 7 (1000Hz)": base rate 8000 Hz.
        QCOMPARE(driver->ifBandwidth(), 1000);
        // The base follows from the code and the rate in the reply: 1000 Hz * (7 + 1) = 8000 Hz.
        // The options are that base divided down, such as 8000 / 2 = 4000 for code 1 and 8000 / 8
        // = 1000 for code 7.
        QCOMPARE(driver->ifBandwidthOptions(), (QList<int>{8000, 4000, 1000, 333, 100, 31}));
        QVERIFY(!driver->supportsIfAverage());
        QVERIFY(!driver->isTwoPort());
        QVERIFY(driver->serialNumber().isEmpty());
    }

    void sweepMethods_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("deviceCalibration");
        QTest::addColumn<QStringList>("commands");
        // With 0.7.1 one sweep takes two scans that differ in their mask. The second mask is
        // 0b1110 without device calibration and 0b110 with it, so bit 3 is what asks for raw
        // values.
        QTest::newRow("scan mask raw") << "0.7.1" << false
                                       << QStringList{"scan 1000000 900000000 401 0b001",
                                                      "scan 1000000 900000000 401 0b1110"};
        QTest::newRow("scan mask calibrated")
            << "0.7.1" << true << QStringList{"scan 1000000 900000000 401 0b001", "scan 1000000 900000000 401 0b110"};
        // Without masks one command starts the measurement and three more fetch the results. The
        // calibration setting does not show in any of them.
        QTest::newRow("scan") << "0.7.0" << true
                              << QStringList{"scan 1000000 900000000 401", "frequencies", "data 0", "data 1"};
        QTest::newRow("sweep") << "0.1.9" << false
                               << QStringList{"sweep 1000000 900000000 401", "frequencies", "data 0", "data 1"};
    }

    void sweepMethods()
    {
        QFETCH(QString, version);
        QFETCH(bool, deviceCalibration);
        QFETCH(QStringList, commands);
        openWith("Tamsel-Q7", version);
        driver->setUseDeviceCalibration(deviceCalibration);
        const int before = int(fake->lines().size());
        QString error = QStringLiteral("stale");
        // The command carries whole hertz, so the stop of 900000000.4 has to go out as 900000000.
        const QList<SweepPoint> points = driver->sweep(1e6, 9e8 + 0.4, 401, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(fake->lines().mid(before), commands);
        compareExactly(points, modelPoints(1000000, 900000000, 401));
    }

    void pointClamp_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("sent");
        // The count is held between 2 and the board's limit, 101 here, and the result has the size
        // that was sent, not the one requested.
        QTest::newRow("500 on a Q") << 500 << 101;
        QTest::newRow("1") << 1 << 2;
    }

    void pointClamp()
    {
        QFETCH(int, requested);
        QFETCH(int, sent);
        openWith("Tamsel-Q", "0.7.1");
        const QList<SweepPoint> points = driver->sweep(5e4, 3e8, requested, nullptr);
        QCOMPARE(fake->linesStartingWith("scan").first(), QStringLiteral("scan 50000 300000000 %1 0b001").arg(sent));
        QCOMPARE(points.size(), sent);
    }

    void missingFrequenciesAreSpread()
    {
        fake->setFault(TamselFault::ShortFrequencies);
        openWith("Tamsel-Q", "0.7.1");
        QString error;
        // The grid filled in by the driver has a step of 100 MHz / 100 = 1 MHz and so can match
        // the model exactly. Missing frequencies are made good without an error, whereas missing
        // S-parameter data fails the sweep in lostData().
        const QList<SweepPoint> points = driver->sweep(1e6, 101e6, 101, &error);
        QVERIFY(error.isEmpty());
        compareExactly(points, modelPoints(1000000, 101000000, 101));
    }

    void ifBandwidth()
    {
        openWith("Tamsel-Q7", "0.7.1");
        // A request between two options takes the lower one here: 1200 becomes 1000, and 5000
        // becomes 4000. The command carries a code, not hertz: 8000 / (7 + 1) = 1000 and 8000 / (1
        // + 1) = 4000.
        driver->setIfBandwidth(1200);
        QCOMPARE(fake->lines().last(), QStringLiteral("bandwidth 7"));
        QCOMPARE(driver->ifBandwidth(), 1000);
        driver->setIfBandwidth(5000);
        QCOMPARE(fake->lines().last(), QStringLiteral("bandwidth 1"));
        QCOMPARE(driver->ifBandwidth(), 4000);
        QCOMPARE(fake->bandwidthHz(), 4000);
    }

    void ifBandwidthWithoutTable()
    {
        fake->setBandwidth(0, 0);
        openWith("Tamsel-Q", "0.7.1");
        QVERIFY(driver->ifBandwidthOptions().isEmpty());
        QCOMPARE(driver->ifBandwidth(), 0);
        // With no base rate there are no codes, so the hertz go out directly, followed by a 1. A
        // request of 0 is sent as 1, but the driver still reports 0.
        driver->setIfBandwidth(0);
        QCOMPARE(fake->lines().last(), QStringLiteral("bandwidth 1 1"));
        QCOMPARE(driver->ifBandwidth(), 0);
        driver->setIfBandwidth(700);
        QCOMPARE(fake->lines().last(), QStringLiteral("bandwidth 700 1"));
        QCOMPARE(driver->ifBandwidth(), 700);
    }

    // A base rate that no int holds (the product overflowed before) makes
    // the device one without the bandwidth query.
    void bandwidthBeyondInt_data()
    {
        QTest::addColumn<QString>("reply");
        // The base would be 2000000000 * (1 + 1) = 4000000000, above the int limit of 2147483647.
        // In the next row the code plus one already exceeds it.
        QTest::newRow("2 GHz, code 1") << "bandwidth 1 (2000000000Hz)";
        QTest::newRow("largest code") << "bandwidth 2147483647 (2Hz)";
    }

    void bandwidthBeyondInt()
    {
        QFETCH(QString, reply);
        fake->setBandwidthReply(reply);
        openWith("Tamsel-Q", "0.7.1");
        // A base that does not fit is treated like none: no options, a rate of 0 and requests sent
        // in hertz, as in ifBandwidthWithoutTable().
        QVERIFY(log.last().contains(QStringLiteral("IF bandwidth 0 Hz")));
        QVERIFY(driver->ifBandwidthOptions().isEmpty());
        QCOMPARE(driver->ifBandwidth(), 0);
        driver->setIfBandwidth(700);
        QCOMPARE(fake->lines().last(), QStringLiteral("bandwidth 700 1"));
    }

    void power()
    {
        openWith("Tamsel-Q7", "0.7.1");
        // Levels are held to 0..3, so 5 becomes 3 and -1 becomes 0. 255 lies outside that range
        // but passes unchanged.
        for (int level : {5, -1, 255, 2})
            driver->setPower(level);
        QCOMPARE(fake->linesStartingWith("power"), (QStringList{"power 3", "power 0", "power 255", "power 2"}));
    }

    void pauseResume()
    {
        openWith("Tamsel-Q7", "0.7.1");
        driver->pauseDeviceSweep();
        QVERIFY(fake->paused());
        driver->resumeDeviceSweep();
        QVERIFY(!fake->paused());
        driver->prepareSweep();
        QVERIFY(fake->paused());
    }

    void battery_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<double>("volts");
        QTest::newRow("mV") << "4120 mV" << 4.12;
        QTest::newRow("V") << "4.12 V" << 4.12;
        // Without a unit the driver has to tell millivolts from volts by the number itself: 4120
        // becomes 4.12, while 3.9 stays.
        QTest::newRow("bare") << "4120" << 4.12;
        QTest::newRow("bare volts") << "3.9" << 3.9;
    }

    void battery()
    {
        QFETCH(QString, reply);
        QFETCH(double, volts);
        fake->setBatteryReply(reply);
        openWith("Tamsel-Q7", "0.7.1");
        QCOMPARE(driver->batteryVoltage(), volts);
        QCOMPARE(fake->lines().last(), QStringLiteral("vbat"));
    }

    void clock()
    {
        QString error;
        QVERIFY(!driver->setClock(0, &error));
        QCOMPARE(error, QStringLiteral("Device is not open."));
        openWith("Tamsel-Q7", "0.7.1");
        // This is local time, and the expected commands carry the same values, so the driver must
        // turn the epoch seconds back into local time. The year goes out with two digits and no
        // field is padded: minute 7 is sent as 7, not 07.
        const QDateTime when(QDate(2031, 12, 24), QTime(18, 7, 9));
        error = QStringLiteral("stale");
        QVERIFY(driver->setClock(when.toSecsSinceEpoch(), &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(fake->linesStartingWith("time"),
                 (QStringList{"time y 31", "time m 12", "time d 24", "time h 18", "time min 7", "time sec 9"}));
    }

    void screenshotRaw_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QSize>("size");
        // The board decides the size. At two bytes per RGB565 pixel a Q7 screen takes 480 * 320 *
        // 2 = 307200 bytes, a Q screen 153600.
        QTest::newRow("q7") << "Tamsel-Q7" << QSize(480, 320);
        QTest::newRow("q") << "Tamsel-Q" << QSize(320, 240);
    }

    void screenshotRaw()
    {
        QFETCH(QString, info);
        QFETCH(QSize, size);
        fake->setScreen(TamselScreen::Raw, size);
        openWith(info, "0.7.1");
        Screenshot shot;
        QString error = QStringLiteral("stale");
        QVERIFY2(driver->screenshot(&shot, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(shot.width, size.width());
        QCOMPARE(shot.height, size.height());
        const QByteArray expected = rgb565ToRgb888(TamselShellFake::screenPixels(size), size.width() * size.height());
        QVERIFY(shot.pixels == expected);
    }

    void screenshotRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("bmp") << int(TamselScreen::Bmp) << tamsel::bmpScreenshotMessage();
        QTest::newRow("tiff") << int(TamselScreen::Tiff) << tamsel::tiffScreenshotMessage();
    }

    void screenshotRefused()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        fake->setScreen(TamselScreen(kind), QSize(480, 320));
        openWith("Tamsel-Q7", "0.7.1");
        Screenshot shot;
        QString got;
        QVERIFY(!driver->screenshot(&shot, &got));
        QCOMPARE(got, error);
        QCOMPARE(shot.width, 0);
        // Nothing of the refused image is left for the next command.
        QCOMPARE(driver->batteryVoltage(), 4.12);
    }

    void closedPort()
    {
        Screenshot shot;
        QString error;
        QVERIFY(!driver->screenshot(&shot, &error));
        QCOMPARE(error, QStringLiteral("Device is not open."));
        openWith("Tamsel-Q7", "0.7.1");
        QVERIFY(driver->isOpen());
        driver->close();
        QVERIFY(!driver->isOpen());
    }

    // Every scan method, with the cable pulled once the sweep's first command
    // was answered, or with S-parameter replies that never end: the sweep
    // fails, it never returns points whose values did not come.
    void lostData_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("lost");
        for (const char *version : {"0.7.1", "0.7.0", "0.1.9"}) {
            const QString v = QString::fromLatin1(version);
            QTest::addRow("%s, pulled between the commands", version)
                << v << int(TamselFault::UnplugBetweenScans) << true;
        }
        // (Scan and sweep read their data alike.)
        for (const char *version : {"0.7.1", "0.7.0"})
            QTest::addRow("%s, data never ends", version)
                << QString::fromLatin1(version) << int(TamselFault::SilentData) << false;
    }

    void lostData()
    {
        QFETCH(QString, version);
        QFETCH(int, fault);
        QFETCH(bool, lost);
        openWith("Tamsel-Q", version);
        // The fault is set only after opening, so that identification still gets its answers and
        // the fault meets the sweep.
        fake->setFault(TamselFault(fault));
        QString error;
        QVERIFY(driver->sweep(1e6, 101e6, 101, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Timeout waiting for the device prompt."));
        // Both faults end in the same time-out text, so the state has to tell them apart: a pulled
        // cable closes the driver and marks it lost, while a device that merely never finishes its
        // data stays open.
        QCOMPARE(driver->isLost(), lost);
        QCOMPARE(driver->isOpen(), !lost);
        // The fake's side may notice the cut later than the driver, hence the polling.
        if (lost)
            QTRY_VERIFY(port->unplugged());
    }

    void unpluggedSweepFails()
    {
        openWith("Tamsel-Q7", "0.7.1");
        fake->setFault(TamselFault::UnplugMidSweep);
        QString error;
        QVERIFY(driver->sweep(1e6, 2e6, 11, &error).isEmpty());
        // The wording is left open here, unlike in lostData(); some message must be there and the
        // device must count as lost.
        QVERIFY(!error.isEmpty());
        QVERIFY(driver->isLost());
    }
};

QTEST_GUILESS_MAIN(TestTamselDevice)
#include "tst_tamseldevice.moc"
