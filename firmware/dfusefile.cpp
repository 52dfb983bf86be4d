/*
 * Turns a DfuSe container into address-tagged segments. The signature, the suffix and the CRC are
 * checked over the whole file first; then one running offset walks the targets and their elements
 * in file order. Every header and payload is checked against the start of the suffix before it is
 * read, so a count or size too large for the file ends in an error instead of a read past the
 * data.
 */
#include "firmware/dfusefile.h"

#include "core/crc32.h"

namespace {

constexpr int MinimumFileSize = 27; // 11-byte prefix and 16-byte suffix
constexpr int PrefixTargetsOffset = 10;
constexpr int FirstTargetOffset = 11;
constexpr int SuffixSize = 16;
constexpr int TargetPrefixSize = 274;
constexpr int TargetElementsOffset = 270;
constexpr int ElementHeaderSize = 8;

// Little-endian, built from the highest byte down: 00 00 00 08 gives 0x08000000. The caller must
// have checked that four bytes exist at the offset.
quint32 readU32(const QByteArray &bytes, qint64 offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(offset + i));
    return value;
}

bool fail(QString *error, const char *text)
{
    *error = QString::fromLatin1(text);
    return false;
}

} // namespace

quint32 dfuSuffixCrc(const QByteArray &bytes)
{
    // The suffix keeps the register as it stands, without the final inversion.
    return ~crc32(bytes);
}

bool parseDfuSeFile(const QByteArray &bytes, FirmwareImage *image, QString *error)
{
    const qint64 n = bytes.size();
    if (n < MinimumFileSize || !bytes.startsWith("DfuSe"))
        return fail(error, "not a DfuSe file");
    // The CRC is the last four bytes and covers all before them, the rest of the suffix included.
    if (bytes.mid(n - 8, 3) != "UFD" || readU32(bytes, n - 4) != dfuSuffixCrc(bytes.left(n - 4)))
        return fail(error, "DfuSe file suffix or CRC is wrong");

    const qint64 limit = n - SuffixSize;
    const int targets = quint8(bytes.at(PrefixTargetsOffset));
    const int before = image->segments.size();
    qint64 offset = FirstTargetOffset;
    for (int t = 0; t < targets; ++t) {
        if (offset + TargetPrefixSize > limit || bytes.mid(offset, 6) != "Target")
            return fail(error, "bad DfuSe target");
        const quint32 elements = readU32(bytes, offset + TargetElementsOffset);
        offset += TargetPrefixSize;
        for (quint32 e = 0; e < elements; ++e) {
            if (offset + ElementHeaderSize > limit)
                return fail(error, "bad DfuSe element");
            const quint32 address = readU32(bytes, offset);
            const quint32 size = readU32(bytes, offset + 4);
            offset += ElementHeaderSize;
            // Summed in 64 bits, so a size of 0xFFFFFFFF cannot wrap round and pass.
            if (offset + qint64(size) > limit)
                return fail(error, "DfuSe element beyond the end of the file");
            image->segments.append({address, bytes.mid(offset, size)});
            offset += size;
        }
    }
    // Compared with the count on entry because the image may already hold segments.
    if (image->segments.size() == before)
        return fail(error, "no data in the DfuSe file");
    return true;
}
