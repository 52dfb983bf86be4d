// A Keldor firmware file (.vnafw) checked before a USB update, for the
// hardware id and revision the device reported.
#include "devices/keldor/keldorfirmware.h"
#include "devices/keldor/keldorprotocol.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

constexpr int FpgaSizeOffset = 8;
constexpr int CpuOffsetOffset = 12;
constexpr int CpuSizeOffset = 16;
constexpr int CrcOffset = 20;

// The checksum over the two images the header names, when they lie in the
// file.
bool imageCrc(const QByteArray &image, quint32 *crc)
{
    const quint32 fpga = readLe32(image, FpgaSizeOffset);
    const quint32 cpuOffset = readLe32(image, CpuOffsetOffset);
    const quint32 cpu = readLe32(image, CpuSizeOffset);
    if (image.size() < keldorfw::HeaderSize || qint64(keldorfw::HeaderSize) + fpga > image.size()
        || qint64(cpuOffset) + cpu > image.size())
        return false;
    const QByteArrayView bytes(image);
    *crc = keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFFu, bytes.sliced(keldorfw::HeaderSize, fpga)),
                           bytes.sliced(cpuOffset, cpu));
    return true;
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const quint8 hardwareId = input.byte();
    const quint8 revision = input.byte();
    const quint8 flags = input.byte();
    const bool skipMagic = flags & 1;
    QByteArray image = input.rest();
    // Half the inputs carry the right checksum, so that the checks behind it
    // are reached too.
    quint32 crc = 0;
    if ((flags & 2) && imageCrc(image, &crc)) {
        QByteArray field;
        appendLe32(&field, crc);
        image.replace(CrcOffset, 4, field);
    }

    QString error = QStringLiteral("unchanged");
    const bool ok = validateKeldorFirmware(image, hardwareId, revision, &error, skipMagic);
    FUZZ_CHECK(validateKeldorFirmware(image, hardwareId, revision, nullptr, skipMagic) == ok);
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        return 0;
    }
    FUZZ_CHECK(error.isEmpty());
    // What an update then sends: whole pages of a file that fits the
    // firmware area, for this hardware, with the checksum it claims.
    FUZZ_CHECK(image.size() >= keldorfw::HeaderSize && image.size() <= keldorfw::MaxFileSize);
    FUZZ_CHECK(image.size() % keldorfw::PageSize == 0);
    FUZZ_CHECK(revision >= quint8(keldorfw::MinRevision));
    if (!skipMagic)
        FUZZ_CHECK(!keldorFirmwareMagic(hardwareId).isEmpty() && image.startsWith(keldorFirmwareMagic(hardwareId)));
    const quint32 fpga = readLe32(image, FpgaSizeOffset);
    const quint32 cpu = readLe32(image, CpuSizeOffset);
    FUZZ_CHECK(fpga > 0 && fpga <= keldorfw::MaxFpgaSize && cpu > 0 && cpu <= keldorfw::MaxCpuSize);
    FUZZ_CHECK(readLe32(image, CpuOffsetOffset) == keldorfw::HeaderSize + fpga);
    FUZZ_CHECK(imageCrc(image, &crc) && crc == readLe32(image, CrcOffset));
    return 0;
}
