// The DfuSe engine against the simulated bootloader, over the four drivers,
// with every time-out on the injected clock.
#include "firmware/dfuse.h"
#include "tests/support/dfutestbench.h"

#include <QtTest>

namespace {

using Fault = SimulatedDfuSeDevice::Fault;
using Leave = SimulatedDfuSeDevice::Leave;
using Reports = QList<QPair<int, QString>>;

// WinUSB has to stay first: stalls_data() takes the rest with mid(1) as the drivers that get no
// retries.
const QStringList drivers = {"WinUSB", "libusbK", "libusb0", "STTub30"};
// The groups add up to 4 * 16 + 64 + 7 * 128 = 1024 KiB. Tests that report this text also give the
// simulated flash the same pages through setFlash(), because the engine plans its erases from the
// text while the device acts on its real pages.
const QString threeGroups = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg";

// Since i * 31 alone repeats every 256 bytes, the i >> 8 term is added so that blocks differ:
// bytes 2048 apart differ by 8. A block written twice or to the wrong place then shows up in a
// comparison. The seed separates the segments.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

// Builds one segment per (address, size) pair, in the order given and without sorting or merging,
// so a test can pass segments that are out of order or share a page.
FirmwareImage imageOf(const QList<QPair<quint32, int>> &segments)
{
    FirmwareImage image;
    int seed = 1;
    for (const auto &s : segments)
        image.segments.append({s.first, pattern(s.second, seed++)});
    return image;
}

// Bundles a transport, the engine and a record of its progress reports. Members are initialised in
// declaration order, so transport and reports must stay ahead of dfu, whose constructor takes the
// transport and a callback that appends to reports. The callback holds this, so an Engine must not
// be moved. Declare the bench before the Engine, so that it is destroyed after it.
struct Engine {
    explicit Engine(DfuTestBench &bench)
        : transport(bench.open()),
          dfu(
              transport.get(),
              [this](int p, const QString &s) {
                  reports.append({p, s});
              },
              &bench.clock)
    {
    }
    std::unique_ptr<DfuTransport> transport;
    Reports reports;
    DfuSe dfu;
};

// Searches from the end, because a step reports many times and its last value is the one of
// interest. The result is -1 when the step never reported.
int lastPercent(const Reports &reports, const QString &step)
{
    for (int i = reports.size() - 1; i >= 0; --i) {
        if (reports.at(i).second == step)
            return reports.at(i).first;
    }
    return -1;
}

} // namespace

// Each test builds its own bench and Engine, so faults, logged requests and clock time do not
// carry over from one row to the next.
class TestDfuSe : public QObject {
    Q_OBJECT

private slots:
    void writeVerifyReadBackLeave_data();
    void writeVerifyReadBackLeave();
    void progress_data();
    void progress();
    void layoutFromDevice_data();
    void layoutFromDevice();
    void imageOutsideFlash_data();
    void imageOutsideFlash();
    void segmentEndingAtTopOfAddressSpace();
    void readWholeFlash();
    void timeouts_data();
    void timeouts();
    void stalls_data();
    void stalls();
    void failures_data();
    void failures();
    void leave_data();
    void leave();
    void failedLeaveAfterWriteStillSucceeds();
    void pollTimeoutHonouredAfterAbort();
    void statusTexts();
};

void TestDfuSe::writeVerifyReadBackLeave_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("bigPages");
    for (const QString &driver : drivers) {
        QTest::newRow(qPrintable(driver + ", 2 KiB pages")) << driver << false;
        QTest::newRow(qPrintable(driver + ", three groups")) << driver << true;
    }
}

