// The Keldor USB transport and driver against the fake Keldor behind the fake
// USB backend; every deadline runs on the fake clock.
#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldortransport.h"
#include "tests/support/fakekeldor.h"

#include <QtTest>

namespace {

using Failure = FakeKeldor::Failure;
using Order = FakeKeldor::Order;

// The span is exactly 1 GHz and starts at the fake's reported minimum of 1e6 Hz, so a lower
// StartHz would be refused by the range check before a sweep begins.
constexpr double StartHz = 1e6;
constexpr double StopHz = 1.001e9;

// An empty or short result fails the size check, so callers need no separate test for a failed
// sweep. That check also keeps at(i) inside points. The loop runs to n and relies on modelSweep
// returning n entries.
bool sameAsModel(const QList<SweepPoint> &points, double start, double stop, int n)
{
    const QList<SweepPoint> model = FakeKeldor::modelSweep(quint64(start), quint64(stop), n);
    if (points.size() != model.size())
        return false;
    for (int i = 0; i < n; ++i) {
        const SweepPoint &a = points.at(i);
        const SweepPoint &b = model.at(i);
        // Frequencies must match exactly, while the four S-parameters may differ by up to 1e-12 in
        // magnitude to absorb rounding in the ratio arithmetic.
        if (a.frequency != b.frequency || std::abs(a.s11 - b.s11) > 1e-12 || std::abs(a.s21 - b.s21) > 1e-12
            || std::abs(a.s12 - b.s12) > 1e-12 || std::abs(a.s22 - b.s22) > 1e-12)
            return false;
    }
    return true;
}

// The cast turns the iterator difference type into int, so results can be handed to QCOMPARE next
// to plain int expressions such as idles + 1.
int countOf(const QList<quint8> &types, quint8 type)
{
    return int(std::count(types.begin(), types.end(), type));
}

} // namespace

// Needed for the addColumn and QFETCH calls that carry a whole identity. The macro specialises a
// Qt template, so it has to stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(FakeKeldorIdentity)

class TestKeldorDevice : public QObject {
    Q_OBJECT

private slots:
    // ---- transport ----------------------------------------------------------
    void listsSerialsSortedOnce()
    {
        // Four devices share one vendor and product pair: two with the same serial, one with an
        // empty serial. The expected lists show that the duplicate is merged and the empty serial
        // is kept and sorts first.
        FakeKeldorRig rig;
        for (const char *serial : {"KD9", "KD1", "", "KD1"}) {
            FakeKeldorIdentity id;
            id.serial = QString::fromLatin1(serial);
            rig.addKeldor(id);
        }
        FakeKeldorIdentity other;
        other.serial = QStringLiteral("KD5");
        other.vid = 0x0483;
        other.pid = 0x564E;
        rig.addKeldor(other);
        QCOMPARE(listWinUsbDevices(0x1209, 0x4121, &rig.backend), QStringList({"", "KD1", "KD9"}));
        // KD5 comes after KD9 although it sorts before it: the ports of the second ID pair are
        // appended as a group, not merged into one sorted list.
        QCOMPARE(listKeldorUsbPorts(&rig.backend), QStringList({"", "KD1", "KD9", "KD5"}));
        // Listing must work without claiming the bulk interface, otherwise it would compete with a
        // link that is already open.
        QCOMPARE(rig.backend.bulkClaims(), 0);
    }

    void listingLeavesAnOpenDeviceAlone()
    {
        FakeKeldorRig rig;
        rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        // The count is taken after open(), which may claim for itself, so the later comparison
        // measures the listing alone.
        const int claims = rig.backend.bulkClaims();
        QCOMPARE(listKeldorUsbPorts(&rig.backend), QStringList({"KD0001"}));
        QCOMPARE(rig.backend.bulkClaims(), claims);
        QVERIFY(device.isOpen());
        QVERIFY(rig.backend.violations().isEmpty());
    }

