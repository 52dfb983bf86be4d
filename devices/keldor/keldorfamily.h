// The device service's Keldor-only work: power and temperature, the
// protocol the device speaks, source power and the USB firmware update.
// Called on the device worker thread; does nothing for other drivers.
#pragma once

#include "devices/devicefamily.h"

class KeldorFamily : public DeviceFamily {
public:
    bool readKeldorStatus(VnaDevice &device, double *powerDbm, double *temperatureC) override;
    int keldorProtocol(VnaDevice &device) override;
    bool setKeldorPowerDbm(VnaDevice &device, double dbm, double *appliedDbm) override;
    FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                               const FlashPercent &progress, QString *error) override;
};