void TestDfuSe::writeVerifyReadBackLeave()
{
    QFETCH(QString, service);
    QFETCH(bool, bigPages);
    DfuTestBench bench(service);
    // The device answers busy before it finishes, so the engine has to keep polling instead of
    // sending the next request at once.
    bench.device.setBusyPolls(2);
    // The first segment ends at 0x08001387 and the second starts at 0x08001400, so both touch the
    // page at 0x08001000. It may be erased only once: a second erase would wipe data if it came
    // between the segments.
    QList<quint32> pages = {0x08000000, 0x08000800, 0x08001000, 0x08001800};
    FirmwareImage image = imageOf({{0x08000000, 5000}, {0x08001400, 2000}});
    if (bigPages) {
        bench.device.setFlash(0x08000000, {{4, 16384}, {1, 65536}, {7, 131072}});
        bench.device.setLayoutText(threeGroups);
        // The second segment reaches from the last 16 KiB page into the 64 KiB one.
        image = imageOf({{0x08000000, 5000}, {0x0800F000, 4097}, {0x08001400, 100}});
        pages = {0x08000000, 0x0800C000, 0x08010000};
    }
    // The device restarts and comes back in DFU mode, so it can be read back.
    bench.device.setLeave(Leave::StayInDfu);
    Engine e(bench);
    QVERIFY(e.transport);
    // Building the Engine already reads descriptors, and clearing the log leaves only the traffic
    // of write().
    bench.device.clearRequests();

    QVERIFY2(e.dfu.write(image, true, true), qPrintable(e.dfu.error));
    QVERIFY(e.dfu.error.isEmpty());
    QCOMPARE(bench.device.erasedPages(), pages); // one erase per page
    QList<quint32> addresses;
    QList<quint16> blocks;
    for (const FirmwareSegment &s : std::as_const(image.segments)) {
        addresses << s.address;
        // 5000 bytes make three blocks, numbered 2, 3 and 4, the last one partly filled. A
        // 4097-byte segment also needs three, the last holding a single byte.
        for (int b = 0; b * 2048 < s.data.size(); ++b)
            blocks << quint16(2 + b);
    }
    QCOMPARE(bench.device.dataBlocks(), blocks); // restarting at 2
    // One per segment to program, one per segment to verify, one to leave.
    QCOMPARE(bench.device.setAddresses(), addresses + addresses + QList<quint32>{0x08000000});
    // Erases, address settings, data blocks and the leave all travel as download requests (1), so
    // subtracting the known ones leaves the rest. With 2 KiB pages that is 14 - 4 - 5 - 4 = 1.
    QCOMPARE(bench.device.requestCount(1) - bench.device.dataBlocks().size() - bench.device.setAddresses().size()
                 - pages.size(),
             1); // the zero-length leave request
    const QByteArray flash = bench.device.flash();
    for (const FirmwareSegment &s : std::as_const(image.segments))
        QCOMPARE(flash.mid(int(s.address - 0x08000000), s.data.size()), s.data);

    QByteArray readBack;
    QVERIFY2(e.dfu.readFlash(&readBack), qPrintable(e.dfu.error));
    // The read covers the whole reported layout and not just the written part: 64 pages of 2 KiB
    // are 131072 bytes.
    QCOMPARE(readBack.size(), bigPages ? 1048576 : 131072);
    QCOMPARE(readBack, bench.device.flash());

    // Up to here the device had to stay in DFU mode for the read-back; now it may really go.
    bench.device.setLeave(Leave::ManifestThenDetach);
    QVERIFY2(e.dfu.leave(0x08000000), qPrintable(e.dfu.error));
    QVERIFY(!e.dfu.deviceGone); // it answered dfuMANIFEST before it went
    QVERIFY(bench.device.hasLeft());
    QCOMPARE(bench.backend.violations(), QStringList());
}

// A step is one page erased, one block written or one block verified, and percentages are rounded
// down. With verify there are 3 + 10 + 10 = 23 steps: 3 / 23 gives 13, 13 / 23 gives 56 and the
// first report is 1 / 23, or 4. Without it there are 13, so erasing ends at 3 / 13 = 23 and
// writing at 100. -1 marks a step that must not be reported.
void TestDfuSe::progress_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("lastErasing");
    QTest::addColumn<int>("lastWriting");
    QTest::addColumn<int>("lastVerifying");
    QTest::addColumn<int>("first");
    QTest::newRow("verify") << true << 13 << 56 << 100 << 4;     // of 23 steps
    QTest::newRow("no verify") << false << 23 << 100 << -1 << 7; // of 13 steps
}