    // A failed enumeration looks the same to the caller as no devices at all: listKeldorUsbPorts
    // returns an empty list and has no error argument here.
    void nothingPresentListsNothing()
    {
        FakeKeldorRig rig;
        rig.backend.setListingFails(true);
        QVERIFY(listKeldorUsbPorts(&rig.backend).isEmpty());
    }

    void libusbWithoutAnalyser()
    {
        // The machine's own USB (or none at all, in a container): no
        // analyser is plugged in here.
        QVERIFY(listKeldorUsbPorts().isEmpty());
        // Built without a rig, so the default clock and backend are used. The result depends on
        // the machine, and an attached analyser would make this test fail.
        KeldorDevice device;
        QString error;
        QVERIFY(!device.open(QString(), &error));
        QCOMPARE(error, QStringLiteral("No matching WinUSB device found (VID_1209&PID_4121)."));
    }

    void openMessages_data()
    {
        QTest::addColumn<bool>("present");
        // An openError of 0 lets the fake open normally. Any other value is the code with which
        // opening fails, and it must reappear in the message.
        QTest::addColumn<quint32>("openError");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("message");
        // A device is present here, but its serial differs from the one asked for. The message
        // therefore names the serial, unlike the next row, where an empty serial accepts any
        // device and none is plugged in.
        QTest::newRow("unknown serial") << true << 0u << "NOPE"
                                        << "No WinUSB device with serial NOPE found (VID_1209&PID_4121).";
        QTest::newRow("no device") << false << 0u << ""
                                   << "No matching WinUSB device found (VID_1209&PID_4121).";
        // The device is found but cannot be opened, which must read differently from not being
        // found. The 5 given to the fake is the 5 at the end of the message.
        QTest::newRow("device without usable driver")
            << true << 5u << ""
            << "Could not open the USB device (VID_1209&PID_4121). Check that it has a WinUSB-compatible "
               "driver. CreateFile failed (error 5).";
    }

    void openMessages()
    {
        QFETCH(bool, present);
        QFETCH(quint32, openError);
        QFETCH(QString, serial);
        QFETCH(QString, message);
        FakeKeldorRig rig;
        if (present)
            rig.addKeldor(FakeKeldorIdentity(), openError);
        KeldorDevice device(&rig.clock, &rig.backend);
        QString error;
        QVERIFY(!device.open(serial, &error));
        QCOMPARE(error, message);
        QVERIFY(!device.isOpen());
        // A refused open must leave nothing behind, also in the row where the device was found
        // first.
        QCOMPARE(rig.backend.openHandles(), 0);
    }

