// An Intel HEX firmware file (.hex). Half the inputs are taken as the text
// itself; the other half as a list of records written out as well-formed
// lines, whose image is also worked out here and compared.
#include "firmware/intelhex.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

struct Record {
    quint8 type = 0;
    quint16 offset = 0;
    QByteArray data;
};

QByteArray line(const Record &r)
{
    QByteArray bytes;
    bytes.append(char(r.data.size()));
    bytes.append(char(r.offset >> 8));
    bytes.append(char(r.offset));
    bytes.append(char(r.type));
    bytes.append(r.data);
    quint8 sum = 0;
    for (const char c : bytes)
        sum += quint8(c);
    bytes.append(char(quint8(-sum)));
    return ':' + bytes.toHex().toUpper();
}

// The image the records describe: data at the upper address plus the
// offset, continued segments joined, up to the end record; none without one
// (the file may be cut short).
QList<FirmwareSegment> expectedImage(const QList<Record> &records)
{
    QList<FirmwareSegment> segments;
    quint32 upper = 0;
    bool ended = false;
    for (const Record &r : records) {
        if (r.type == 0x01) {
            ended = true;
            break;
        }
        if (r.type == 0x00) {
            const quint32 address = upper + r.offset;
            if (!segments.isEmpty() && segments.last().address + quint32(segments.last().data.size()) == address)
                segments.last().data.append(r.data);
            else
                segments.append({address, r.data});
        } else if ((r.type == 0x02 || r.type == 0x04) && r.data.size() == 2) {
            const quint32 value = quint32(quint8(r.data.at(0))) << 8 | quint8(r.data.at(1));
            upper = r.type == 0x02 ? value * 16 : value * 65536;
        }
    }
    return ended ? segments : QList<FirmwareSegment>();
}

bool sameImage(const QList<FirmwareSegment> &a, const QList<FirmwareSegment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).address != b.at(i).address || a.at(i).data != b.at(i).data)
            return false;
    }
    return true;
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const uint8_t mode = input.byte();

    if (!(mode & 1)) {
        const QByteArray text = input.rest();
        FirmwareImage image;
        QString error;
        if (!parseIntelHex(text, &image, &error)) {
            FUZZ_CHECK(!error.isEmpty());
            return 0;
        }
        FUZZ_CHECK(!image.segments.isEmpty());
        qsizetype bytes = 0;
        for (const FirmwareSegment &segment : image.segments)
            bytes += segment.data.size();
        FUZZ_CHECK(bytes * 2 < text.size()); // two hex digits a byte, and more
        return 0;
    }

    QList<Record> records;
    QByteArray text;
    const QByteArray end = (mode & 2) ? QByteArray("\r\n") : QByteArray("\n");
    while (input.remaining() >= 4) {
        Record r;
        const uint8_t head = input.byte();
        // Mostly data; the address and end records often enough to matter.
        static const quint8 types[8] = {0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0x03, 0x05};
        r.type = types[head & 7];
        r.offset = input.u16();
        r.data = input.bytes(input.byte() % 33);
        records.append(r);
        text += line(r) + end;
        if (head & 0x80)
            text += end; // blank lines are skipped
    }
    const QList<FirmwareSegment> expected = expectedImage(records);
    FirmwareImage image;
    QString error;
    const bool ok = parseIntelHex(text, &image, &error);
    FUZZ_CHECK(ok == !expected.isEmpty());
    if (ok)
        FUZZ_CHECK(sameImage(image.segments, expected));
    else
        FUZZ_CHECK(!error.isEmpty());
    return 0;
}
