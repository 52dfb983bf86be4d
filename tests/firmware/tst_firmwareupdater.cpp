// The updater on a worker thread of its own, driven by queued invocations as
// the update dialog drives it.
#include "firmware/firmwareupdater.h"
#include "tests/support/dfutestbench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <mutex>

namespace {

using Leave = SimulatedDfuSeDevice::Leave;
using Fault = SimulatedDfuSeDevice::Fault;

const QString dataDir = QStringLiteral(PELORIX_TEST_DATA "/firmware/");
// Built the way dfuDeviceLabel() does it, from the name and driver of the bench's default device.
// The log lines and the open error both contain it.
const QString label = QStringLiteral("STM32  BOOTLOADER (WinUSB driver)");

// Collects the updater's signals on the test thread, in arrival order.
// Qt hands a queued signal over under a mutex of its own that ThreadSanitizer
// cannot see, so a direct slot on the updater's thread, connected ahead of
// the queued ones, passes `handOff` before each signal is posted and the
// queued slots take it before they read what the updater wrote.
class Recorder : public QObject {
public:
    explicit Recorder(FirmwareUpdater *updater)
    {
        // The critical section is empty on purpose: taking and releasing the lock is all that is
        // needed to order the two threads.
        const auto pass = [this] { std::lock_guard<std::mutex> lock(handOff); };
        // Slots run, or are posted, in the order they were connected. These three must stay above
        // the queued ones, or a signal would be posted before the lock was passed.
        connect(updater, &FirmwareUpdater::progress, this, pass, Qt::DirectConnection);
        connect(updater, &FirmwareUpdater::log, this, pass, Qt::DirectConnection);
        connect(updater, &FirmwareUpdater::finished, this, pass, Qt::DirectConnection);
        // No connection type is given because the updater is still on the test thread here. Qt
        // decides at each emit, and by then the updater has moved, so the lambda runs queued on
        // the recorder's thread.
        connect(updater, &FirmwareUpdater::progress, this, [this](int p, const QString &s) {
            std::lock_guard<std::mutex> lock(handOff);
            events << QStringLiteral("progress %1 %2").arg(p).arg(s);
        });
        connect(updater, &FirmwareUpdater::log, this, [this](const QString &line) {
            std::lock_guard<std::mutex> lock(handOff);
            events << "log " + line;
        });
        connect(updater, &FirmwareUpdater::finished, this, [this](bool ok, const QString &message) {
            std::lock_guard<std::mutex> lock(handOff);
            events << QStringLiteral("finished %1 %2").arg(ok ? "ok" : "failed", message);
            ++finishedCount;
        });
    }
    // The prefix goes into a regular expression as it is. Plain words such as "log" work;
    // characters with a meaning there would have to be escaped.
    QStringList lines(const QString &prefix) const { return events.filter(QRegularExpression("^" + prefix)); }
    QStringList events;
    int finishedCount = 0;

private:
    std::mutex handOff;
};

// The same for the test's queued calls to the updater: the fence is queued
// ahead of them on the updater's thread and passes only once the test thread,
// holding `mutex`, has queued them all.
class Fence : public QObject {
    Q_OBJECT
public:
    // Blocks the updater's thread for as long as queue() holds the mutex. It has to be invokable
    // because it is called by name.
    Q_INVOKABLE void pass() { std::lock_guard<std::mutex> lock(mutex); }
    std::mutex mutex;
};

} // namespace

// A test sets up the bench, calls start(), posts its calls through queue() and waits in finish().
// Until start() the bench belongs to the test thread alone, so faults and layouts are set before
// it.
class TestFirmwareUpdater : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void write_data();
    void write();
    void writeFailures_data();
    void writeFailures();
    void read_data();
    void read();
    void leave_data();
    void leave();
    void queuedOperationsRunInOrder();
    void deviceLabel();

private:
    void start();
    template <typename Calls>
    void queue(Calls calls);
    void finish(int count = 1);

    std::unique_ptr<DfuTestBench> bench;
    QThread thread;
    // Not owned here: this and `fence` are deleted when the thread finishes. After cleanup() both
    // pointers dangle until the next start() sets them.
    FirmwareUpdater *updater = nullptr;
    Fence *fence = nullptr;
    std::unique_ptr<Recorder> recorder;
    // Lives as long as the test object, so files from one row are still there in the next. The
    // read rows write to the same flash.bin.
    QTemporaryDir dir;
};

