// The serial analysers through the device service over pseudo-terminals:
// probing and opening, sweeps of every kind reaching sweepFinished unchanged,
// device calibration, family settings, the bootloader flash and unplugging.
#include "devices/deviceservice.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/probe.h"
#include "devices/vnadevice.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeserialdevice.h"
#include "tests/support/orvaneregisterfake.h"
#include "tests/support/processresources.h"
#include "tests/support/ptypair.h"
#include "tests/support/queuedsignalspy.h"
#include "tests/support/tamselshellfake.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

namespace {

constexpr int kSignalWaitMs = 10000;

SweepRequest request(double start, double stop, int points, int mode = SweepLinear)
{
    SweepRequest r;
    r.startHz = start;
    r.stopHz = stop;
    r.points = points;
    r.mode = mode;
    r.cwHz = start;
    return r;
}

// A signal emitted before the wait began counts as well.
bool arrived(QueuedSignalSpy &spy)
{
    return spy.arrived(kSignalWaitMs);
}

bool samePoint(const SweepPoint &a, const SweepPoint &b)
{
    return a.frequency == b.frequency && a.s11 == b.s11 && a.s21 == b.s21 && a.s12 == b.s12 && a.s22 == b.s22;
}

} // namespace

class TestSerialDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock; // the probe's and the drivers' waits
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<TamselShellFake> tamsel;
    std::unique_ptr<OrvaneRegisterFake> orvane;
    std::unique_ptr<FakeSerialDevice> tamselPort;
    std::unique_ptr<FakeSerialDevice> orvanePort;

    // Opens the candidates and returns the opened() arguments.
    QList<QVariant> open(const QStringList &candidates)
    {
        QueuedSignalSpy opened(service.get(), &DeviceService::opened);
        service->openDevice(candidates);
        if (!arrived(opened))
            return {};
        return opened.takeFirst();
    }

    // Runs one queued sweep and returns the sweepFinished() arguments.
    QList<QVariant> runSweep(const SweepRequest &r)
    {
        QueuedSignalSpy finished(service.get(), &DeviceService::sweepFinished);
        const qulonglong id = service->requestSweep(r, service->nextSweepId());
        if (!arrived(finished))
            return {};
        QList<QVariant> args = finished.takeFirst();
        return args.at(0).toULongLong() == id ? args : QList<QVariant>();
    }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        DeviceServiceSetup setup = DeviceServiceSetup::standard();
        setup.probe = [c = clock.get()](const QString &port, QString *error) {
            return probeVnaDeviceWithClock(port, error, c);
        };
        service = std::make_unique<DeviceService>(setup);
        tamsel = std::make_unique<TamselShellFake>();
        orvane = std::make_unique<OrvaneRegisterFake>();
        tamselPort = std::make_unique<FakeSerialDevice>(*tamsel);
        orvanePort = std::make_unique<FakeSerialDevice>(*orvane);
        QVERIFY(tamselPort->isOpen() && orvanePort->isOpen());
    }

    void cleanup()
    {
        service.reset();
        tamselPort.reset();
        orvanePort.reset();
        tamsel.reset();
        orvane.reset();
        clock.reset();
    }

    void opensEachFamily_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("tamsel") << true << int(DeviceKind::Tamsel) << "Tamsel-Q7";
        QTest::newRow("orvane") << false << int(DeviceKind::Orvane) << "Orvane";
    }

    void opensEachFamily()
    {
        QFETCH(bool, isTamsel);
        QFETCH(int, kind);
        QFETCH(QString, name);
        const QString port = isTamsel ? tamselPort->portName() : orvanePort->portName();
        const QList<QVariant> args = open({port});
        QCOMPARE(args.value(0).toBool(), true);
        QCOMPARE(args.value(1).toString(), port);
        QCOMPARE(args.value(2).toString(), QString());
        QCOMPARE(int(service->deviceKind()), kind);
        QVERIFY(service->isConnected());
        QCOMPARE(service->deviceInfo().name, name);
        QVERIFY(service->canUseDeviceCalibration());
        // Each family fills what it offers.
        const DeviceCapabilities caps = service->capabilities();
        QVERIFY(caps == service->deviceInfo().capabilities);
        QCOMPARE(int(caps.family), kind);
        QVERIFY(caps.deviceCalibration);
        QVERIFY(caps.screenshot);
        QVERIFY(!caps.twoPort);
        QCOMPARE(caps.power, isTamsel ? PowerControl::Code : PowerControl::BandCodes);
        QCOMPARE(caps.powerCodes, isTamsel ? (QList<int>{255, 0, 1, 2, 3}) : (QList<int>{0, 1, 2, 3}));
        QCOMPARE(caps.channelChoices, isTamsel ? QList<int>() : (QList<int>{0, 1, 2}));
        QCOMPARE(caps.ifBandwidth, isTamsel ? IfBandwidthControl::Optional : IfBandwidthControl::None);
        QCOMPARE(caps.ifAveraging, !isTamsel);
        QCOMPARE(caps.roundedGrid, !isTamsel);
        QCOMPARE(caps.firmware, isTamsel ? FirmwareRoute::Dfu : FirmwareRoute::SerialBootloader);
        if (isTamsel)
            QCOMPARE(tamsel->lines(), (QStringList{"info", "info", "version", "bandwidth", "pause"}));
    }

    void unknownAndEmpty()
    {
        // A shell that never prints its prompt is no Tamsel.
        tamsel->setFault(TamselFault::NoPrompt);
        QList<QVariant> args = open({tamselPort->portName()});
        QCOMPARE(args.value(0).toBool(), false);
        QCOMPARE(args.value(1).toString(), QString());
        QCOMPARE(args.value(2).toString(), QStringLiteral("Unrecognised device on %1.").arg(tamselPort->portName()));
        QCOMPARE(tamsel->lines(), (QStringList{"info"}));
        args = open({});
        QCOMPARE(args.value(2).toString(), QStringLiteral("No compatible VNA found on the available serial ports."));
        QVERIFY(!service->isConnected());
    }

    void firstThatAnswersWins()
    {
        PtyPair silent;
        const QList<QVariant> args = open({silent.portName(), orvanePort->portName(), tamselPort->portName()});
        QCOMPARE(args.value(0).toBool(), true);
        QCOMPARE(args.value(1).toString(), orvanePort->portName());
        QVERIFY(tamsel->lines().isEmpty()); // never probed
        QCOMPARE(int(service->deviceKind()), int(DeviceKind::Orvane));
    }

    void tamselSweepReachesFinishedUnchanged()
    {
        open({tamselPort->portName()});
        const QList<QVariant> args = runSweep(request(1e6, 401e6, 401));
        QCOMPARE(args.value(2).toString(), QString());
        const QList<SweepPoint> points = args.value(1).value<QList<SweepPoint>>();
        QCOMPARE(points.size(), 401);
        for (int i = 0; i < points.size(); ++i) {
            SweepPoint want;
            want.frequency = 1e6 + 1e6 * i;
            std::tie(want.s11, want.s21) = defaultTamselModel(want.frequency);
            QVERIFY2(samePoint(points.at(i), want), qPrintable(QString::number(i)));
        }
    }

    void tamselDeviceCalibration()
    {
        open({tamselPort->portName()});
        service->setUseDeviceCalibration(true);
        runSweep(request(1e6, 2e6, 11));
        SweepRequest raw = request(1e6, 2e6, 11);
        raw.raw = true;
        runSweep(raw);
        const QStringList scans = tamsel->linesStartingWith("scan");
        QCOMPARE(scans,
                 (QStringList{"scan 1000000 2000000 11 0b001", "scan 1000000 2000000 11 0b110",
                              "scan 1000000 2000000 11 0b001", "scan 1000000 2000000 11 0b1110"}));
    }

    void orvaneSweepsReachFinishedUnchanged_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stop");
        QTest::addColumn<int>("points");
        QTest::newRow("linear") << int(SweepLinear) << 1e6 << 1001e6 << 1001;
        QTest::newRow("logarithmic") << int(SweepLogarithmic) << 1e5 << 3e9 << 101;
        QTest::newRow("cw") << int(SweepCw) << 5e8 << 5e8 << 33;
    }

    void orvaneSweepsReachFinishedUnchanged()
    {
        QFETCH(int, mode);
        QFETCH(double, start);
        QFETCH(double, stop);
        QFETCH(int, points);
        open({orvanePort->portName()});
        const QList<QVariant> args = runSweep(request(start, stop, points, mode));
        QCOMPARE(args.value(2).toString(), QString());
        const QList<SweepPoint> got = args.value(1).value<QList<SweepPoint>>();
        QCOMPARE(got.size(), points);
        for (int i = 0; i < got.size(); ++i) {
            const double hz = got.at(i).frequency;
            QVERIFY2(samePoint(got.at(i), orvanePointOf(defaultOrvaneModel(hz), hz)), qPrintable(QString::number(i)));
            if (mode != SweepCw && i > 0)
                QVERIFY(hz > got.at(i - 1).frequency);
        }
        if (mode == SweepLogarithmic) {
            QVERIFY(qAbs(got.first().frequency - start) <= 0.5);
            QVERIFY(qAbs(got.last().frequency - stop) <= 10);
        }
        if (mode == SweepCw)
            QCOMPARE(got.last().frequency, start);
        QCOMPARE(service->transportStats().records, qint64(mode == SweepLogarithmic ? 101 + 9 : points));
    }

    void orvanePartialResultsAndSuperseding()
    {
        orvane->inject(OrvaneFault::AnswersLate, {12});
        open({orvanePort->portName()});
        QueuedSignalSpy partial(service.get(), &DeviceService::sweepPartial);
        QueuedSignalSpy finished(service.get(), &DeviceService::sweepFinished);
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        const SweepRequest r = request(1e6, 1001e6, 1001);

        // A sweep superseded while it streams stops and never reports.
        const qulonglong first = service->requestSweep(r, service->nextSweepId());
        QVERIFY(arrived(partial));
        QCOMPARE(partial.first().value(0).toULongLong(), first);
        const qulonglong second = service->requestSweep(r, service->nextSweepId());
        QVERIFY(arrived(finished));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().value(0).toULongLong(), second);
        QCOMPARE(finished.first().value(2).toString(), QString());
        const QList<SweepPoint> full = finished.first().value(1).value<QList<SweepPoint>>();
        QCOMPARE(full.size(), 1001);
        QCOMPARE(lost.size(), 0);

        // The partial results of the second sweep grow from the first point on
        // and agree with the final sweep.
        int last = 0;
        int ofSecond = 0;
        for (const QList<QVariant> &args : std::as_const(partial)) {
            if (args.value(0).toULongLong() != second)
                continue;
            const QList<SweepPoint> points = args.value(1).value<QList<SweepPoint>>();
            QVERIFY(points.size() > last && points.size() < 1001);
            for (int i = 0; i < points.size(); ++i)
                QVERIFY(samePoint(points.at(i), full.at(i)));
            last = int(points.size());
            ++ofSecond;
        }
        QVERIFY(ofSecond >= 2);
    }

    void orvaneRangeRefusedKeepsDevice()
    {
        open({orvanePort->portName()});
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        const QList<QVariant> args = runSweep(request(1e6, 1e6 + 10, 101));
        QCOMPARE(args.value(2).toString(), QStringLiteral("Sweep span is too narrow for this point count on Orvane."));
        QVERIFY(service->isConnected());
        QCOMPARE(lost.size(), 0);
    }

    // Ranges that are no frequency range: a family with range messages of
    // its own names the refusal itself; others get the service's message.
    // Nothing is sent, and the device stays.
    void rangeMessagesByFamily_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("stop");
        QTest::addColumn<QString>("error");
        const QString orvaneText = QStringLiteral("Invalid Orvane sweep range.");
        const QString generic = QStringLiteral("The sweep range is not a valid frequency range.");
        QTest::newRow("orvane, start -1 Hz") << false << int(SweepLinear) << -1.0 << 1e6 << orvaneText;
        QTest::newRow("orvane, stop NaN") << false << int(SweepLinear) << 1e6 << qQNaN() << orvaneText;
        QTest::newRow("orvane, logarithmic from -1 Hz") << false << int(SweepLogarithmic) << -1.0 << 1e9 << orvaneText;
        QTest::newRow("orvane, CW infinite") << false << int(SweepCw) << qInf() << qInf() << orvaneText;
        QTest::newRow("tamsel, start -1 Hz") << true << int(SweepLinear) << -1.0 << 1e6 << generic;
        QTest::newRow("tamsel, stop NaN") << true << int(SweepLinear) << 1e6 << qQNaN() << generic;
    }

    void rangeMessagesByFamily()
    {
        QFETCH(bool, isTamsel);
        QFETCH(int, mode);
        QFETCH(double, start);
        QFETCH(double, stop);
        QFETCH(QString, error);
        QCOMPARE(open({isTamsel ? tamselPort->portName() : orvanePort->portName()}).value(0).toBool(), true);
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        QCOMPARE(runSweep(request(start, stop, 101, mode)).value(2).toString(), error);
        QString blocking;
        QVERIFY(service->sweep(request(start, stop, 101, mode), &blocking).isEmpty());
        QCOMPARE(blocking, error);
        QCOMPARE(orvane->fifoReads(), 0);
        QVERIFY(tamsel->linesStartingWith("scan").isEmpty());
        QVERIFY(service->isConnected());
        QCOMPARE(lost.size(), 0);
    }

    // One request with every setting: each family takes its own fields.
    static DeviceSettingsRequest everySetting(int tamselPower)
    {
        DeviceSettingsRequest request;
        request.powerDbm = -20.0;
        request.powerCode = tamselPower;
        request.bandPowerCodes = std::make_pair(2, 3);
        request.channels = 1;
        return request;
    }

    void orvaneSettings()
    {
        open({orvanePort->portName()});
        service->applySettings(everySetting(3)); // the power code is a Tamsel's: not sent
        QTRY_COMPARE(orvane->registerValue(orvane::kRegChannels), quint64(1));
        QCOMPARE(orvane->registerValue(orvane::kRegPowerLow), quint64(2));
        QCOMPARE(orvane->registerValue(orvane::kRegPowerHigh), quint64(3));
        service->setUseDeviceCalibration(true);
        runSweep(request(1e6, 2e6, 11));
        QTRY_COMPARE(orvane->registerValue(orvane::kRegDataMode), quint64(3));
    }

    void tamselSettings()
    {
        open({tamselPort->portName()});
        const int before = int(tamsel->lines().size());
        service->applySettings(everySetting(5)); // only the power code is a Tamsel's
        QCOMPARE(tamsel->lines().mid(before), (QStringList{"power 3"}));
    }

    void flash()
    {
        orvane->setIdentity(2, 2, 255);
        open({orvanePort->portName()});
        QVERIFY(service->isInUpdateMode());
        QueuedSignalSpy progress(service.get(), &DeviceService::flashProgress);
        QueuedSignalSpy finished(service.get(), &DeviceService::flashFinished);
        const QByteArray image(1000, '\x5a');
        service->requestFlash(image);
        QVERIFY(arrived(finished));
        QCOMPARE(finished.first().value(0).toBool(), true);
        QCOMPARE(finished.first().value(1).toString(), QString());
        QList<int> percents;
        for (const QList<QVariant> &p : std::as_const(progress))
            percents << p.value(0).toInt();
        QCOMPARE(percents, (QList<int>{25, 50, 75, 100}));
        QCOMPARE(orvane->flashed(), image);
        QTRY_COMPARE(orvane->resetValue(), int(orvane::kResetGuard));
    }

    void flashRefusedForTamsel()
    {
        open({tamselPort->portName()});
        QueuedSignalSpy finished(service.get(), &DeviceService::flashFinished);
        service->requestFlash("image");
        QVERIFY(arrived(finished));
        QCOMPARE(finished.first().value(0).toBool(), false);
        QCOMPARE(finished.first().value(1).toString(),
                 QStringLiteral("Firmware update over the serial link is only implemented for the Orvane."));
    }

    // Pulling the cable names the cable, whether the sweep was queued (and
    // failed outright) or blocking (the driver's own loss test), and whether
    // a Tamsel loses it inside a scan or between its two scans (when the
    // frequencies came but the S-parameters never did: no sweep of zeros).
    void unplugMidSweep_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("betweenScans"); // Tamsel: pulled once the first scan was answered
        QTest::newRow("tamsel queued") << true << true << "cable unplugged?"
                                       << "Timeout waiting for the device prompt." << false;
        QTest::newRow("tamsel blocking") << true << false << "cable unplugged?"
                                         << "Timeout waiting for the device prompt." << false;
        QTest::newRow("tamsel queued, between the scans") << true << true << "cable unplugged?"
                                                          << "Timeout waiting for the device prompt." << true;
        QTest::newRow("tamsel blocking, between the scans") << true << false << "cable unplugged?"
                                                            << "Timeout waiting for the device prompt." << true;
        QTest::newRow("orvane queued") << false << true << "cable unplugged?"
                                       << "device disappeared (cable unplugged?)" << false;
        QTest::newRow("orvane blocking") << false << false << "cable unplugged?"
                                         << "device disappeared (cable unplugged?)" << false;
    }

    void unplugMidSweep()
    {
        QFETCH(bool, isTamsel);
        QFETCH(bool, queued);
        QFETCH(QString, reason);
        QFETCH(QString, error);
        QFETCH(bool, betweenScans);
        const QString port = isTamsel ? tamselPort->portName() : orvanePort->portName();
        QCOMPARE(open({port}).value(0).toBool(), true);
        if (isTamsel)
            tamsel->setFault(betweenScans ? TamselFault::UnplugBetweenScans : TamselFault::UnplugMidSweep);
        else
            orvane->inject(OrvaneFault::UnplugMidSweep, {int(orvane->recordsSent()) + 40});
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        QString got;
        if (queued) {
            const QList<QVariant> args = runSweep(request(1e6, 101e6, 101));
            QVERIFY(args.value(1).value<QList<SweepPoint>>().isEmpty());
            got = args.value(2).toString();
        } else {
            QVERIFY(service->sweep(request(1e6, 101e6, 101), &got).isEmpty());
        }
        QCOMPARE(got, error);
        QVERIFY(arrived(lost));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().value(0).toString(), reason);
        QCOMPARE(lost.first().value(1).toString(), port);
        QCOMPARE(lost.first().value(2).toBool(), false);
        QVERIFY(!service->isConnected());

        // The program keeps working: the other analyser opens and sweeps.
        const QString other = isTamsel ? orvanePort->portName() : tamselPort->portName();
        QCOMPARE(open({port, other}).value(1).toString(), other);
        QCOMPARE(runSweep(request(1e6, 101e6, 101)).value(1).value<QList<SweepPoint>>().size(), 101);
    }

    // A cable pulled while nothing is in flight: the next call reports the
    // loss, a sweep fails with the reason, and the device opens again.
    void unplugWhileIdle_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::addColumn<bool>("queued");
        QTest::newRow("tamsel queued") << true << true;
        QTest::newRow("tamsel blocking") << true << false;
        QTest::newRow("orvane queued") << false << true;
        QTest::newRow("orvane blocking") << false << false;
    }

    void unplugWhileIdle()
    {
        QFETCH(bool, isTamsel);
        QFETCH(bool, queued);
        FakeSerialDevice &device = isTamsel ? *tamselPort : *orvanePort;
        const QString port = device.portName();
        QCOMPARE(open({port}).value(0).toBool(), true);
        QCOMPARE(runSweep(request(1e6, 101e6, 101)).value(1).value<QList<SweepPoint>>().size(), 101);
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        QVERIFY(device.unplugAndWaitReleased(kSignalWaitMs));
        QVERIFY(service->isConnected()); // nothing asked the device yet
        QString error;
        if (queued) {
            const QList<QVariant> args = runSweep(request(1e6, 101e6, 101));
            QVERIFY(args.value(1).value<QList<SweepPoint>>().isEmpty());
            error = args.value(2).toString();
        } else {
            QVERIFY(service->sweep(request(1e6, 101e6, 101), &error).isEmpty());
        }
        QCOMPARE(error, QStringLiteral("cable unplugged?"));
        QVERIFY(arrived(lost));
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().value(0).toString(), QStringLiteral("cable unplugged?"));
        QCOMPARE(lost.first().value(1).toString(), port);
        QCOMPARE(lost.first().value(2).toBool(), false);
        QVERIFY(!service->isConnected());

        // Plugged back in under its name, it opens and sweeps again.
        const QString link =
            QDir::temp().filePath(QStringLiteral("pelorix-replug-%1").arg(QCoreApplication::applicationPid()));
        QFile::remove(link);
        std::unique_ptr<FakeSerialDevice> back = isTamsel ? std::make_unique<FakeSerialDevice>(*tamsel, link)
                                                          : std::make_unique<FakeSerialDevice>(*orvane, link);
        QCOMPARE(open({link}).value(0).toBool(), true);
        QCOMPARE(runSweep(request(1e6, 101e6, 101)).value(1).value<QList<SweepPoint>>().size(), 101);
        service->disconnectDevice();
        service->waitForRequests();
    }

    // Every other call meets the loss the same way.
    void unplugWhileIdleThenSetting_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::newRow("tamsel") << true;
        QTest::newRow("orvane") << false;
    }

    void unplugWhileIdleThenSetting()
    {
        QFETCH(bool, isTamsel);
        FakeSerialDevice &device = isTamsel ? *tamselPort : *orvanePort;
        QCOMPARE(open({device.portName()}).value(0).toBool(), true);
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        QVERIFY(device.unplugAndWaitReleased(kSignalWaitMs));
        DeviceSettingsRequest request;
        if (isTamsel)
            request.powerCode = 2;
        else
            request.channels = 1;
        service->applySettings(request);
        QVERIFY(arrived(lost));
        QCOMPARE(lost.first().value(0).toString(), QStringLiteral("cable unplugged?"));
        QVERIFY(!service->isConnected());
    }

    // Fifty rounds of open, sweep, unplug, sweep: each is reported lost, and
    // descriptors, threads and memory stay where they were.
    void unplugCycles_data()
    {
        QTest::addColumn<bool>("isTamsel");
        QTest::newRow("tamsel") << true;
        QTest::newRow("orvane") << false;
    }

    void unplugCycles()
    {
        QFETCH(bool, isTamsel);
        // A hundred opens: on the system clock, whose probe time-outs no
        // loaded machine runs out, where the fake clock's grace might.
        service = std::make_unique<DeviceService>(DeviceServiceSetup::standard());
        constexpr int cycles = 50;
        constexpr int warmUp = 5;
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        int descriptors = 0;
        int threads = 0;
        qint64 resident = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (cycle == warmUp) {
                descriptors = int(openDescriptorTargets().size());
                threads = processThreadCount();
                resident = residentKb();
            }
            std::unique_ptr<SerialProtocolFake> fake;
            if (isTamsel)
                fake = std::make_unique<TamselShellFake>();
            else
                fake = std::make_unique<OrvaneRegisterFake>();
            FakeSerialDevice device(*fake);
            QVERIFY(device.isOpen());
            const QList<QVariant> opened = open({device.portName()});
            QVERIFY2(opened.value(0).toBool(), qPrintable(opened.value(2).toString()));
            QCOMPARE(runSweep(request(1e6, 101e6, 101)).value(1).value<QList<SweepPoint>>().size(), 101);
            QVERIFY(device.unplugAndWaitReleased(kSignalWaitMs));
            QCOMPARE(runSweep(request(1e6, 101e6, 101)).value(2).toString(), QStringLiteral("cable unplugged?"));
            QTRY_COMPARE_WITH_TIMEOUT(lost.size(), cycle + 1, kSignalWaitMs);
            QVERIFY(!service->isConnected());
            service->disconnectDevice();
            service->waitForRequests();
        }
        QCOMPARE(int(openDescriptorTargets().size()), descriptors);
        // A fake's thread may still be on its way out of the kernel's list,
        // when the count is taken or at the end; one leaked per cycle would
        // stay, 45 over the count.
        QTRY_VERIFY2_WITH_TIMEOUT(
            processThreadCount() <= threads,
            qPrintable(QStringLiteral("%1 threads, %2 after the warm-up").arg(processThreadCount()).arg(threads)),
            kSignalWaitMs);
        // Allocator slack only: a leaked driver or port per cycle would show.
        // The address checker holds freed memory back on purpose and finds
        // leaks itself at exit.
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(residentKb() - resident < 4096, qPrintable(QString::number(residentKb() - resident)));
#else
        Q_UNUSED(resident);
#endif
    }

    void batteryOnUnpluggedPort()
    {
        open({orvanePort->portName()});
        QueuedSignalSpy lost(service.get(), &DeviceService::deviceLost);
        orvanePort->unplug();
        QCOMPARE(service->batteryVoltage(), 0.0);
        QVERIFY(arrived(lost));
        QCOMPARE(lost.first().value(0).toString(), QStringLiteral("cable unplugged?"));
    }
};

QTEST_GUILESS_MAIN(TestSerialDevices)
#include "tst_serialdevices.moc"