    // Tells three outcomes of the raw link apart: closed, which sets an error; quiet, which
    // returns no data and no error; and open, which reports the serial it found.
    void readsOnClosedAndQuietLinks()
    {
        FakeKeldorRig rig;
        rig.addKeldor();
        WinUsbDevice link(&rig.clock, &rig.backend);
        QString error;
        QVERIFY(link.read(10, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("WinUSB device is closed."));
        QVERIFY(!link.write("x", &error));
        // The last two arguments are USB endpoint addresses: 0x01 is endpoint 1 out, and 0x81 is
        // endpoint 1 in, since bit 7 marks the in direction.
        QVERIFY(link.open(0x1209, 0x4121, QStringLiteral("KD0001"), &error, 0x01, 0x81));
        QCOMPARE(link.serial(), QStringLiteral("KD0001"));
        // The calls on the closed link left text in error. Without clearing it, the check after
        // the quiet read could fail on that old message.
        error.clear();
        const qint64 before = rig.clock.nowMs();
        QVERIFY(link.read(250, &error).isEmpty());
        QVERIFY(error.isEmpty());
        // A quiet read uses up its whole time-out of 250 ms, no more and no less. The time passes
        // on the fake clock, so the test itself does not wait.
        QCOMPARE(rig.clock.nowMs() - before, 250);
        link.close();
        QCOMPARE(rig.backend.openHandles(), 0);
    }

    // ---- opening ------------------------------------------------------------
    void opensAndIdentifies()
    {
        // The default identity must pass through the decoder into DeviceInfo, and the setters must
        // then keep to the limits read from it.
        FakeKeldorRig rig;
        rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QString error;
        QVERIFY2(device.open(QString(), &error), qPrintable(error));
        QVERIFY(device.isKeldor());
        QVERIFY(device.isTwoPort());
        QCOMPARE(device.serialNumber(), QStringLiteral("KD0001"));
        const DeviceInfo info = device.info();
        QCOMPARE(info.name, QStringLiteral("Keldor"));
        QCOMPARE(info.maxPoints, 4501);
        QCOMPARE(info.minHz, 1e6);
        QCOMPARE(info.maxHz, 6e9);
        QCOMPARE(info.sweepMaxHz, 6e9);
        // The field names differ from those in the firmware checks: variant holds the revision
        // letter, and hardwareRevision holds the hardware ID 0xE1.
        QCOMPARE(info.variant, int('B'));
        QCOMPARE(info.hardwareRevision, 0xE1);
        QCOMPARE(info.protocol, 14);
        QVERIFY(info.binaryProtocol);
        QCOMPARE(info.minPowerDbm, -40.0);
        QCOMPARE(device.ifBandwidth(), 1000);
        QCOMPARE(device.powerDbm(), -10.0);
        QCOMPARE(device.temperature(), 42.0);
        QCOMPARE(device.ifBandwidthOptions(), QList<int>({10, 100, 300, 1000, 3000, 10000, 20000, 50000}));
        // Out-of-range bandwidths are clamped, not refused: 0 becomes the minimum of 10 and 100000
        // becomes the maximum of 50000.
        device.setIfBandwidth(0);
        QCOMPARE(device.ifBandwidth(), 10);
        device.setIfBandwidth(100000);
        QCOMPARE(device.ifBandwidth(), 50000);
        // NaN compares false with both limits, so clamping alone would let it through. The setter
        // has to ignore it and keep -10 dBm.
        device.setPowerDbm(qQNaN());
        QCOMPARE(device.powerDbm(), -10.0);
        device.setPowerDbm(5);
        QCOMPARE(device.powerDbm(), 0.0);
        QString text;
        QVERIFY(!device.screenshot(nullptr, &text));
        QCOMPARE(text, QStringLiteral("Keldor does not provide a screen capture."));
        QVERIFY(!device.setClock(0, &text));
        QCOMPARE(text, QStringLiteral("Keldor has no clock to synchronise."));
        device.close();
        QVERIFY(!device.isOpen());
        QCOMPARE(rig.backend.openHandles(), 0);
    }

    // Start values are -10 dBm and 1000 Hz, moved to the nearest limit when the device does not
    // allow them. Powers are given in hundredths of a dBm, so -3000 means -30 dBm.
    void defaultsWithinTheDeviceLimits_data()
    {
        QTest::addColumn<int>("minCdbm");
        QTest::addColumn<int>("maxCdbm");
        QTest::addColumn<int>("minIfHz");
        QTest::addColumn<int>("maxIfHz");
        QTest::addColumn<double>("powerDbm");
        QTest::addColumn<int>("ifHz");
        QTest::newRow("defaults inside") << -3000 << 500 << 10 << 50000 << -10.0 << 1000;
        // The minimums of -5 dBm and 2000 Hz lie above both start values and lift them. In the
        // next row the maximums of -20 dBm and 500 Hz pull them down.
        QTest::newRow("minimums above") << -500 << 500 << 2000 << 50000 << -5.0 << 2000;
        QTest::newRow("maximums below") << -4000 << -2000 << 10 << 500 << -20.0 << 500;
    }

    void defaultsWithinTheDeviceLimits()
    {
        QFETCH(int, minCdbm);
        QFETCH(int, maxCdbm);
        QFETCH(int, minIfHz);
        QFETCH(int, maxIfHz);
        QFETCH(double, powerDbm);
        QFETCH(int, ifHz);
        FakeKeldorRig rig;
        FakeKeldorIdentity id;
        id.minPowerCdbm = qint16(minCdbm);
        id.maxPowerCdbm = qint16(maxCdbm);
        id.minIfHz = quint32(minIfHz);
        id.maxIfHz = quint32(maxIfHz);
        rig.addKeldor(id);
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        QCOMPARE(device.info().minPowerDbm, minCdbm / 100.0);
        QCOMPARE(device.info().maxPowerDbm, maxCdbm / 100.0);
        QCOMPARE(device.powerDbm(), powerDbm);
        QCOMPARE(device.ifBandwidth(), ifHz);
        // Uses the maximum of this device, not a fixed one: the first row allows 5 dBm, above the
        // 0 dBm of the default identity.
        device.setPowerDbm(100);
        QCOMPARE(device.powerDbm(), maxCdbm / 100.0);
    }

    // Every row starts again from the good identity and breaks a single rule, so a refusal can be
    // traced to that rule. A new row has to reset id in the same way.
    void implausibleCapabilitiesRefused_data()
    {
        QTest::addColumn<FakeKeldorIdentity>("identity");
        const FakeKeldorIdentity good;
        FakeKeldorIdentity id = good;
        id.maxPoints = 1;
        QTest::newRow("one point") << id;
        id = good;
        id.minHz = id.maxHz + 1;
        QTest::newRow("frequencies reversed") << id;
        id = good;
        id.minIfHz = 0;
        QTest::newRow("IF bandwidth 0") << id;
        id = good;
        id.minIfHz = id.maxIfHz + 1;
        QTest::newRow("IF bandwidths reversed") << id;
        id = good;
        // This is 2^31, one more than a 32-bit int can hold. The driver hands bandwidths out as
        // int, so a larger limit would not survive the conversion.
        id.maxIfHz = 2147483648u;
        QTest::newRow("IF bandwidth beyond int") << id;
        id = good;
        // One hundredth of a dBm is enough, because the default maximum is 0 dBm.
        id.minPowerCdbm = 1;
        QTest::newRow("powers reversed") << id;
        id = good;
        id.ports = 1;
        QTest::newRow("one port") << id;
    }

    // Capabilities can be read only over an open link, so the refusal comes after the handle was
    // acquired and open() has to release it again.
    void implausibleCapabilitiesRefused()
    {
        QFETCH(FakeKeldorIdentity, identity);
        FakeKeldorRig rig;
        rig.addKeldor(identity);
        KeldorDevice device(&rig.clock, &rig.backend);
        QString error;
        QVERIFY(!device.open(QString(), &error));
        QCOMPARE(error, QStringLiteral("Invalid Keldor sweep capabilities."));
        QVERIFY(!device.isOpen());
        QCOMPARE(rig.backend.openHandles(), 0);
    }

    // A device with another protocol may be opened, as that is what makes a firmware update
    // possible, but its limits are not adopted and sweeping is refused.
    void olderProtocolOpensButCannotSweep()
    {
        FakeKeldorRig rig;
        FakeKeldorIdentity id;
        id.protocol = 13;
        // Limits unlike the defaults, so that taking them would show.
        id.minPowerCdbm = -3000;
        id.maxPowerCdbm = 500;
        rig.addKeldor(id);
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        QCOMPARE(device.deviceProtocol(), 13);
        // Zero points marks the sweep limits as unknown. The power range stays at the built-in -40
        // to 0 dBm instead of the -30 to 5 dBm set above.
        QCOMPARE(device.info().maxPoints, 0);
        QCOMPARE(device.info().minPowerDbm, -40.0);
        QCOMPARE(device.info().maxPowerDbm, 0.0);
        // Has no effect, although a protocol 14 device with the default limits would accept 10.
        device.setIfBandwidth(10);
        QCOMPARE(device.ifBandwidth(), 1000);
        QString error;
        QVERIFY(device.sweep(StartHz, StopHz, 11, &error).isEmpty());
        QCOMPARE(error,
                 QStringLiteral("Keldor protocol 13 cannot sweep with host protocol 14. Update the device "
                                "firmware first."));
    }

    // ---- sweeping -----------------------------------------------------------
    void sweepsEqualTheModel_data()
    {
        // Enums travel through the table as int, which needs no metatype declaration. The test
        // casts them back.
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("failure");
        // The count tells which points the driver took in. Repeated gives 1 + 7 = 8 and a restart
        // after 0..3 gives 4 + 7 = 11, but the leftovers 5 and 6 before index 0 are not counted.
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("badChecksums");
        QTest::newRow("in order") << int(Order::InOrder) << 0 << int(Failure::None) << 7 << 0;
        QTest::newRow("reordered") << int(Order::Reordered) << 0 << int(Failure::None) << 7 << 0;
        // A second index 0 starts the collection again.
        QTest::newRow("repeated") << int(Order::Repeated) << 0 << int(Failure::None) << 8 << 0;
        QTest::newRow("leftover 5, 6 before 0") << int(Order::StartMidway) << 5 << int(Failure::None) << 7 << 0;
        QTest::newRow("restart after 0..3") << int(Order::RestartAfter) << 4 << int(Failure::None) << 11 << 0;
        QTest::newRow("CRC field 0") << int(Order::CrcZero) << 0 << int(Failure::None) << 7 << 0;
        // Three frames fail their checksum and are counted, yet all seven points still arrive and
        // the sweep succeeds.
        QTest::newRow("damaged frames") << int(Order::InOrder) << 0 << int(Failure::DamagedFrames) << 7 << 3;
        QTest::newRow("split frames") << int(Order::InOrder) << 0 << int(Failure::SplitFrames) << 7 << 0;
        // Bytes that arrived before a transfer timed out are kept.
        QTest::newRow("time-out mid frame") << int(Order::InOrder) << 0 << int(Failure::TimeOutMidFrame) << 7 << 0;
    }

    void sweepsEqualTheModel()
    {
        QFETCH(int, order);
        QFETCH(int, startIndex);
        QFETCH(int, failure);
        QFETCH(int, records);
        QFETCH(int, badChecksums);
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        // Order and failure are set after open(), so the identification exchange runs undisturbed
        // and only the sweep meets them.
        fake->setOrder(Order(order), startIndex);
        fake->setFailure(Failure(failure));
        QString error;
        const QList<SweepPoint> points = device.sweep(StartHz, StopHz, 7, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(sameAsModel(points, StartHz, StopHz, 7));
        QCOMPARE(device.transportStats()->records, records);
        QCOMPARE(device.transportStats()->badChecksums, badChecksums);
        QVERIFY(!device.isLost());
    }

    // Point counts are clamped to 2..4501: asking for 1 gives 2, and 10000 gives 4501. Settings
    // equal to the last ones sent are left out, while every sweep still sends its own trigger.
    void pointCountsAndResentSettings()
    {
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        QString error;
        QCOMPARE(device.sweep(StartHz, StopHz, 1, &error).size(), 2);
        QCOMPARE(device.sweep(StartHz, StopHz, 10000, &error).size(), 4501);
        QCOMPARE(device.sweep(StartHz, StopHz, 10000, &error).size(), 4501);
        const QList<KeldorSweepSettings> sent = fake->settingsReceived();
        QCOMPARE(sent.size(), 2); // the third sweep repeats the second's settings
        QCOMPARE(int(sent.at(0).points), 2);
        QCOMPARE(int(sent.at(1).points), 4501);
        QCOMPARE(int(sent.at(1).powerCdbm), -1000);
        QCOMPARE(int(sent.at(1).triggered), 1);
        QCOMPARE(fake->triggers(), 3);
        // The statistics add up over the life of the link: 2 points from the first sweep and 4501
        // from each of the other two make 9004.
        QCOMPARE(device.transportStats()->records, 2 + 4501 * 2);
    }

    // The connection is checked before the range. The three ranges then start below 1 MHz, end
    // above 6 GHz, and run backwards.
    void rangeOutsideTheDevice()
    {
        FakeKeldorRig rig;
        rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QString error;
        QVERIFY(device.sweep(StartHz, StopHz, 11, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Not connected"));
        QVERIFY(device.open(QString(), nullptr));
        for (const auto &range : {std::pair(1e5, 1e9), std::pair(1e6, 7e9), std::pair(2e9, 1e9)}) {
            QVERIFY(device.sweep(range.first, range.second, 11, &error).isEmpty());
            QCOMPARE(error, QStringLiteral("The sweep range exceeds Keldor capabilities."));
        }
    }

    // Two triggered attempts pass without an answer, each costing TriggerWaitMs. The driver then
    // sends the settings a third time with triggered at 0 and collects from the free-running
    // device.
    void deviceWithoutTriggers()
    {
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        fake->setFailure(Failure::IgnoreTriggers);
        // The free-running stream begins at index 7, so points 7 to 10 come before the first index
        // 0 and must not end up in the result.
        fake->setOrder(Order::StartMidway, 7);
        device.setContinuous(true);
        const qint64 before = rig.clock.nowMs();
        QString error;
        QVERIFY(sameAsModel(device.sweep(StartHz, StopHz, 11, &error), StartHz, StopHz, 11));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(rig.clock.nowMs() - before >= 2 * KeldorDevice::TriggerWaitMs);
        const QList<KeldorSweepSettings> sent = fake->settingsReceived();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(int(sent.at(0).triggered), 1);
        QCOMPARE(int(sent.at(1).triggered), 1);
        QCOMPARE(int(sent.at(2).triggered), 0);
        QCOMPARE(fake->triggers(), 2);
        // Later sweeps pick the free-running device up and never trigger.
        QVERIFY(sameAsModel(device.sweep(StartHz, StopHz, 11, &error), StartHz, StopHz, 11));
        QVERIFY(sameAsModel(device.sweep(StartHz, StopHz, 11, &error), StartHz, StopHz, 11));
        QCOMPARE(fake->triggers(), 2);
        QCOMPARE(fake->settingsReceived().size(), 3);
    }

    // The lost flag separates a refusal or missing acknowledgement, after which the link is still
    // considered usable, from a sweep that falls silent or a failed read.
    void failures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("lost");
        QTest::newRow("nack") << int(Failure::NackSettings) << "Keldor rejected sweep settings." << false;
        QTest::newRow("silent after ack") << int(Failure::SilentAfterAck) << "Keldor sweep timed out." << true;
        QTest::newRow("silent before ack")
            << int(Failure::SilentBeforeAck) << "Timeout waiting for Keldor packet." << false;
        QTest::newRow("vanishes") << int(Failure::VanishAfterPoints) << "WinUSB read failed (error 1167)." << true;
    }

    void failures()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        QFETCH(bool, lost);
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        // Vanishing needs a point count, so it is set through its own call: the device disappears
        // after three of the eleven points.
        if (Failure(failure) == Failure::VanishAfterPoints)
            fake->setVanishAfter(3);
        else
            fake->setFailure(Failure(failure));
        QString error;
        // The points that did arrive are discarded. An interrupted sweep yields an empty list, not
        // a shorter one.
        QVERIFY(device.sweep(StartHz, StopHz, 11, &error).isEmpty());
        QCOMPARE(error, message);
        QCOMPARE(device.isLost(), lost);
    }

    void cancellingSendsIdle_data()
    {
        QTest::addColumn<int>("sweepsBefore");
        QTest::newRow("first sweep") << 0;
        // The settings are not sent again: only the trigger starts the device.
        QTest::newRow("repeated triggered sweep") << 1;
    }

    void cancellingSendsIdle()
    {
        QFETCH(int, sweepsBefore);
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        for (int i = 0; i < sweepsBefore; ++i)
            QCOMPARE(device.sweep(StartHz, StopHz, 11, nullptr).size(), 11);
        // The stall position counts points since the fake was created. After one earlier sweep of
        // 11 it is 15, which is again four points into the next sweep.
        fake->setStallAfter(fake->datapointsDelivered() + 4);
        int partialSize = 0;
        device.setPartialCallbacks([&](const QList<SweepPoint> &p) { partialSize = int(p.size()); },
                                   [](int) { return true; });
        const qint64 start = rig.clock.nowMs();
        // The check turns true while the device is stalled, so the driver must poll it while
        // waiting for data and not only when a point arrives.
        device.setCancelCheck([&] { return rig.clock.nowMs() > start + 2000; });
        QString error;
        QVERIFY(device.sweep(StartHz, StopHz, 11, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Sweep cancelled."));
        // The four points reached the partial callback even though the cancelled sweep returns
        // nothing.
        QCOMPARE(partialSize, 4);
        // Idle has to be the last packet, or the device would remain in the sweep that the host
        // has given up.
        QCOMPARE(fake->received().last(), KeldorPacketType::Idle);
        QVERIFY(!device.isLost());
    }

    // Hardware 1 keeps its temperature in byte 3 and needs 4 status bytes; 0xE1 keeps it in byte 1
    // and needs 2. A shorter status gives -1000, which cannot be mistaken for a reading.
    void statusTemperature_data()
    {
        QTest::addColumn<int>("hardwareId");
        QTest::addColumn<int>("statusSize");
        QTest::addColumn<double>("temperature");
        QTest::newRow("hardware 1, byte 3") << 1 << 4 << 37.0;
        QTest::newRow("hardware 1, 2 bytes") << 1 << 2 << -1000.0;
        QTest::newRow("other hardware, byte 1") << 0xE1 << 2 << 37.0;
        QTest::newRow("other hardware, 1 byte") << 0xE1 << 1 << -1000.0;
    }

    void statusTemperature()
    {
        QFETCH(int, hardwareId);
        QFETCH(int, statusSize);
        QFETCH(double, temperature);
        FakeKeldorRig rig;
        FakeKeldorIdentity id;
        id.hardwareId = quint8(hardwareId);
        id.temperature = 37;
        id.statusSize = statusSize;
        rig.addKeldor(id);
        KeldorDevice device(&rig.clock, &rig.backend);
        QVERIFY(device.open(QString(), nullptr));
        QCOMPARE(device.temperature(), temperature);
    }

    void closeSendsIdle()
    {
        FakeKeldorRig rig;
        FakeKeldor *fake = rig.addKeldor();
        // Held by pointer so that the destructor can run in the middle of the test, while the rig
        // is still there to be examined.
        auto device = std::make_unique<KeldorDevice>(&rig.clock, &rig.backend);
        QVERIFY(device->open(QStringLiteral("KD0001"), nullptr));
        // Taken after open(), so the difference of one belongs to close() and not to anything sent
        // while opening.
        const int idles = countOf(fake->received(), KeldorPacketType::Idle);
        device->close();
        QCOMPARE(countOf(fake->received(), KeldorPacketType::Idle), idles + 1);
        QVERIFY(device->open(QStringLiteral("KD0001"), nullptr));
        const int before = int(fake->received().size());
        device.reset(); // the destructor sends nothing
        QCOMPARE(int(fake->received().size()), before);
        // Although it sends no packet, the destructor must still give its handle back.
        QCOMPARE(rig.backend.openHandles(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKeldorDevice)
#include "tst_keldordevice.moc"
