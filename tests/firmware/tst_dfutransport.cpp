// Listing DFU devices and opening them through each driver, against the fake
// USB backend that checks every request block.
#include "firmware/dfudevice.h"
#include "tests/support/dfutestbench.h"

#include <QtTest>

namespace {

// The rows of stallFlag_data() come from this list, and two more tests borrow that table, so a
// name added here runs through three tests. openEachDriver_data() spells out its own rows because
// the expected calls differ by driver.
const QStringList drivers = {"WinUSB", "libusbK", "libusb0", "STTub30"};

// Fills in what a listing reads and leaves the model pointer alone. A caller that needs the entry
// to follow a simulated device, as listing() does for its last one, sets `model` afterwards.
FakeUsbBackend::Device plainDevice(const QString &instanceId, const QStringList &ids, const QString &service,
                                   const QString &friendly, const QString &description)
{
    FakeUsbBackend::Device d;
    d.record = {instanceId, ids, service, friendly, description};
    return d;
}

// Taking ints lets values above 127, such as 0xFE, stand in a braced list without a narrowing
// error, and zero bytes are kept where a C string would end. The cast keeps the low eight bits of
// each value.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data builds the
// table for the slot it is named after, which then runs once per row and gets init and cleanup
// around each run if the class has them.
class TestDfuTransport : public QObject {
    Q_OBJECT

private slots:
    void listing();
    void listingFails();
    void realBackendListsNothing();
    void openEachDriver_data();
    void openEachDriver();
    void openFailures_data();
    void openFailures();
    void libusb0TakesFirstNumberedDevice();
    void stallFlag_data();
    void stallFlag();
    void shortAndFailedTransfers_data();
    void shortAndFailedTransfers();
    void deviceWithoutLayoutString_data();
    void deviceWithoutLayoutString();
    void interfaceStringIndex_data();
    void interfaceStringIndex();
    void stringDescriptorText_data();
    void stringDescriptorText();
    void errorTexts();
};

void TestDfuTransport::listing()
{
    FakeUsbBackend backend;
    backend.addDevice(plainDevice("USB\\VID_046D&PID_C52B\\1", {"USB\\VID_046D&PID_C52B"}, "HidUsb", "Receiver", ""));
    // This id is in lower case and carries a revision suffix, so the match has to ignore case and
    // cannot demand that the whole id be equal. The receiver before it has other ids and must be
    // passed over.
    backend.addDevice(plainDevice("USB\\VID_0483&PID_DF11\\A", {"usb\\vid_0483&pid_df11&rev_2200"}, "WinUSB",
                                  "DFU in FS Mode", "STM32  BOOTLOADER"));
    // The DFU id is the second of the two, so looking at the first hardware id alone would lose
    // this device. With no service and no friendly name it also covers the "no" service and the
    // fallback to the description.
    backend.addDevice(plainDevice("USB\\VID_0483&PID_DF11\\B", {"USB\\COMPOSITE", "USB\\VID_0483&PID_DF11"}, "", "",
                                  "STM32  BOOTLOADER"));
    // With neither a friendly name nor a description the device is still listed, under an empty
    // name.
    backend.addDevice(plainDevice("USB\\VID_0483&PID_DF11\\C", {"USB\\VID_0483&PID_DF11"}, "libusb0", "", ""));
    FakeUsbBackend::Device left =
        plainDevice("USB\\VID_0483&PID_DF11\\D", {"USB\\VID_0483&PID_DF11"}, "WinUSB", "", "");
    FakeClock clock;
    SimulatedDfuSeDevice leaving(&clock);
    leaving.setLeave(SimulatedDfuSeDevice::Leave::DetachAtOnce);
    // The link to the model is what lets the second listing notice that this device has gone.
    left.model = &leaving;
    backend.addDevice(left);

    QList<DfuDevice> devices = listDfuDevices(&backend);
    // Four of the five entries match, and they keep the order in which they were added, so index 0
    // is device A and not the receiver.
    QCOMPARE(devices.size(), 4);
    QCOMPARE(devices.at(0).instanceId, QString("USB\\VID_0483&PID_DF11\\A"));
    QCOMPARE(devices.at(0).service, QString("WinUSB"));
    QCOMPARE(devices.at(0).name, QString("DFU in FS Mode")); // friendly name first
    QCOMPARE(devices.at(1).service, QString("no"));
    QCOMPARE(devices.at(1).name, QString("STM32  BOOTLOADER"));
    QCOMPARE(devices.at(2).name, QString());

    // A device that has left the bus is no longer listed.
    QByteArray reply;
    // The explicit length keeps the zero bytes; without it the array would end after 0x21. The
    // command sets the address 0x08000000, low byte first.
    const QByteArray setAddress("\x21\x00\x00\x00\x08", 5);
    // This is the DfuSe leave sequence: set the address, poll the status twice, send an empty
    // download, and poll once more to trigger the leave. In the DFU protocol request 1 is a
    // download and request 3 a status read. Just the packet of length 5 has data to send.
    for (const UsbSetupPacket &setup :
         {UsbSetupPacket{0x21, 1, 0, 0, 5}, UsbSetupPacket{0xA1, 3, 0, 0, 6}, UsbSetupPacket{0xA1, 3, 0, 0, 6},
          UsbSetupPacket{0x21, 1, 0, 0, 0}, UsbSetupPacket{0xA1, 3, 0, 0, 6}})
        leaving.control(setup, setup.length == 5 ? setAddress : QByteArray(), &reply);
    QVERIFY(leaving.hasLeft());
    devices = listDfuDevices(&backend);
    QCOMPARE(devices.size(), 3);
}

// A failed enumeration comes back as an empty list, so from the list alone a caller cannot tell it
// from having no device attached.
void TestDfuTransport::listingFails()
{
    DfuTestBench bench;
    bench.backend.setListingFails(true);
    QVERIFY(listDfuDevices(bench.usb()).isEmpty());
}

void TestDfuTransport::realBackendListsNothing()
{
    bool ok = false;
    // This test asks the machine it runs on. A board that really is in DFU mode would be listed
    // and fail the check below, so the test is skipped then.
    for (const UsbDeviceRecord &d : systemUsbBackend()->presentDevices(&ok)) {
        if (d.hardwareIds.join(' ').contains("VID_0483&PID_DF11", Qt::CaseInsensitive))
            QSKIP("a device in DFU mode is attached");
    }
    QVERIFY(listDfuDevices().isEmpty());
}

void TestDfuTransport::openEachDriver_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QStringList>("expectedCalls");
    // The calls have to occur in this order, but others may come between them, so a row names just
    // the ones that matter. The lower-case row needs no more than the first to show that the
    // driver name is matched without regard to case.
    QTest::newRow("WinUSB") << "WinUSB" << QStringList{"winusb-init", "pipe-timeout 0 5000"};
    QTest::newRow("winusb in lower case") << "winusb" << QStringList{"winusb-init"};
    QTest::newRow("libusbK") << "libusbK" << QStringList{"ioctl 0x222004", "ioctl 0x222054"};
    // This driver's devices are opened by number, starting at 0001, so the open itself is part of
    // what is expected.
    QTest::newRow("libusb0") << "libusb0"
                             << QStringList{"open \\\\.\\libusb0-0001", "ioctl 0x222024", "ioctl 0x222004",
                                            "ioctl 0x222054"};
    QTest::newRow("STTub30") << "STTub30" << QStringList{"ioctl 0x222010"};
}

