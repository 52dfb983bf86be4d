// The libusb-1.0 backend on a machine without DFU devices, its error numbers
// and its refusals, and the system's backend that users fall back on.
#include "platform/libusbbackend.h"

#include <libusb.h>

#include <QtTest>

class TestLibUsbBackend : public QObject {
    Q_OBJECT

private slots:
    void listsNoDfuDevice();
    void errorNumbers_data();
    void errorNumbers();
    void refusals();
    void systemBackend();
};

void TestLibUsbBackend::listsNoDfuDevice()
{
    LibUsbBackend backend;
    bool ok = false;
    const QList<UsbDeviceRecord> devices = backend.presentDevices(&ok);
    for (const UsbDeviceRecord &d : devices) {
        QVERIFY(d.instanceId.startsWith("USB\\VID_"));
        QCOMPARE(d.service, QString("WinUSB"));
        QVERIFY(!d.hardwareIds.join(' ').contains("VID_0483&PID_DF11", Qt::CaseInsensitive));
    }
    if (!ok)
        QVERIFY(devices.isEmpty()); // no USB file system here: nothing listed
}

void TestLibUsbBackend::errorNumbers_data()
{
    QTest::addColumn<int>("libusbError");
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("stall") << int(LIBUSB_ERROR_PIPE) << UsbError::Stalled << "The device did not accept the request.";
    QTest::newRow("time-out") << int(LIBUSB_ERROR_TIMEOUT) << UsbError::TimedOut << "The USB transfer timed out.";
    QTest::newRow("gone") << int(LIBUSB_ERROR_NO_DEVICE) << UsbError::NotConnected << "The device is not connected.";
    QTest::newRow("access") << int(LIBUSB_ERROR_ACCESS) << UsbError::AccessDenied << "Access denied.";
    QTest::newRow("claimed elsewhere") << int(LIBUSB_ERROR_BUSY) << UsbError::AccessDenied << "Access denied.";
    QTest::newRow("not found") << int(LIBUSB_ERROR_NOT_FOUND) << UsbError::NotFound << "The device was not found.";
    QTest::newRow("i/o") << int(LIBUSB_ERROR_IO) << UsbError::IoError << "USB input/output error.";
    QTest::newRow("other") << int(LIBUSB_ERROR_OTHER) << UsbError::IoError << "USB input/output error.";
    QTest::newRow("success") << int(LIBUSB_SUCCESS) << UsbError::None << "";
}

void TestLibUsbBackend::errorNumbers()
{
    QFETCH(int, libusbError);
    QFETCH(quint32, number);
    QFETCH(QString, text);
    LibUsbBackend backend;
    QCOMPARE(LibUsbBackend::errorFromLibusb(libusbError), number);
    QCOMPARE(backend.errorText(number), text);
}

void TestLibUsbBackend::refusals()
{
    LibUsbBackend backend;
    quint32 error = 0;
    QCOMPARE(backend.openPath("\\\\?\\usb#vid_0483&pid_df11#9-9.9#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                              UsbOpenFlags{}, &error),
             UsbHandle(0));
    QCOMPARE(error, UsbError::NotFound);
    QCOMPARE(backend.openPath("\\\\.\\libusb0-0001", UsbOpenFlags{}, &error), UsbHandle(0));
    QCOMPARE(error, UsbError::NotFound);
    QVERIFY(!backend.ioControl(1, 0x222004, QByteArray(24, '\0'), 0, nullptr, &error));
    QCOMPARE(error, UsbError::InvalidFunction);
    QByteArray data;
    QVERIFY(!backend.controlTransfer(7, UsbSetupPacket{0xA1, 3, 0, 0, 6}, &data, &error));
    QCOMPARE(error, UsbError::InvalidParameter);
    QCOMPARE(backend.winUsbInitialize(7, &error), UsbHandle(0));
    QStringList values;
    QVERIFY(!backend.deviceProperty("USB\\VID_0483&PID_DF11\\9-9", "DeviceInterfaceGUIDs", &values));
    QVERIFY(backend.interfacePaths(QUuid::createUuid(), QString()).isEmpty());
}

void TestLibUsbBackend::systemBackend()
{
    UsbBackend *real = systemUsbBackend();
    QVERIFY(dynamic_cast<LibUsbBackend *>(real));
    QCOMPARE(systemUsbBackend(), real);
    LibUsbBackend other;
    QCOMPARE(usbBackendOr(&other), static_cast<UsbBackend *>(&other));
    QCOMPARE(usbBackendOr(nullptr), real);
}

QTEST_GUILESS_MAIN(TestLibUsbBackend)
#include "tst_libusbbackend.moc"
