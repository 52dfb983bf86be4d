/*
 * Drives the board with register commands over a serial link and turns the replies into identity,
 * battery, screenshot and flash results. open() synchronises, checks that the board answers
 * INDICATE and reads five identity registers, from which orvaneModelInfo() sets the limits.
 * Register writes in normal operation pass through writeGuarded(), which can refuse them, while
 * flashBootloader() sends its commands directly. Commands and replies share one byte stream, so a
 * reply must be read before the next request goes out, and register reads first drain left-over
 * input. deviceSweeping, settleDelayPending and dataMode carry state between calls.
 */
#include "devices/orvane/orvanedevice.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "devices/orvane/orvanefifo.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/screendump.h"
#include "devices/serialwrite.h"

#include <algorithm>

using namespace orvane;

DeviceInfo orvaneModelInfo(int variant, int hwRevision, int fwMajor)
{
    DeviceInfo info;
    int maxPoints = 1024;
    double maxHz = 3e9;
    // The order of the tests matters. A foreign variant or a bootloader is recognised whatever its
    // hardware revision, and revision 2 with firmware 2 must be caught before the plain revision 2
    // test. That pair gets 65535 points and 9 GHz; revision 2 with other normal firmware keeps the
    // defaults of 1024 points and 3 GHz.
    if (variant != kVariantThisProtocol) {
        info.name = QStringLiteral("Unknown device (variant %1)").arg(variant);
    } else if (fwMajor == kBootloaderFirmwareMajor) {
        info.name = QStringLiteral("Orvane in DFU/bootloader mode");
        // Zero points also marks the bootloader: flashBootloader() refuses to run unless maxPoints
        // is 0.
        maxPoints = 0;
        maxHz = 0;
    } else if (hwRevision == 2 && fwMajor == 2) {
        info.name = QStringLiteral("Orvane");
        maxPoints = 65535; // the points register is 16 bits wide
        maxHz = 9e9;
    } else if (hwRevision == 2) {
        info.name = QStringLiteral("Sorrel Mira");
    } else if (hwRevision == 3) {
        info.name = QStringLiteral("Sorrel Tarn");
    } else if (hwRevision == 4) {
        info.name = QStringLiteral("Sorrel Tarn Max");
        maxPoints = 65535;
        maxHz = 4.4e9;
    } else {
        info.name = QStringLiteral("Sorrel (hw rev %1)").arg(hwRevision);
    }
    info.maxPoints = maxPoints;
    info.maxHz = maxHz;
    info.minHz = 1e4;
    info.sweepMaxHz = 6.3e9;
    info.variant = variant;
    info.hardwareRevision = hwRevision;
    // Firmware and protocol numbers stay zero here, although fwMajor is known; open() fills them
    // in from the registers.
    info.firmwareMajor = 0;
    info.firmwareMinor = 0;
    info.protocol = 0;
    info.binaryProtocol = true;
    info.minPowerDbm = -40;
    info.maxPowerDbm = 0;
    return info;
}

Orvane::Orvane(MonotonicClock *clock) : link(clock)
{
}

Orvane::~Orvane()
{
    closePortIfOpen(link.port);
}