void TestDfuTransport::openEachDriver()
{
    QFETCH(QString, service);
    QFETCH(QStringList, expectedCalls);
    DfuTestBench bench(service);
    {
        // The stale text shows that a successful open clears the caller's error string. The
        // enclosing block ends the transport's life before the handles are counted.
        QString error = "stale";
        std::unique_ptr<DfuTransport> transport = openDfuTransport(bench.dfuDevice(), &error, bench.usb());
        QVERIFY2(transport, qPrintable(error));
        QCOMPARE(error, QString());
        QCOMPARE(transport->interfaceString(), QString("@Internal Flash  /0x08000000/64*002Kg"));

        QByteArray status;
        QVERIFY(transport->controlIn(3, 0, 6, &status));
        // The six bytes are the DFU status reply: status 0, a poll delay of three bytes, state 2
        // (idle) at index 4 and a string index. Code that needs the state needs at least five
        // bytes.
        QCOMPARE(status, bytes({0, 0, 0, 0, 2, 0}));
        // The command sets the address 0x08000800: after 0x21 the bytes 00 08 00 08 are read low
        // byte first.
        QVERIFY(transport->controlOut(1, 0, bytes({0x21, 0x00, 0x08, 0x00, 0x08})));
        // A download without data has no data stage, a separate case for a driver's request block.
        // It has to succeed too, because leaving DFU mode depends on it.
        QVERIFY(transport->controlOut(6, 0, QByteArray()));
        QVERIFY(transport->lastError.isEmpty());
        QVERIFY(!transport->stalled);
    }
    QCOMPARE(bench.backend.openHandles(), 0); // the transport closed what it opened
    QCOMPARE(bench.backend.violations(), QStringList());
    const QStringList calls = bench.backend.calls();
    // The search resumes at the entry just found, which is what enforces the order. That entry is
    // looked at again, so a list that named the same call twice in a row would be satisfied by one
    // occurrence.
    int from = 0;
    for (const QString &call : expectedCalls) {
        from = calls.indexOf(call, from);
        QVERIFY2(from >= 0, qPrintable(call + " missing from " + calls.join(", ")));
    }
    // Every DFU request reached the device as the class request it was.
    const QList<SimulatedDfuSeDevice::Request> log = bench.device.requests();
    // The log also holds other requests, such as the status read above, hence a search and not a
    // comparison of the whole log. Type 0x21 is a class request to an interface, from host to
    // device.
    QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const SimulatedDfuSeDevice::Request &r) {
        return r.requestType == 0x21 && r.request == 1 && r.data == bytes({0x21, 0x00, 0x08, 0x00, 0x08});
    }));
}