void TestDfuSe::progress()
{
    QFETCH(bool, verify);
    QFETCH(int, lastErasing);
    QFETCH(int, lastWriting);
    QFETCH(int, lastVerifying);
    QFETCH(int, first);
    DfuTestBench bench;
    bench.device.setFlash(0x08000000, {{4, 16384}, {1, 65536}, {7, 131072}});
    bench.device.setLayoutText(threeGroups);
    Engine e(bench);
    // 3 pages and 10 blocks: nine blocks over two pages, one in a third.
    QVERIFY(e.dfu.write(imageOf({{0x08000000, 9 * 2048}, {0x08008000, 100}}), verify, false));
    QCOMPARE(lastPercent(e.reports, "Erasing"), lastErasing);
    QCOMPARE(lastPercent(e.reports, "Writing"), lastWriting);
    QCOMPARE(lastPercent(e.reports, "Verifying"), lastVerifying);
    QCOMPARE(lastPercent(e.reports, "Reading"), -1); // read-back reports as verifying
    const QStringList order = {"Erasing", "Writing", "Verifying"};
    // Neither the percentage nor the step may go backwards, so erasing is finished for the whole
    // image before the first block is written.
    for (int i = 1; i < e.reports.size(); ++i) {
        QVERIFY(e.reports.at(i).first >= e.reports.at(i - 1).first);
        QVERIFY(order.indexOf(e.reports.at(i).second) >= order.indexOf(e.reports.at(i - 1).second));
    }
    QCOMPARE(e.reports.first(), (QPair<int, QString>(first, "Erasing")));
}

// The two parts of the layout fall back separately. Without a string both take defaults, base
// 0x08000000 and 131072 bytes in one group. With an address but no page groups, the address is
// kept and only the groups are filled in.
void TestDfuSe::layoutFromDevice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<quint32>("total");
    QTest::addColumn<int>("groups");
    QTest::newRow("one group") << "@Internal Flash  /0x08000000/64*002Kg" << 0x08000000u << 131072u << 1;
    QTest::newRow("three groups") << threeGroups << 0x08000000u << 1048576u << 3;
    QTest::newRow("no string") << "" << 0x08000000u << 131072u << 1;
    QTest::newRow("address only") << "@Internal Flash  /0x08004000/" << 0x08004000u << 131072u << 1;
}

void TestDfuSe::layoutFromDevice()
{
    QFETCH(QString, text);
    QFETCH(quint32, base);
    QFETCH(quint32, total);
    QFETCH(int, groups);
    DfuTestBench bench;
    bench.device.setLayoutText(text);
    Engine e(bench);
    // The layout is already known once the Engine is built; no other call is needed first.
    QCOMPARE(e.dfu.layout.base, base);
    QCOMPARE(e.dfu.layout.totalSize(), total);
    QCOMPARE(e.dfu.layout.groups.size(), groups);
    // 0x80 marks a standard request that reads from the device. A DFU class request would carry
    // another type, so opening the engine must not touch the bootloader's state.
    for (const SimulatedDfuSeDevice::Request &r : bench.device.requests())
        QCOMPARE(r.requestType, quint8(0x80)); // descriptor reads only
}

void TestDfuSe::imageOutsideFlash_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    // The flash ends at 0x0801FFFF. 17 bytes from 0x0801FFF0 put the last one at 0x08020000, and
    // the message names that first address outside, not the start of the segment.
    QTest::newRow("one byte past the end") << 0x0801FFF0u << 17 << "the image does not fit the flash (0x08020000)";
    QTest::newRow("below the base") << 0x07FFF000u << 16 << "the image does not fit the flash (0x07fff000)";
    QTest::newRow("elsewhere") << 0x20000000u << 16 << "the image does not fit the flash (0x20000000)";
}

