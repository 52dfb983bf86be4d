// The bulk-pipe part of the libusb backend: what it lists when no analyser is
// plugged in (or the machine gives no USB access at all), and its refusals.
#include "platform/libusbbackend.h"

#include <QtTest>

class TestLibUsbBulk : public QObject {
    Q_OBJECT

private slots:
    void noAnalyserListsNothing()
    {
        LibUsbBackend backend;
        for (const QUuid &cls :
             {usbDeviceInterfaceClass, QUuid(QStringLiteral("{dee824ef-729b-4a0e-9c14-b7117d33a817}"))}) {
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

QTEST_GUILESS_MAIN(TestLibUsbBulk)
#include "tst_libusbbulk.moc"
