/*
 * Checks a firmware image against the connected device and writes it over USB. updateFirmware
 * validates the file, confirms the device's identity, stops the sweep, erases the storage, sends
 * the pages in address order and has them applied. From the stop onwards each step waits in
 * sendAndWaitAck for the device's Ack before the next is sent. Once validation has passed,
 * KeldorUpdateGuard closes the link on an early return, so the device has to be opened again after
 * success and failure alike.
 */
#include "devices/keldor/keldorfirmware.h"

#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldorprotocol.h"

namespace {

// Byte offsets into the header: four magic bytes, then five little-endian 32-bit values, 4 + 5 * 4
// = 24 bytes.
constexpr int FpgaSizeOffset = 8;
constexpr int HeaderSizeOffset = 4;
constexpr int CpuOffsetOffset = 12;
constexpr int CpuSizeOffset = 16;
constexpr int CrcOffset = 20;

// Returns false so that a failed check can set its message and leave in one statement.
bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// An id without an entry gives an empty array, which validateKeldorFirmware refuses with a message
// of its own.
QByteArray keldorFirmwareMagic(quint8 hardwareId)
{
    switch (hardwareId) {
    case 0x01:
        return QByteArrayLiteral("VNA!");
    case 0xD0:
        return QByteArrayLiteral("VHP1");
    case 0xE0:
        return QByteArrayLiteral("VNS1");
    case 0xE1:
        return QByteArrayLiteral("VNS2");
    case 0xFE:
        return QByteArrayLiteral("VNP2");
    case 0xFF:
        return QByteArrayLiteral("VNPT");
    default:
        return QByteArray();
    }
}

bool validateKeldorFirmware(const QByteArray &image, quint8 hardwareId, quint8 hardwareRevision, QString *error,
                            bool skipMagic)
{
    using namespace keldorfw;
    // This has to come first: the last header field is read at offset 20 and ends at byte 24.
    if (image.size() < HeaderSize)
        return refuse(error, QStringLiteral("The Keldor firmware file is shorter than its 24-byte header."));
    if (image.size() > MaxFileSize)
        return refuse(error, QStringLiteral("The Keldor firmware file exceeds the 1 MiB firmware area."));
    // updateFirmware cuts the file into pages, and this makes the last one as full as the others.
    if (image.size() % PageSize != 0)
        return refuse(error, QStringLiteral("The Keldor firmware file size must be a multiple of 256 bytes."));
    if (hardwareRevision < quint8(MinRevision))
        return refuse(error, QStringLiteral("Keldor USB firmware updates require hardware revision B or later."));
    if (!skipMagic) {
        const QByteArray magic = keldorFirmwareMagic(hardwareId);
        if (magic.isEmpty())
            return refuse(error,
                          QStringLiteral("Firmware updates are unsupported for Keldor hardware ID 0x%1.")
                              .arg(hardwareId, 2, 16, QLatin1Char('0')));
        if (image.left(4) != magic)
            return refuse(error,
                          QStringLiteral("The firmware header does not match this Keldor hardware "
                                         "(expected %1).")
                              .arg(QString::fromLatin1(magic)));
    }
    const quint32 headerSize = readLe32(image, HeaderSizeOffset);
    const quint32 fpgaSize = readLe32(image, FpgaSizeOffset);
    const quint32 cpuOffset = readLe32(image, CpuOffsetOffset);
    const quint32 cpuSize = readLe32(image, CpuSizeOffset);
    if (fpgaSize == 0 || fpgaSize > MaxFpgaSize)
        return refuse(error, QStringLiteral("The Keldor FPGA image size is out of range."));
    if (cpuSize == 0 || cpuSize > MaxCpuSize)
        return refuse(error, QStringLiteral("The Keldor CPU image size is out of range."));
    // The CPU image must follow the FPGA image without a gap: an FPGA size of 1000 requires a CPU
    // offset of 1024.
    if (headerSize != quint32(HeaderSize) || cpuOffset != HeaderSize + fpgaSize)
        return refuse(error, QStringLiteral("The Keldor firmware header has invalid FPGA or CPU offsets."));
    // The sum is made in 64 bits so that it cannot wrap. A CPU offset of 1024 and a size of 500
    // need 1524 bytes, so a file of six pages, 1536 bytes, passes. The slices below depend on this
    // check, as sliced() must stay within the data.
    if (qint64(cpuOffset) + cpuSize > image.size())
        return refuse(error, QStringLiteral("The Keldor firmware file is truncated."));
    const QByteArrayView bytes(image);
    // The result for the FPGA image seeds the sum over the CPU image. The header and any bytes
    // after the CPU image are not included.
    const quint32 crc = keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFFu, bytes.sliced(HeaderSize, fpgaSize)),
                                        bytes.sliced(cpuOffset, cpuSize));
    if (crc != readLe32(image, CrcOffset))
        return refuse(error, QStringLiteral("The Keldor firmware checksum does not match the header."));
    if (error)
        error->clear();
    return true;
}