void TestDfuSe::imageOutsideFlash()
{
    QFETCH(quint32, address);
    QFETCH(int, size);
    QFETCH(QString, message);
    DfuTestBench bench;
    Engine e(bench);
    bench.device.clearRequests();
    // The first segment is valid, so an empty request log proves that the whole image is checked
    // before the first page is erased.
    FirmwareImage image = imageOf({{0x08000000, 100}, {address, size}});
    QVERIFY(!e.dfu.write(image, true, true));
    QCOMPARE(e.dfu.error, message);
    QCOMPARE(bench.device.requests().size(), 0); // refused before any traffic
}

// The page walk runs in 64 bits: a segment passing 2^32 is refused instead of
// wrapping to an empty page list (and programming pages never erased), and
// one ending exactly at 2^32 is erased and written.
void TestDfuSe::segmentEndingAtTopOfAddressSpace()
{
    DfuTestBench bench;
    // 32 pages of 2048 bytes are 0x10000 bytes, so this flash ends exactly at 2^32.
    bench.device.setFlash(0xFFFF0000, {{32, 2048}});
    bench.device.setLayoutText("@Internal Flash  /0xFFFF0000/32*002Kg");
    Engine e(bench);
    bench.device.clearRequests();
    // 0xFFFFFF00 + 512 is 0x100000100, which in 32 bits would wrap to 0x100. The address in the
    // message has nine hex digits and so needs the wider type as well.
    QVERIFY(!e.dfu.write(imageOf({{0xFFFFFF00, 512}}), false, false));
    QCOMPARE(e.dfu.error, QString("the image does not fit the flash (0x100000000)"));
    QCOMPARE(bench.device.requests().size(), 0);

    QVERIFY2(e.dfu.write(imageOf({{0xFFFFFF00, 256}}), true, false), qPrintable(e.dfu.error));
    QCOMPARE(bench.device.erasedPages(), QList<quint32>{0xFFFFF800});
}

void TestDfuSe::readWholeFlash()
{
    DfuTestBench bench("libusb0");
    Engine e(bench);
    bench.device.clearRequests();
    QByteArray data;
    QVERIFY(e.dfu.readFlash(&data));
    QCOMPARE(data, bench.device.flash());
    // 131072 bytes in blocks of 2048 take 64 uploads (request 2).
    QCOMPARE(bench.device.requestCount(2), 64);
    const QList<SimulatedDfuSeDevice::Request> log = bench.device.requests();
    int uploads = 0;
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).request != 2)
            continue;
        QCOMPARE(log.at(i - 1).request, quint8(3)); // GETSTATUS before every UPLOAD
        // Block numbers run on from 2 to 65 through the read, since the address is offset by
        // (block - 2) * 2048 from the one that was set.
        QCOMPARE(log.at(i).value, quint16(2 + uploads++));
        QCOMPARE(log.at(i).length, quint16(2048));
    }
    QCOMPARE(e.reports.size(), 64);
    // One report per block, rounded down: the first is 100 / 64 = 1 and the last 6400 / 64 = 100.
    for (int i = 0; i < 64; ++i)
        QCOMPARE(e.reports.at(i), (QPair<int, QString>((i + 1) * 100 / 64, "Reading")));
    QCOMPARE(bench.device.state(), int(SimulatedDfuSeDevice::Idle)); // left dfuUPLOAD-IDLE
}

void TestDfuSe::timeouts_data()
{
    QTest::addColumn<int>("operation"); // 0 write, 1 read, 2 leave
    QTest::addColumn<int>("fault");     // -1: the leave hangs
    QTest::addColumn<QString>("message");
    QTest::newRow("busy after a block")
        << 0 << int(Fault::BusyForever)
        << "the bootloader stays busy (unplug and re-plug it if the update does not finish)";
    QTest::newRow("abort ignored")
        << 1 << int(Fault::IgnoreAbort)
        << "the bootloader does not return to idle (unplug and re-plug it if the update does not finish)";
    QTest::newRow("never leaves") << 2 << -1 << "the bootloader does not leave DFU mode";
}