// Runs before each row, so faults, flash contents and recorded calls do not carry over from one to
// the next.
void TestFirmwareUpdater::init()
{
    bench = std::make_unique<DfuTestBench>();
}

// The recorder is connected before the thread starts, so no signal can be missed. Neither object
// may have a parent, or it could not be moved to the thread. Deletion hangs on `finished` because
// Qt still handles deferred deletes at that point.
void TestFirmwareUpdater::start()
{
    updater = new FirmwareUpdater(&bench->clock, bench->usb());
    recorder = std::make_unique<Recorder>(updater);
    updater->moveToThread(&thread);
    connect(&thread, &QThread::finished, updater, &QObject::deleteLater);
    fence = new Fence;
    fence->moveToThread(&thread);
    connect(&thread, &QThread::finished, fence, &QObject::deleteLater);
    thread.start();
}

// The lock is taken before the fence is posted, so the updater's thread stops there until `calls`
// has returned. Several operations are thus all waiting before the first begins. `calls` must not
// wait for the updater, or both threads would hang.
template <typename Calls>
void TestFirmwareUpdater::queue(Calls calls)
{
    std::lock_guard<std::mutex> lock(fence->mutex);
    QMetaObject::invokeMethod(fence, "pass", Qt::QueuedConnection);
    calls();
}

// Waiting runs the test thread's event loop, which is what delivers the recorder's queued signals.
// The bench is looked at only afterwards, when the expected number of operations have reported
// their end.
void TestFirmwareUpdater::finish(int count)
{
    QTRY_COMPARE_WITH_TIMEOUT(recorder->finishedCount, count, 10000);
    QVERIFY(recorder->events.last().startsWith("finished "));
    QCOMPARE(bench->backend.openHandles(), 0);
    QCOMPARE(bench->backend.violations(), QStringList());
}

// The order matters. The updater works with the bench's clock and backend, so its thread has to
// end, and the updater with it, before those are destroyed. For a test that did not call start(),
// quit() and wait() return at once.
void TestFirmwareUpdater::cleanup()
{
    thread.quit();
    thread.wait();
    recorder.reset();
    bench.reset();
}

void TestFirmwareUpdater::write_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("restartLine");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("listings");
    const QString confirmed = "The device restarted into the new firmware";
    const QString unconfirmed = "The device did not confirm the restart; power-cycle it if it stays in DFU mode";
    // The device is told to go after 250, and the list is looked at after each sleep of 100, so it
    // is found gone after the third.
    QTest::newRow("verified, leaves the list")
        << true << int(Leave::ManifestThenDetach) << confirmed << "Firmware written, verified and restarted" << 3;
    QTest::newRow("gone while answering")
        << false << int(Leave::DetachAtOnce) << confirmed << "Firmware written and restarted" << 0;
    // Twenty sleeps of 100 are the limit of the wait. Running into it is no failure: the flash has
    // been written, so the operation ends as ok with a shorter message and an advice in the log.
    QTest::newRow("verified, still listed")
        << true << int(Leave::StayInDfu) << unconfirmed << "Firmware written and verified" << 20;
    QTest::newRow("still listed") << false << int(Leave::StayInDfu) << unconfirmed << "Firmware written" << 20;
    // An error while leaving does not undo the write either, and the list decides. The operation
    // that does nothing but leave treats the same error as a failure, see leave_data().
    QTest::newRow("leave fails, judged by the list")
        << true << int(Leave::ErrorState) << unconfirmed << "Firmware written and verified" << 20;
}

