// Payloads of Keldor packets: the device information reply and datapoints,
// and the S-parameters a datapoint gives.
#include "devices/keldor/keldorprotocol.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

namespace {

bool finite(const std::complex<double> &v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// The first two bytes choose which minimum size applies, so the expected verdict is worked out
// here from the payload alone and then compared with the decoder's.
void checkDeviceInfo(const QByteArray &payload)
{
    KeldorDeviceInfo info;
    // A marker value: a refused payload must leave it in place, which shows the output is not half
    // written.
    info.maxPoints = 4321;
    const bool ok = decodeKeldorDeviceInfo(payload, &info);
    const uint16_t protocol = readLe16(payload, 0);
    const int needed = protocol <= 9 ? keldor::kOldInfoMinSize : keldor::kNewInfoMinSize;
    FUZZ_CHECK(ok == (payload.size() >= 2 && payload.size() >= needed));
    if (!ok) {
        FUZZ_CHECK(info.maxPoints == 4321);
        return;
    }
    FUZZ_CHECK(info.protocol == protocol);
    if (protocol <= 9)
        FUZZ_CHECK(info.hardwareId == 1 && info.portCount == 2);
}

void checkDatapoint(const QByteArray &payload)
{
    KeldorDatapoint point;
    point.pointIndex = 4321;
    const bool ok = decodeKeldorDatapoint(payload, &point);
    const qsizetype body = payload.size() - keldor::kDatapointHeaderSize;
    // The sign is tested first because a negative multiple of the sample size also leaves
    // remainder 0.
    const bool shaped = body >= 0 && body % keldor::kDatapointBytesPerSample == 0
        && body / keldor::kDatapointBytesPerSample >= keldor::kMinDatapointSamples;
    FUZZ_CHECK(ok == shaped);
    if (!ok) {
        FUZZ_CHECK(point.pointIndex == 4321 && point.values.isEmpty());
        return;
    }
    const qsizetype n = body / keldor::kDatapointBytesPerSample;
    FUZZ_CHECK(point.values.size() == n && point.stages.size() == n && point.receivers.size() == n);
    FUZZ_CHECK(point.frequencyHz == readLe64(payload, 0) && point.pointIndex == readLe16(payload, 10));
    for (qsizetype i = 0; i < n; ++i) {
        // These limits keep the two fields from overlapping in the byte rebuilt below: stage 3 and
        // receiver 1 give 3 * 32 + 1 = 0x61.
        FUZZ_CHECK(uint8_t(point.stages.at(i)) < 8 && uint8_t(point.receivers.at(i)) < 32);
        // Reassembled, the descriptor is the byte that came.
        const uint8_t descriptor = uint8_t(point.stages.at(i) << 5 | point.receivers.at(i));
        // The descriptors lie in one run after 8 bytes for each of the n samples, so sample i has
        // its own at 8 * n + i past the header.
        FUZZ_CHECK(descriptor == uint8_t(payload.at(keldor::kDatapointHeaderSize + 8 * n + i)));
    }

    for (int stage = 0; stage < 2; ++stage) {
        for (int receiver = 1; receiver <= 2; ++receiver) {
            // Finite results are demanded only on success; on failure the preset value must
            // survive, so a caller's ratio is never overwritten by a failed division.
            std::complex<double> ratio(-7.0, -7.0);
            if (keldorReceiverRatio(point, stage, receiver, &ratio))
                FUZZ_CHECK(finite(ratio));
            else
                FUZZ_CHECK(ratio == std::complex<double>(-7.0, -7.0));
        }
    }
    SweepPoint s;
    // No frequency read from the packet can be negative, so -1 left in place proves a refusal
    // wrote nothing here.
    s.frequency = -1.0;
    if (keldorSParameters(point, &s)) {
        FUZZ_CHECK(s.frequency == double(point.frequencyHz));
        FUZZ_CHECK(finite(s.s11) && finite(s.s21) && finite(s.s12) && finite(s.s22));
    } else {
        FUZZ_CHECK(s.frequency == -1.0);
    }
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const uint8_t kind = input.byte();
    const QByteArray payload = input.rest();
    if (kind & 1)
        checkDeviceInfo(payload);
    else
        checkDatapoint(payload);
    return 0;
}
