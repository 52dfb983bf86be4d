/*
 * Programs and reads STM32 flash with the DfuSe protocol over a DFU transport. Each download
 * request is followed by status polling until the bootloader accepts more, and waitIdle brings it
 * back to a known state between phases. write plans the pages, erases them, sends the data,
 * optionally reads it back through upload and can finally start the firmware through leave. The
 * flash layout, read once in the constructor, decides what may be erased. Failing steps return
 * false and put their reason in the shared error text.
 */
#include "firmware/dfuse.h"

#include <QtEndian>

namespace {

enum Request : quint8 {
    Dnload = 1,
    Upload = 2,
    GetStatus = 3,
    ClrStatus = 4,
    Abort = 6,
};

enum State : int {
    Idle = 2,
    DnloadSync = 3,
    DnBusy = 4,
    DnloadIdle = 5,
    ManifestSync = 6,
    Manifest = 7,
    ManifestWaitReset = 8,
    Error = 10,
};

constexpr quint8 SetAddressCommand = 0x21;
constexpr quint8 ErasePageCommand = 0x41;
// Block 0 carries commands such as set address and erase. Data starts at block 2, and the
// bootloader works out each target as the set address plus (block - 2) transfer sizes, so every
// block before the last must be full.
constexpr quint16 FirstDataBlock = 2;
constexpr int StatusSize = 6;
constexpr int DefaultPageCount = 64;
constexpr quint32 DefaultPageSize = 2048;

QByteArray addressBytes(quint8 command, quint32 address)
{
    // One command byte, then the address with its low byte first: erasing page 0x08000800 is sent
    // as 41 00 08 00 08.
    QByteArray bytes(5, '\0');
    bytes[0] = char(command);
    qToLittleEndian<quint32>(address, bytes.data() + 1);
    return bytes;
}

QString hex8(quint64 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

int blocksOf(const FirmwareSegment &segment)
{
    // Rounds up, so TransferSize + 1 bytes count as 2 blocks and an empty segment as 0. The sum is
    // made in 64 bits to keep the addition from overflowing.
    return int((qint64(segment.data.size()) + DfuSe::TransferSize - 1) / DfuSe::TransferSize);
}

int percentOf(qint64 done, qint64 total)
{
    // Rounds down and stops at 100: 3 of 7 gives 42. A total of 0 is treated as 1 to avoid
    // dividing by zero.
    return int(qMin<qint64>(100, done * 100 / qMax<qint64>(total, 1)));
}

} // namespace

QString dfuStatusText(int status)
{
    static const char *const texts[] = {
        "OK",
        "target not supported",
        "file wrong",
        "cannot write",
        "cannot erase",
        "erase check failed",
        "cannot program",
        "verify failed",
        "address out of range",
        "not done",
        "firmware corrupt",
        "vendor error",
        "unexpected USB reset",
        "unexpected power-on reset",
        "unknown error",
        "unexpected request",
    };
    if (status < 0 || status >= int(sizeof texts / sizeof *texts))
        return QStringLiteral("error %1").arg(status);
    return QString::fromLatin1(texts[status]);
}

DfuSe::DfuSe(DfuTransport *transport, Progress progress, MonotonicClock *clock)
    : transport(transport),
      progress(std::move(progress)),
      clock(clock ? clock : MonotonicClock::system())
{
    bool ok = false;
    layout = parseDfuSeLayout(transport->interfaceString(), &ok);
    // An interface string that cannot be parsed is replaced by 64 pages of 2048 bytes, 128 KiB in
    // all.
    if (!ok)
        layout.groups = {FlashSectorGroup{DefaultPageCount, DefaultPageSize}};
}

bool DfuSe::setError(const QString &text)
{
    // Adds the transport's own message in brackets when there is one. The constant false result
    // lets callers fail in a single return statement.
    error =
        transport->lastError.isEmpty() ? text : text + QStringLiteral(" (") + transport->lastError + QLatin1Char(')');
    return false;
}

void DfuSe::report(int percent, const QString &step) const
{
    if (progress)
        progress(percent, step);
}

bool DfuSe::retryStall(int *stalls) const
{
    // Only a stalled request is worth repeating. The counter belongs to the calling loop and is
    // not reset by a good reply, so StallRetries limits the stalls of one whole wait.
    if (!transport->stalled || *stalls >= StallRetries)
        return false;
    ++*stalls;
    return true;
}

bool DfuSe::getStatus(DfuStatus *status)
{
    QByteArray reply;
    if (!transport->controlIn(GetStatus, 0, StatusSize, &reply) || reply.size() < StatusSize)
        return setError(QStringLiteral("no status from the bootloader"));
    status->status = quint8(reply.at(0));
    // The wait time is a 24-bit number with its low byte first: 0x10, 0x01, 0x00 means 272 ms.
    status->pollTimeoutMs = quint8(reply.at(1)) | quint8(reply.at(2)) << 8 | quint8(reply.at(3)) << 16;
    status->state = quint8(reply.at(4));
    return true;
}

bool DfuSe::download(quint16 block, const QByteArray &data)
{
    // The request only hands over the data or command; the first status request after it makes the
    // bootloader carry it out. Polling is therefore part of the operation and cannot be left out.
    if (!transport->controlOut(Dnload, block, data))
        return setError(QStringLiteral("download request failed"));
    const qint64 start = clock->nowMs();
    int stalls = 0;
    while (clock->nowMs() - start <= PollLimitMs) {
        DfuStatus status;
        if (!getStatus(&status)) {
            if (retryStall(&stalls))
                continue;
            return false;
        }
        if (status.status != 0)
            return setError(QStringLiteral("bootloader: ") + dfuStatusText(status.status));
        if (status.state == DnloadIdle || status.state == Idle) {
            // Removes the text that getStatus left behind if a stall was retried on the way here.
            error.clear();
            return true;
        }
        // Only the two busy states justify another poll; any other state ends the download at
        // once.
        if (status.state != DnloadSync && status.state != DnBusy)
            return setError(QStringLiteral("unexpected bootloader state %1").arg(status.state));
    }
    return setError(QStringLiteral("the bootloader stays busy (unplug and re-plug it if the update "
                                   "does not finish)"));
}

bool DfuSe::waitIdle()
{
    const qint64 start = clock->nowMs();
    int stalls = 0;
    bool aborted = false;
    while (clock->nowMs() - start <= PollLimitMs) {
        DfuStatus status;
        if (!getStatus(&status)) {
            if (retryStall(&stalls))
                continue;
            return false;
        }
        // Each state gets the request that leads towards idle: an error is cleared, a busy state
        // is polled again, and anything else, such as an unfinished download or upload, is
        // aborted. The results of these requests are not checked, because the next status shows
        // whether they worked.
        switch (status.state) {
        case Idle:
            // After an abort, the delay the bootloader asks for is observed before the next
            // request. A device that was idle already costs no wait.
            if (aborted && status.pollTimeoutMs > 0)
                clock->sleepMs(status.pollTimeoutMs);
            error.clear();
            return true;
        case Error:
            transport->controlOut(ClrStatus, 0, QByteArray());
            break;
        case DnloadSync:
        case DnBusy:
            break;
        default:
            transport->controlOut(Abort, 0, QByteArray());
            aborted = true;
            break;
        }
    }
    return setError(QStringLiteral("the bootloader does not return to idle (unplug and re-plug it if "
                                   "the update does not finish)"));
}

bool DfuSe::setAddress(quint32 address)
{
    return download(0, addressBytes(SetAddressCommand, address));
}

bool DfuSe::upload(quint32 address, int length, QByteArray *out)
{
    out->clear();
    // setAddress leaves the bootloader in its download state, where an upload is refused. The
    // second waitIdle aborts back to idle, and the address stays set.
    if (!waitIdle() || !setAddress(address) || !waitIdle())
        return false;
    quint16 block = FirstDataBlock;
    while (out->size() < length) {
        const int n = qMin(length - int(out->size()), TransferSize);
        DfuStatus status;
        if (!getStatus(&status))
            return false;
        if (status.status != 0)
            return setError(QStringLiteral("bootloader: ") + dfuStatusText(status.status));
        QByteArray bytes;
        // A short block counts as a failure, because the next block number assumes that this one
        // was full.
        if (!transport->controlIn(Upload, block, n, &bytes) || bytes.size() != n)
            return setError(QStringLiteral("read failed at 0x%1").arg(hex8(quint32(address + out->size()))));
        out->append(bytes);
        ++block;
        // length cannot be 0 here, since the loop runs only while bytes are still missing.
        report(int(qint64(out->size()) * 100 / length), QStringLiteral("Reading"));
    }
    // Ends the upload state so that the next operation starts from idle.
    return waitIdle();
}

bool DfuSe::readFlash(QByteArray *out)
{
    return upload(layout.base, int(layout.totalSize()), out);
}

bool DfuSe::write(const FirmwareImage &image, bool verify, bool leaveAfter)
{
    // Pages to erase, in first-seen order. The walk runs in 64 bits so that a
    // segment reaching past the top of the address space is refused rather
    // than wrapping round to an empty page list.
    QList<quint32> pages;
    for (const FirmwareSegment &segment : image.segments) {
        const quint64 end = quint64(segment.address) + quint64(segment.data.size());
        // Starts at the beginning of the page that holds the first byte. With 2048-byte pages from
        // 0x08000000, 0x200 bytes at 0x08000700 touch the pages at 0x08000000 and 0x08000800.
        quint64 page = layout.pageStart(segment.address);
        while (page < end) {
            const quint32 size = page > 0xFFFFFFFFu ? 0 : layout.pageSizeAt(quint32(page));
            // A size of 0 means the address lies outside the flash. All segments are checked
            // before the first erase, so a refused image leaves the flash unchanged.
            if (size == 0)
                return setError(QStringLiteral("the image does not fit the flash (0x%1)").arg(hex8(page)));
            // Segments may share a page, which is then erased and counted once.
            if (!pages.contains(quint32(page)))
                pages << quint32(page);
            page += size;
        }
    }

    qint64 blocks = 0;
    for (const FirmwareSegment &segment : image.segments)
        blocks += blocksOf(segment);
    // Progress counts one unit for each page erased, block written and block verified: 5 pages and
    // 10 blocks with verification make 25.
    const qint64 total = (verify ? 2 : 1) * blocks + pages.size();
    qint64 done = 0;

    if (!waitIdle())
        return false;
    // All erasing comes before any writing, since erasing a shared page later would wipe data
    // already written to it.
    for (const quint32 page : std::as_const(pages)) {
        if (!download(0, addressBytes(ErasePageCommand, page)))
            return false;
        report(percentOf(++done, total), QStringLiteral("Erasing"));
    }
    for (const FirmwareSegment &segment : image.segments) {
        if (!setAddress(segment.address))
            return false;
        // Block numbers count from the address just set, so they restart with every segment.
        quint16 block = FirstDataBlock;
        for (qint64 offset = 0; offset < segment.data.size(); offset += TransferSize, ++block) {
            if (!download(block, segment.data.mid(offset, TransferSize)))
                return false;
            report(percentOf(++done, total), QStringLiteral("Writing"));
        }
    }
    if (verify) {
        for (const FirmwareSegment &segment : image.segments) {
            const int b = blocksOf(segment);
            // upload reports its own 0 to 100 percent, so progress is swapped for a function that
            // maps it onto this segment's share. With 15 of 25 units done and 10 blocks to verify,
            // 50 percent becomes 20 of 25, or 80.
            const Progress caller = progress;
            if (caller) {
                progress = [caller, done, b, total](int p, const QString &) {
                    caller(percentOf(done + qint64(p) * b / 100, total), QStringLiteral("Verifying"));
                };
            }
            QByteArray readBack;
            const bool read = upload(segment.address, int(segment.data.size()), &readBack);
            // Restored before the result is tested, so a failed read does not leave the wrapper
            // installed.
            progress = caller;
            if (!read)
                return false;
            // A successful upload returns exactly the requested length, which keeps every index
            // inside readBack.
            for (int i = 0; i < segment.data.size(); ++i) {
                if (readBack.at(i) != segment.data.at(i))
                    return setError(
                        QStringLiteral("verify failed at 0x%1").arg(hex8(quint32(segment.address + quint32(i)))));
            }
            done += b;
            report(percentOf(done, total), QStringLiteral("Verifying"));
        }
    }
    if (!waitIdle())
        return false;
    if (leaveAfter)
        leave(layout.base); // a failed restart leaves its text in `error`
    return true;
}

bool DfuSe::leave(quint32 address)
{
    // Cleared first so that the flag describes this call and not an earlier one.
    deviceGone = false;
    if (!waitIdle() || !setAddress(address))
        return false;
    // An empty download block tells the bootloader to start the firmware at the address just set.
    // It is accepted only in the download state, so no waitIdle may come between setAddress and
    // this request.
    if (!transport->controlOut(Dnload, 2, QByteArray()))
        return setError(QStringLiteral("leave request failed"));
    const qint64 start = clock->nowMs();
    int stalls = 0;
    while (clock->nowMs() - start <= PollLimitMs) {
        DfuStatus status;
        if (!getStatus(&status)) {
            // A stall means the device still answers and may be asked again. Any other failed
            // status request is taken as the restart itself and counts as success.
            if (!transport->stalled) {
                deviceGone = true; // it left the bus to start the firmware
                return true;
            }
            if (retryStall(&stalls))
                continue;
            return false;
        }
        // Each of the first five states shows that the request was accepted; busy states lead to
        // another poll until the time limit.
        switch (status.state) {
        case Idle:
        case DnloadIdle:
        case ManifestSync:
        case Manifest:
        case ManifestWaitReset:
            return true;
        case Error:
            return setError(QStringLiteral("bootloader: ") + dfuStatusText(status.status));
        default:
            break;
        }
    }
    return setError(QStringLiteral("the bootloader does not leave DFU mode"));
}
