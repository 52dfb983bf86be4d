// The device service's Tamsel-only work: whether the device can calibrate its
// own data, switching that on or off, and the source power. Called on the
// device worker thread; does nothing for other drivers.
#pragma once

#include "devices/devicefamily.h"

// What a Tamsel offers; powerCodes[0] leaves the power to the device.
DeviceCapabilities tamselCapabilities();

class TamselFamily : public DeviceFamily {
public:
    bool canUseDeviceCalibration(VnaDevice &device) override;
    void applyDeviceCalibration(VnaDevice &device, bool wanted) override;
    bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedPowerDbm) override;
};
