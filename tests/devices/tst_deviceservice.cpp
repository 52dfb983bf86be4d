/*
 * Calls DeviceService from the test thread and checks what its worker thread does with a
 * simulator, with a scripted device and with no device. Requests return before their outcome is
 * known; the outcome arrives as an event collected by ServiceEvents, so the cases wait for it with
 * the QTRY macros before reading it. Blocking calls give their result directly. Scripted cases set
 * up the script or the family before the call that has to meet it, and hold the worker inside a
 * sweep when the order of two actions matters.
 */
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "devices/vnadevice.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedservice.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <mutex>

namespace {

// By default the range is 1 to 101 MHz, so 101 evenly spaced points lie 1 MHz apart. Fields not
// set here keep the defaults of SweepRequest.
SweepRequest linear(int points, double start = 1e6, double stop = 101e6)
{
    SweepRequest r;
    r.startHz = start;
    r.stopHz = stop;
    r.points = points;
    return r;
}

// Goes in front of the expected text of a log line. The cases search a list of lines, which needs
// an equal element, so prefix and text together have to be the whole line.
const QString Warning = QStringLiteral("1 ");

} // namespace

// Every case builds its own service, so a case can be run alone or moved without changing the
// others.
class TestDeviceService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every case, failed ones too. The environment belongs to the whole
    // process, so a value left by droppedSimulatorIsLost() would otherwise reach the simulators of
    // later cases.
    void cleanup() { qunsetenv("PELORIX_SIM_DROP_AFTER"); }

    void startsIdleOnItsOwnThread()
    {
        DeviceService service;
        QCOMPARE(service.thread()->objectName(), QStringLiteral("vna-device"));
        QVERIFY(service.thread() != QThread::currentThread());
        QVERIFY(!service.isConnected());
        QCOMPARE(int(service.deviceKind()), int(DeviceKind::None));
        QCOMPARE(service.sourcePowerDbm(), -10.0);
        QCOMPARE(service.deviceTemperature(), -1000.0);
        QVERIFY(service.capabilities() == DeviceCapabilities());
        QCOMPARE(service.simulatorDut(), -1);
        QCOMPARE(service.deviceInfo().maxPoints, 101);
        QVERIFY(!service.protocolMismatch());
        // Ids start at 1, which leaves 0 free as the answer of requestSweep() to a refused
        // request; refusedAfterShutdown() relies on that.
        QCOMPARE(service.nextSweepId(), 1ull);
        QCOMPARE(service.nextSweepId(), 2ull);
        service.shutdown();
    }

    void simulatorOpensSweepsAndCloses()
    {
        DeviceService service;
        ServiceEvents events(&service);
        service.connectSimulator(5, false);
        QTRY_COMPARE(events.opened().size(), 1);
        QVERIFY(events.opened().first().ok);
        QVERIFY(events.opened().first().port.isEmpty());
        QVERIFY(service.isConnected());
        QVERIFY(service.isSimulated());
        QVERIFY(!service.isTwoPort());
        QCOMPARE(int(service.deviceKind()), int(DeviceKind::Simulator));
        QCOMPARE(service.deviceInfo().name, QStringLiteral("Simulator"));
        QCOMPARE(service.serialNumber(), QStringLiteral("5im00000-00000000-00000001"));
        QCOMPARE(service.simulatorDut(), 5);
        // It stands in for the one-port family and offers no power.
        const DeviceCapabilities caps = service.capabilities();
        QCOMPARE(int(caps.family), int(DeviceKind::Orvane));
        QCOMPARE(caps.power, PowerControl::None);
        QCOMPARE(caps.ifBandwidth, IfBandwidthControl::Optional);
        QVERIFY(caps.ifAveraging && caps.screenshot && !caps.twoPort && !caps.deviceCalibration);
        QCOMPARE(caps.firmware, FirmwareRoute::None);

        const qulonglong id = service.nextSweepId();
        // The caller takes the id first and gets the same one back when the request is accepted.
        // The finished event carries it too, which is how a result is matched to its request.
        QCOMPARE(service.requestSweep(linear(101), id), id);
        QTRY_COMPARE(events.finished().size(), 1);
        QCOMPARE(events.finished().first().id, id);
        QCOMPARE(events.finished().first().points.size(), 101);
        QVERIFY(events.finished().first().error.isEmpty());
        // One record per point: the 101-point sweep counts as 101 records.
        QCOMPARE(service.transportStats().records, qint64(101));
        QCOMPARE(service.transportStats().lastSweepMs, 3.02);
        QCOMPARE(service.ifBandwidth(), 8000);
        QCOMPARE(service.ifBandwidthOptions().size(), 6);

        service.disconnectDevice();
        // Checked without waiting: the service counts as disconnected as soon as the call returns,
        // while the closed event arrives later. The name, serial number and model are read only
        // after that event.
        QVERIFY(!service.isConnected());
        QVERIFY(service.capabilities() == DeviceCapabilities());
        QTRY_COMPARE(events.closed(), 1);
        QCOMPARE(service.deviceInfo().name, QString());
        QCOMPARE(service.serialNumber(), QString());
        QCOMPARE(service.simulatorDut(), -1);
        service.shutdown();
    }

    // Two questions are kept apart: capabilities() tells what the simulator was started as,
    // isTwoPort() what the chosen model gives now. The first stays fixed while the second follows
    // setSimulatorDut() and setSimulatorReplay().
    void twoPortSimulatorModels()
    {
        DeviceService service;
        ServiceEvents events(&service);
        service.connectSimulator(1, true);
        QTRY_COMPARE(events.opened().size(), 1);
        QVERIFY(service.isTwoPort());
        QVERIFY(service.simulatorTwoPort());
        QCOMPARE(service.deviceInfo().name, QStringLiteral("Keldor demo"));
        QCOMPARE(int(service.capabilities().family), int(DeviceKind::Keldor));
        QVERIFY(service.capabilities().twoPort);
        service.setSimulatorDut(10); // imported file, none given yet: one-port
        QVERIFY(!service.isTwoPort());
        QVERIFY(service.capabilities().twoPort); // as it was started
        QCOMPARE(service.simulatorDut(), 10);
        // The replay holds two points, at 1 and 2 MHz, and the last argument marks it as two-port.
        // isTwoPort() turns true again without choosing model 10 a second time.
        service.setSimulatorReplay({SweepPoint{1e6, {}, {}, {}, {}}, SweepPoint{2e6, {}, {}, {}, {}}}, true);
        QVERIFY(service.isTwoPort());
        service.setSimulatorDut(8);
        QCOMPARE(service.simulatorDut(), 8);
        QVERIFY(service.isTwoPort());
        service.shutdown();
    }

    void blockingCallsFromGuiAndWorker()
    {
        DeviceService service;
        ServiceEvents events(&service);
        QString error = QStringLiteral("stale");
        // Without a device the blocking calls return at once with an empty result: no points, 0.0
        // volts or false. Where an error string is passed it gets the reason, replacing what it
        // held.
        QVERIFY(service.sweep(linear(11), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Not connected"));
        QCOMPARE(service.batteryVoltage(), 0.0);
        QVERIFY(!service.syncDeviceClock(1, &error));
        QCOMPARE(error, QStringLiteral("Not connected"));

        service.connectSimulator(0, false);
        QTRY_COMPARE(events.opened().size(), 1);
        QCOMPARE(service.sweep(linear(51), &error).size(), 51);
        // The string still held "Not connected" from the calls above, so a successful sweep has to
        // clear it.
        QVERIFY(error.isEmpty());
        QCOMPARE(service.batteryVoltage(), 4.012);
        QVERIFY(service.syncDeviceClock(1700000000, &error));
        service.setIfBandwidth(2000);
        service.setIfAverage(4);

        QVERIFY(events.finished().isEmpty()); // blocking sweeps send no signal
        service.shutdown();
    }

    // A blocking call that queued its work to the worker and waited would never return when made
    // on the worker itself. The family's onOpened hook makes both calls from there, so the case
    // would hang if they didn't run directly.
    void blockingCallsOnTheWorkerRunDirectly()
    {
        ScriptedService rig;
        // The hook writes these on the worker and the test thread reads them, hence the atomics.
        std::atomic<int> points{0};
        std::atomic<double> volts{0.0};
        std::atomic<bool> onWorker{false};
        DeviceService *service = rig.service.get();
        // Set before the connection is made, because the hook runs as part of opening.
        rig.family->onOpened = [&] {
            onWorker = QThread::currentThread() == service->thread();
            points = int(service->sweep(linear(21), nullptr).size());
            volts = service->batteryVoltage();
        };
        QVERIFY(rig.connectDevice());
        QVERIFY(onWorker.load());
        QCOMPARE(points.load(), 21);
        QCOMPARE(volts.load(), 3.7);
    }

    // "ttyA" gives no answer and "dev" does, so the search ends there and "ttyC" isn't probed. The
    // refused port leaves a warning in the log, but the opened event has no error.
    void openTriesCandidatesInOrder()
    {
        LogCapture log;
        ScriptedService rig;
        rig.family->canCalibrate = true;
        rig.service->openDevice({"ttyA", "dev", "ttyC"});
        QTRY_COMPARE(rig.events->opened().size(), 1);
        const auto opened = rig.events->opened().first();
        QVERIFY(opened.ok);
        QCOMPARE(opened.port, QStringLiteral("dev"));
        QVERIFY(opened.error.isEmpty());
        QCOMPARE(rig.probed(), (QStringList{"ttyA", "dev"}));
        QVERIFY(log.lines().contains(Warning + "ttyA: No answer on ttyA"));
        QVERIFY(rig.service->isConnected());
        QVERIFY(!rig.service->isSimulated());
        QCOMPARE(int(rig.service->deviceKind()), int(DeviceKind::Tamsel));
        QVERIFY(rig.service->canUseDeviceCalibration());
        QCOMPARE(rig.service->serialNumber(), QStringLiteral("SCRIPT-1"));
        QCOMPARE(rig.service->simulatorDut(), -1);
        QTRY_COMPARE(rig.script->pauses.load(), 1); // left paused after open
    }

    void openFailures_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty list") << QStringList()
                                    << QStringLiteral("No compatible VNA found on the available serial ports.");
        // With several silent ports the error is that of the first one tried, here ttyA and not
        // ttyB. An empty list has no such error, so it gets the general text.
        QTest::newRow("none answers") << QStringList{"ttyA", "ttyB"} << QStringLiteral("No answer on ttyA");
    }

    void openFailures()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, error);
        ScriptedService rig;
        // A device is connected first, to show that a failed search doesn't bring the earlier one
        // back. It also accounts for one of the two opened events expected below.
        QVERIFY(rig.connectDevice());
        rig.service->openDevice(candidates);
        // Holds as soon as openDevice() returns, before the worker has reported how the search
        // went.
        QVERIFY(!rig.service->isConnected());
        QTRY_COMPARE(rig.events->opened().size(), 2);
        QVERIFY(!rig.events->opened().last().ok);
        QVERIFY(rig.events->opened().last().port.isEmpty());
        QCOMPARE(rig.events->opened().last().error, error);
        // The device open before the request is gone.
        QTRY_COMPARE(rig.script->destroyed.load(), 1);
        QCOMPARE(rig.script->closes.load(), 1);
    }

    // Uses a plain DeviceService, so the port goes through the service's own probe and not a
    // scripted one. The error has to name the port that was asked for.
    void standardProbeRefusesAMissingPort()
    {
        DeviceService service;
        ServiceEvents events(&service);
        service.openDevice({"/dev/pelorix-none"});
        QTRY_COMPARE(events.opened().size(), 1);
        QVERIFY(!events.opened().first().ok);
        QVERIFY(events.opened().first().error.contains(QStringLiteral("/dev/pelorix-none")));
        service.shutdown();
    }

    // Every request is answered by exactly one event, whether there is no device, one that can't
    // do it, or the simulator. A failed answer has a width of 0 and a reason, and the reason is
    // logged as a warning as well.
    void screenshots()
    {
        LogCapture log;
        ScriptedService rig;
        rig.service->requestScreenshot();
        QTRY_COMPARE(rig.events->shots().size(), 1);
        QCOMPARE(rig.events->shots().last().error, QStringLiteral("Not connected"));

        QVERIFY(rig.connectDevice());
        rig.service->requestScreenshot();
        QTRY_COMPARE(rig.events->shots().size(), 2);
        QCOMPARE(rig.events->shots().last().shot.width, 0);
        QCOMPARE(rig.events->shots().last().error, QStringLiteral("Screenshot not supported"));
        QVERIFY(log.lines().contains(Warning + "Screenshot not supported"));
        QVERIFY(log.lines().contains(Warning + "Not connected"));

        rig.service->connectSimulator(0, false);
        // Sent without waiting for the simulator to open. The picture still comes from the
        // simulator, so the worker has to take the two requests in the order they were made.
        rig.service->requestScreenshot();
        QTRY_COMPARE(rig.events->shots().size(), 3);
        QCOMPARE(rig.events->shots().last().shot.width, 160);
        QCOMPARE(rig.events->shots().last().shot.pixels.size(), 57600);
        QVERIFY(rig.events->shots().last().error.isEmpty());
    }

    void flashRefusals()
    {
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        // Hold the worker so that the first request is still pending.
        rig.script->failure = DeviceScript::Block;
        // The driver stays in its sweep until unblock is set, even if something cancels the sweep
        // in between. Otherwise the first flash request could be finished before the second is
        // made.
        rig.script->ignoreCancel = true;
        rig.service->requestSweep(linear(11), rig.service->nextSweepId());
        // The flash request may only follow once the driver is really inside the sweep.
        QTRY_VERIFY(rig.script->inSweep.load());
        rig.service->requestFlash("image");
        // True from the moment of the request, although the worker is still busy with the sweep.
        // This early mark is what lets the second request be refused at once.
        QVERIFY(rig.service->isFlashing());
        rig.service->requestFlash("image");
        // The second is refused at once, on this thread.
        QCOMPARE(rig.events->flashFinished().size(), 1);
        QCOMPARE(rig.events->flashFinished().first().error, QStringLiteral("A firmware update is already running."));
        // Now the worker reaches the first request. Its refusal is the second event, because the
        // second request was answered before it, so last() is the one to read.
        rig.script->unblock = true;
        QTRY_COMPARE(rig.events->flashFinished().size(), 2);
        QVERIFY(!rig.events->flashFinished().last().ok);
        QCOMPARE(rig.events->flashFinished().last().error,
                 QStringLiteral("Firmware update over the serial link is only implemented for the Orvane."));
        QVERIFY(!rig.service->isFlashing());
    }

    // The restarting column also serves as the expected result of the flash: only a good update is
    // followed by a restart, and a failed one counts as a lost device.
    void flashThroughTheFamily_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("restarting");
        QTest::newRow("good update restarts") << int(DeviceFamily::FlashOutcome::Succeeded) << true;
        QTest::newRow("failed update is lost") << int(DeviceFamily::FlashOutcome::Failed) << false;
    }

    void flashThroughTheFamily()
    {
        QFETCH(int, outcome);
        QFETCH(bool, restarting);
        ScriptedService rig;
        // The kind has to be set before connecting, because the service's capabilities follow from
        // the device it opens.
        rig.script->kind = DeviceKind::Keldor;
        rig.family->flashOutcome = outcome;
        // The device goes away during the flash in both rows. The outcome alone decides whether
        // that is reported as a restart or as a loss.
        rig.family->closeOnFlash = true;
        QVERIFY(rig.connectDevice());
        QCOMPARE(rig.service->capabilities().firmware, FirmwareRoute::Usb);
        rig.service->requestFlash(QByteArray(256, 'x'));
        QTRY_COMPARE(rig.events->flashFinished().size(), 1);
        QCOMPARE(rig.events->flashFinished().first().ok, restarting);
        QCOMPARE(rig.events->flashProgress(), (QList<int>{50, 100}));
        QCOMPARE(rig.family->log(), QStringList{"flash 256 bytes, bootloader 0"});
        if (restarting) {
            QTRY_COMPARE(rig.events->restarting(), QStringList{"dev"});
            // Lets events still on their way arrive first; without it a late loss report would go
            // unnoticed by the next check.
            rig.events->settle();
            QVERIFY(rig.events->lost().isEmpty());
        } else {
            QTRY_COMPARE(rig.events->lost().size(), 1);
            QCOMPARE(rig.events->lost().first().reason, QStringLiteral("cable unplugged?"));
        }
        // Both outcomes end the same way: the connection is gone and a new flash request could be
        // made.
        QVERIFY(!rig.service->isConnected());
        QVERIFY(!rig.service->isFlashing());
    }

    void keldorStateThroughTheFamily_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("Keldor speaking 12") << int(DeviceKind::Keldor) << 12 << true;
        QTest::newRow("Keldor speaking 14") << int(DeviceKind::Keldor) << 14 << false;
        // The Tamsel row has the same protocol number as the first row but no mismatch, which
        // shows that the number counts only for a Keldor.
        QTest::newRow("Tamsel") << int(DeviceKind::Tamsel) << 12 << false;
    }

    void keldorStateThroughTheFamily()
    {
        QFETCH(int, kind);
        QFETCH(int, protocol);
        QFETCH(bool, mismatch);
        ScriptedService rig;
        rig.script->kind = DeviceKind(kind);
        rig.family->protocol = protocol;
        // Given to the Tamsel row as well, where the service still has to answer -1000, its value
        // for no temperature.
        rig.family->temperatureC = 41.5;
        QVERIFY(rig.connectDevice());
        const bool keldor = kind == int(DeviceKind::Keldor);
        QCOMPARE(int(rig.service->deviceKind()), kind);
        QCOMPARE(rig.service->capabilities().power == PowerControl::Dbm, keldor);
        QCOMPARE(bool(rig.service->protocolMismatch()), mismatch);
        if (mismatch)
            QCOMPARE(*rig.service->protocolMismatch(), qMakePair(quint16(12), quint16(14)));
        QCOMPARE(rig.service->deviceTemperature(), keldor ? 41.5 : -1000.0);
        DeviceSettingsRequest power;
        power.powerDbm = 5.0; // clamped by the driver to 0 dBm
        rig.service->applySettings(power);
        // 5 dBm is asked for. A Keldor ends at 0, its upper limit, while a Tamsel has no power
        // control in dBm and stays at the initial -10.
        QCOMPARE(rig.service->sourcePowerDbm(), keldor ? 0.0 : -10.0);
        // Changed after connecting, so that 43.0 can only come from a new reading. The finished
        // sweep has to have refreshed the value that deviceTemperature() returns.
        rig.family->temperatureC = 43.0;
        rig.service->requestSweep(linear(11), rig.service->nextSweepId());
        QVERIFY(rig.waitFinished(1));
        QCOMPARE(rig.service->deviceTemperature(), keldor ? 43.0 : -1000.0);
        rig.service->disconnectDevice();
        QTRY_COMPARE(rig.events->closed(), 1);
        // The mismatch belongs to the open device and goes with it.
        QVERIFY(!rig.service->protocolMismatch());
    }

    void batteryReadFindsAVanishedPort()
    {
        LogCapture log;
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        rig.script->lost = true;
        // The voltage is still returned although the port is gone. By the time the call returns
        // the service has noticed and counts as disconnected; the lost event follows.
        QCOMPARE(rig.service->batteryVoltage(), 3.7);
        QVERIFY(!rig.service->isConnected());
        QTRY_COMPARE(rig.events->lost().size(), 1);
        QCOMPARE(rig.events->lost().first().reason, QStringLiteral("cable unplugged?"));
        QCOMPARE(rig.events->lost().first().port, QStringLiteral("dev"));
        QVERIFY(!rig.events->lost().first().simulated);
        QVERIFY(log.lines().contains(Warning + "Device lost: it stopped answering (cable unplugged?)"));
        // Opening leaves the device paused, which is one pause with no resume. Each later resume
        // needs its own pause, also when the port vanishes in between: one resume means two
        // pauses.
        QCOMPARE(rig.script->pauses.load() - 1, rig.script->resumes.load());
    }

    void droppedSimulatorIsLost()
    {
        // Set before the simulator is made. With 1 the first sweep succeeds and the second one
        // finds the device gone.
        qputenv("PELORIX_SIM_DROP_AFTER", "1");
        DeviceService service;
        ServiceEvents events(&service);
        service.connectSimulator(0, false);
        service.requestSweep(linear(11), service.nextSweepId());
        QTRY_COMPARE(events.finished().size(), 1);
        QVERIFY(events.finished().first().error.isEmpty());
        service.requestSweep(linear(11), service.nextSweepId());
        QTRY_COMPARE(events.finished().size(), 2);
        // The loss is reported before the sweep that met it. That sweep still finishes, with an
        // error, so whoever asked for it isn't left waiting.
        QCOMPARE(events.order(), (QStringList{"opened", "sweepFinished", "deviceLost", "sweepFinished"}));
        QCOMPARE(events.lost().first().reason, QStringLiteral("cable unplugged?"));
        // The event keeps what kind of device was lost; the service itself no longer says so, as
        // isSimulated() is already false.
        QVERIFY(events.lost().first().simulated);
        QCOMPARE(events.finished().last().error, QStringLiteral("no data from the device (cable unplugged?)"));
        QVERIFY(!service.isConnected());
        QVERIFY(!service.isSimulated());
        service.shutdown();
    }

    void disconnectCancelsARunningSweep()
    {
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        rig.script->failure = DeviceScript::Block;
        rig.service->requestSweep(linear(101), rig.service->nextSweepId());
        // Without this wait the disconnect could come before the sweep has started, and there
        // would be nothing to cancel.
        QTRY_VERIFY(rig.script->inSweep.load());
        rig.service->disconnectDevice();
        QTRY_COMPARE(rig.events->closed(), 1);
        QCOMPARE(rig.script->cancelled.load(), 1);
        // A sweep ended by the user's disconnect is neither finished nor a lost device. Late
        // events get their chance to arrive before the two empty checks.
        rig.events->settle();
        QVERIFY(rig.events->finished().isEmpty());
        QVERIFY(rig.events->lost().isEmpty());
        QCOMPARE(rig.events->order().last(), QStringLiteral("closed"));
    }

    void refusedAfterShutdown()
    {
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        rig.service->shutdown();
        // Read without waiting: shutdown() returns only after the worker has destroyed the device.
        QCOMPARE(rig.script->destroyed.load(), 1);
        // The caller's id 7 isn't returned; 0 says that no finished event will follow.
        QCOMPARE(rig.service->requestSweep(linear(11), 7), 0ull);
        QString error;
        QVERIFY(rig.service->sweep(linear(11), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Device service is shut down."));
        // No blocking call may wait for the stopped worker.
        QCOMPARE(rig.service->batteryVoltage(), 0.0);
        rig.service->setIfAverage(2);
        rig.service->setSimulatorDut(1);
        QVERIFY(!rig.service->syncDeviceClock(1, &error));
        rig.service->requestFlash("image");
        // The refusal is sent during the call itself, as no worker is left to send it. The
        // flashing mark has to be off again, or it would stay on for good.
        QCOMPARE(rig.events->flashFinished().size(), 1);
        QVERIFY(!rig.events->flashFinished().first().ok);
        QVERIFY(!rig.service->isFlashing());
        rig.service->openDevice({"dev"});
        rig.service->connectSimulator(0, false);
        rig.service->disconnectDevice();
        rig.service->shutdown(); // a second one does nothing
        rig.events->settle();
        // The one opened event is from connectDevice() above. Neither the shutdown nor any refused
        // call adds an opened or closed event.
        QVERIFY(rig.events->opened().size() == 1 && rig.events->closed() == 0);
        QVERIFY(!rig.service->isConnected());
    }

    void shutdownDuringALongSweep_data()
    {
        QTest::addColumn<bool>("honoursCancel");
        QTest::newRow("streaming driver stops at its next poll") << true;
        QTest::newRow("driver finishes its call first") << false;
    }

    void shutdownDuringALongSweep()
    {
        QFETCH(bool, honoursCancel);
        LogCapture log;
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        rig.script->failure = DeviceScript::Block;
        // In the second row the driver doesn't react to the cancel, so its counter has to stay at
        // 0 further down.
        rig.script->ignoreCancel = !honoursCancel;
        rig.service->requestSweep(linear(1001), rig.service->nextSweepId());
        QTRY_VERIFY(rig.script->inSweep.load());
        // The test thread will be waiting inside shutdown(), so the driver has to be released by
        // another thread, started beforehand. It does so after 100 ms, while the shutdown is
        // waiting.
        std::thread late;
        if (!honoursCancel)
            late = std::thread([&] {
                QThread::msleep(100);
                rig.script->unblock = true;
            });
        QElapsedTimer t;
        t.start();
        rig.service->shutdown();
        QVERIFY(t.elapsed() < 8000 + 1000);
        if (late.joinable())
            late.join();
        QCOMPARE(rig.script->destroyed.load(), 1);
        QCOMPARE(rig.script->cancelled.load(), honoursCancel ? 1 : 0);
        // Neither way of stopping may end in the forced termination that
        // shutdownOfAStuckWorkerIsBounded() expects.
        QVERIFY(!log.lines().join('\n').contains("did not stop in time"));
        QVERIFY(rig.service->thread()->isFinished() || rig.service->thread() == QThread::currentThread());
        // No result is reported for a sweep overtaken by the shutdown, even when the driver was
        // able to finish its call.
        QVERIFY(rig.events->finished().isEmpty());
    }

    void shutdownOfAStuckWorkerIsBounded()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("terminating a thread defeats the thread checker");
#endif
        LogCapture log;
        DeviceServiceSetup setup;
        // Short limits for both stages, first waiting for the worker to stop and then for its
        // termination, so that the case doesn't sit through the normal ones.
        setup.workerStopMs = 200;
        setup.terminateWaitMs = 200;
        // Held by pointer so that the rig can be taken down at a chosen moment, after the script
        // has been released.
        auto rig = std::make_unique<ScriptedService>(setup);
        QVERIFY(rig->connectDevice());
        rig->script->failure = DeviceScript::Block;
        // The driver ignores the cancel and nothing releases it during the shutdown, so the first
        // limit has to run out.
        rig->script->ignoreCancel = true;
        rig->service->requestSweep(linear(11), rig->service->nextSweepId());
        QTRY_VERIFY(rig->script->inSweep.load());
        QElapsedTimer t;
        t.start();
        rig->service->shutdown();
        QVERIFY(t.elapsed() < 3000); // 200 + 200 ms, with room for a loaded machine
        QVERIFY(log.lines().contains(Warning + "Device worker did not stop in time; terminating it"));
        rig->script->unblock = true; // in case the thread could not be ended
        rig.reset();
    }

    // The script counts driver calls made from a thread other than the worker. The getters are
    // called only for that count, so their results are dropped.
    void guiNeverTouchesTheDriver()
    {
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        rig.service->requestSweep(linear(11), rig.service->nextSweepId());
        QVERIFY(rig.waitFinished(1));
        rig.service->isInUpdateMode();
        rig.service->protocolMismatch();
        rig.service->simulatorDut();
        rig.service->transportStats();
        rig.service->disconnectDevice();
        // Closing calls the driver too, so the count is read only when the close is over.
        QTRY_COMPARE(rig.events->closed(), 1);
        QCOMPARE(rig.script->offWorkerCalls.load(), 0);
    }

    // A recorder hears the worker directly; one that goes while the worker
    // emits to it must not leave the worker writing into freed lists (the
    // address sanitizer build reports it when it does).
    void recordersComeAndGoWhileTheWorkerEmits()
    {
#if defined(__SANITIZE_THREAD__)
        // Connections made while the worker emits are handed over inside
        // Qt's unchecked code; the address checker's build runs this case.
        QSKIP("connecting while another thread emits is ordered where the thread checker cannot see");
#endif
        // The rig's own recorder stays connected throughout, while a second one comes and goes in
        // every round.
        ScriptedService rig;
        QVERIFY(rig.connectDevice());
        constexpr int Rounds = 300;
        for (int i = 0; i < Rounds; ++i) {
            auto recorder = std::make_unique<ServiceEvents>(rig.service.get());
            rig.service->requestSweep(linear(20), rig.service->nextSweepId());
            // Gone at a different point of the worker's sweep each round.
            for (int spin = 0; spin < i % 7 * 20; ++spin)
                QThread::yieldCurrentThread();
            // The recorder goes after i % 7 * 20 yields: none at i = 0, 20 at i = 1, 120 at i = 6
            // and none again at i = 7. The sweep is deliberately not waited for.
            recorder.reset();
        }
        // Lets the worker get through what is still queued, so that the lists are read when it has
        // stopped adding to them.
        rig.service->waitForRequests();
        // The count isn't tied to Rounds. One finished sweep is enough to show that the lasting
        // recorder still hears the worker after all the others have gone.
        QVERIFY(rig.events->finished().size() >= 1);
    }
};

QTEST_GUILESS_MAIN(TestDeviceService)
#include "tst_deviceservice.moc"
