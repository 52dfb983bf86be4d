// The device service's Keldor-only work: power and temperature, the
// protocol the device speaks, source power and the USB firmware update.
// Called on the device worker thread; does nothing for other drivers.
// keldorCapabilities is what a Keldor with this identity offers.
#pragma once

#include "devices/devicefamily.h"

DeviceCapabilities keldorCapabilities(const DeviceInfo &info);

class KeldorFamily : public DeviceFamily {
public:
    bool readStatus(VnaDevice &device, double *powerDbm, double *temperatureC) override;
    int deviceProtocol(VnaDevice &device) override;
    bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedPowerDbm) override;
    FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                               const FlashPercent &progress, QString *error) override;
};
