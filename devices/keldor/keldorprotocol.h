// The Keldor wire format: the packet frame with its CRC-32, the decoder that
// resynchronises on a damaged byte stream, and the payload codecs (sweep
// settings, device information, datapoints). Pure functions with no I/O and
// no state; reentrant, callable from any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <complex>
#include <cstdint>

namespace keldor {

constexpr uint8_t kStartByte = 0x5A;
constexpr int kFrameOverhead = 8; // start, length, type, CRC
constexpr int kMinFrameLength = 8;
constexpr int kMaxFrameLength = 8192;
constexpr uint16_t kHostProtocol = 14;
constexpr int kSweepSettingsSize = 31;
constexpr uint16_t kSettingsConstant = 0x0041;
constexpr uint8_t kFlagsTriggered = 0x0D;
constexpr uint8_t kFlagsFreeRunning = 0x0C;
constexpr int kDatapointHeaderSize = 12;
constexpr int kDatapointBytesPerSample = 9;
constexpr int kMinDatapointSamples = 3;
constexpr int kOldInfoMinSize = 57; // protocol 9 and older
constexpr int kNewInfoMinSize = 54; // protocol 10 and newer
constexpr uint8_t kReferenceReceiverBit = 0x10;
constexpr double kMinReferenceMagnitude = 1e-20;

} // namespace keldor

// The packet types the program sends or expects.
namespace KeldorPacketType {
constexpr uint8_t SweepSettings = 2;
constexpr uint8_t DeviceInfoReply = 5;
constexpr uint8_t FirmwarePage = 6;
constexpr uint8_t Ack = 7;
constexpr uint8_t EraseFirmware = 8;
constexpr uint8_t ApplyFirmware = 9;
constexpr uint8_t Nack = 10;
constexpr uint8_t DeviceInfoRequest = 15;
constexpr uint8_t Idle = 20;
constexpr uint8_t Status = 25;
constexpr uint8_t StatusRequest = 26;
constexpr uint8_t Datapoint = 27;
constexpr uint8_t TriggerSweep = 32;
} // namespace KeldorPacketType

struct KeldorPacket {
    uint8_t type = 0;
    QByteArray payload;
};

struct KeldorSweepSettings {
    uint64_t startHz = 0;
    uint64_t stopHz = 0;
    uint16_t points = 0;
    uint32_t ifBandwidthHz = 0;
    int16_t powerCdbm = 0;
    uint8_t triggered = 0;

    bool operator==(const KeldorSweepSettings &o) const
    {
        return startHz == o.startHz && stopHz == o.stopHz && points == o.points && ifBandwidthHz == o.ifBandwidthHz
            && powerCdbm == o.powerCdbm && triggered == o.triggered;
    }
    bool operator!=(const KeldorSweepSettings &o) const { return !(*this == o); }
};

struct KeldorDeviceInfo {
    uint16_t protocol = 0;
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
    uint8_t firmwarePatch = 0;
    uint8_t hardwareId = 0;
    uint8_t hardwareRevision = 0;
    uint64_t minFrequencyHz = 0;
    uint64_t maxFrequencyHz = 0;
    uint32_t minIfBandwidthHz = 0;
    uint32_t maxIfBandwidthHz = 0;
    uint16_t maxPoints = 0;
    int16_t minPowerCdbm = 0;
    int16_t maxPowerCdbm = 0;
    uint8_t portCount = 0;
};

struct KeldorDatapoint {
    uint64_t frequencyHz = 0;
    uint16_t reserved = 0; // the u16 at offset 8, not interpreted
    uint16_t pointIndex = 0;
    QList<std::complex<double>> values;
    QByteArray stages;    // descriptor >> 5, one per sample
    QByteArray receivers; // descriptor & 0x1F, one per sample
};

// The common CRC-32 of the packets (preset 0xFFFFFFFF, result inverted).
uint32_t keldorCrc32(const QByteArray &bytes);
// The firmware file's checksum: one chainable step of the same polynomial
// whose register starts at the inverted seed; the file's value is
// keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFF, fpga), cpu).
uint32_t keldorUpdateCrc(uint32_t seed, QByteArrayView bytes);
QByteArray encodeKeldorPacket(uint8_t type, const QByteArray &payload);
// Takes the next valid frame from the front of the buffer; bytes of an
// incomplete frame stay for the next call. `dropped` (may be null) counts
// frames discarded for a bad CRC.
bool decodeKeldorPacket(QByteArray *buffer, KeldorPacket *out, quint64 *dropped);

QByteArray encodeKeldorSweepSettings(uint64_t startHz, uint64_t stopHz, uint16_t points, uint32_t ifBandwidthHz,
                                     int16_t powerCdbm, uint8_t triggered);
QByteArray encodeKeldorSweepSettings(const KeldorSweepSettings &settings);
bool decodeKeldorDeviceInfo(const QByteArray &payload, KeldorDeviceInfo *out);
bool decodeKeldorDatapoint(const QByteArray &payload, KeldorDatapoint *out);
bool keldorReceiverRatio(const KeldorDatapoint &point, int stage, int receiver, std::complex<double> *out);
bool keldorSParameters(const KeldorDatapoint &point, SweepPoint *out);

uint16_t readLe16(const QByteArray &bytes, int offset);
uint32_t readLe32(const QByteArray &bytes, int offset);
uint64_t readLe64(const QByteArray &bytes, int offset);
void appendLe16(QByteArray *bytes, uint16_t value);
void appendLe32(QByteArray *bytes, uint32_t value);
void appendLe64(QByteArray *bytes, uint64_t value);