void TestDfuTransport::openFailures_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("setup"); // 0 as registered, 1 no interface GUID, 2 refused (5), 3 unknown error, 4 other ids
    QTest::addColumn<QString>("message");
    // The placeholder takes the service as the listing reports it, so a device without a driver
    // appears as 'no' and not as an empty pair of quotes.
    const QString unsupported = "The DFU device uses the '%1' driver, which the app cannot talk to. Install "
                                "the WinUSB driver for it, e.g. with STM32CubeProgrammer or Zadig.";
    const QString refused = "Access denied. Is another program using the DFU device?";
    QTest::newRow("no driver") << "" << 0 << unsupported.arg("no");
    QTest::newRow("serial driver") << "usbser" << 0 << unsupported.arg("usbser");
    QTest::newRow("WinUSB without interface GUID")
        << "WinUSB" << 1 << "no device interface registered by the WinUSB driver";
    QTest::newRow("libusbK without interface GUID")
        << "libusbK" << 1 << "no device interface registered by the libusbK driver";
    QTest::newRow("WinUSB held by another program") << "WinUSB" << 2 << refused;
    QTest::newRow("libusbK held by another program") << "libusbK" << 2 << refused;
    QTest::newRow("STTub30 held by another program") << "STTub30" << 2 << refused;
    // An error number without a known text falls back to the bare number.
    QTest::newRow("WinUSB, error without text") << "WinUSB" << 3 << "error 4242";
    QTest::newRow("STTub30 without interface") << "STTub30" << 1 << "the STTub30 device was not found";
    // The refusal is not passed on for this driver: its devices are looked for by number, and one
    // that cannot be opened ends in the same message as no match at all.
    QTest::newRow("libusb0 refused") << "libusb0" << 2 << "the libusb-win32 device was not found";
    QTest::newRow("libusb0 with other ids") << "libusb0" << 4 << "the libusb-win32 device was not found";
}

void TestDfuTransport::openFailures()
{
    QFETCH(QString, service);
    QFETCH(int, setup);
    QFETCH(QString, message);
    FakeClock clock;
    SimulatedDfuSeDevice device(&clock);
    FakeUsbBackend backend;
    FakeUsbBackend::Device d = FakeUsbBackend::dfuDevice(service, &device);
    // The record stays as it was, so the device is still listed and the failure comes from the
    // open.
    if (setup == 1) {
        d.properties.clear();
        d.interfaces.clear();
    }
    d.openError = setup == 2 ? 5 : setup == 3 ? 4242 : 0;
    // This changes what the simulated device answers but not its record. It is therefore listed
    // under the DFU ids and turned down once it has been opened and asked.
    if (setup == 4)
        device.setIds(0x1209, 0x4121);
    backend.addDevice(d);
    const QList<DfuDevice> listed = listDfuDevices(&backend);
    QCOMPARE(listed.size(), 1);
    QString error;
    // A failed open returns a null pointer. The handle count below matters for the rows that get
    // as far as opening something, such as the one with other ids, which must close it again.
    QVERIFY(!openDfuTransport(listed.first(), &error, &backend));
    QCOMPARE(error, message);
    QCOMPARE(backend.openHandles(), 0);
    QCOMPARE(backend.violations(), QStringList());
}