void TestFirmwareUpdater::write()
{
    QFETCH(bool, verify);
    QFETCH(int, leave);
    QFETCH(QString, restartLine);
    QFETCH(QString, message);
    QFETCH(int, listings);
    bench->device.setLeave(Leave(leave), 250);
    const DfuDevice device = bench->dfuDevice();
    start();
    queue([&] {
        // A queued call copies its arguments, so temporaries are fine here. The type names must
        // match the slot's parameters as Qt knows them, since the call is looked up at run time.
        QMetaObject::invokeMethod(updater, "write", Qt::QueuedConnection, Q_ARG(DfuDevice, device),
                                  Q_ARG(QString, dataDir + "srec_gap.hex"), Q_ARG(bool, verify));
    });
    finish();
    // The image lines come before the opening: the file is read and checked before the device is
    // touched.
    QCOMPARE(recorder->lines("log"),
             (QStringList{"log Image: 5000 bytes at 0x08000000", "log Image: 700 bytes at 0x08010000",
                          "log Opened " + label, "log Flash: 128 KB at 0x08000000", "log " + restartLine}));
    QCOMPARE(recorder->events.last(), "finished ok " + message);
    const QStringList progress = recorder->lines("progress");
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), QString(verify ? "progress 100 Verifying" : "progress 100 Writing"));
    // Progress comes between the opening and the restart lines.
    QVERIFY(recorder->events.indexOf(progress.first()) > recorder->events.indexOf("log Opened " + label));
    QVERIFY(recorder->events.indexOf(progress.last()) < recorder->events.indexOf("log " + restartLine));

    // The clock is a fake that records the sleeps, so the number of waits can be compared exactly
    // and the test does not spend that time.
    QCOMPARE(bench->clock.sleeps(), QList<int>(listings, 100));
    // The device was released before the wait for it to drop off.
    const QList<int> atListings = bench->backend.openHandlesAtListings();
    // The backend recorded earlier listings too, so just the last ones are looked at, one for each
    // sleep. With 0 listings the loop does not run.
    for (int i = atListings.size() - listings; i < atListings.size(); ++i)
        QCOMPARE(atListings.at(i), 0);
    QFile app(dataDir + "app.bin");
    QVERIFY(app.open(QIODevice::ReadOnly));
    QCOMPARE(bench->device.flash().left(5000), app.readAll());
}

// The `logs` column shows how far the update got: nothing for a file that does not load, the image
// alone if the device cannot be opened, and the flash size as well once writing fails.
void TestFirmwareUpdater::writeFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("setup"); // 0 none, 1 open refused, 2 device stays busy
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QString>("message");
    QTest::newRow("image does not load") << "two_targets.dfu.missing" << 0 << QStringList()
                                         << "Cannot read %1: No such file or directory";
    QTest::newRow("bad image") << "crc_final_inversion.dfu" << 0 << QStringList()
                               << "Cannot read %1: DfuSe file suffix or CRC is wrong";
    QTest::newRow("device refused") << "objcopy.hex" << 1 << QStringList{"log Image: 5000 bytes at 0x08000000"}
                                    << "Cannot open " + label
            + ": Access denied. Is another program using the DFU device?";
    // The flash ends at 0x08000000 + 128 KiB = 0x08020000. The second segment starts exactly
    // there, on the first address that no longer fits.
    QTest::newRow("image beyond the flash")
        << "two_targets.dfu" << 0
        << QStringList{"log Image: 5000 bytes at 0x08000000", "log Image: 700 bytes at 0x08020000",
                       "log Opened " + label, "log Flash: 128 KB at 0x08000000"}
        << "Upload failed: the image does not fit the flash (0x08020000)";
    // The address is padded to eight digits and written in lower case, in the log and in the
    // message alike.
    QTest::newRow("image below the flash, lower-case address")
        << "srec_segment.hex" << 0
        << QStringList{"log Image: 700 bytes at 0x0001ff00", "log Opened " + label, "log Flash: 128 KB at 0x08000000"}
        << "Upload failed: the image does not fit the flash (0x0001ff00)";
    QTest::newRow("stays busy")
        << "objcopy.hex" << 2
        << QStringList{"log Image: 5000 bytes at 0x08000000", "log Opened " + label, "log Flash: 128 KB at 0x08000000"}
        << "Upload failed: the bootloader stays busy (unplug and re-plug it if the update does not finish)";
}

