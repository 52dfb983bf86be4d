// The Orvane driver against the register fake on a pseudo-terminal:
// identification, settings, battery, serial number, clock, screen capture,
// the FIFO sweep with damaged, stale, repeated and missing records, partial
// results, cancellation, CW, unplugging, the sweep's log lines and the
// bootloader flash.
#include "core/logsink.h"
#include "devices/orvane/orvanedevice.h"
#include "devices/orvane/orvanefifo.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/screendump.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/orvaneregisterfake.h"

#include <QtTest>
#include <memory>

// Runs the Orvane driver over a pseudo-terminal whose other end is served by a fake with registers
// and a FIFO. For each test init() builds the chain of fake, port, clock and driver afresh; the
// test sets up the fake, opens the driver, calls it and compares both its results and the
// registers or commands left in the fake. The fake answers on its own thread, so writes that get
// no reply are waited for with QTRY_COMPARE. OrvaneFault is declared as a metatype because
// faultyRecords_data() uses it as a test column.
Q_DECLARE_METATYPE(OrvaneFault)

class TestOrvaneDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<OrvaneRegisterFake> fake;
    // Serves the fake it was given by reference, so the fake has to live longer than the port.
    std::unique_ptr<FakeSerialDevice> port;
    std::unique_ptr<FakeClock> fakeClock; // the driver's time-outs and pauses
    std::unique_ptr<Orvane> driver;

    // The error string starts out as "stale" so that the last check proves that a successful
    // open() clears it. Many tests below use the same trick on other calls.
    void openDriver()
    {
        QString error = QStringLiteral("stale");
        QVERIFY2(driver->open(port->portName(), &error), qPrintable(error));
        QVERIFY(error.isEmpty());
    }

    // The points the driver must deliver for a linear sweep the fake ran.
    static QList<SweepPoint> modelPoints(qint64 start, qint64 step, int n)
    {
        QList<SweepPoint> points;
        for (int i = 0; i < n; ++i) {
            const double hz = double(i * step) + double(start);
            points.append(orvanePointOf(defaultOrvaneModel(hz), hz));
        }
        return points;
    }

    // No tolerance here: the driver's arithmetic has to give the very doubles that modelPoints()
    // computes.
    static bool equalPoint(const SweepPoint &a, const SweepPoint &b)
    {
        return a.frequency == b.frequency && a.s11 == b.s11 && a.s21 == b.s21 && a.s12 == b.s12 && a.s22 == b.s22;
    }

