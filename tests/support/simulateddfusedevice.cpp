/*
 * Plays the device side of a DFU download, upload and leave against flash held in a byte array.
 * control() takes one request at a time: a DNLOAD is merely stored, and the GETSTATUS polls that
 * follow count down the busy answers, then execute it and report the outcome. Errors put the state
 * machine into Error, where it stays until CLRSTATUS. Public methods take the mutex and private
 * helpers expect it held, so a helper must not call a public method.
 */
#include "tests/support/simulateddfusedevice.h"

#include <QMutexLocker>
#include <QtEndian>

namespace {

// Inside the member functions the name Request means the class's log entry, which hides this enum;
// the enumerators are still found unqualified.
enum Request : quint8 { Detach = 0, Dnload = 1, Upload = 2, GetStatus = 3, ClrStatus = 4, GetState = 5, Abort = 6 };

constexpr quint8 GetDescriptorRequest = 6;
// First byte of a block 0 download. It only happens to equal the request type 0x21 that control()
// tests.
constexpr quint8 SetAddressCommand = 0x21;
constexpr quint8 EraseCommand = 0x41;
constexpr int LayoutStringIndex = 4;
constexpr int OptionBytesStringIndex = 5;

quint32 addressIn(const QByteArray &command)
{
    // Skips the command byte, so callers check for five bytes first: 21 00 08 00 08 gives
    // 0x08000800.
    return qFromLittleEndian<quint32>(command.constData() + 1);
}

} // namespace

SimulatedDfuSeDevice::SimulatedDfuSeDevice(FakeClock *clock) : clock(clock)
{
    // 64 pages of 2048 bytes, the same geometry as the layout text below. setFlash() leaves that
    // text alone, so a test that changes one usually has to set the other.
    setFlash(Base, {FlashSectorGroup{64, 2048}});
    layoutText = QStringLiteral("@Internal Flash  /0x08000000/64*002Kg");
}

void SimulatedDfuSeDevice::setFlash(quint32 flashBase, const QList<FlashSectorGroup> &flashGroups)
{
    QMutexLocker lock(&mutex);
    base = flashBase;
    pointer = flashBase;
    groups = flashGroups;
    quint64 size = 0;
    for (const FlashSectorGroup &g : flashGroups)
        size += quint64(g.count) * g.size;
    // Old firmware: never the erased value, so programming over it fails.
    memory.resize(int(size));
    // The remainder runs from 0 to 126 and so never reaches 0xFF. As 127 does not divide the page
    // size, neighbouring pages differ too: offset 2048 holds 16.
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = char(i % 0x7F);
}

void SimulatedDfuSeDevice::setLayoutText(const QString &text)
{
    QMutexLocker lock(&mutex);
    layoutText = text;
}

void SimulatedDfuSeDevice::setIds(quint16 vendorId, quint16 productId)
{
    QMutexLocker lock(&mutex);
    vendor = vendorId;
    product = productId;
}

void SimulatedDfuSeDevice::setBusyPolls(int polls)
{
    QMutexLocker lock(&mutex);
    // Copied to busyLeft when a DNLOAD is accepted, so a change does not affect a download already
    // pending.
    busyPolls = polls;
}

void SimulatedDfuSeDevice::setPollTimeoutMs(int ms)
{
    QMutexLocker lock(&mutex);
    pollTimeoutMs = ms;
}

void SimulatedDfuSeDevice::setLeave(Leave leave, int delayMs)
{
    QMutexLocker lock(&mutex);
    leaveBehaviour = leave;
    detachDelayMs = delayMs;
}

void SimulatedDfuSeDevice::setRequestCostMs(int ms)
{
    QMutexLocker lock(&mutex);
    requestCostMs = ms;
}

void SimulatedDfuSeDevice::injectFault(Fault fault, int count, int after)
{
    QMutexLocker lock(&mutex);
    faults << InjectedFault{fault, after, count};
}

QList<SimulatedDfuSeDevice::Request> SimulatedDfuSeDevice::requests() const
{
    QMutexLocker lock(&mutex);
    return log;
}