void TestFirmwareUpdater::writeFailures()
{
    QFETCH(QString, file);
    QFETCH(int, setup);
    QFETCH(QStringList, logs);
    QFETCH(QString, message);
    // The bench is built again with a driver that cannot be used, and a second entry for the same
    // simulated device is added that refuses to open.
    if (setup == 1) {
        bench.reset();
        bench = std::make_unique<DfuTestBench>("none");
        FakeUsbBackend::Device refused = FakeUsbBackend::dfuDevice("WinUSB", &bench->device, 2);
        refused.openError = 5;
        bench->backend.addDevice(refused);
    }
    if (setup == 2)
        bench->device.injectFault(Fault::BusyForever, 1);
    // With the refused entry added last, this picks that one; in the other rows it picks the
    // bench's own device.
    const DfuDevice device = listDfuDevices(bench->usb()).last();
    start();
    queue([&] {
        QMetaObject::invokeMethod(updater, "write", Qt::QueuedConnection, Q_ARG(DfuDevice, device),
                                  Q_ARG(QString, dataDir + file), Q_ARG(bool, true));
    });
    finish();
    QCOMPARE(recorder->lines("log"), logs);
    // A plain replace and not arg(), because some of the messages have no placeholder and arg()
    // would warn about those.
    QCOMPARE(recorder->events.last(), "finished failed " + QString(message).replace("%1", dataDir + file));
    // A failed write must leave the device in DFU mode, where the user can try again.
    QVERIFY(!bench->device.hasLeft());
}

void TestFirmwareUpdater::read_data()
{
    QTest::addColumn<int>("setup"); // 0 plain, 1 half-KiB flash, 2 unwritable file, 3 upload fails,
                                    // 4 half-KiB flash to a full disk
    QTest::addColumn<QString>("message");
    QTest::newRow("whole flash") << 0 << "Saved 128 KB of flash to %1";
    // 512 bytes divided by 1024 give 0, since the size is rounded down. The file still gets all
    // 512 bytes, as the test checks.
    QTest::newRow("below 1 KiB") << 1 << "Saved 0 KB of flash to %1";
    QTest::newRow("file cannot be written") << 2 << "Cannot write %1: No such file or directory";
    QTest::newRow("upload fails")
        << 3 << "Reading the flash failed: read failed at 0x08000000 (The USB transfer timed out.)";
    // Few enough bytes to sit in the file's buffer until it is flushed.
    QTest::newRow("disk full") << 4 << "Cannot write %1: No space left on device";
}

void TestFirmwareUpdater::read()
{
    QFETCH(int, setup);
    QFETCH(QString, message);
    // The directory "missing" does not exist, and opening a file does not create it. /dev/full can
    // be opened, but writing to it fails for lack of space.
    const QString file = setup == 2 ? dir.filePath("missing/flash.bin")
        : setup == 4                ? QStringLiteral("/dev/full")
                                    : dir.filePath("flash.bin");
    if (setup == 4 && !QFile::exists(file))
        QSKIP("no /dev/full here");
    if (setup == 1 || setup == 4) {
        // The simulated flash and the layout text have to agree, because the updater knows the
        // size from the text alone. Both describe one sector of 512 bytes; the blank before the g
        // stands for plain bytes.
        bench->device.setFlash(0x08000000, {{1, 512}});
        bench->device.setLayoutText("@Internal Flash  /0x08000000/01*512 g");
    }
    if (setup == 3)
        bench->device.injectFault(Fault::FailUpload);
    start();
    queue([&] {
        // dfuDevice() is evaluated on the test thread while the fence holds the updater back, so
        // the two do not use the bench at the same time.
        QMetaObject::invokeMethod(updater, "read", Qt::QueuedConnection, Q_ARG(DfuDevice, bench->dfuDevice()),
                                  Q_ARG(QString, file));
    });
    finish();
    QCOMPARE(recorder->events.last(),
             QString("finished %1 %2").arg(setup < 2 ? "ok" : "failed", QString(message).replace("%1", file)));
    // The same for all rows: the device is opened before a file that cannot be written is
    // reported.
    QCOMPARE(recorder->lines("log"), QStringList{"log Opened " + label});
    if (setup < 2) {
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bench->device.flash());
        QCOMPARE(recorder->lines("progress").last(), QString("progress 100 Reading"));
    }
    QVERIFY(!bench->device.hasLeft()); // reading leaves the device in DFU mode
}