void TestDfuSe::timeouts()
{
    QFETCH(int, operation);
    QFETCH(int, fault);
    QFETCH(QString, message);
    DfuTestBench bench;
    // Every request moves the injected clock by 3 ms. That lets a loop reach its time limit even
    // when the device asks for no waiting between polls.
    bench.device.setRequestCostMs(3);
    Engine e(bench);
    if (fault >= 0)
        bench.device.injectFault(Fault(fault), 1 << 30);
    else
        bench.device.setLeave(Leave::Hang);
    const qint64 start = bench.clock.nowMs();
    QByteArray data;
    bool ok = operation == 0 ? e.dfu.write(imageOf({{0x08000000, 100}}), false, false)
        : operation == 1     ? e.dfu.readFlash(&data)
                             : e.dfu.leave(0x08000000);
    QVERIFY(!ok);
    QCOMPARE(e.dfu.error, message);
    const qint64 elapsed = bench.clock.nowMs() - start;
    // The limit is 10 seconds on the injected clock. The margin of 100 ms leaves room for the
    // requests around the waiting loop, but not for a second full wait.
    QVERIFY2(elapsed > 10000 && elapsed < 10100, qPrintable(QString::number(elapsed)));
}

// WinUSB tolerates three stalled polls in one command, and a good poll does not reset the count: 2
// + 1 passes while 2 + 2 fails on the fourth. The other drivers fail on the first stall.
void TestDfuSe::stalls_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QList<int>>("stallRuns"); // runs of stalled polls, a good poll between
    QTest::addColumn<bool>("ok");
    QTest::newRow("WinUSB, three stalls") << "WinUSB" << QList<int>{3} << true;
    QTest::newRow("WinUSB, four stalls") << "WinUSB" << QList<int>{4} << false;
    QTest::newRow("WinUSB, 2 + 2 with a good status between") << "WinUSB" << QList<int>{2, 2} << false;
    QTest::newRow("WinUSB, 2 + 1 with a good status between") << "WinUSB" << QList<int>{2, 1} << true;
    for (const QString &driver : drivers.mid(1))
        QTest::newRow(qPrintable(driver + ", one stall")) << driver << QList<int>{1} << false;
}

void TestDfuSe::stalls()
{
    QFETCH(QString, service);
    QFETCH(QList<int>, stallRuns);
    QFETCH(bool, ok);
    DfuTestBench bench(service);
    // The busy answers keep the first erase polling after a good status, so a second run of stalls
    // still falls within the same command.
    bench.device.setBusyPolls(3);
    Engine e(bench);
    // Skip the first status (the engine's opening idle check); the stalls then
    // hit the first erase command's polls.
    for (int run : stallRuns)
        bench.device.injectFault(Fault::StallStatus, run, 1);
    QCOMPARE(e.dfu.write(imageOf({{0x08000000, 100}}), false, false), ok);
    if (!ok)
        QCOMPARE(e.dfu.error, QString("no status from the bootloader (The device did not accept the request.)"));
    else
        QCOMPARE(bench.device.erasedPages().size(), 1);
}