void SimulatedDfuSeDevice::clearRequests()
{
    QMutexLocker lock(&mutex);
    log.clear();
}

QList<quint32> SimulatedDfuSeDevice::erasedPages() const
{
    QList<quint32> pages;
    // Works on the copy requests() returns; holding the mutex here would deadlock, as it is not
    // recursive. The result is not looked at, so refused commands are listed too, while the
    // one-byte mass erase is not.
    for (const Request &r : requests()) {
        if (r.request == Dnload && r.requestType == 0x21 && r.value == 0 && r.data.size() == 5
            && quint8(r.data.at(0)) == EraseCommand)
            pages << addressIn(r.data);
    }
    return pages;
}

QList<quint32> SimulatedDfuSeDevice::setAddresses() const
{
    QList<quint32> addresses;
    for (const Request &r : requests()) {
        if (r.request == Dnload && r.requestType == 0x21 && r.value == 0 && r.data.size() == 5
            && quint8(r.data.at(0)) == SetAddressCommand)
            addresses << addressIn(r.data);
    }
    return addresses;
}

QList<quint16> SimulatedDfuSeDevice::dataBlocks() const
{
    QList<quint16> blocks;
    for (const Request &r : requests()) {
        if (r.request == Dnload && r.requestType == 0x21 && r.value >= 2 && !r.data.isEmpty())
            blocks << r.value;
    }
    return blocks;
}

int SimulatedDfuSeDevice::requestCount(quint8 request) const
{
    int n = 0;
    // Descriptor reads are left out because their request number, 6, is also that of ABORT.
    for (const Request &r : requests())
        n += (r.request == request && r.requestType != 0x80) ? 1 : 0;
    return n;
}

QByteArray SimulatedDfuSeDevice::flash() const
{
    QMutexLocker lock(&mutex);
    return memory;
}

int SimulatedDfuSeDevice::state() const
{
    QMutexLocker lock(&mutex);
    return dfuState;
}

bool SimulatedDfuSeDevice::hasLeft() const
{
    QMutexLocker lock(&mutex);
    return gone;
}

bool SimulatedDfuSeDevice::listed() const
{
    QMutexLocker lock(&mutex);
    // A device can stop answering and still be listed: if it detaches at 1000 ms with a delay of
    // 250, it is listed up to 1249 ms. A negative time means no departure is scheduled.
    return unlistAtMs < 0 || clock->nowMs() < unlistAtMs;
}

bool SimulatedDfuSeDevice::answering() const
{
    QMutexLocker lock(&mutex);
    return !gone;
}

bool SimulatedDfuSeDevice::takeFault(Fault fault)
{
    // The first entry of the wanted kind decides alone, and later ones wait until it is used up.
    // With after 2 and count 1, two calls return false, the third returns true and removes the
    // entry.
    for (int i = 0; i < faults.size(); ++i) {
        InjectedFault &f = faults[i];
        if (f.fault != fault)
            continue;
        if (f.after > 0) {
            --f.after;
            return false;
        }
        if (--f.count <= 0)
            faults.removeAt(i);
        return true;
    }
    return false;
}

bool SimulatedDfuSeDevice::hasFault(Fault fault) const
{
    // Looks only for the presence of an entry and uses nothing up; after and count play no part.
    return std::any_of(faults.cbegin(), faults.cend(), [fault](const InjectedFault &f) { return f.fault == fault; });
}

quint32 SimulatedDfuSeDevice::stall()
{
    dfuState = Error;
    dfuStatus = ErrStalledPacket;
    return UsbError::Stalled;
}

bool SimulatedDfuSeDevice::inFlash(quint64 address, quint64 length) const
{
    // The sums are 64-bit so that an address near the top of the 32-bit range cannot wrap around
    // into the flash. A range may end exactly at the end of the flash.
    return address >= base && address + length <= quint64(base) + quint64(memory.size());
}

