/*
 * Turns typed values into Keldor frames and received bytes back into typed values. Link bytes
 * collect in a buffer owned by the caller; decodeKeldorPacket takes one checked frame off its
 * front, and the payload then goes to the decoder for its type. Datapoints need one more step, in
 * which keldorSParameters divides each measuring receiver by the reference receiver of the same
 * stage. Multi-byte fields are little-endian throughout, and the payload decoders check the length
 * before they read the fields.
 */
#include "devices/keldor/keldorprotocol.h"

#include "core/crc32.h"

#include <QtEndian>
#include <cmath>

namespace {

// Has no bounds check, unlike the readLe functions: the caller must know that four bytes lie at
// the offset. decodeKeldorDatapoint does, because it derives its sample count from the payload
// size.
float readFloat(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<float>(bytes.constData() + offset);
}

} // namespace

// A read past the end gives 0, which looks the same as a stored zero, so callers that must tell
// them apart check the size first.
uint16_t readLe16(const QByteArray &bytes, int offset)
{
    if (offset < 0 || bytes.size() < offset + 2)
        return 0;
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

uint32_t readLe32(const QByteArray &bytes, int offset)
{
    if (offset < 0 || bytes.size() < offset + 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

uint64_t readLe64(const QByteArray &bytes, int offset)
{
    if (offset < 0 || bytes.size() < offset + 8)
        return 0;
    return qFromLittleEndian<quint64>(bytes.constData() + offset);
}

void appendLe16(QByteArray *bytes, uint16_t value)
{
    char b[2];
    qToLittleEndian<quint16>(value, b);
    bytes->append(b, 2);
}

void appendLe32(QByteArray *bytes, uint32_t value)
{
    char b[4];
    qToLittleEndian<quint32>(value, b);
    bytes->append(b, 4);
}

void appendLe64(QByteArray *bytes, uint64_t value)
{
    char b[8];
    qToLittleEndian<quint64>(value, b);
    bytes->append(b, 8);
}

uint32_t keldorCrc32(const QByteArray &bytes)
{
    return crc32(bytes);
}

uint32_t keldorUpdateCrc(uint32_t seed, QByteArrayView bytes)
{
    return crc32(bytes, seed);
}

QByteArray encodeKeldorPacket(uint8_t type, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + keldor::kFrameOverhead);
    frame.append(char(keldor::kStartByte));
    // The length counts the whole frame, start byte and CRC included: an empty payload gives 8,
    // the 31 bytes of sweep settings give 39. A payload above 8184 bytes would exceed the length
    // the decoder accepts.
    appendLe16(&frame, uint16_t(payload.size() + keldor::kFrameOverhead));
    frame.append(char(type));
    frame.append(payload);
    // Covers start byte, length, type and payload, so it has to be computed after all of them are
    // in place.
    appendLe32(&frame, keldorCrc32(frame));
    return frame;
}

// False means that the buffer holds no complete valid frame yet: the caller adds bytes and calls
// again. One call may discard several damaged frames before it returns a good one.
bool decodeKeldorPacket(QByteArray *buffer, KeldorPacket *out, quint64 *dropped)
{
    if (!buffer || !out)
        return false;
    for (;;) {
        const qsizetype start = buffer->indexOf(char(keldor::kStartByte));
        if (start < 0) {
            buffer->clear();
            return false;
        }
        // Bytes in front of a start byte belong to no frame; they go without being counted in
        // `dropped`.
        if (start > 0)
            buffer->remove(0, start);
        if (buffer->size() < 4)
            return false;
        const int length = readLe16(*buffer, 1);
        // An impossible length means this start byte was ordinary data. Only that byte is removed,
        // so a real frame right behind it is still found. The upper limit also keeps a false start
        // from waiting for up to 65535 bytes.
        if (length < keldor::kMinFrameLength || length > keldor::kMaxFrameLength) {
            buffer->remove(0, 1);
            continue;
        }
        if (buffer->size() < length)
            return false;
        const uint8_t type = uint8_t(buffer->at(3));
        const uint32_t field = readLe32(*buffer, length - 4);
        // Datapoints may come without a CRC (a zero field) to spare the
        // device's processor; every other type is always checked.
        const bool valid = (field == 0 && type == KeldorPacketType::Datapoint)
            || field == crc32(QByteArrayView(buffer->constData(), length - 4));
        if (!valid) {
            if (dropped)
                ++*dropped;
            buffer->remove(0, length);
            continue;
        }
        out->type = type;
        // The payload begins after start, length and type; a frame of 8 bytes gives an empty one.
        // It is copied out before the frame leaves the buffer.
        out->payload = buffer->mid(4, length - keldor::kFrameOverhead);
        buffer->remove(0, length);
        return true;
    }
}

QByteArray encodeKeldorSweepSettings(uint64_t startHz, uint64_t stopHz, uint16_t points, uint32_t ifBandwidthHz,
                                     int16_t powerCdbm, uint8_t triggered)
{
    QByteArray p;
    p.reserve(keldor::kSweepSettingsSize);
    appendLe64(&p, startHz);
    appendLe64(&p, stopHz);
    appendLe16(&p, points);
    appendLe32(&p, ifBandwidthHz);
    // The cast keeps the two's complement bits: -10 dBm is -1000 hundredths and goes out as
    // 0xFC18. The same power is written again at offset 27.
    appendLe16(&p, uint16_t(powerCdbm));
    p.append(char(triggered ? keldor::kFlagsTriggered : keldor::kFlagsFreeRunning));
    appendLe16(&p, keldor::kSettingsConstant);
    appendLe16(&p, uint16_t(powerCdbm));
    appendLe16(&p, 0);
    return p;
}

QByteArray encodeKeldorSweepSettings(const KeldorSweepSettings &s)
{
    return encodeKeldorSweepSettings(s.startHz, s.stopHz, s.points, s.ifBandwidthHz, s.powerCdbm, s.triggered);
}

bool decodeKeldorDeviceInfo(const QByteArray &payload, KeldorDeviceInfo *out)
{
    // Two bytes are enough for the protocol number, which then decides the layout and its minimum
    // size.
    if (!out || payload.size() < 2)
        return false;
    const uint16_t protocol = readLe16(payload, 0);
    const bool older = protocol <= 9;
    if (payload.size() < (older ? keldor::kOldInfoMinSize : keldor::kNewInfoMinSize))
        return false;
    const auto u8 = [&](int offset) { return uint8_t(payload.at(offset)); };
    // Filled locally and copied at the end, so a rejected payload leaves `out` untouched.
    KeldorDeviceInfo info;
    info.protocol = protocol;
    info.firmwareMajor = u8(2);
    info.firmwareMinor = u8(3);
    info.firmwarePatch = u8(4);
    // The newer layout inserts the hardware id at offset 5 and drops four
    // unused bytes, so every later field moves by three.
    const int base = older ? 10 : 7;
    info.hardwareId = older ? 1 : u8(5);
    info.hardwareRevision = older ? u8(5) : u8(6);
    info.minFrequencyHz = readLe64(payload, base);
    info.maxFrequencyHz = readLe64(payload, base + 8);
    info.minIfBandwidthHz = readLe32(payload, base + 16);
    info.maxIfBandwidthHz = readLe32(payload, base + 20);
    info.maxPoints = readLe16(payload, base + 24);
    info.minPowerCdbm = int16_t(readLe16(payload, base + 26));
    info.maxPowerCdbm = int16_t(readLe16(payload, base + 28));
    // The port count lies just past the 54 bytes a newer payload must have, so it is optional;
    // without it, and in the older layout, two ports are assumed.
    info.portCount = (!older && payload.size() > 54) ? u8(54) : 2;
    *out = info;
    return true;
}

// Samples are stored by kind, not one after another: first all real parts, then all imaginary
// parts, then one descriptor byte each. A payload of 39 bytes has 27 after the header, so 3
// samples, with real parts at 12, imaginary parts at 24 and descriptors at 36.
bool decodeKeldorDatapoint(const QByteArray &payload, KeldorDatapoint *out)
{
    if (!out || payload.size() < keldor::kDatapointHeaderSize)
        return false;
    const int body = int(payload.size()) - keldor::kDatapointHeaderSize;
    if (body % keldor::kDatapointBytesPerSample != 0)
        return false;
    const int n = body / keldor::kDatapointBytesPerSample;
    if (n < keldor::kMinDatapointSamples)
        return false;
    out->frequencyHz = readLe64(payload, 0);
    out->reserved = readLe16(payload, 8);
    out->pointIndex = readLe16(payload, 10);
    out->values.clear();
    out->values.reserve(n);
    out->stages.resize(n);
    out->receivers.resize(n);
    const int re = keldor::kDatapointHeaderSize;
    const int im = re + 4 * n;
    const int desc = re + 8 * n;
    for (int i = 0; i < n; ++i) {
        out->values.append(std::complex<double>(readFloat(payload, re + 4 * i), readFloat(payload, im + 4 * i)));
        // One byte carries both numbers: 0x31 gives stage 1 and receiver 0x11.
        const uint8_t d = uint8_t(payload.at(desc + i));
        out->stages[i] = char(d >> 5);
        out->receivers[i] = char(d & 0x1F);
    }
    return true;
}

// Uses the first sample of the stage whose code equals `receiver` and the first whose code has the
// reference bit set. False when either is absent or the ratio would not be a usable number.
bool keldorReceiverRatio(const KeldorDatapoint &point, int stage, int receiver, std::complex<double> *out)
{
    const qsizetype n = qMin(point.values.size(), qMin(point.stages.size(), point.receivers.size()));
    int measurement = -1;
    int reference = -1;
    for (qsizetype i = 0; i < n && (measurement < 0 || reference < 0); ++i) {
        if (uint8_t(point.stages.at(i)) != stage)
            continue;
        const uint8_t code = uint8_t(point.receivers.at(i));
        if (measurement < 0 && code == receiver)
            measurement = int(i);
        if (reference < 0 && (code & keldor::kReferenceReceiverBit))
            reference = int(i);
    }
    if (measurement < 0 || reference < 0)
        return false;
    const std::complex<double> ref = point.values.at(reference);
    if (!std::isfinite(ref.real()) || !std::isfinite(ref.imag()))
        return false; // the division would give NaN
    if (!(std::hypot(ref.real(), ref.imag()) > keldor::kMinReferenceMagnitude))
        return false;
    const std::complex<double> ratio = point.values.at(measurement) / ref;
    if (!std::isfinite(ratio.real()) || !std::isfinite(ratio.imag()))
        return false;
    if (out)
        *out = ratio;
    return true;
}

// The stage selects the column: stage 0 gives s11 and s21, stage 1 gives s12 and s22. All four
// must be present, so a datapoint with one stage alone is refused and `out` stays as it was.
bool keldorSParameters(const KeldorDatapoint &point, SweepPoint *out)
{
    if (point.values.size() != point.stages.size() || point.values.size() != point.receivers.size())
        return false;
    SweepPoint p;
    p.frequency = double(point.frequencyHz);
    if (!keldorReceiverRatio(point, 0, 1, &p.s11) || !keldorReceiverRatio(point, 0, 2, &p.s21)
        || !keldorReceiverRatio(point, 1, 1, &p.s12) || !keldorReceiverRatio(point, 1, 2, &p.s22))
        return false;
    if (out)
        *out = p;
    return true;
}
