// The Keldor byte stream as it arrives over USB: the frame decoder must give
// the same packets, the same count of dropped frames and the same leftover
// bytes however the stream is cut into transfers.
#include "devices/keldor/keldorprotocol.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

struct Decoded {
    QList<KeldorPacket> packets;
    quint64 dropped = 0;
    QByteArray leftover;
};

void drain(QByteArray *buffer, Decoded *out)
{
    KeldorPacket packet;
    while (decodeKeldorPacket(buffer, &packet, &out->dropped))
        out->packets.append(packet);
}

// Appends the stream in transfers of the given sizes (cycled), decoding
// after each as the driver does.
Decoded decodeInTransfers(const QByteArray &stream, const QByteArray &sizes)
{
    Decoded out;
    QByteArray buffer;
    qsizetype pos = 0;
    for (qsizetype k = 0; pos < stream.size(); ++k) {
        // 1 .. 64 bytes, and now and then a transfer of 512.
        const uint8_t code = sizes.isEmpty() ? 0 : uint8_t(sizes.at(k % sizes.size()));
        const qsizetype n = code >= 0xC0 ? 512 : (code & 0x3F) + 1;
        buffer.append(stream.mid(pos, n));
        pos += n;
        drain(&buffer, &out);
    }
    out.leftover = buffer;
    return out;
}

bool samePackets(const Decoded &a, const Decoded &b)
{
    if (a.packets.size() != b.packets.size() || a.dropped != b.dropped || a.leftover != b.leftover)
        return false;
    for (qsizetype i = 0; i < a.packets.size(); ++i) {
        if (a.packets.at(i).type != b.packets.at(i).type || a.packets.at(i).payload != b.packets.at(i).payload)
            return false;
    }
    return true;
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const QByteArray sizes = input.bytes(input.byte() % 8);
    const QByteArray stream = input.rest();

    Decoded whole;
    QByteArray buffer = stream;
    drain(&buffer, &whole);
    whole.leftover = buffer;

    // The leftover is an unfinished frame: it starts with the start byte,
    // and no more than a frame is held back.
    if (!whole.leftover.isEmpty()) {
        FUZZ_CHECK(uint8_t(whole.leftover.at(0)) == keldor::kStartByte);
        FUZZ_CHECK(whole.leftover.size() < keldor::kMaxFrameLength);
    }
    qsizetype framed = 0;
    for (const KeldorPacket &packet : whole.packets) {
        FUZZ_CHECK(packet.payload.size() <= keldor::kMaxFrameLength - keldor::kFrameOverhead);
        framed += packet.payload.size() + keldor::kFrameOverhead;
        // A packet encodes to a frame that decodes to the same packet.
        QByteArray frame = encodeKeldorPacket(packet.type, packet.payload);
        KeldorPacket again;
        quint64 dropped = 0;
        FUZZ_CHECK(decodeKeldorPacket(&frame, &again, &dropped));
        FUZZ_CHECK(dropped == 0 && frame.isEmpty());
        FUZZ_CHECK(again.type == packet.type && again.payload == packet.payload);
    }
    FUZZ_CHECK(framed + whole.leftover.size() <= stream.size());

    FUZZ_CHECK(samePackets(decodeInTransfers(stream, sizes), whole));
    FUZZ_CHECK(samePackets(decodeInTransfers(stream, QByteArray(1, '\0')), whole)); // byte by byte

    // The optional counter changes nothing.
    QByteArray uncounted = stream;
    KeldorPacket packet;
    qsizetype count = 0;
    while (decodeKeldorPacket(&uncounted, &packet, nullptr))
        ++count;
    FUZZ_CHECK(count == whole.packets.size() && uncounted == whole.leftover);
    return 0;
}