quint32 SimulatedDfuSeDevice::pageOf(quint32 address, quint32 *size) const
{
    quint64 start = base;
    for (const FlashSectorGroup &g : groups) {
        const quint64 end = start + quint64(g.count) * g.size;
        if (address >= start && address < end) {
            *size = g.size;
            // Dividing before multiplying rounds down to the page start: with 2048-byte pages at
            // 0x08000000, address 0x08000C00 gives 0x08000800.
            return quint32(start + (address - start) / g.size * g.size);
        }
        start = end;
    }
    *size = 0;
    return address;
}

QByteArray SimulatedDfuSeDevice::statusReply()
{
    // Status, poll time-out in three bytes with the lowest first (300 ms is 2C 01 00), state, and
    // a string index left at zero. WrongState falsifies the reply only; dfuState keeps its value.
    QByteArray reply(6, '\0');
    reply[0] = char(dfuStatus);
    reply[1] = char(pollTimeoutMs & 0xFF);
    reply[2] = char((pollTimeoutMs >> 8) & 0xFF);
    reply[3] = char((pollTimeoutMs >> 16) & 0xFF);
    reply[4] = char(takeFault(Fault::WrongState) ? UploadIdle : dfuState);
    return reply;
}

void SimulatedDfuSeDevice::runCommand(const QByteArray &data)
{
    // Only failures touch dfuStatus; completeDownload() derives the next state from it.
    const quint8 command = data.isEmpty() ? 0 : quint8(data.at(0));
    if (data.size() == 5 && command == SetAddressCommand) {
        const quint32 address = addressIn(data);
        if (inFlash(address))
            pointer = address;
        else
            dfuStatus = ErrTarget;
    } else if (data.size() == 5 && command == EraseCommand) {
        quint32 size = 0;
        const quint32 page = pageOf(addressIn(data), &size);
        // Any address within a page erases the whole page. The replacement has the page's length,
        // so the flash keeps its size.
        if (size == 0 || !inFlash(addressIn(data)))
            dfuStatus = ErrTarget;
        else
            memory.replace(int(page - base), int(size), QByteArray(int(size), char(0xFF)));
    } else if (data.size() == 1 && command == EraseCommand) {
        memory.fill(char(0xFF));
    } else {
        dfuStatus = ErrStalledPacket;
    }
}

void SimulatedDfuSeDevice::program(quint16 block, const QByteArray &data)
{
    // Data blocks count from 2, and completeDownload() sends 0 and 1 elsewhere, so the difference
    // is not negative. With the pointer at 0x08000800, block 3 lands at 0x08001000. The pointer
    // itself does not move.
    const quint64 address = quint64(pointer) + quint64(block - 2) * BlockSize;
    if (!inFlash(address, quint64(data.size()))) {
        dfuStatus = ErrAddress;
        return;
    }
    const int offset = int(address - base);
    // The whole range is checked before anything is written, so a refused block leaves the flash
    // unchanged.
    for (int i = 0; i < data.size(); ++i) {
        if (quint8(memory.at(offset + i)) != 0xFF) {
            dfuStatus = ErrProg; // programming a page that was not erased
            return;
        }
    }
    QByteArray written = data;
    // Asked for only after the checks, so a refused block does not use up the fault. The data is
    // not empty here, as an empty DNLOAD is a leave request.
    if (takeFault(Fault::CorruptFlash))
        written[0] = char(~written.at(0));
    memory.replace(offset, written.size(), written);
}

void SimulatedDfuSeDevice::completeDownload()
{
    if (pendingBlock == 0)
        runCommand(pendingData);
    else if (pendingBlock == 1)
        dfuStatus = ErrStalledPacket;
    else
        program(pendingBlock, pendingData);
    dfuState = dfuStatus == Ok ? DnloadIdle : Error;
}

