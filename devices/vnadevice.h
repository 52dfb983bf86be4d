// The abstract analyser driver. A driver and everything it owns is used by one
// thread at a time: the device service's worker "vna-device" for analysers.
#pragma once

#include "core/sweeppoint.h"
#include "devices/devicerecords.h"

#include <QList>
#include <QString>
#include <functional>

class VnaDevice {
public:
    using ProgressGate = std::function<bool(int received)>;
    using CancelCheck = std::function<bool()>;
    using PartialSink = std::function<void(const QList<SweepPoint> &points)>;

    VnaDevice() = default;
    VnaDevice(const VnaDevice &) = delete;
    VnaDevice &operator=(const VnaDevice &) = delete;

    // The operations in their fixed order.
    virtual ~VnaDevice();
    virtual bool open(const QString &port, QString *error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual const DeviceInfo &info() const = 0;
    virtual int maxPoints() const;
    // Sweeps one linear range; frequencies finite and strictly increasing
    // (all equal when startHz == stopHz). Empty list and a message on failure.
    virtual QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) = 0;
    virtual void setIfAverage(int count);
    virtual bool supportsIfAverage() const;
    virtual bool isTwoPort() const;
    virtual bool isKeldor() const;
    virtual QList<int> ifBandwidthOptions() const;
    virtual int ifBandwidth() const;
    virtual void setIfBandwidth(int hz);
    virtual void pauseDeviceSweep();
    virtual void resumeDeviceSweep();
    virtual void prepareSweep(); // default: pauseDeviceSweep()
    virtual void setContinuous(bool on);
    virtual double batteryVoltage();
    virtual bool screenshot(Screenshot *out, QString *error) = 0;
    virtual bool setClock(qint64 secsSinceEpoch, QString *error) = 0;
    virtual QString serialNumber() const;
    virtual const TransportStats *transportStats() const; // default: &stats
    virtual bool isLost() = 0;

    // Installed by the sweep orchestration for one sweep call only.
    void setPartialCallbacks(PartialSink sink, ProgressGate gate);
    void setCancelCheck(CancelCheck check);
    void clearSweepCallbacks();
    // Whether a streaming driver should hand its points so far to partialSink now.
    bool reportProgress(int received) const;
    // True when an installed cancel check says the sweep is no longer wanted.
    bool cancelRequested() const;

    ProgressGate progressGate;
    CancelCheck cancelCheck;
    DeviceKind kind = DeviceKind::None;
    TransportStats stats;
    PartialSink partialSink;

protected:
    // Shared bodies for drivers that answer a flag plainly.
    static bool yes() { return true; }
    static bool no() { return false; }
};