// Numbers are tried upwards from 1, and the first device that reports the DFU ids is taken,
// whichever list entry was asked for. The three layout texts are how the test sees which one it
// got.
void TestDfuTransport::libusb0TakesFirstNumberedDevice()
{
    FakeClock clock;
    SimulatedDfuSeDevice other(&clock), second(&clock), first(&clock);
    other.setIds(0x1209, 0x4121); // some other libusb0 device at number 1
    first.setLayoutText("@Internal Flash  /0x08000000/01*001Kg");
    second.setLayoutText("@Internal Flash  /0x08000000/02*001Kg");
    FakeUsbBackend backend;
    // The last argument is the device number. Adding them as 3, 2, 1 makes the order of the list
    // disagree with the order of the numbers.
    backend.addDevice(FakeUsbBackend::dfuDevice("libusb0", &second, 3));
    backend.addDevice(FakeUsbBackend::dfuDevice("libusb0", &first, 2));
    FakeUsbBackend::Device foreign = FakeUsbBackend::dfuDevice("libusb0", &other, 1);
    // Its record gets the other ids too, so it is missing from the list, yet it still occupies
    // number 1 and has to be opened, asked and closed first.
    foreign.record.hardwareIds = {"USB\\VID_1209&PID_4121"};
    backend.addDevice(foreign);

    const QList<DfuDevice> listed = listDfuDevices(&backend);
    QCOMPARE(listed.size(), 2);
    QString error;
    // The device chosen is number 3, but number 2 is the first with the DFU ids.
    std::unique_ptr<DfuTransport> transport = openDfuTransport(listed.first(), &error, &backend);
    QVERIFY(transport);
    QCOMPARE(transport->interfaceString(), QString("@Internal Flash  /0x08000000/01*001Kg"));
    // The handle to the wrong device is closed before the next number is tried.
    QCOMPARE(backend.calls().mid(0, 3), (QStringList{"open \\\\.\\libusb0-0001", "ioctl 0x222024", "close"}));
    transport.reset();
}

// The flag is expected from WinUSB alone; through the other three a stall shows up as an ordinary
// failure. Code using a transport cannot take a false flag as proof that nothing stalled.
void TestDfuTransport::stallFlag_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("flags");
    for (const QString &driver : drivers)
        QTest::newRow(qPrintable(driver)) << driver << (driver == "WinUSB");
}

void TestDfuTransport::stallFlag()
{
    QFETCH(QString, service);
    QFETCH(bool, flags);
    DfuTestBench bench(service);
    std::unique_ptr<DfuTransport> transport = bench.open();
    QVERIFY(transport);
    // The fault hits one status request, so the second read below succeeds.
    bench.device.injectFault(SimulatedDfuSeDevice::Fault::StallStatus);
    QByteArray status;
    QVERIFY(!transport->controlIn(3, 0, 6, &status));
    QCOMPARE(transport->stalled, flags);
    QCOMPARE(transport->lastError, QString("The device did not accept the request."));
    // A successful transfer clears `stalled` but leaves `lastError` standing. Whether a call
    // worked is told by its return value, not by an empty error text.
    QVERIFY(transport->controlIn(3, 0, 6, &status));
    QVERIFY(!transport->stalled);
    QCOMPARE(transport->lastError, QString("The device did not accept the request.")); // kept
}

// The same rows serve again. The `flags` column goes unread here, which Qt Test allows.
void TestDfuTransport::shortAndFailedTransfers_data()
{
    stallFlag_data();
}

void TestDfuTransport::shortAndFailedTransfers()
{
    QFETCH(QString, service);
    DfuTestBench bench(service);
    std::unique_ptr<DfuTransport> transport = bench.open();
    QVERIFY(transport);
    bench.device.injectFault(SimulatedDfuSeDevice::Fault::ShortStatus);
    QByteArray status;
    // A short reply counts as success and the array is cut to what arrived, here 3 of 6 bytes.
    // Callers must check the size before they read the state at index 4.
    QVERIFY(transport->controlIn(3, 0, 6, &status));
    QCOMPARE(status.size(), 3);
    bench.device.injectFault(SimulatedDfuSeDevice::Fault::FailDownload);
    QVERIFY(!transport->controlOut(1, 0, bytes({0x21, 0, 0, 0, 8})));
    QCOMPARE(transport->lastError, QString("The USB transfer timed out."));
    // A timeout is not a stall, so the flag stays false with WinUSB as well.
    QVERIFY(!transport->stalled);
    QCOMPARE(bench.backend.violations(), QStringList());
}

void TestDfuTransport::deviceWithoutLayoutString_data()
{
    stallFlag_data();
}