quint32 SimulatedDfuSeDevice::control(const UsbSetupPacket &setup, const QByteArray &out, QByteArray *in)
{
    QMutexLocker lock(&mutex);
    // Time passes for every request, including those that fail or reach a device that is gone.
    clock->advance(requestCostMs);
    Request entry{setup.requestType, setup.request, setup.value, setup.length, out, 0};
    quint32 result = 0;
    in->clear();
    const bool toHost = setup.requestType == 0xA1;
    if (gone) {
        result = UsbError::NotConnected;
    } else if (setup.requestType != 0x21 && setup.requestType != 0xA1) {
        result = stall();
    } else if (setup.request == Dnload && !toHost) {
        if (takeFault(Fault::FailDownload))
            result = UsbError::TimedOut;
        else if ((dfuState != Idle && dfuState != DnloadIdle) || out.size() > BlockSize)
            result = stall();
        else if (out.isEmpty() && dfuState != DnloadIdle)
            result = stall(); // a leave request needs an address set before it
        else if (out.isEmpty()) {
            // Nothing happens yet: the next GETSTATUS carries out the configured leave behaviour.
            pendingLeave = true;
            dfuState = ManifestSync;
        } else {
            pendingBlock = setup.value;
            pendingData = out;
            // With one busy poll, the first GETSTATUS reports DnBusy and the second runs the
            // download and reports DnloadIdle or Error.
            busyLeft = busyPolls;
            dfuState = DnloadSync;
        }
    } else if (setup.request == GetStatus && toHost) {
        // Both faults come before any state change, so the pending download survives them and a
        // later poll continues where this one would have.
        if (takeFault(Fault::StatusTimeout)) {
            result = UsbError::TimedOut;
        } else if (takeFault(Fault::StallStatus)) {
            result = UsbError::Stalled;
        } else {
            // The reply has to show Manifest, so what follows it is noted here and applied once
            // the reply is built.
            bool detachAfterReply = false;
            bool backInDfuAfterReply = false;
            if (dfuState == DnloadSync || dfuState == DnBusy) {
                if (hasFault(Fault::BusyForever) || busyLeft > 0) {
                    busyLeft = qMax(0, busyLeft - 1);
                    dfuState = DnBusy;
                } else {
                    completeDownload();
                }
            } else if (dfuState == ManifestSync && pendingLeave) {
                switch (leaveBehaviour) {
                case Leave::DetachAtOnce:
                    gone = true;
                    unlistAtMs = clock->nowMs();
                    result = UsbError::NotConnected;
                    break;
                case Leave::ManifestThenDetach:
                    dfuState = Manifest;
                    detachAfterReply = true;
                    break;
                case Leave::StayInDfu:
                    dfuState = Manifest;
                    backInDfuAfterReply = true;
                    break;
                case Leave::ErrorState:
                    dfuState = Error;
                    dfuStatus = ErrTarget;
                    pendingLeave = false;
                    break;
                case Leave::Hang:
                    // The state stays ManifestSync, so each later poll gets here again; the reply
                    // is changed to DnBusy below. An ABORT still ends the wait.
                    break;
                }
            }
            if (result == 0) {
                *in = statusReply();
                if (leaveBehaviour == Leave::Hang && pendingLeave)
                    (*in)[4] = char(DnBusy);
                if (takeFault(Fault::ShortStatus))
                    in->truncate(3);
            }
            if (detachAfterReply) {
                gone = true;
                unlistAtMs = clock->nowMs() + detachDelayMs;
            }
            if (backInDfuAfterReply) {
                pendingLeave = false;
                dfuState = Idle;
            }
        }
    } else if (setup.request == Upload && toHost) {
        // Same block numbering as program(). The clamp keeps blocks 0 and 1 from going negative;
        // both are dealt with before the address is used.
        const quint64 address = quint64(pointer) + quint64(qMax(0, setup.value - 2)) * BlockSize;
        if (takeFault(Fault::FailUpload)) {
            result = UsbError::TimedOut;
        } else if ((dfuState != Idle && dfuState != UploadIdle) || setup.value == 1 || setup.length > BlockSize) {
            result = stall();
        } else if (setup.value == 0) {
            *in = QByteArray("\x00\x21\x41\x92", 4).left(setup.length);
            dfuState = UploadIdle;
        } else if (!inFlash(address, setup.length)) {
            result = stall();
            // Has to follow stall(), which sets the status to ErrStalledPacket.
            dfuStatus = ErrAddress;
        } else {
            *in = memory.mid(int(address - base), setup.length);
            if (takeFault(Fault::ShortUpload))
                in->chop(1);
            // From here a DNLOAD stalls until the host sends ABORT, since it is accepted only in
            // Idle and DnloadIdle.
            dfuState = UploadIdle;
        }
    } else if (setup.request == ClrStatus && !toHost) {
        if (dfuState == Error) {
            dfuState = Idle;
            dfuStatus = Ok;
        } else {
            // Clearing without an error is itself an error and moves the device into Error.
            result = stall();
        }
    } else if (setup.request == Abort && !toHost) {
        if (takeFault(Fault::IgnoreAbort)) {
            // accepted, nothing happens
        } else if (dfuState == Error || dfuState == DnBusy || dfuState == Manifest) {
            result = stall();
        } else {
            // Also reached from DnloadSync: a stored download that was never polled is dropped
            // without being executed.
            dfuState = Idle;
            pendingLeave = false;
        }
    } else if (setup.request == GetState && toHost) {
        *in = QByteArray(1, char(dfuState));
    } else {
        result = stall(); // DETACH and anything unknown
    }
    entry.result = result;
    log << entry;
    return result;
}

