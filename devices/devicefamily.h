// One device family's share of the device service's work: what the service
// does only for Tamsel, Orvane or Keldor drivers. Every hook is called on the
// device worker thread with the open driver and must do nothing for a driver
// of another family; the defaults do nothing at all (the simulator's case).
#pragma once

#include "devices/devicerecords.h"

#include <QByteArray>
#include <QString>
#include <functional>

class VnaDevice;

class DeviceFamily {
public:
    enum class FlashOutcome { NotHandled, Succeeded, Failed };
    using FlashPercent = std::function<void(int percent)>;

    virtual ~DeviceFamily();

    // Right after the probe opened the driver: whether it can deliver data
    // corrected by its own calibration.
    virtual bool canUseDeviceCalibration(VnaDevice &device);
    // Tells the device whether to apply its own calibration to the coming sweeps.
    virtual void applyDeviceCalibration(VnaDevice &device, bool wanted);
    // Validates a range before the driver sweeps it; false with a message refuses it.
    virtual bool checkSweepRange(VnaDevice &device, double startHz, double stopHz, int points, QString *error);
    // Source power (dBm) and temperature (°C, -1000 when none came yet) of a
    // driver that reports them; false for other drivers.
    virtual bool readStatus(VnaDevice &device, double *powerDbm, double *temperatureC);
    // The protocol version a driver negotiates with its device; -1 for drivers without one.
    virtual int deviceProtocol(VnaDevice &device);
    // Sends the fields of the request this family's driver takes, in the
    // order power, channels; false for other drivers. A driver whose power is
    // a level in dBm reports the level it applied (it clamps).
    virtual bool applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedPowerDbm);
    // Writes a firmware image when this family can take it in the device's
    // present state; inBootloader is set while the open device reports 0 points.
    virtual FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                                       const FlashPercent &progress, QString *error);
};
