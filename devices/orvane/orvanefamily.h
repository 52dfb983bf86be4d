// The device service's Orvane-only work: device calibration, the range check
// before every sweep, power and channel settings and the bootloader flash.
// Called on the device worker thread; does nothing for other drivers.
#pragma once

#include "devices/devicefamily.h"

class OrvaneFamily : public DeviceFamily {
public:
    bool canUseDeviceCalibration(VnaDevice &device) override;
    void applyDeviceCalibration(VnaDevice &device, bool wanted) override;
    bool checkSweepRange(VnaDevice &device, double startHz, double stopHz, int points, QString *error) override;
    void setOrvanePower(VnaDevice &device, int below100MHz, int above100MHz) override;
    void setOrvaneChannels(VnaDevice &device, int channels) override;
    FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                               const FlashPercent &progress, QString *error) override;
};
