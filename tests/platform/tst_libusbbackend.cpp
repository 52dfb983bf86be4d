// The libusb backend: its error numbers, and what it lists when no analyser
// is plugged in (or the machine gives no USB access at all).
#include "platform/libusbbackend.h"

#include <QtTest>
#include <libusb.h>

class TestLibUsbBackend : public QObject {
    Q_OBJECT

private slots:
    void errorNumbers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<quint32>("number");
        QTest::newRow("success") << int(LIBUSB_SUCCESS) << UsbError::None;
        QTest::newRow("time-out") << int(LIBUSB_ERROR_TIMEOUT) << UsbError::TimedOut;
        QTest::newRow("stall") << int(LIBUSB_ERROR_PIPE) << UsbError::Stalled;
        QTest::newRow("unplugged") << int(LIBUSB_ERROR_NO_DEVICE) << UsbError::NotConnected;
        QTest::newRow("no permission") << int(LIBUSB_ERROR_ACCESS) << UsbError::AccessDenied;
        QTest::newRow("interface claimed elsewhere") << int(LIBUSB_ERROR_BUSY) << UsbError::AccessDenied;
        QTest::newRow("not found") << int(LIBUSB_ERROR_NOT_FOUND) << UsbError::NotFound;
        QTest::newRow("no memory") << int(LIBUSB_ERROR_NO_MEM) << UsbError::NoMemory;
        QTest::newRow("bad parameter") << int(LIBUSB_ERROR_INVALID_PARAM) << UsbError::InvalidParameter;
        QTest::newRow("not supported") << int(LIBUSB_ERROR_NOT_SUPPORTED) << UsbError::NotSupported;
        QTest::newRow("overflow") << int(LIBUSB_ERROR_OVERFLOW) << UsbError::MoreData;
        QTest::newRow("interrupted") << int(LIBUSB_ERROR_INTERRUPTED) << UsbError::Aborted;
        QTest::newRow("i/o") << int(LIBUSB_ERROR_IO) << UsbError::IoError;
        QTest::newRow("other") << int(LIBUSB_ERROR_OTHER) << UsbError::IoError;
    }

    void errorNumbers()
    {
        QFETCH(int, code);
        QFETCH(quint32, number);
        QCOMPARE(LibUsbBackend::errorFromLibusb(code), number);
    }

    void noAnalyserListsNothing()
    {
        LibUsbBackend backend;
        for (const QUuid &cls : {usbDeviceInterfaceClass, QUuid(QStringLiteral("{dee824ef-729b-4a0e-9c14-b7117d33a817}"))}) {
            for (const QString &path : backend.interfacePaths(cls, QString())) {
                QVERIFY(!path.contains(QLatin1String("vid_1209&pid_4121"), Qt::CaseInsensitive));
                QVERIFY(!path.contains(QLatin1String("vid_0483&pid_4121"), Qt::CaseInsensitive));
                QVERIFY(!path.contains(QLatin1String("vid_0483&pid_564e"), Qt::CaseInsensitive));
            }
        }
        QString serial;
        quint32 error = 0;
        QVERIFY(!backend.serialNumberOf(QStringLiteral("\\\\?\\usb#vid_1209&pid_4121#9-9.9.9#x"), &serial, &error));
        QCOMPARE(error, UsbError::NotFound);
    }

    void bulkOperationsOnUnknownHandles()
    {
        LibUsbBackend backend;
        quint32 error = 0;
        QCOMPARE(backend.claimBulkInterface(12345, 0x01, 0x81, &error), UsbHandle(0));
        QCOMPARE(error, UsbError::InvalidParameter);
        int written = -1;
        QVERIFY(!backend.writePipe(12345, 0x01, "x", 10, &written, &error));
        QCOMPARE(written, 0);
        QByteArray data("stale");
        QVERIFY(!backend.readPipe(12345, 0x81, 64, 10, &data, &error));
        QVERIFY(data.isEmpty());
        QCOMPARE(error, UsbError::InvalidParameter);
    }
};

QTEST_GUILESS_MAIN(TestLibUsbBackend)
#include "tst_libusbbackend.moc"
