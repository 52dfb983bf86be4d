// The Orvane / Sorrel register protocol: command bytes, register numbers,
// protected-register rule, FIFO record decoding and checksum, and the small
// reply parsers, as pure functions with no I/O (any thread).
#pragma once

#include <QByteArray>
#include <QString>
#include <complex>
#include <cstdint>

namespace orvane {

// Command bytes; multi-byte values are little-endian.
constexpr uint8_t kSyncByte = 0x00;
constexpr int kSyncCount = 8;
constexpr uint8_t kIndicate = 0x0D;
constexpr char kIndicateReply = '2';
constexpr uint8_t kRead1 = 0x10;
constexpr uint8_t kRead2 = 0x11;
constexpr uint8_t kRead4 = 0x12;
constexpr uint8_t kFifoRead = 0x18;
constexpr uint8_t kWrite1 = 0x20;
constexpr uint8_t kWrite2 = 0x21;
constexpr uint8_t kWrite4 = 0x22;
constexpr uint8_t kWrite8 = 0x23;
constexpr uint8_t kFifoWrite = 0x28;

// Registers.
constexpr uint8_t kRegStartHz = 0x00;
constexpr uint8_t kRegStepHz = 0x10;
constexpr uint8_t kRegPoints = 0x20;
constexpr uint8_t kRegValuesPerPoint = 0x22;
constexpr uint8_t kRegDataMode = 0x26;
constexpr uint8_t kRegFifo = 0x30;
constexpr uint8_t kRegIfAverage = 0x40;
constexpr uint8_t kRegPowerLow = 0x41;  // below 100 MHz
constexpr uint8_t kRegPowerHigh = 0x42; // above 100 MHz
constexpr uint8_t kRegChannels = 0x44;
constexpr uint8_t kRegClock = 0x58;
constexpr uint8_t kRegBatteryMv = 0x5C;
constexpr uint8_t kRegSerial0 = 0xD0;
constexpr uint8_t kRegSerial1 = 0xD4;
constexpr uint8_t kRegSerial2 = 0xD8;
constexpr uint8_t kRegFlashAddress = 0xE0; // bootloader only
constexpr uint8_t kRegFlashData = 0xE4;    // bootloader only
constexpr uint8_t kRegScreenCapture = 0xEE;
constexpr uint8_t kRegReset = 0xEF; // bootloader only
constexpr uint8_t kRegVariant = 0xF0;
constexpr uint8_t kRegProtocol = 0xF1;
constexpr uint8_t kRegHwRevision = 0xF2;
constexpr uint8_t kRegFwMajor = 0xF3;
constexpr uint8_t kRegFwMinor = 0xF4;

// DATA_MODE values.
constexpr uint8_t kDataModeRaw = 0;
constexpr uint8_t kDataModeRefused = 1;
constexpr uint8_t kDataModeDeviceSweeps = 2;
constexpr uint8_t kDataModeCalibrated = 3;

constexpr int kVariantThisProtocol = 2;
constexpr int kBootloaderFirmwareMajor = 255;

// The bootloader restarts only when its reset register gets this guard byte.
constexpr uint8_t kResetGuard = 0x5E;
constexpr uint32_t kFlashAddress = 0x08004000;
constexpr int kFlashChunkBytes = 252;

// Bounds of the replies (ms).
constexpr int kProbeIndicateTimeoutMs = 300;
constexpr int kIndicateTimeoutMs = 1500;
constexpr int kRegisterTimeoutMs = 2000;
constexpr int kScreenshotTimeoutMs = 15000;
constexpr int kFlashChunkTimeoutMs = 3000;
constexpr int kPauseSettleMs = 5;
constexpr int kScreenshotSettleMs = 50;

constexpr int kScreenHeaderBytes = 5;
constexpr int kMaxScreenSide = 4096;

// FIFO record layout.
constexpr int kRecordBytes = 32;
constexpr int kRecordIndexOffset = 24;
constexpr int kRecordChecksumOffset = 31;

QByteArray syncBytes();
QByteArray readCommand(uint8_t op, uint8_t reg);
// A register write of 1, 2, 4 or 8 bytes (the value's low bytes).
QByteArray writeCommand(int width, uint8_t reg, uint64_t value);
QByteArray fifoReadCommand(uint8_t reg, int count);
QByteArray fifoWriteCommand(uint8_t reg, const QByteArray &data);

// Whether the host must not send a write command (FIFO writes, bootloader
// registers other than the screen capture, DATA_MODE 1); sets the message.
bool writeRefused(const QByteArray &command, QString *error);

// Checksum of bytes 0..30 of a 32-byte record.
uint8_t recordChecksum(const char *record);

struct Record {
    std::complex<double> incident;
    std::complex<double> reflected;   // port 1
    std::complex<double> transmitted; // port 2
    int index = 0;
    uint8_t checksum = 0;
    bool intact = false; // checksum matches

    bool incidentIsZero() const { return incident == std::complex<double>(); }
    std::complex<double> s11() const { return reflected / incident; }
    std::complex<double> s21() const { return transmitted / incident; }
};
Record decodeRecord(const char *record);

uint32_t littleEndian(const QByteArray &bytes);
// "xxxxxxxx-xxxxxxxx-xxxxxxxx", or empty when all three words are 0.
QString serialNumberText(uint32_t w0, uint32_t w1, uint32_t w2);
// Volts from the 2-byte millivolt reply; 0 when shorter.
double batteryVolts(const QByteArray &reply);
// Checks the 5-byte screen header (width, height, bits per pixel).
bool parseScreenHeader(const QByteArray &header, int *width, int *height, QString *error);

QString flashChunkRejectedMessage(int offset, const QByteArray &reply);

} // namespace orvane

// Checksum of a FIFO record (bytes 0..30 of the 32).
inline uint8_t orvaneRecordChecksum(const char *record)
{
    return orvane::recordChecksum(record);
}