QByteArray SimulatedDfuSeDevice::stringDescriptor(const QString &text)
{
    QByteArray d(2, '\0');
    for (const QChar c : text) {
        d.append(char(c.unicode() & 0xFF));
        d.append(char(c.unicode() >> 8));
    }
    // The length has to fit one byte, which limits the text to 126 UTF-16 units. A text of 12
    // units gives 26 bytes.
    d[0] = char(d.size());
    d[1] = 3;
    return d;
}

QByteArray SimulatedDfuSeDevice::configurationDescriptor() const
{
    const char alt0String = layoutText.isEmpty() ? 0 : char(LayoutStringIndex);
    QByteArray d;
    d.append(QByteArray("\x09\x02\x00\x00\x01\x01\x00\x80\x32", 9));
    d.append(QByteArray("\x09\x04\x00\x00\x00\xFE\x01\x02", 8)).append(alt0String);
    d.append(QByteArray("\x09\x04\x00\x01\x00\xFE\x01\x02", 8)).append(char(OptionBytesStringIndex));
    d.append(QByteArray("\x09\x21\x0B\xFF\x00\x00\x08\x1A\x01", 9)); // DFU functional, 2048-byte transfers
    // The total length is patched in once all parts are appended: four parts of nine bytes make
    // 36.
    qToLittleEndian<quint16>(quint16(d.size()), d.data() + 2);
    return d;
}

QByteArray SimulatedDfuSeDevice::descriptor(quint8 type, quint8 index, quint16 language)
{
    QMutexLocker lock(&mutex);
    clock->advance(requestCostMs);
    log << Request{0x80, GetDescriptorRequest, quint16(type << 8 | index), 0, QByteArray(), 0};
    if (type == 1) {
        // The length is given explicitly because the literal contains zero bytes, at which a plain
        // conversion would stop.
        QByteArray d("\x12\x01\x00\x02\x00\x00\x00\x40\x00\x00\x00\x00\x00\x22\x01\x02\x03\x01", 18);
        qToLittleEndian<quint16>(vendor, d.data() + 8);
        qToLittleEndian<quint16>(product, d.data() + 10);
        return d;
    }
    if (type == 2 && index == 0)
        return configurationDescriptor();
    if (type != 3)
        return QByteArray();
    if (index == 0)
        return QByteArray("\x04\x03\x09\x04", 4);
    if (language != 0x0409)
        return QByteArray();
    switch (index) {
    case 1:
        return stringDescriptor(QStringLiteral("STMicroelectronics"));
    case 2:
        return stringDescriptor(QStringLiteral("STM32  BOOTLOADER"));
    case 3:
        return stringDescriptor(QStringLiteral("3276345E3334"));
    case LayoutStringIndex:
        return layoutText.isEmpty() ? QByteArray() : stringDescriptor(layoutText);
    case OptionBytesStringIndex:
        return stringDescriptor(QStringLiteral("@Option Bytes  /0x1FFFF800/01*016 e"));
    default:
        return QByteArray();
    }
}
