// A DfuSe firmware file (.dfu): prefix, targets with their elements, and the
// DFU suffix with its CRC.
#include "core/crc32.h"
#include "firmware/dfusefile.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

constexpr int SuffixSize = 16;
constexpr int PrefixSize = 11;
constexpr int TargetPrefixSize = 274;
constexpr int ElementHeaderSize = 8;

// Writes the suffix signature and CRC a well-formed file ends with.
void seal(QByteArray *bytes)
{
    const qsizetype n = bytes->size();
    if (n < PrefixSize + SuffixSize)
        return;
    bytes->replace(n - 8, 3, "UFD");
    const quint32 crc = dfuSuffixCrc(bytes->left(n - 4));
    for (int i = 0; i < 4; ++i)
        (*bytes)[n - 4 + i] = char(crc >> (8 * i));
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    QByteArray bytes = input.rest();
    // Half the inputs carry a valid suffix, so that the targets behind it
    // are read too.
    if (flags & 1)
        seal(&bytes);

    FirmwareImage image;
    const FirmwareSegment earlier{0x1234, QByteArray("earlier")};
    image.segments.append(earlier);
    QString error;
    const bool ok = parseDfuSeFile(bytes, &image, &error);

    // Segments are appended; what the image held stays first.
    FUZZ_CHECK(!image.segments.isEmpty());
    FUZZ_CHECK(image.segments.first().address == earlier.address && image.segments.first().data == earlier.data);
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const qsizetype added = image.segments.size() - 1;
    FUZZ_CHECK(added > 0);
    FUZZ_CHECK(bytes.startsWith("DfuSe"));
    // Every element lies inside the file, between the prefix and the suffix.
    qint64 used = PrefixSize + TargetPrefixSize + SuffixSize;
    for (qsizetype i = 1; i < image.segments.size(); ++i) {
        const QByteArray &element = image.segments.at(i).data;
        used += ElementHeaderSize + element.size();
        FUZZ_CHECK(bytes.indexOf(element, PrefixSize + TargetPrefixSize + ElementHeaderSize) >= 0);
    }
    FUZZ_CHECK(used <= bytes.size());
    return 0;
}
