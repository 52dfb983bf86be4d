#include "firmware/intelhex.h"

#include <QByteArrayView>

namespace {

enum RecordType : quint8 {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    ExtendedLinearAddress = 0x04,
};

constexpr int RecordOverhead = 5; // length, offset (2), type, checksum

} // namespace

bool parseIntelHex(const QByteArray &bytes, FirmwareImage *image, QString *error)
{
    // Record by record: no copy of the text is split up front, and the first
    // bad record ends the read.
    const QByteArrayView text(bytes);
    // Read into a copy: a refused file changes nothing.
    FirmwareImage read = *image;
    const int before = read.segments.size();
    bool ended = false;
    quint32 upper = 0;
    int lineNumber = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        ++lineNumber;
        const QByteArrayView line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        const QByteArray record =
            line.startsWith(':') ? QByteArray::fromHex(line.sliced(1).toByteArray()) : QByteArray();
        if (record.size() < RecordOverhead || record.size() != quint8(record.at(0)) + RecordOverhead) {
            *error = QStringLiteral("bad HEX record on line %1").arg(lineNumber);
            return false;
        }
        quint8 sum = 0;
        for (const char c : record)
            sum += quint8(c);
        if (sum != 0) {
            *error = QStringLiteral("HEX checksum error on line %1").arg(lineNumber);
            return false;
        }
        const int length = quint8(record.at(0));
        const quint32 offset = quint32(quint8(record.at(1))) << 8 | quint8(record.at(2));
        const quint8 type = quint8(record.at(3));
        const QByteArray data = record.mid(4, length);
        if (type == EndOfFile) {
            ended = true;
            break;
        }
        if (type == Data) {
            const quint32 address = upper + offset;
            if (!read.segments.isEmpty()) {
                FirmwareSegment &last = read.segments.last();
                if (last.address + quint32(last.data.size()) == address) {
                    last.data.append(data);
                    continue;
                }
            }
            read.segments.append({address, data});
        } else if ((type == ExtendedSegmentAddress || type == ExtendedLinearAddress) && length == 2) {
            const quint32 value = quint32(quint8(data.at(0))) << 8 | quint8(data.at(1));
            upper = type == ExtendedSegmentAddress ? value * 16 : value * 65536;
        }
    }
    if (read.segments.size() == before) {
        *error = QStringLiteral("no data in the HEX file");
        return false;
    }
    // A file cut at a line end reads as a smaller image: only the end record
    // tells that the whole firmware is there.
    if (!ended) {
        *error = QStringLiteral("the HEX file has no end-of-file record (it may be cut short)");
        return false;
    }
    *image = read;
    return true;
}
