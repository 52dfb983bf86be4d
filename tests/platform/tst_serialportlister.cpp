// The serial port list: the system's records, the presence test over a
// scripted list (plug, unplug, name or location in any case), and USB ids.
#include "platform/serialportlister.h"
#include "platform/serialpresence.h"
#include "tests/support/scriptedportlister.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the machine's own port list, the matching of USB ids, and serialPortPresent() against
// scripted lists. The scripted slots build their own ScriptedPortLister, so nothing carries over
// from one to the next. Where the source of an answer matters, the lister's query count is
// compared too: it tells a lookup in the list from a look at the file system.
class TestSerialPortLister : public QObject {
    Q_OBJECT

private slots:
    void systemListHasNamesAndLocations()
    {
        // What is plugged in varies by machine, so only properties that hold for any record are
        // checked. With no ports the loop body does not run and the slot still passes.
        const QList<SerialPortRecord> ports = qtSerialPortLister().ports();
        for (const SerialPortRecord &p : ports) {
            QVERIFY(!p.portName.isEmpty());
            QVERIFY(!p.systemLocation.isEmpty());
            QCOMPARE(p.vendorId.has_value(), p.productId.has_value());
        }
        // Both calls have to return a reference to the same object, hence the compared addresses.
        QCOMPARE(&qtSerialPortLister(), &qtSerialPortLister());
    }

    void usbIds()
    {
        SerialPortRecord plain;
        plain.portName = QStringLiteral("ttyS0");
        // Asking for 0 and 0 would catch an absent id being read as zero.
        QVERIFY(!plain.hasUsbIds(0, 0)); // a port without ids matches none
        const SerialPortRecord usb =
            ScriptedPortLister::usbPort(QStringLiteral("ttyACM0"), 0x0483, 0x5740, QStringLiteral("Tamsel VNA"));
        QVERIFY(usb.hasUsbIds(0x0483, 0x5740));
        // One id is wrong at a time, so a match on the vendor or the product alone would fail
        // here.
        QVERIFY(!usb.hasUsbIds(0x0483, 0x5741));
        QVERIFY(!usb.hasUsbIds(0x0484, 0x5740));
        QCOMPARE(usb.systemLocation, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(usb.description, QStringLiteral("Tamsel VNA"));
    }

    void presence_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::newRow("port name") << "ttyACM0" << true;
        QTest::newRow("port name, other case") << "TTYacm0" << true;
        QTest::newRow("windows name, other case") << "com5" << true;
        QTest::newRow("not listed") << "ttyACM1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void presence()
    {
        QFETCH(QString, name);
        QFETCH(bool, present);
        SerialPortRecord com;
        com.portName = QStringLiteral("COM5");
        com.systemLocation = QStringLiteral("\\\\.\\COM5");
        ScriptedPortLister lister({ScriptedPortLister::usbPort(QStringLiteral("ttyACM0"), 0x04B4, 0x0008), com});
        QCOMPARE(serialPortPresent(name, lister), present);
        // Each question reads the list once, also for the empty name.
        QCOMPARE(lister.queries(), 1);
    }

    void plugAndUnplug()
    {
        ScriptedPortLister lister;
        QVERIFY(!serialPortPresent(QStringLiteral("ttyACM3"), lister));
        lister.addPort(ScriptedPortLister::usbPort(QStringLiteral("ttyACM3"), 0x0483, 0x5740));
        QVERIFY(serialPortPresent(QStringLiteral("ttyACM3"), lister));
        QVERIFY(lister.removePort(QStringLiteral("ttyACM3")));
        // The port is already gone, so a second removal has to report false.
        QVERIFY(!lister.removePort(QStringLiteral("ttyACM3")));
        QVERIFY(!serialPortPresent(QStringLiteral("ttyACM3"), lister));
    }

    void pathsFollowTheNodeNotTheList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString node = dir.filePath(QStringLiteral("pts7"));
        ScriptedPortLister lister({ScriptedPortLister::usbPort(node, 0x0483, 0x5740)});
        QVERIFY(!serialPortPresent(node, lister)); // listed, but no node
        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // From here the list is empty and the file exists, so a yes can only come from the node
        // itself. The zero count below covers both questions.
        lister.setPorts({});
        QVERIFY(serialPortPresent(node, lister));
        QCOMPARE(lister.queries(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSerialPortLister)
#include "tst_serialportlister.moc"
