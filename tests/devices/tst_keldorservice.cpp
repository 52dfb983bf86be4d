// The Keldor through the device service: probing by name, queued and blocking
// sweeps, losses, cancellation, the protocol check, power and flashing.
#include "devices/deviceservice.h"
#include "tests/support/fakekeldor.h"
#include "tests/support/serviceevents.h"

#include <QtTest>

namespace {

using Failure = FakeKeldor::Failure;
using Order = FakeKeldor::Order;

// Drives a DeviceService against a fake Keldor on a fake USB rig and checks what the service
// reports. A Rig ties the fake, the service and an event recorder together: a test connects, tells
// the fake how to behave, asks for a sweep or a flash, then compares the recorded events and the
// packets the fake received. Queued requests answer through events, so those tests wait with
// QTRY_COMPARE, while sweep() hands back its points directly. linear() and sameAsModel() share the
// range 1 MHz to 1.001 GHz, so the two have to change together.
SweepRequest linear(int points, bool continuous = false)
{
    SweepRequest r;
    r.startHz = 1e6;
    r.stopHz = 1.001e9;
    r.points = points;
    r.mode = SweepLinear;
    r.averaging = 1;
    r.continuous = continuous;
    return r;
}

// Frequencies must match exactly, the four S-parameters within 1e-12. With 11 points over the 1
// GHz span the model steps by 100 MHz, with 21 points by 50 MHz.
bool sameAsModel(const QList<SweepPoint> &points, int n)
{
    const QList<SweepPoint> model = FakeKeldor::modelSweep(1000000, 1001000000, n);
    // Checked before the loop, so that at(i) stays in range when a sweep came back short or empty.
    if (points.size() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (points.at(i).frequency != model.at(i).frequency || std::abs(points.at(i).s11 - model.at(i).s11) > 1e-12
            || std::abs(points.at(i).s21 - model.at(i).s21) > 1e-12
            || std::abs(points.at(i).s12 - model.at(i).s12) > 1e-12
            || std::abs(points.at(i).s22 - model.at(i).s22) > 1e-12)
            return false;
    }
    return true;
}

// A service whose Keldor drivers run on the fake clock of the USB rig.
struct Rig {
    explicit Rig(const FakeKeldorIdentity &identity = FakeKeldorIdentity())
    {
        // The fake is plugged in before the service exists, so a later openDevice() can find it.
        keldor = usb.addKeldor(identity);
        service = std::make_unique<DeviceService>(usb.serviceSetup());
        events = std::make_unique<ServiceEvents>(service.get());
    }
    // Takes things down against the order of construction: the service is shut down while the
    // recorder still exists, and the recorder goes before the service whose pointer it was given.
    ~Rig()
    {
        service->shutdown();
        events.reset();
        service.reset();
    }
    // Opens the port and waits up to 5 seconds for the outcome. The wait ends as soon as one
    // opened event is on record, so this is meant for the first open of a rig. last() is read only
    // after the wait succeeded, when the list can't be empty.
    bool connect(const QString &port = QStringLiteral("usb:KD0001"))
    {
        service->openDevice({port});
        return QTest::qWaitFor([&] { return !events->opened().isEmpty(); }, 5000) && events->opened().last().ok;
    }

    // Declared first and so destroyed last: the service was set up from this rig and must not
    // outlive it.
    FakeKeldorRig usb;
    FakeKeldor *keldor = nullptr;
    std::unique_ptr<DeviceService> service;
    std::unique_ptr<ServiceEvents> events;
};

} // namespace

class TestKeldorService : public QObject {
    Q_OBJECT

private slots:
    // Qt needs the type registered before a point list can travel as the argument of a queued
    // signal.
    void initTestCase() { qRegisterMetaType<QList<SweepPoint>>(); }

