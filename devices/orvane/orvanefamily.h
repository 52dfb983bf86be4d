// The device service's Orvane-only work: device calibration, the range check
// before every sweep, power and channel settings and the bootloader flash.
// Called on the device worker thread; does nothing for other drivers.
#pragma once

#include "devices/devicefamily.h"

// What an Orvane offers.
DeviceCapabilities orvaneCapabilities();

class OrvaneFamily : public DeviceFamily {
public:
    bool canUseDeviceCalibration(VnaDevice &device) override;
    void applyDeviceCalibration(VnaDevice &device, bool wanted) override;
    bool checkSweepRange(VnaDevice &device, double startHz, double stopHz, int points, QString *error) override;
    bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedPowerDbm) override;
    FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                               const FlashPercent &progress, QString *error) override;
};