bool Orvane::open(const QString &port, QString *error)
{
    if (error)
        error->clear();
    if (!openSerialPort(link, port, error))
        return false;

    sendSync();
    // The read's message is kept apart because it is used only when nothing arrived; a wrong byte
    // gets its own message.
    QString readError;
    writeSerialCommand(link, QByteArray(1, char(kIndicate)));
    const QByteArray reply = readSerialExact(link, 1, kIndicateTimeoutMs, &readError);
    if (reply.isEmpty() || reply != QByteArray(1, kIndicateReply)) {
        if (error)
            *error = reply.isEmpty() ? readError
                                     : QStringLiteral("Unexpected reply to INDICATE. Is this a Orvane / Sorrel?");
        close();
        return false;
    }

    // The order here fixes the meaning of values[0] to values[4] below, so both must change
    // together. One failed read gives up the open and closes the port, because a zero in its place
    // would select the wrong model.
    const uint8_t identity[] = {kRegVariant, kRegProtocol, kRegHwRevision, kRegFwMajor, kRegFwMinor};
    int values[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        if (!readRegister(identity[i], &values[i], error)) {
            close();
            return false;
        }
    }
    const int variant = values[0];
    const int protocol = values[1];
    const int hwRevision = values[2];
    const int fwMajor = values[3];
    const int fwMinor = values[4];

    deviceInfo = orvaneModelInfo(variant, hwRevision, fwMajor);
    // Caps the sweep limit at what the board can reach: 9 GHz gives 6.3 GHz, 4.4 GHz stays 4.4
    // GHz, and a bootloader ends with 0.
    deviceInfo.sweepMaxHz = std::min(deviceInfo.maxHz, 6.3e9);
    deviceInfo.firmwareMajor = fwMajor;
    deviceInfo.firmwareMinor = fwMinor;
    deviceInfo.protocol = protocol;
    kind = DeviceKind::Orvane;
    // Every successful open starts afresh: the settle pause is due again, and the board is taken
    // not to be sweeping on its own.
    settleDelayPending = true;
    deviceSweeping = false;

    logMessage(LogLevel::Info,
               QStringLiteral("Orvane: %1 (variant %2, hw %3, fw %4.%5, protocol %6)")
                   .arg(deviceInfo.name)
                   .arg(variant)
                   .arg(hwRevision)
                   .arg(fwMajor)
                   .arg(fwMinor)
                   .arg(protocol));
    return true;
}

void Orvane::close()
{
    closePortIfOpen(link.port);
}

bool Orvane::isOpen() const
{
    return link.port.isOpen();
}

const DeviceInfo &Orvane::info() const
{
    return deviceInfo;
}

int Orvane::maxPoints() const
{
    return deviceInfo.maxPoints;
}

void Orvane::setIfAverage(int count)
{
    // The count is kept as well as sent, after clamping: 0 becomes 1 and 200 becomes 80.
    ifAverage = std::clamp(count, 1, 80);
    write1(kRegIfAverage, uint64_t(ifAverage), nullptr);
}

bool Orvane::supportsIfAverage() const
{
    return true;
}

bool Orvane::isTwoPort() const
{
    return false;
}

QList<int> Orvane::ifBandwidthOptions() const
{
    // Empty here and 0 below: this driver offers no IF bandwidth, only the averaging count of
    // setIfAverage().
    return {};
}

int Orvane::ifBandwidth() const
{
    return 0;
}

bool Orvane::indicateAnswered(int timeoutMs, QString *error)
{
    writeSerialCommand(link, QByteArray(1, char(kIndicate)));
    // An empty reply and a wrong byte both compare unequal, so either counts as no answer.
    return readSerialExact(link, 1, timeoutMs, error) == QByteArray(1, kIndicateReply);
}

void Orvane::pauseDeviceSweep()
{
    if (!isOpen() || !deviceSweeping)
        return;
    // The pause gives sweep data already under way time to arrive, so that the drain can discard
    // it. Without both, a left-over data byte could be read as the INDICATE reply. deviceSweeping
    // is cleared only after a correct answer.
    sendSync();
    link.clock->sleepMs(kPauseSettleMs);
    drainSerialPort(link);
    if (!indicateAnswered(kIndicateTimeoutMs, nullptr))
        return; // the next pause tries again
    deviceSweeping = false;
    // resumeDeviceSweep() replaced the data mode, so the raw or calibrated choice is written back.
    write1(kRegDataMode, dataMode, nullptr);
}

void Orvane::resumeDeviceSweep()
{
    if (!isOpen() || deviceSweeping)
        return;
    sendSync();
    write1(kRegDataMode, kDataModeDeviceSweeps, nullptr);
    // Set without waiting for a confirmation. pauseDeviceSweep() returns at once while this is
    // false, so it must be set whenever the board was told to sweep.
    deviceSweeping = true;
}