// The first three rows report a layout that differs from the simulated flash of 64 pages of 2 KiB,
// so the engine's own range check passes and the device has to refuse. The fault rows use the true
// layout and skip "after" matching requests first: CorruptFlash with 2 spoils the third block,
// which verification finds at 0x08000000 + 2 * 2048 = 0x08001000.
void TestDfuSe::failures_data()
{
    QTest::addColumn<QString>("layoutText"); // as the device reports it
    QTest::addColumn<int>("fault");          // -1 none
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("operation"); // 0 write with verify, 1 read, 2 leave to 0x20000000
    QTest::addColumn<QString>("message");
    const QString flash = "@Internal Flash  /0x08000000/64*002Kg";
    // Believing in 4 KiB pages, the engine erases at 0x08000000 and 0x08001000 only. The real 2
    // KiB page at 0x08000800 stays unerased, and programming the second block fails.
    QTest::newRow("page not erased") << "@Internal Flash  /0x08000000/32*004Kg" << -1 << 0 << 0
                                     << "bootloader: cannot program";
    QTest::newRow("erase outside the flash")
        << "@Internal Flash  /0x08000000/128*002Kg" << -1 << 0 << 3 << "bootloader: target not supported";
    QTest::newRow("upload outside the flash") << "@Internal Flash  /0x08000000/65*002Kg" << -1 << 0 << 1
                                              << "read failed at 0x08020000 (The device did not accept the request.)";
    QTest::newRow("start address outside") << flash << -1 << 0 << 2 << "bootloader: target not supported";
    QTest::newRow("read-back differs") << flash << int(Fault::CorruptFlash) << 2 << 0 << "verify failed at 0x08001000";
    QTest::newRow("unexpected state") << flash << int(Fault::WrongState) << 1 << 0 << "unexpected bootloader state 9";
    QTest::newRow("download fails") << flash << int(Fault::FailDownload) << 2 << 0
                                    << "download request failed (The USB transfer timed out.)";
    QTest::newRow("status times out") << flash << int(Fault::StatusTimeout) << 3 << 0
                                      << "no status from the bootloader (The USB transfer timed out.)";
    QTest::newRow("short status") << flash << int(Fault::ShortStatus) << 3 << 0 << "no status from the bootloader";
    QTest::newRow("short upload") << flash << int(Fault::ShortUpload) << 1 << 0 << "read failed at 0x08000800";
    QTest::newRow("upload fails") << flash << int(Fault::FailUpload) << 0 << 1
                                  << "read failed at 0x08000000 (The USB transfer timed out.)";
}

void TestDfuSe::failures()
{
    QFETCH(QString, layoutText);
    QFETCH(int, fault);
    QFETCH(int, after);
    QFETCH(int, operation);
    QFETCH(QString, message);
    DfuTestBench bench("STTub30");
    bench.device.setLayoutText(layoutText);
    Engine e(bench);
    if (fault >= 0)
        bench.device.injectFault(Fault(fault), 1, after);
    QByteArray data;
    const FirmwareImage image = imageOf({{0x08000000, 5000}});
    // Operation 3 writes this image. It runs from 0x0801F000 to 0x08020FFF, inside the 256 KiB
    // that its row reports but past the real 128 KiB, so the erase at 0x08020000 is the one
    // refused.
    const FirmwareImage large = imageOf({{0x0801F000, 8192}});
    const bool ok = operation == 0 ? e.dfu.write(image, true, true)
        : operation == 1           ? e.dfu.readFlash(&data)
        : operation == 2           ? e.dfu.leave(0x20000000)
                                   : e.dfu.write(large, false, false);
    QVERIFY(!ok);
    QCOMPARE(e.dfu.error, message);
    QVERIFY(!bench.device.hasLeft()); // a failed write stays in the bootloader
    QCOMPARE(bench.backend.violations(), QStringList());
}

// A device that vanishes right after the leave request counts as success with deviceGone set, and
// the error text stays filled in. Callers must therefore judge by the return value and not by an
// empty error.
void TestDfuSe::leave_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("message");
    for (const QString &driver : drivers) {
        QTest::newRow(qPrintable(driver + ", gone at once"))
            << driver << int(Leave::DetachAtOnce) << true << true
            << "no status from the bootloader (The device is not connected.)";
        QTest::newRow(qPrintable(driver + ", manifest"))
            << driver << int(Leave::ManifestThenDetach) << true << false << "";
    }
    QTest::newRow("back in DFU") << "WinUSB" << int(Leave::StayInDfu) << true << false << "";
    QTest::newRow("error state") << "WinUSB" << int(Leave::ErrorState) << false << false
                                 << "bootloader: target not supported";
}