KeldorUpdateGuard::~KeldorUpdateGuard()
{
    if (armed)
        device->resetTransport();
}

bool KeldorDevice::sendAndWaitAck(quint8 type, const QByteArray &payload, int timeoutMs, const QString &stepName,
                                  QString *error)
{
    QString sendError;
    // sendPacket writes to a local string so that its text can be joined to the name of the step.
    if (!sendPacket(type, payload, &sendError))
        return refuse(error, QStringLiteral("%1 failed. %2").arg(stepName, sendError));
    const qint64 start = now();
    // The wait is cut into slices: a quiet device with a timeout of 2500 ms is read for 1000, 1000
    // and 500 ms.
    for (qint64 left = timeoutMs; left > 0; left = timeoutMs - (now() - start)) {
        KeldorPacket packet;
        QString readError;
        if (!readPacket(&packet, int(qMin<qint64>(left, AckSliceMs)), &readError, false)) {
            // A slice that merely timed out leaves `lost` clear and the wait goes on; only a
            // broken link ends the step here.
            if (lost)
                return refuse(error, QStringLiteral("%1 failed. %2").arg(stepName, readError));
            continue; // a quiet second: the device may be busy erasing
        }
        // Only an empty Ack or Nack answers a step.
        if (packet.type == KeldorPacketType::Ack && packet.payload.isEmpty())
            return true;
        if (packet.type == KeldorPacketType::Nack && packet.payload.isEmpty())
            return refuse(error, QStringLiteral("Keldor rejected %1.").arg(stepName));
        // Status packets may arrive in between and refresh the temperature, but they do not answer
        // the step.
        if (packet.type == KeldorPacketType::Status)
            parseStatus(packet.payload);
    }
    return refuse(error, QStringLiteral("Timed out waiting for Keldor to acknowledge %1.").arg(stepName));
}

bool KeldorDevice::updateFirmware(const QByteArray &image, const Progress &progress, QString *error)
{
    using namespace keldorfw;
    const auto report = [&progress](double fraction) {
        if (progress)
            progress(fraction);
    };
    // A failed transfer leaves `connected` set, so `lost` has to be tested as well.
    if (!connected || lost)
        return refuse(error, QStringLiteral("Keldor is not connected."));
    const QByteArray file = image; // the caller's buffer may change meanwhile
    if (!validateKeldorFirmware(file, deviceInfo.hardwareId, deviceInfo.hardwareRevision, error,
                                deviceInfo.protocol != keldor::kHostProtocol))
        return false;

    // Created only after validation, so a refused file leaves the link open.
    KeldorUpdateGuard guard(this);
    QByteArray version;
    appendLe16(&version, keldor::kHostProtocol);
    KeldorPacket reply;
    if (!request(KeldorPacketType::DeviceInfoRequest, version, KeldorPacketType::DeviceInfoReply, &reply,
                 InfoRequestTimeoutMs, error))
        return false;
    KeldorDeviceInfo fresh;
    // Checked before anything is erased: the file was validated against the identity read when the
    // device was opened, so the device must still report the same one.
    if (!decodeKeldorDeviceInfo(reply.payload, &fresh) || fresh.protocol != deviceInfo.protocol
        || fresh.hardwareId != deviceInfo.hardwareId || fresh.hardwareRevision != deviceInfo.hardwareRevision)
        return refuse(error, QStringLiteral("Keldor device identification changed before the firmware update."));

    report(0.0);
    if (!sendAndWaitAck(KeldorPacketType::Idle, QByteArray(), StopTimeoutMs, QStringLiteral("stopping the sweep"),
                        error))
        return false;
    idle = true;
    if (!sendAndWaitAck(KeldorPacketType::EraseFirmware, QByteArray(), EraseTimeoutMs,
                        QStringLiteral("erasing firmware storage"), error))
        return false;
    report(EraseDoneFraction);
    const qsizetype size = file.size();
    for (qsizetype address = 0; address < size; address += PageSize) {
        // Each packet holds a 4-byte address and 256 bytes of the file, 260 in all.
        QByteArray page;
        page.reserve(4 + PageSize);
        appendLe32(&page, quint32(address));
        page.append(file.mid(address, PageSize));
        if (!sendAndWaitAck(KeldorPacketType::FirmwarePage, page, PageTimeoutMs,
                            QStringLiteral("writing firmware page at byte %1").arg(address), error))
            return false;
        // Counts the page just acknowledged: in a file of four pages the first adds a quarter of
        // PagesFraction and the last completes it.
        report(EraseDoneFraction + PagesFraction * double(address + PageSize) / double(size));
    }
    if (!sendAndWaitAck(KeldorPacketType::ApplyFirmware, QByteArray(), ApplyTimeoutMs,
                        QStringLiteral("applying the firmware"), error))
        return false;
    resetTransport(); // the device restarts with the new firmware
    guard.disarm();
    report(1.0);
    if (error)
        error->clear();
    return true;
}