double Orvane::batteryVoltage()
{
    // Bytes left from an earlier exchange would be taken for the two battery bytes, so they are
    // dropped first.
    drainSerialPort(link);
    writeSerialCommand(link, readCommand(kRead2, kRegBatteryMv));
    return batteryVolts(readSerialExact(link, 2, kRegisterTimeoutMs, nullptr));
}

// A const method can do serial I/O here because link is mutable. No error is collected, so a word
// that does not arrive enters the text as 0.
QString Orvane::serialNumber() const
{
    // One read after the other: argument order is unspecified in C++.
    const uint32_t w0 = readRegister32(kRegSerial0, nullptr);
    const uint32_t w1 = readRegister32(kRegSerial1, nullptr);
    const uint32_t w2 = readRegister32(kRegSerial2, nullptr);
    return serialNumberText(w0, w1, w2);
}

bool Orvane::setClock(qint64 secsSinceEpoch, QString *error)
{
    if (error)
        error->clear();
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("Device is not open.");
        return false;
    }
    // The register takes four bytes, so only the low 32 bits of the seconds are sent. A refusal
    // shows in the error text, which is why the text is cleared at the start and tested below.
    writeGuarded(writeCommand(4, kRegClock, uint64_t(secsSinceEpoch) & 0xFFFFFFFFu), error);
    return !error || error->isEmpty();
}

bool Orvane::screenshot(Screenshot *out, QString *error)
{
    if (error)
        error->clear();
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("Device is not open.");
        return false;
    }
    // The header is taken from the first bytes that arrive after the request, so the input must be
    // quiet by then: one stray byte would shift the header and the pixels behind it.
    sendSync();
    link.clock->sleepMs(kScreenshotSettleMs);
    drainSerialPort(link);
    write1(kRegScreenCapture, 0, error);
    const QByteArray header = readSerialExact(link, kScreenHeaderBytes, kScreenshotTimeoutMs, error);
    int width = 0;
    int height = 0;
    if (!parseScreenHeader(header, &width, &height, error))
        return false;
    const int pixelCount = width * height;
    // RGB565 takes two bytes a pixel, so an image of 480 by 320 has 153600 pixels and needs 307200
    // bytes. A shorter reply fails and leaves out untouched.
    const QByteArray pixels = readSerialExact(link, pixelCount * 2, kScreenshotTimeoutMs, error);
    if (pixels.size() < pixelCount * 2)
        return false;
    if (out) {
        out->width = width;
        out->height = height;
        out->pixels = rgb565ToRgb888(pixels, pixelCount);
    }
    return true;
}

bool Orvane::isLost()
{
    return serialPortVanished(link);
}

void Orvane::setChannels(int mode)
{
    // The mode is cut to its low byte and not checked here; orvaneCapabilities() lists the
    // choices.
    write1(kRegChannels, uint64_t(mode) & 0xFF, nullptr);
}

void Orvane::setPower(int belowHundredMHz, int aboveHundredMHz)
{
    write1(kRegPowerLow, uint64_t(belowHundredMHz) & 0xFF, nullptr);
    write1(kRegPowerHigh, uint64_t(aboveHundredMHz) & 0xFF, nullptr);
}

void Orvane::setUseDeviceCalibration(bool on)
{
    // Remembered as well as sent, because a device sweep overwrites the register and
    // pauseDeviceSweep() has to restore it.
    dataMode = on ? kDataModeCalibrated : kDataModeRaw;
    write1(kRegDataMode, dataMode, nullptr);
}