void TestDfuTransport::deviceWithoutLayoutString()
{
    QFETCH(QString, service);
    DfuTestBench bench(service);
    // Opening does not depend on the layout string. A device without one gives an empty
    // interfaceString(), and it is up to the caller to cope with that.
    bench.device.setLayoutText(QString());
    std::unique_ptr<DfuTransport> transport = bench.open();
    QVERIFY(transport);
    QCOMPARE(transport->interfaceString(), QString());
    QCOMPARE(bench.backend.violations(), QStringList());
}

void TestDfuTransport::interfaceStringIndex_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<int>("index");
    // The total length in this header says 36 while the longest row has 27 bytes, so the walk has
    // to be bounded by the bytes present and not by that field.
    const QByteArray config = bytes({9, 2, 36, 0, 1, 1, 0, 0x80, 50});
    const QByteArray alt1 = bytes({9, 4, 0, 1, 0, 0xFE, 1, 2, 5});
    const QByteArray alt0 = bytes({9, 4, 0, 0, 0, 0xFE, 1, 2, 4});
    // Byte 2 of an interface descriptor is its number, byte 3 the alternate setting and byte 8 the
    // string index. The walk steps from 0 to 9, passes over alternate 1 with its string 5, steps
    // to 18 and returns 4.
    QTest::newRow("alternate 0 after 1") << config + alt1 + alt0 << 4;
    QTest::newRow("alternate 0 without string") << config + bytes({9, 4, 0, 0, 0, 0xFE, 1, 2, 0}) << 0;
    QTest::newRow("interface 1 only") << config + bytes({9, 4, 1, 0, 0, 0xFE, 1, 2, 4}) << 0;
    // A descriptor of length 0 would not move the walk forward, so it must stop there. The good
    // descriptor behind it is out of reach and the result is 0.
    QTest::newRow("zero length ends the walk") << config + bytes({0, 4, 0, 0, 0, 0, 0, 0, 0}) + alt0 << 0;
    // Its length byte says 9 but 8 bytes are left, and the missing one is the string index itself.
    QTest::newRow("truncated interface") << config + alt0.left(8) << 0;
    // 0 can stand for "no string" because USB reserves string index 0 for the language table.
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestDfuTransport::interfaceStringIndex()
{
    QFETCH(QByteArray, configuration);
    QFETCH(int, index);
    QCOMPARE(findInterfaceStringIndex(configuration), index);
}

void TestDfuTransport::stringDescriptorText_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<QString>("text");
    // Byte 0 is the length of the whole descriptor, byte 1 the type, 3 for a string, and the rest
    // is UTF-16 with the low byte first.
    QTest::newRow("plain") << bytes({8, 3, 'D', 0, 'F', 0, 'U', 0}) << "DFU";
    // The smaller of the stated length and the bytes at hand counts: 40 is cut to 8 here, and in
    // the next row 6 cuts 8 down to two characters.
    QTest::newRow("bLength beyond the bytes") << bytes({40, 3, 'D', 0, 'F', 0, 'U', 0}) << "DFU";
    QTest::newRow("bLength cuts") << bytes({6, 3, 'D', 0, 'F', 0, 'U', 0}) << "DF";
    QTest::newRow("odd byte dropped") << bytes({7, 3, 'D', 0, 'F', 0, 'U'}) << "DF";
    QTest::newRow("not a string") << bytes({8, 2, 'D', 0, 'F', 0, 'U', 0}) << "";
    // The header alone takes 2 bytes. A stated length below that must give an empty text, not a
    // negative count of characters.
    QTest::newRow("bLength 1") << bytes({1, 3, 'D', 0}) << "";
    QTest::newRow("one byte") << bytes({8}) << "";
    // AC 20 becomes 0x20AC; read the other way round it would be another character.
    QTest::newRow("non-Latin") << bytes({4, 3, 0xAC, 0x20}) << QString(QChar(0x20AC));
}

void TestDfuTransport::stringDescriptorText()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(QString, text);
    QCOMPARE(usbStringDescriptorText(descriptor), text);
}

void TestDfuTransport::errorTexts()
{
    QCOMPARE(windowsErrorText(5), QString("Access denied. Is another program using the DFU device?"));
    QCOMPARE(windowsErrorText(121), QString("The USB transfer timed out."));
    QCOMPARE(windowsErrorText(1167), QString("The device is not connected."));
    QCOMPARE(windowsErrorText(99999), QString("error 99999"));
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDfuTransport)
#include "tst_dfutransport.moc"
