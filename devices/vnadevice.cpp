/*
 * Supplies the neutral answers a driver inherits for features it does not override, and keeps the
 * callbacks of a running sweep. The setters install those callbacks, reportProgress and
 * cancelRequested consult them while points arrive, and clearSweepCallbacks drops them afterwards.
 */
#include "devices/vnadevice.h"

VnaDevice::~VnaDevice() = default;

int VnaDevice::maxPoints() const
{
    return info().maxPoints;
}

// One empty body for every operation a driver may leave without effect.
void VnaDevice::setIfAverage(int)
{
}
void VnaDevice::setIfBandwidth(int)
{
}
void VnaDevice::pauseDeviceSweep()
{
}
void VnaDevice::resumeDeviceSweep()
{
}
void VnaDevice::setContinuous(bool)
{
}

void VnaDevice::prepareSweep()
{
    // The call is virtual, so a driver that overrides only pauseDeviceSweep is paused here as
    // well.
    pauseDeviceSweep();
}

bool VnaDevice::supportsIfAverage() const
{
    return no();
}

bool VnaDevice::isTwoPort() const
{
    return no();
}

bool VnaDevice::isKeldor() const
{
    return kind == DeviceKind::Keldor;
}

QList<int> VnaDevice::ifBandwidthOptions() const
{
    return {};
}

int VnaDevice::ifBandwidth() const
{
    return 0;
}

double VnaDevice::batteryVoltage()
{
    return 0.0;
}

QString VnaDevice::serialNumber() const
{
    return {};
}

const TransportStats *VnaDevice::transportStats() const
{
    return &stats;
}

void VnaDevice::setPartialCallbacks(PartialSink sink, ProgressGate gate)
{
    partialSink = std::move(sink);
    progressGate = std::move(gate);
}

void VnaDevice::setCancelCheck(CancelCheck check)
{
    cancelCheck = std::move(check);
}

void VnaDevice::clearSweepCallbacks()
{
    // Assigning empty functions also releases whatever the callbacks had captured.
    partialSink = PartialSink();
    progressGate = ProgressGate();
    cancelCheck = CancelCheck();
}

bool VnaDevice::reportProgress(int received) const
{
    // Without a sink the gate is not even asked. With a sink but no gate, every count is reported.
    if (!partialSink)
        return false;
    return progressGate ? progressGate(received) : true;
}

bool VnaDevice::cancelRequested() const
{
    return cancelCheck && cancelCheck();
}