private slots:
    void init()
    {
        // Built from the device upwards, since each part is handed one made before it: the port
        // gets the fake, the clock watches the port and the driver gets the clock.
        fake = std::make_unique<OrvaneRegisterFake>();
        port = std::make_unique<FakeSerialDevice>(*fake);
        QVERIFY2(port->isOpen(), qPrintable(port->error()));
        fakeClock = std::make_unique<FakeClock>();
        // A fake thread starved by a loaded machine is waited for, not taken
        // for a silent device.
        FakeSerialDevice *served = port.get();
        // The lambda keeps a plain pointer to the port, so the clock must be gone before the port
        // is.
        fakeClock->settleOn([served] { return served->answered(); });
        driver = std::make_unique<Orvane>(fakeClock.get());
    }

    // Undoes init() from the top down. The driver goes first because it uses the clock and the
    // port; the clock goes before the port its lambda points to, and the port before the fake it
    // serves.
    void cleanup()
    {
        driver.reset();
        fakeClock.reset();
        port.reset();
        fake.reset();
    }

    // The summary and detail lines of a slow, gappy sweep, with the time of
    // the FIFO reads and of the whole sweep. First of the cases: the lines
    // are rationed per process, and no sweep before this one may use them.
    void sweepLogLines()
    {
        // Record 40 is never sent, so 100 of the 101 points arrive and one has to be interpolated.
        // That makes the sweep log its warnings.
        fake->inject(OrvaneFault::MissingRecords, {40});
        openDriver();
        QList<std::pair<LogLevel, QString>> log;
        // Keeps just the sweep's own lines, so that the count of three below does not depend on
        // what else is logged.
        setLogSink([&log](LogLevel level, const QString &text) {
            if (text.startsWith(QStringLiteral("Orvane sweep:")))
                log.append({level, text});
        });
        // Each partial result costs the FIFO reads time, so that they run
        // long enough to be summed up.
        driver->setPartialCallbacks([this](const QList<SweepPoint> &) { fakeClock->advance(100); },
                                    [](int) { return true; });
        QString error = QStringLiteral("stale");
        const QList<SweepPoint> points = driver->sweep(1e6, 101e6, 101, &error);
        // The sink refers to the local list and must be removed before a failing check can leave
        // the function.
        setLogSink({});
        QCOMPARE(error, QString());
        // The caller gets the full 101 points, the interpolated one included.
        QCOMPARE(points.size(), 101);
        // Expected in this order: the summary of the FIFO reads, the warning about the
        // interpolated point and the detail line for the whole sweep.
        QCOMPARE(log.size(), 3);

        // Captures the duration of the FIFO reads. The repeats and the points per millisecond
        // depend on timing, so any number is accepted there.
        const QRegularExpression summary(QStringLiteral(
            "^Orvane sweep: 100 points in (\\d+) ms, first idx 0, repeats \\d+ \\(points/ms: (\\d+/\\d+ ?)+\\)$"));
        QCOMPARE(log.at(0).first, LogLevel::Info);
        const QRegularExpressionMatch fifo = summary.match(log.at(0).second);
        QVERIFY2(fifo.hasMatch(), qPrintable(log.at(0).second));
        QCOMPARE(
            log.at(1),
            std::make_pair(LogLevel::Warning, QStringLiteral("Orvane sweep: interpolated 1 of 101 points (idx 40)")));
        // The counts that the injected fault settles are written out: 100 of 101 points, no bad
        // record, nothing stale, one interpolated. The captured time is that of the whole sweep.
        const QRegularExpression detail(QStringLiteral(
            "^Orvane sweep: 100/101 points, first idx 0, repeats \\d+, bad records 0, zero-checksum \\d+, "
            "stale dropped 0, interpolated 1 \\((\\d+) ms\\)$"));
        QCOMPARE(log.at(2).first, LogLevel::Warning);
        const QRegularExpressionMatch whole = detail.match(log.at(2).second);
        QVERIFY2(whole.hasMatch(), qPrintable(log.at(2).second));

        // The FIFO reads began after the programming and the FIFO clear, so
        // they took less than the whole sweep, which is the one recorded.
        const qint64 sweepMs = whole.captured(1).toLongLong();
        const qint64 fifoMs = fifo.captured(1).toLongLong();
        QCOMPARE(double(sweepMs), driver->transportStats()->lastSweepMs);
        // The reads must have passed this limit for the summary line to count as one of a slow
        // sweep; the 100 ms added per partial result sees to that.
        QVERIFY(fifoMs > orvane::kProgressAfterMs);
        QVERIFY2(fifoMs + orvane::kFifoClearDelayMs <= sweepMs,
                 qPrintable(QStringLiteral("%1 %2").arg(fifoMs).arg(sweepMs)));
    }

    // Firmware 255 marks the bootloader, which offers no points and no range. Firmware 1 gives the
    // Sorrel names, told apart by hardware revision, with a generic name for revision 7. Variant 3
    // is unknown even with the hardware and firmware numbers of the first row. That first row is
    // also the one where the sweep limit lies below the device limit, 6.3 against 9 GHz.
    void identification_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("fw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<double>("maxHz");
        QTest::addColumn<double>("sweepMaxHz");
        QTest::newRow("orvane") << 2 << 2 << 2 << "Orvane" << 65535 << 9e9 << 6.3e9;
        QTest::newRow("unknown variant") << 3 << 2 << 2 << "Unknown device (variant 3)" << 1024 << 3e9 << 3e9;
        QTest::newRow("bootloader") << 2 << 2 << 255 << "Orvane in DFU/bootloader mode" << 0 << 0.0 << 0.0;
        QTest::newRow("mira") << 2 << 2 << 1 << "Sorrel Mira" << 1024 << 3e9 << 3e9;
        QTest::newRow("tarn") << 2 << 3 << 1 << "Sorrel Tarn" << 1024 << 3e9 << 3e9;
        QTest::newRow("tarn max") << 2 << 4 << 1 << "Sorrel Tarn Max" << 65535 << 4.4e9 << 4.4e9;
        QTest::newRow("hw 7") << 2 << 7 << 1 << "Sorrel (hw rev 7)" << 1024 << 3e9 << 3e9;
    }

    void identification()
    {
        QFETCH(int, variant);
        QFETCH(int, hw);
        QFETCH(int, fw);
        QFETCH(QString, name);
        QFETCH(int, maxPoints);
        QFETCH(double, maxHz);
        QFETCH(double, sweepMaxHz);
        // Set before opening, when the driver reads the identity. Minor version 5 and protocol 9
        // differ from the other values in the table, so mixed-up fields would show.
        fake->setIdentity(variant, hw, fw, 5, 9);
        openDriver();
        const DeviceInfo &info = driver->info();
        QCOMPARE(info.name, name);
        QCOMPARE(info.maxPoints, maxPoints);
        QCOMPARE(driver->maxPoints(), maxPoints);
        QCOMPARE(info.maxHz, maxHz);
        QCOMPARE(info.sweepMaxHz, sweepMaxHz);
        // The lower limit is the same for each row, even for the bootloader, whose upper limit is
        // 0.
        QCOMPARE(info.minHz, 1e4);
        QCOMPARE(info.variant, variant);
        QCOMPARE(info.hardwareRevision, hw);
        QCOMPARE(info.firmwareMajor, fw);
        QCOMPARE(info.firmwareMinor, 5);
        QCOMPARE(info.protocol, 9);
        QVERIFY(info.binaryProtocol);
        // The kind does not depend on the name: Sorrel devices, unknown variants and the
        // bootloader are served by this driver as well.
        QCOMPARE(int(driver->kind), int(DeviceKind::Orvane));
    }

    // One table of wire cases: the operation, the bytes it sends after open
    // and what it makes of the fake's canned registers.
    void wireCases_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QVariant>("result");
        // Eight zero bytes written as spaced hex, the form in which the test compares commands.
        // They go out ahead of the commands in the resume and CW rows.
        const QByteArray sync = QByteArray(8, '\0').toHex(' ');
        QTest::newRow("battery") << "battery" << QByteArray("11 5c") << QVariant(3.856);
        // Three separate reads, one per serial word. The words 0x1A2B, 0 and 7 become eight hex
        // digits each, joined by dashes.
        QTest::newRow("serial") << "serial" << QByteArray("12 d0 12 d4 12 d8")
                                << QVariant(QStringLiteral("00001a2b-00000000-00000007"));
        // The last byte is 0x50, or 80: the requested average of 200 is limited before it is sent.
        QTest::newRow("if average 200") << "ifaverage" << QByteArray("20 40 50") << QVariant();
        QTest::newRow("channels") << "channels" << QByteArray("20 44 02") << QVariant();
        QTest::newRow("power") << "power" << QByteArray("20 41 03 20 42 ff") << QVariant();
        // The time 0x123456789 does not fit into four bytes. Its low 32 bits, 0x23456789, go out
        // with the lowest byte first: 89 67 45 23.
        QTest::newRow("clock") << "clock" << QByteArray("22 58 89 67 45 23") << QVariant(true);
        QTest::newRow("device calibration") << "calibration" << QByteArray("20 26 03") << QVariant();
        QTest::newRow("resume") << "resume" << sync + " 20 26 02" << QVariant();
        // After opening the driver is in host mode already, so there is nothing to pause and
        // nothing is sent.
        QTest::newRow("pause in host mode") << "pause" << QByteArray() << QVariant();
        // A sweep from 1 MHz to 1 MHz with two points. 1000000 is 0x0F4240, which appears in the
        // first write as 40 42 0f with zeros after it. The result is the number of points
        // delivered.
        QTest::newRow("cw programming") << "cw"
                                        << sync
                + " 23 00 40 42 0f 00 00 00 00 00 23 10 00 00 00 00 00 00 00 00"
                  " 21 20 01 00 21 22 01 00 20 30 00 18 30 02"
                                        << QVariant(2);
    }

    void wireCases()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, sent);
        QFETCH(QVariant, result);
        // The words have to be in the fake before the serial row asks for them; the other rows
        // don't use them.
        fake->setSerialWords(0x1A2B, 0, 7);
        openDriver();
        // Opening sends commands of its own. They are counted here and skipped below, so each row
        // lists just the bytes of its operation.
        const int before = int(fake->commands().size());
        QVariant got;
        if (operation == "battery")
            got = driver->batteryVoltage();
        else if (operation == "serial")
            got = driver->serialNumber();
        else if (operation == "ifaverage")
            driver->setIfAverage(200);
        else if (operation == "channels")
            driver->setChannels(2);
        else if (operation == "power")
            driver->setPower(3, 255);
        else if (operation == "clock")
            got = driver->setClock(0x123456789LL, nullptr);
        else if (operation == "calibration")
            driver->setUseDeviceCalibration(true);
        else if (operation == "resume")
            driver->resumeDeviceSweep();
        else if (operation == "pause")
            driver->pauseDeviceSweep();
        else if (operation == "cw")
            got = int(driver->sweep(1e6, 1e6, 2, nullptr).size());
        // Operations that return nothing leave the QVariant invalid, which is what their rows
        // expect.
        QCOMPARE(got, result);
        // A lambda, because QTRY_COMPARE has to read the fake's commands again on each try: a
        // write without a reply may reach the fake after the driver call has returned.
        auto sentSinceOpen = [&] { return fake->commands().mid(before).join().toHex(' '); };
        QTRY_COMPARE(sentSinceOpen(), sent);
    }

    // A wrong answer to the identifying query must fail the open and leave nothing half done: the
    // port is closed again and the kind stays None.
    void wrongIndicate()
    {
        fake->inject(OrvaneFault::WrongIndicate);
        QString error;
        QVERIFY(!driver->open(port->portName(), &error));
        QCOMPARE(error, QStringLiteral("Unexpected reply to INDICATE. Is this a Orvane / Sorrel?"));
        QVERIFY(!driver->isOpen());
        QCOMPARE(int(driver->kind), int(DeviceKind::None));
    }

    void settings()
    {
        openDriver();
        // The average is limited at both ends: 0 becomes 1, and 200 becomes 80 below.
        driver->setIfAverage(0);
        QTRY_COMPARE(fake->registerValue(orvane::kRegIfAverage), quint64(1));
        driver->setIfAverage(200);
        QTRY_COMPARE(fake->registerValue(orvane::kRegIfAverage), quint64(80));
        // Both calls pass more than a byte holds. The channel value 0x102 arrives as 2 and the
        // power value 0x1FF as 0xFF.
        driver->setChannels(0x102);
        driver->setPower(3, 0x1FF);
        // The high power value is the last of these writes, as the power row of the wire cases
        // shows. Once it has arrived the earlier registers are set too and need no waiting.
        QTRY_COMPARE(fake->registerValue(orvane::kRegPowerHigh), quint64(0xFF));
        QCOMPARE(fake->registerValue(orvane::kRegChannels), quint64(2));
        QCOMPARE(fake->registerValue(orvane::kRegPowerLow), quint64(3));
        driver->setUseDeviceCalibration(true);
        QTRY_COMPARE(fake->registerValue(orvane::kRegDataMode), quint64(3));
        QVERIFY(driver->supportsIfAverage());
        QVERIFY(!driver->isTwoPort());
        QVERIFY(driver->ifBandwidthOptions().isEmpty());
        QCOMPARE(driver->ifBandwidth(), 0);
    }

    // Follows the data mode register through handing the sweep to the device and taking it back,
    // with and without device calibration.
    void deviceSweepingModes()
    {
        openDriver();
        driver->pauseDeviceSweep(); // host mode already: nothing sent
        driver->resumeDeviceSweep();
        QTRY_COMPARE(fake->registerValue(orvane::kRegDataMode), quint64(2));
        driver->setUseDeviceCalibration(true);
        QTRY_COMPARE(fake->registerValue(orvane::kRegDataMode), quint64(3));
        driver->resumeDeviceSweep();
        driver->pauseDeviceSweep();
        // The first pause sent nothing, and the values 2 and 3 took a write each. The closing
        // resume and pause therefore add one write between them, and the calibrated mode 3 is in
        // force at the end.
        QTRY_COMPARE(fake->writesTo(orvane::kRegDataMode), 3);
        QCOMPARE(fake->registerValue(orvane::kRegDataMode), quint64(3));
    }

    void pauseWithoutAnswerStaysSweeping()
    {
        openDriver();
        driver->resumeDeviceSweep();
        // Waits until the resume has arrived, so that the count of 1 after the failed pause can't
        // be reached by a late write.
        QTRY_COMPARE(fake->writesTo(orvane::kRegDataMode), 1);
        // Injected after opening, because open() itself fails on this fault, as wrongIndicate()
        // shows. Without the right answer the pause must not touch the data mode.
        fake->inject(OrvaneFault::WrongIndicate);
        driver->pauseDeviceSweep();
        QCOMPARE(fake->writesTo(orvane::kRegDataMode), 1);
    }

    void readings()
    {
        fake->setSerialWords(0x1A2B, 0, 7);
        // 0x0F10 is 3856 millivolts, which the driver reports as 3.856 volts.
        fake->setBatteryMillivolts(0x0F10);
        openDriver();
        QCOMPARE(driver->serialNumber(), QStringLiteral("00001a2b-00000000-00000007"));
        QCOMPARE(driver->batteryVoltage(), 3.856);
        // The serial number is read from the device on each call, so the change shows without
        // reopening. Three zero words count as no serial number and give an empty string.
        fake->setSerialWords(0, 0, 0);
        QCOMPARE(driver->serialNumber(), QString());
    }

    // The same call is made before and after opening, to see the refusal and then that success
    // clears the old message.
    void clock()
    {
        QString error;
        QVERIFY(!driver->setClock(1, &error));
        QCOMPARE(error, QStringLiteral("Device is not open."));
        openDriver();
        error = QStringLiteral("stale");
        QVERIFY(driver->setClock(0x123456789LL, &error));
        QVERIFY(error.isEmpty());
        // The register holds the low 32 bits of 0x123456789; the leading 1 is dropped.
        QTRY_COMPARE(fake->registerValue(orvane::kRegClock), quint64(0x23456789));
    }

    void screenshot()
    {
        // Each pixel is its own index as 16 bits, high byte first. The 76800 pixels run through
        // all 65536 values before they start again, so the conversion meets every possible colour.
        QByteArray pixels;
        for (int i = 0; i < 320 * 240; ++i)
            pixels.append(char(i >> 8)).append(char(i));
        fake->setScreen(320, 240, 16, pixels);
        openDriver();
        Screenshot shot;
        QString error = QStringLiteral("stale");
        QVERIFY2(driver->screenshot(&shot, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(shot.width, 320);
        QCOMPARE(shot.height, 240);
        QVERIFY(shot.pixels == rgb565ToRgb888(pixels, 320 * 240));
        QCOMPARE(fake->registerValue(orvane::kRegScreenCapture), quint64(0));
    }

    void screenshotRefused()
    {
        // The pixel depth alone must cause the refusal, so the fake is given no pixel data to go
        // with it.
        fake->setScreen(320, 240, 24, QByteArray());
        openDriver();
        Screenshot shot;
        QString error;
        QVERIFY(!driver->screenshot(&shot, &error));
        QCOMPARE(error, QStringLiteral("Unsupported screenshot pixel format: 24 bits"));
        // The closed driver must give a different message, replacing the one still in the string.
        driver->close();
        QVERIFY(!driver->screenshot(&shot, &error));
        QCOMPARE(error, QStringLiteral("Device is not open."));
    }

    // The span of 100 MHz over 100 steps gives a step of exactly 1 MHz, so no rounding gets in the
    // way of an exact comparison with the model.
    void linearSweepIsExact()
    {
        openDriver();
        QString error = QStringLiteral("stale");
        const QList<SweepPoint> points = driver->sweep(1e6, 101e6, 101, &error);
        QVERIFY(error.isEmpty());
        const QList<SweepPoint> want = modelPoints(1000000, 1000000, 101);
        QCOMPARE(points.size(), want.size());
        for (int i = 0; i < points.size(); ++i)
            QVERIFY2(equalPoint(points.at(i), want.at(i)), qPrintable(QString::number(i)));
        // The points have been received by now, which means that the programming before them has
        // reached the fake; these registers can be compared without waiting.
        QCOMPARE(fake->registerValue(orvane::kRegStartHz), quint64(1000000));
        QCOMPARE(fake->registerValue(orvane::kRegStepHz), quint64(1000000));
        QCOMPARE(fake->registerValue(orvane::kRegPoints), quint64(101));
        QCOMPARE(fake->registerValue(orvane::kRegValuesPerPoint), quint64(1));
        // As many records as points: an undisturbed sweep reads none of them twice.
        QCOMPARE(driver->transportStats()->records, qint64(101));
        QCOMPARE(driver->transportStats()->badChecksums, qint64(0));
    }

    void rangeRefused()
    {
        openDriver();
        QString error;
        // 10 Hz over 100 steps would be 0.1 Hz per step, too little for a step register that holds
        // whole hertz.
        QVERIFY(!driver->checkSweepRange(1e6, 1e6 + 10, 101, &error));
        QCOMPARE(error, QStringLiteral("Sweep span is too narrow for this point count on Orvane."));
        QVERIFY(driver->sweep(-1, 1e6, 11, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Invalid Orvane sweep range."));
        // 1 MHz over 10 steps is 100 kHz per step, which passes.
        QVERIFY(driver->checkSweepRange(1e6, 2e6, 11, &error));
        QCOMPARE(error, QString()); // no stale message after a range that passes
        // Neither the refused sweep nor the range checks may have read from the FIFO.
        QCOMPARE(fake->fifoReads(), 0);
    }

    // Damaged, zero, stale and repeated records have to be made good without a trace in the
    // points. Missing ones are interpolated as long as they are fewer than half: 50 of 101 still
    // pass, 51 fail the sweep. Only the damaged row raises the checksum count, once for each of
    // its four records.
    void faultyRecords_data()
    {
        QTest::addColumn<OrvaneFault>("fault");
        QTest::addColumn<QList<int>>("where");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("badChecksums");
        QList<int> fifty;
        QList<int> fiftyOne;
        for (int i = 1; i <= 51; ++i)
            (i <= 50 ? fifty : fiftyOne) << 2 * i - 1;
        // The points are numbered 0 to 100. The fifty are the odd numbers from 1 to 99, which
        // leaves each gap a neighbour on both sides; the fifty-first is the last point, 100.
        fiftyOne = fifty + QList<int>{100};
        QTest::newRow("damaged") << OrvaneFault::DamagedRecords << QList<int>{0, 5, 17, 100} << QString() << 4;
        QTest::newRow("zero incident") << OrvaneFault::ZeroIncident << QList<int>{3, 9} << QString() << 0;
        QTest::newRow("stale") << OrvaneFault::StaleRecords << QList<int>{1, 2, 20} << QString() << 0;
        QTest::newRow("repeated") << OrvaneFault::RepeatedRecords << QList<int>{0, 50, 100} << QString() << 0;
        QTest::newRow("one missing") << OrvaneFault::MissingRecords << QList<int>{40} << QString() << 0;
        QTest::newRow("50 of 101 missing") << OrvaneFault::MissingRecords << fifty << QString() << 0;
        QTest::newRow("51 of 101 missing")
            << OrvaneFault::MissingRecords << fiftyOne << "device stopped answering (51 of 101 points missing)" << 0;
    }

    void faultyRecords()
    {
        QFETCH(OrvaneFault, fault);
        QFETCH(QList<int>, where);
        QFETCH(QString, error);
        QFETCH(int, badChecksums);
        // Set before the sweep starts, with the numbers of the records it applies to.
        fake->inject(fault, where);
        openDriver();
        QStringList log;
        setLogSink([&log](LogLevel level, const QString &text) {
            if (level == LogLevel::Warning)
                log << text;
        });
        QString got = QStringLiteral("stale");
        const QList<SweepPoint> points = driver->sweep(1e6, 101e6, 101, &got);
        // Removed before the checks, because a failing one returns while the sink still refers to
        // the local list.
        setLogSink({});
        if (QByteArray(QTest::currentDataTag()) == "one missing")
            QVERIFY(log.contains(QStringLiteral("Orvane sweep: interpolated 1 of 101 points (idx 40)")));
        QCOMPARE(got, error);
        QCOMPARE(driver->transportStats()->badChecksums, qint64(badChecksums));
        // A sweep with too many gaps must return no points at all rather than a partly invented
        // curve.
        if (!error.isEmpty()) {
            QVERIFY(points.isEmpty());
            return;
        }
        QCOMPARE(points.size(), 101);
        const QList<SweepPoint> want = modelPoints(1000000, 1000000, 101);
        const bool missing = fault == OrvaneFault::MissingRecords;
        for (int i = 0; i < 101; ++i) {
            // The frequency comes from the sweep's grid, so it must be exact even where the record
            // never came.
            QCOMPARE(points.at(i).frequency, want.at(i).frequency);
            // Interpolated points differ from the model and are left out here; the first of them
            // is checked below.
            if (!missing || !where.contains(i))
                QVERIFY2(equalPoint(points.at(i), want.at(i)), qPrintable(QString::number(i)));
        }
        if (missing) {
            // A gap is the straight line between its neighbours.
            const int j = where.first();
            // For a gap at 40 this is point 39 plus half the way to point 41. The order of the
            // operations matters, because the result is compared without a tolerance.
            const std::complex<double> mid = want.at(j - 1).s11 + (want.at(j + 1).s11 - want.at(j - 1).s11) * 1.0 / 2.0;
            QCOMPARE(points.at(j).s11, mid);
        }
    }

    // A read that times out inside a record: the record is completed by the
    // next read and the records after it stay in step.
    void recordCutByTimeout_data()
    {
        QTest::addColumn<double>("stop");
        QTest::addColumn<int>("points");
        // The linear row steps by 1 MHz, 100 MHz over 100 steps, which is the step the test passes
        // to modelPoints(). The CW row stops where it starts.
        QTest::newRow("linear") << 101e6 << 101;
        QTest::newRow("cw") << 1e6 << 20;
    }

    void recordCutByTimeout()
    {
        QFETCH(double, stop);
        QFETCH(int, points);
        fake->inject(OrvaneFault::SplitAnswer, {1});
        openDriver();
        QString error = QStringLiteral("stale");
        const QList<SweepPoint> got = driver->sweep(1e6, stop, points, &error);
        QCOMPARE(error, QString());
        QCOMPARE(got.size(), points);
        for (int i = 0; i < points; ++i) {
            // In the CW row each point is the model at 1 MHz; in the linear row the point depends
            // on its place in the sweep.
            const SweepPoint want =
                stop == 1e6 ? orvanePointOf(defaultOrvaneModel(1e6), 1e6) : modelPoints(1000000, 1000000, points).at(i);
            QVERIFY2(equalPoint(got.at(i), want), qPrintable(QString::number(i)));
        }
        // Records read out of step would fail their checksums, so a count of zero shows that the
        // cut one was put together properly.
        QCOMPARE(driver->transportStats()->badChecksums, qint64(0));
    }

    void partialResultsAndCancel()
    {
        openDriver();
        QList<int> sizes;
        bool grid = true;
        // The second callback is left empty here, and partial results still come at the driver's
        // own pace.
        driver->setPartialCallbacks(
            [&](const QList<SweepPoint> &points) {
                sizes << int(points.size());
                // Partial results must already be in rising order of frequency, without
                // duplicates.
                for (int i = 1; i < points.size(); ++i)
                    grid = grid && points.at(i).frequency > points.at(i - 1).frequency;
            },
            {});
        QString error;
        QCOMPARE(driver->sweep(1e6, 201e6, 201, &error).size(), 201);
        QVERIFY(error.isEmpty());
        QVERIFY(grid);
        // One partial result for each 16 points. The next would be due at 208, past the 201
        // points, so the rest arrives with the return value.
        QCOMPARE(sizes, (QList<int>{16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192}));

        int polls = 0;
        // Answers no three times and yes on the fourth poll, so the sweep is under way when it is
        // cancelled.
        driver->setCancelCheck([&] { return ++polls > 3; });
        QVERIFY(driver->sweep(1e6, 201e6, 201, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Sweep cancelled."));
        // Takes the cancel check away together with the partial callback. The full sweep that
        // follows shows that nothing left over from the cancelled one disturbs it.
        driver->clearSweepCallbacks();
        QCOMPARE(driver->sweep(1e6, 201e6, 201, &error).size(), 201);
        QVERIFY(error.isEmpty());
    }

    // With equal start and stop the device is programmed for a single point and a step of 0, and
    // the driver collects that point 20 times.
    void cwSweep()
    {
        openDriver();
        QList<int> sizes;
        // The second callback is given the number of points received and says whether a partial
        // result is wanted; here that is from 16 on.
        driver->setPartialCallbacks([&](const QList<SweepPoint> &p) { sizes << int(p.size()); },
                                    [](int received) { return received >= 16; });
        QString error = QStringLiteral("stale");
        const QList<SweepPoint> points = driver->sweep(1e6, 1e6, 20, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(points.size(), 20);
        const SweepPoint want = orvanePointOf(defaultOrvaneModel(1e6), 1e6);
        for (const SweepPoint &p : points)
            QVERIFY(equalPoint(p, want));
        // The sweep ends at 20 points, before a second group of 16 is full.
        QCOMPARE(sizes, (QList<int>{16}));
        QCOMPARE(fake->registerValue(orvane::kRegStepHz), quint64(0));
        QCOMPARE(fake->registerValue(orvane::kRegPoints), quint64(1));
    }

    void unplugMidSweep_data()
    {
        QTest::addColumn<double>("stop");
        QTest::newRow("linear") << 101e6;
        QTest::newRow("cw") << 1e6;
    }

    void unplugMidSweep()
    {
        QFETCH(double, stop);
        // The device goes at 40, well inside the 101 points of both rows. Points received up to
        // then are dropped, and the driver marks itself as lost.
        fake->inject(OrvaneFault::UnplugMidSweep, {40});
        openDriver();
        QString error;
        QVERIFY(driver->sweep(1e6, stop, 101, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("device disappeared (cable unplugged?)"));
        QVERIFY(driver->isLost());
        // The port is served from another thread, so its state may follow a little after the
        // driver has given up.
        QTRY_VERIFY_WITH_TIMEOUT(port->unplugged(), 2000);
    }

    void flash()
    {
        // Major firmware 255 makes the driver see a bootloader; without it flashBootloader()
        // refuses, as flashRefused() shows.
        fake->setIdentity(2, 2, 255);
        openDriver();
        QByteArray image;
        // 253 bytes are one more than the 252 a chunk holds, so a second chunk with a single byte
        // is needed.
        for (int i = 0; i < 253; ++i)
            image.append(char(i * 7));
        QList<int> progress;
        QString error = QStringLiteral("stale");
        QVERIFY(driver->flashBootloader(
            image, [&](int p) { progress << p; }, &error));
        QVERIFY(error.isEmpty());
        // After the first chunk 252 * 100 / 253 gives 99 when rounded down, and the last byte
        // brings it to 100.
        QCOMPARE(progress, (QList<int>{99, 100}));
        // The reset is awaited before the flashed bytes are compared.
        QTRY_COMPARE(fake->resetValue(), int(orvane::kResetGuard));
        QCOMPARE(fake->flashed(), image);
        QCOMPARE(fake->registerValue(orvane::kRegFlashAddress), quint64(0x08004000));
    }

    void flashRejected()
    {
        fake->setIdentity(2, 2, 255);
        // Chunks are counted from 0, so the first one is accepted and the second, at offset 252,
        // is refused.
        fake->inject(OrvaneFault::RejectChunk, {1});
        openDriver();
        QString error;
        QList<int> progress;
        QVERIFY(!driver->flashBootloader(
            QByteArray(600, 'x'), [&](int p) { progress << p; }, &error));
        QCOMPARE(error, QStringLiteral("The bootloader rejected the chunk at offset 252 (got 0x30)."));
        // One step was reported before the refusal: 252 * 100 / 600 = 42.
        QCOMPARE(progress, (QList<int>{42}));
        // A device with half an image must not be restarted: the value stays at -1, where a
        // complete flash leaves kResetGuard.
        QCOMPARE(fake->resetValue(), -1);
        QCOMPARE(fake->flashed().size(), 252);
    }

    void flashRefused()
    {
        openDriver();
        QString error;
        QVERIFY(!driver->flashBootloader("abc", {}, &error));
        QCOMPARE(error, QStringLiteral("The device is not in bootloader mode."));
        fake->setIdentity(2, 2, 255);
        // The identity is read on opening, so the driver has to be closed and opened again to
        // notice the change to bootloader mode. Only then does it get as far as looking at the
        // empty image.
        driver->close();
        openDriver();
        QVERIFY(!driver->flashBootloader(QByteArray(), {}, &error));
        QCOMPARE(error, QStringLiteral("The firmware file is empty."));
    }
};

// QCoreApplication is enough here: the tests need an event loop for their waits, but no windows.
QTEST_GUILESS_MAIN(TestOrvaneDevice)
#include "tst_orvanedevice.moc"