    // The prefix is accepted in either case, and so is the bare device name, which carries no
    // serial number at all.
    void standardProbeByName_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("usb:SERIAL") << "usb:KD0001";
        QTest::newRow("upper-case prefix") << "USB:KD0001";
        QTest::newRow("Keldor") << "Keldor";
        QTest::newRow("keldor") << "keldor";
    }

    void standardProbeByName()
    {
        QFETCH(QString, port);
        // Stands before the service, so that the backend handed over below is still there when the
        // service is destroyed.
        FakeKeldorRig usb;
        usb.addKeldor();
        // The standard probe, over the rig's backend.
        DeviceServiceSetup setup = DeviceServiceSetup::standard();
        // Only the backend is replaced; everything else stays as standard() gives it. This has to
        // happen before the service is built from the setup.
        setup.usb = &usb.backend;
        DeviceService service(setup);
        ServiceEvents events(&service);
        service.openDevice({port});
        QTRY_COMPARE(events.opened().size(), 1);
        QVERIFY2(events.opened().first().ok, qPrintable(events.opened().first().error));
        // The port comes back as it was typed: a request for "keldor" reports "keldor", not the
        // usb: form with the serial number.
        QCOMPARE(events.opened().first().port, port);
        QVERIFY(service.isTwoPort());
        QCOMPARE(int(service.deviceKind()), int(DeviceKind::Keldor));
        // What the device offers comes with its identity, the power range
        // from its handshake.
        const DeviceInfo info = service.deviceInfo();
        const DeviceCapabilities caps = service.capabilities();
        QVERIFY(caps == info.capabilities);
        QCOMPARE(int(caps.family), int(DeviceKind::Keldor));
        QCOMPARE(caps.power, PowerControl::Dbm);
        QCOMPARE(caps.minPowerDbm, info.minPowerDbm);
        QCOMPARE(caps.maxPowerDbm, info.maxPowerDbm);
        // Two empty ranges would also pass the comparisons above, so the range must have a real
        // width.
        QVERIFY(caps.minPowerDbm < caps.maxPowerDbm);
        QCOMPARE(caps.ifBandwidth, IfBandwidthControl::Required);
        QCOMPARE(caps.firmware, FirmwareRoute::Usb);
        QVERIFY(caps.twoPort);
        QVERIFY(!caps.screenshot);
        QCOMPARE(service.serialNumber(), QStringLiteral("KD0001"));
        QCOMPARE(service.deviceInfo().name, QStringLiteral("Keldor"));
        QVERIFY(!service.protocolMismatch());
        QString error;
        QVERIFY(sameAsModel(service.sweep(linear(11), &error), 11));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        service.shutdown();
    }

    // A failed open is reported by an opened event too, with ok false. The message names the
    // serial without its "usb:" prefix.
    void unknownSerial()
    {
        Rig rig;
        rig.service->openDevice({QStringLiteral("usb:NOPE")});
        QTRY_COMPARE(rig.events->opened().size(), 1);
        QVERIFY(!rig.events->opened().first().ok);
        QCOMPARE(rig.events->opened().first().error,
                 QStringLiteral("No WinUSB device with serial NOPE found (VID_1209&PID_4121)."));
    }

    void queuedSweeps_data()
    {
        // The enum is carried as an int, so the column needs no metatype of its own; the test
        // casts it back.
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("startIndex");
        QTest::newRow("in order") << int(Order::InOrder) << 0;
        QTest::newRow("reordered") << int(Order::Reordered) << 0;
        QTest::newRow("leftover before 0") << int(Order::StartMidway) << 6;
        QTest::newRow("restart") << int(Order::RestartAfter) << 3;
    }

    // Whatever the order in which the fake sends its points, the finished sweep must be complete,
    // sorted like the model and tagged with the id it was requested under.
    void queuedSweeps()
    {
        QFETCH(int, order);
        QFETCH(int, startIndex);
        Rig rig;
        QVERIFY(rig.connect());
        rig.keldor->setOrder(Order(order), startIndex);
        const qulonglong id = rig.service->nextSweepId();
        rig.service->requestSweep(linear(21), id);
        QTRY_COMPARE(rig.events->finished().size(), 1);
        QCOMPARE(rig.events->finished().first().id, id);
        QVERIFY2(rig.events->finished().first().error.isEmpty(), qPrintable(rig.events->finished().first().error));
        QVERIFY(sameAsModel(rig.events->finished().first().points, 21));
        // The restart row counts the points sent before the restart as well: 3 + 21 = 24. The
        // other rows, the midway start included, must end at exactly 21.
        QCOMPARE(rig.service->transportStats().records, order == int(Order::RestartAfter) ? 24 : 21);
    }

    // Runs three continuous sweeps on a device that ignores triggers and begins midway through its
    // points. Each must still deliver the full set of 11.
    void freeRunningAfterTheTriggerFallback()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.keldor->setFailure(Failure::IgnoreTriggers);
        rig.keldor->setOrder(Order::StartMidway, 4);
        for (int i = 0; i < 3; ++i) {
            QString error;
            QVERIFY(sameAsModel(rig.service->sweep(linear(11, true), &error), 11));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // Two triggers for three sweeps means that at least one sweep was taken without asking for
        // it, while the settings were still received three times.
        QCOMPARE(rig.keldor->triggers(), 2);
        QCOMPARE(rig.keldor->settingsReceived().size(), 3);
    }

    // The lost column sets the cases apart: a device that acknowledges and then falls silent is
    // given up, whereas a rejection or a missing acknowledgement fails the sweep and keeps the
    // connection.
    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lost");
        QTest::newRow("nack") << int(Failure::NackSettings) << "Keldor rejected sweep settings." << false;
        QTest::newRow("silent after ack") << int(Failure::SilentAfterAck) << "Keldor sweep timed out." << true;
        QTest::newRow("silent before ack")
            << int(Failure::SilentBeforeAck) << "Timeout waiting for Keldor packet." << false;
    }

    void failures()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        QFETCH(bool, lost);
        Rig rig;
        QVERIFY(rig.connect());
        rig.keldor->setFailure(Failure(failure));
        QString error;
        QVERIFY(rig.service->sweep(linear(11), &error).isEmpty());
        QCOMPARE(error, message);
        if (lost) {
            // The loss arrives as an event after sweep() has returned, hence the wait. Its reason
            // differs from the sweep's own error text.
            QTRY_COMPARE(rig.events->lost().size(), 1);
            QCOMPARE(rig.events->lost().first().reason, QStringLiteral("cable unplugged?"));
            QCOMPARE(rig.events->lost().first().port, QStringLiteral("usb:KD0001"));
            QVERIFY(!rig.service->isConnected());
        } else {
            // Pending events are let through first; checked at once, the empty list would prove
            // nothing about a loss still on its way.
            rig.events->settle();
            QVERIFY(rig.events->lost().isEmpty());
            QVERIFY(rig.service->isConnected());
        }
    }

    void unpluggedMidSweep()
    {
        Rig rig;
        QVERIFY(rig.connect());
        // Five is below the 11 points requested, so the device goes while the sweep is still
        // running. The sweep must still finish, with the read error, and the loss follows as an
        // event of its own.
        rig.keldor->setVanishAfter(5);
        rig.service->requestSweep(linear(11), rig.service->nextSweepId());
        QTRY_COMPARE(rig.events->finished().size(), 1);
        QCOMPARE(rig.events->finished().first().error, QStringLiteral("WinUSB read failed (error 1167)."));
        QTRY_COMPARE(rig.events->lost().size(), 1);
        QVERIFY(!rig.service->isConnected());
    }

    // A second request replaces a sweep that has stalled. The first one must leave no finished
    // event, and the device must be told to stop before it hears of the new sweep.
    void supersededSweepSendsIdle()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.keldor->setStallAfter(3);
        rig.keldor->setSlowSilence(true);
        const qulonglong first = rig.service->nextSweepId();
        rig.service->requestSweep(linear(11), first);
        // Makes sure that the first sweep is really under way; a second request made too early
        // would not interrupt anything.
        QTRY_VERIFY(rig.keldor->datapointsDelivered() >= 3);
        // Noted before the second request, so that mid() below leaves just the packets that the
        // change of sweep caused.
        const int sentBefore = int(rig.keldor->received().size());
        rig.keldor->setFailure(Failure::None);
        const qulonglong second = rig.service->nextSweepId();
        rig.service->requestSweep(linear(11), second);
        QTRY_COMPARE(rig.events->finished().size(), 1);
        // One finished event, carrying the second id: the replaced sweep ends without a report.
        QCOMPARE(rig.events->finished().first().id, second);
        QVERIFY(sameAsModel(rig.events->finished().first().points, 11));
        const QList<quint8> sent = rig.keldor->received().mid(sentBefore);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first(), KeldorPacketType::Idle);
        QVERIFY(rig.events->lost().isEmpty());
    }

    void olderProtocolIsAMismatch()
    {
        FakeKeldorIdentity id;
        // Set before the rig is built, because the constructor hands the identity to the fake.
        id.protocol = 13;
        Rig rig(id);
        QVERIFY(rig.connect());
        const auto mismatch = rig.service->protocolMismatch();
        QVERIFY(mismatch.has_value());
        // The pair holds the device's version first and the expected one second. The mismatch does
        // not stop the device from being opened.
        QCOMPARE(mismatch->first, quint16(13));
        QCOMPARE(mismatch->second, quint16(14));
        QString error;
        QVERIFY(rig.service->sweep(linear(11), &error).isEmpty());
        // The service refuses a device that reports no points before asking it.
        QCOMPARE(error, QStringLiteral("The connected device is in firmware update mode."));
        // Shows that the refusal came before any settings packet reached the device.
        QCOMPARE(rig.keldor->settingsReceived().size(), 0);
    }

    void powerAndTemperature()
    {
        Rig rig;
        QVERIFY(rig.connect());
        QCOMPARE(rig.service->deviceTemperature(), 42.0);
        QCOMPARE(rig.service->sourcePowerDbm(), -10.0);
        DeviceSettingsRequest request;
        request.powerDbm = 5;
        rig.service->applySettings(request);
        // A request for 5 dBm reads back as 0 dBm, so the power is limited at the top; -25 dBm
        // below passes unchanged.
        QCOMPARE(rig.service->sourcePowerDbm(), 0.0);
        request.powerDbm = -25;
        rig.service->applySettings(request);
        QCOMPARE(rig.service->sourcePowerDbm(), -25.0);
        QString error;
        QVERIFY(!rig.service->sweep(linear(5), &error).isEmpty());
        // The settings packet of the sweep just run carries the power in hundredths of a dBm: -25
        // * 100 = -2500.
        QCOMPARE(int(rig.keldor->settingsReceived().last().powerCdbm), -2500);
    }

    void flashing()
    {
        Rig rig;
        QVERIFY(rig.connect());
        rig.service->requestFlash(FakeKeldor::firmwareFile(4));
        QTRY_COMPARE(rig.events->flashFinished().size(), 1);
        QVERIFY2(rig.events->flashFinished().first().ok, qPrintable(rig.events->flashFinished().first().error));
        // With firmwareFile(4) the progress goes from 2 to 98 in four equal steps, (98 - 2) / 4 =
        // 24, between the opening 0 and the closing 100.
        QCOMPARE(rig.events->flashProgress(), QList<int>({0, 2, 26, 50, 74, 98, 100}));
        QTRY_COMPARE(rig.events->restarting().size(), 1);
        QCOMPARE(rig.events->restarting().first(), QStringLiteral("usb:KD0001"));
        rig.events->settle();
        // A restart after flashing is announced as restarting, and must not show up as a lost
        // device as well.
        QVERIFY(rig.events->lost().isEmpty());
        QVERIFY(rig.keldor->applied());
    }

    void failedFlashLosesTheDevice()
    {
        Rig rig;
        QVERIFY(rig.connect());
        // Set after connecting, so that the flash is what runs into it. A failed flash ends in a
        // loss instead of a restart, and the service must leave its flashing state.
        rig.keldor->setFailure(Failure::NackErase);
        rig.service->requestFlash(FakeKeldor::firmwareFile(4));
        QTRY_COMPARE(rig.events->flashFinished().size(), 1);
        QVERIFY(!rig.events->flashFinished().first().ok);
        QCOMPARE(rig.events->flashFinished().first().error,
                 QStringLiteral("Keldor rejected erasing firmware storage."));
        QTRY_COMPARE(rig.events->lost().size(), 1);
        rig.events->settle();
        QVERIFY(rig.events->restarting().isEmpty());
        QVERIFY(!rig.service->isFlashing());
    }
};

QTEST_MAIN(TestKeldorService)
#include "tst_keldorservice.moc"