bool Orvane::flashBootloader(const QByteArray &image, const std::function<void(int)> &progress, QString *error)
{
    if (error)
        error->clear();
    if (deviceInfo.maxPoints != 0) {
        if (error)
            *error = QStringLiteral("The device is not in bootloader mode.");
        return false;
    }
    if (image.isEmpty()) {
        if (error)
            *error = QStringLiteral("The firmware file is empty.");
        return false;
    }
    // The bootloader commands are written directly: they are exactly the
    // registers the guard keeps away from normal operation.
    drainSerialPort(link);
    writeSerialCommand(link, writeCommand(4, kRegFlashAddress, kFlashAddress));
    const qint64 size = image.size();
    for (qint64 offset = 0; offset < size; offset += kFlashChunkBytes) {
        const QByteArray chunk = image.mid(offset, kFlashChunkBytes);
        // INDICATE follows the chunk in the same write, and its answer serves as the
        // acknowledgement, so no chunk goes out before the previous one was answered. A missing or
        // wrong answer ends the flash at this offset, without the reset.
        writeSerialCommand(link, fifoWriteCommand(kRegFlashData, chunk) + char(kIndicate));
        const QByteArray reply = readSerialExact(link, 1, kFlashChunkTimeoutMs, nullptr);
        if (reply != QByteArray(1, kIndicateReply)) {
            if (error)
                *error = flashChunkRejectedMessage(int(offset), reply);
            return false;
        }
        // A short last chunk counts with its real length, so progress ends at exactly 100. The
        // arithmetic is 64-bit, which keeps the multiplication from overflowing.
        if (progress)
            progress(int((offset + chunk.size()) * 100 / size));
    }
    // Reached only when the last chunk was acknowledged. No reply is awaited, so true does not
    // prove that the new firmware started.
    writeSerialCommand(link, writeCommand(1, kRegReset, kResetGuard));
    return true;
}

bool Orvane::checkSweepRange(double startHz, double stopHz, int points, QString *error) const
{
    if (error)
        error->clear();
    // The null plan asks for the verdict alone. Too many points are clamped to the board's limit,
    // not refused.
    return planSweep(startHz, stopHz, points, deviceInfo.maxPoints, nullptr, error);
}

void Orvane::sendSync()
{
    writeSerialCommand(link, syncBytes());
}

void Orvane::settleBeforeFirstSweep()
{
    if (!settleDelayPending)
        return;
    // Cleared so that only the first sweep after an open pays for the pause.
    settleDelayPending = false;
    link.clock->sleepMs(kSettleDelayMs);
}

void Orvane::writeGuarded(const QByteArray &command, QString *error)
{
    // A refused command is dropped whole; a caller that passes a null error gets no sign of it.
    if (writeRefused(command, error))
        return;
    writeSerialCommand(link, command);
}

void Orvane::write1(uint8_t reg, uint64_t value, QString *error)
{
    writeGuarded(writeCommand(1, reg, value), error);
}

void Orvane::write2(uint8_t reg, uint64_t value, QString *error)
{
    writeGuarded(writeCommand(2, reg, value), error);
}

void Orvane::write8(uint8_t reg, uint64_t value, QString *error)
{
    writeGuarded(writeCommand(8, reg, value), error);
}

bool Orvane::readRegister(uint8_t reg, int *out, QString *error)
{
    // Collected locally so that the result is right even without an error pointer. On failure *out
    // is 0, so callers must test the result and not the number.
    QString readError;
    drainSerialPort(link);
    writeSerialCommand(link, readCommand(kRead1, reg));
    const QByteArray reply = readSerialExact(link, 1, kRegisterTimeoutMs, &readError);
    *out = reply.isEmpty() ? 0 : uint8_t(reply.at(0));
    if (error)
        *error = readError;
    return readError.isEmpty();
}

uint32_t Orvane::readRegister32(uint8_t reg, QString *error) const
{
    drainSerialPort(link);
    writeSerialCommand(link, readCommand(kRead4, reg));
    const QByteArray reply = readSerialExact(link, 4, kRegisterTimeoutMs, error);
    // A partial reply gives 0 rather than a number built from some of the bytes.
    return reply.size() < 4 ? 0 : littleEndian(reply);
}