void TestFirmwareUpdater::leave_data()
{
    QTest::addColumn<int>("leave");
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QString>("finished");
    const QString starts = "finished ok The device starts its firmware";
    QTest::newRow("restarts") << int(Leave::ManifestThenDetach)
                              << QStringList{"log Opened " + label, "log The device restarted"} << starts;
    QTest::newRow("gone at once") << int(Leave::DetachAtOnce)
                                  << QStringList{"log Opened " + label, "log The device restarted"} << starts;
    // No response still ends as ok, and just the log line tells the difference. An error from the
    // bootloader, in the next row, is a failure and logs nothing after the opening.
    QTest::newRow("does not respond") << int(
        Leave::StayInDfu) << QStringList{"log Opened " + label, "log The device did not respond to the restart"}
                                      << starts;
    QTest::newRow("refused") << int(Leave::ErrorState) << QStringList{"log Opened " + label}
                             << "finished failed Leaving DFU failed: bootloader: target not supported";
}

void TestFirmwareUpdater::leave()
{
    QFETCH(int, leave);
    QFETCH(QStringList, logs);
    QFETCH(QString, finished);
    bench->device.setLeave(Leave(leave));
    // The layout starts at 0x08004000 on purpose, so that a leave taking its address from there
    // would fail the last check.
    bench->device.setLayoutText("@Internal Flash  /0x08004000/56*002Kg");
    start();
    queue([&] {
        QMetaObject::invokeMethod(updater, "leave", Qt::QueuedConnection, Q_ARG(DfuDevice, bench->dfuDevice()));
    });
    finish();
    QCOMPARE(recorder->lines("log"), logs);
    QCOMPARE(recorder->lines("progress"), QStringList());
    QCOMPARE(recorder->events.last(), finished);
    QCOMPARE(bench->device.setAddresses(), QList<quint32>{0x08000000}); // not the layout's base
}

// The device leaves at the end of the write, so the third operation has nothing left to open. It
// must still report its own end, or finish(3) would run into its timeout.
void TestFirmwareUpdater::queuedOperationsRunInOrder()
{
    bench->device.setLeave(Leave::DetachAtOnce);
    const DfuDevice device = bench->dfuDevice();
    start();
    queue([&] {
        QMetaObject::invokeMethod(updater, "read", Qt::QueuedConnection, Q_ARG(DfuDevice, device),
                                  Q_ARG(QString, dir.filePath("first.bin")));
        QMetaObject::invokeMethod(updater, "write", Qt::QueuedConnection, Q_ARG(DfuDevice, device),
                                  Q_ARG(QString, dataDir + "objcopy.hex"), Q_ARG(bool, false));
        QMetaObject::invokeMethod(updater, "leave", Qt::QueuedConnection, Q_ARG(DfuDevice, device));
    });
    finish(3);
    const QStringList done = recorder->lines("finished");
    QCOMPARE(done.size(), 3);
    QVERIFY(done.at(0).startsWith("finished ok Saved 128 KB"));
    QCOMPARE(done.at(1), QString("finished ok Firmware written and restarted"));
    QVERIFY(done.at(2).startsWith("finished failed Cannot open ")); // it has left
    // Every operation's signals come before its finished.
    const int firstDone = recorder->events.indexOf(done.at(0));
    // The write logs its first line after the read has reported its end, so the operations do not
    // overlap.
    QVERIFY(recorder->events.indexOf("log Image: 5000 bytes at 0x08000000") > firstDone);
}

void TestFirmwareUpdater::deviceLabel()
{
    // The fields are the instance id, the service and the name, in that order, and the id does not
    // appear in the label. An empty name leaves the blank before the bracket, as the next line
    // shows.
    QCOMPARE(dfuDeviceLabel({"USB\\X", "libusbK", "DFU in FS Mode"}), QString("DFU in FS Mode (libusbK driver)"));
    QCOMPARE(dfuDeviceLabel({"USB\\X", "no", ""}), QString(" (no driver)"));
}

QTEST_GUILESS_MAIN(TestFirmwareUpdater)
#include "tst_firmwareupdater.moc"
