// Driver of the Tamsel one-port analysers: a text shell on a USB serial port.
// Owned by the device service and used only on its worker thread.
#pragma once

#include "devices/seriallink.h"
#include "devices/tamsel/tamselprotocol.h"
#include "devices/vnadevice.h"

class MonotonicClock;

class Tamsel : public VnaDevice {
public:
    // The clock measures the reply time-outs; null: the system clock.
    explicit Tamsel(MonotonicClock *clock = nullptr);
    ~Tamsel() override;

    bool open(const QString &port, QString *error) override;
    void close() override;
    bool isOpen() const override;
    const DeviceInfo &info() const override;
    int maxPoints() const override;
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override;
    bool supportsIfAverage() const override;
    bool isTwoPort() const override;
    QList<int> ifBandwidthOptions() const override;
    int ifBandwidth() const override;
    void setIfBandwidth(int hz) override;
    void pauseDeviceSweep() override;
    void resumeDeviceSweep() override;
    double batteryVoltage() override;
    bool screenshot(Screenshot *out, QString *error) override;
    bool setClock(qint64 secsSinceEpoch, QString *error) override;
    QString serialNumber() const override;
    bool isLost() override;

    // One command line; the reply lines without the echo and empty lines.
    QStringList command(const QString &text, int timeoutMs, QString *error = nullptr);
    // The number rows of a command's reply as (first, second) pairs.
    QList<QPair<double, double>> parseNumberRows(const QString &text, QString *error = nullptr);
    void setUseDeviceCalibration(bool on);
    void setPower(int level);
    int scanMethod() const;

private:
    SerialLink link;
    DeviceInfo deviceInfo;
    int method = tamsel::ScanSweep;
    bool useDeviceCalibration = false;
    int baseRateHz = 0;
    int ifBandwidthHz = 0;
};