void TestDfuSe::leave()
{
    QFETCH(QString, service);
    QFETCH(int, behaviour);
    QFETCH(bool, ok);
    QFETCH(bool, gone);
    QFETCH(QString, message);
    DfuTestBench bench(service);
    bench.device.setLeave(Leave(behaviour));
    Engine e(bench);
    e.dfu.deviceGone = true; // cleared when leave starts
    QCOMPARE(e.dfu.leave(0x08000000), ok);
    QCOMPARE(e.dfu.deviceGone, gone);
    QCOMPARE(e.dfu.error, message);
    const QList<SimulatedDfuSeDevice::Request> log = bench.device.requests();
    // Status requests follow the leave request, so it is searched for in the log and not taken
    // from the end.
    const auto zeroLength = std::find_if(log.cbegin(), log.cend(), [](const SimulatedDfuSeDevice::Request &r) {
        return r.request == 1 && r.data.isEmpty();
    });
    // QVERIFY returns from the test on failure, which keeps the next line from dereferencing the
    // end iterator.
    QVERIFY(zeroLength != log.cend());
    QCOMPARE(zeroLength->value, quint16(2));
}

void TestDfuSe::failedLeaveAfterWriteStillSucceeds()
{
    DfuTestBench bench;
    bench.device.setLeave(Leave::ErrorState);
    Engine e(bench);
    // Once the data is written, a failed leave does not turn the result into a failure. The error
    // still tells why the device stayed in the bootloader.
    QVERIFY(e.dfu.write(imageOf({{0x08000000, 100}}), false, true));
    QCOMPARE(e.dfu.error, QString("bootloader: target not supported"));
    QVERIFY(!e.dfu.deviceGone);

    DfuTestBench refused;
    Engine f(refused);
    // Four downloads are let through and the fifth, the leave itself, fails. The count holds for
    // one page, one block and no verify; verifying would add another address download.
    refused.device.injectFault(Fault::FailDownload, 1, 4); // erase, address, block, address, leave
    QVERIFY(f.dfu.write(imageOf({{0x08000000, 100}}), false, true));
    QCOMPARE(f.dfu.error, QString("leave request failed (The USB transfer timed out.)"));
}

void TestDfuSe::pollTimeoutHonouredAfterAbort()
{
    DfuTestBench bench;
    // The poll time-out is the wait the device asks for in its status reply. Sleeps are recorded
    // by the injected clock, so a missing, extra or shorter wait changes the list compared below.
    bench.device.setPollTimeoutMs(25);
    Engine e(bench);
    QByteArray data;
    QVERIFY(e.dfu.upload(0x08000000, 10, &data));
    // Opening idle check: no abort, no sleep; after set-address and after the
    // read an abort was needed, each followed by the poll time-out.
    QCOMPARE(bench.clock.sleeps(), (QList<int>{25, 25}));
    QCOMPARE(data, bench.device.flash().left(10));
}

// Codes from 0 to 15 have texts of their own. Numbers outside the table, negative ones included,
// must give "error" and the number instead of indexing past it.
void TestDfuSe::statusTexts()
{
    QCOMPARE(dfuStatusText(0), QString("OK"));
    QCOMPARE(dfuStatusText(6), QString("cannot program"));
    QCOMPARE(dfuStatusText(15), QString("unexpected request"));
    QCOMPARE(dfuStatusText(16), QString("error 16"));
    QCOMPARE(dfuStatusText(-1), QString("error -1"));
}

// A QCoreApplication is enough here too, as the simulated device and the injected clock need
// neither hardware nor a display.
QTEST_GUILESS_MAIN(TestDfuSe)
#include "tst_dfuse.moc"
