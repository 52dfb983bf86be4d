// Driver of the Orvane analyser and the older Sorrel boards: a binary register
// protocol on a USB serial port, sweep data from a FIFO of 32-byte records and
// a serial bootloader. Owned by the device service, used on its worker thread.
#pragma once

#include "devices/seriallink.h"
#include "devices/vnadevice.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

// Identity and limits of a board from its identity registers.
DeviceInfo orvaneModelInfo(int variant, int hwRevision, int fwMajor);

class MonotonicClock;
namespace orvane {
class FifoAssembly;
struct SweepPlan;
} // namespace orvane

class Orvane : public VnaDevice {
public:
    // The clock measures the reply time-outs, the settle pauses and the
    // sweep durations; null: the system clock.
    explicit Orvane(MonotonicClock *clock = nullptr);
    ~Orvane() override;

    bool open(const QString &port, QString *error) override;
    void close() override;
    bool isOpen() const override;
    const DeviceInfo &info() const override;
    int maxPoints() const override;
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override;
    void setIfAverage(int count) override;
    bool supportsIfAverage() const override;
    bool isTwoPort() const override;
    QList<int> ifBandwidthOptions() const override;
    int ifBandwidth() const override;
    void pauseDeviceSweep() override;
    void resumeDeviceSweep() override;
    double batteryVoltage() override;
    bool screenshot(Screenshot *out, QString *error) override;
    bool setClock(qint64 secsSinceEpoch, QString *error) override;
    QString serialNumber() const override;
    bool isLost() override;

    void setChannels(int mode);
    void setPower(int belowHundredMHz, int aboveHundredMHz);
    void setUseDeviceCalibration(bool on);
    // Writes a firmware image through the bootloader; progress in whole percent.
    bool flashBootloader(const QByteArray &image, const std::function<void(int)> &progress, QString *error);
    // Validates a sweep range for this board; sends nothing.
    bool checkSweepRange(double startHz, double stopHz, int points, QString *error) const;

private:
    QList<SweepPoint> sweepCw(qint64 hz, int points, QString *error);
    // The steps of a swept sweep: programs the board and starts the FIFO
    // (the clock's time then), and reads it into the assembly; false with
    // the message on a cancel or a vanished port.
    qint64 startFifoSweep(const orvane::SweepPlan &plan, QString *error);
    bool readFifo(orvane::FifoAssembly &assembly, int repeats, qint64 fifoStart, QString *progressText, QString *error);
    void sendSync();
    void settleBeforeFirstSweep();
    void writeGuarded(const QByteArray &command, QString *error);
    void write1(uint8_t reg, uint64_t value, QString *error);
    void write2(uint8_t reg, uint64_t value, QString *error);
    void write8(uint8_t reg, uint64_t value, QString *error);
    bool readRegister(uint8_t reg, int *out, QString *error);
    uint32_t readRegister32(uint8_t reg, QString *error) const;
    bool indicateAnswered(int timeoutMs, QString *error);

    mutable SerialLink link;
    DeviceInfo deviceInfo;
    int ifAverage = 1;
    bool settleDelayPending = true;
    bool deviceSweeping = false;
    uint8_t dataMode = 0;
};
