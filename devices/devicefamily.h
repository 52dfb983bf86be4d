// One device family's share of the device service's work: what the service
// does only for Tamsel, Orvane or Keldor drivers. Every hook is called on the
// device worker thread with the open driver and must do nothing for a driver
// of another family; the defaults do nothing at all (the simulator's case).
#pragma once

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
    // Keldor; false for other drivers.
    virtual bool readKeldorStatus(VnaDevice &device, double *powerDbm, double *temperatureC);
    // The protocol a Keldor reports; -1 for other drivers.
    virtual int keldorProtocol(VnaDevice &device);
    // Sets a Keldor's source power (the driver clamps); false for other drivers.
    virtual bool setKeldorPowerDbm(VnaDevice &device, double dbm, double *appliedDbm);
    virtual void setOrvanePower(VnaDevice &device, int below100MHz, int above100MHz);
    virtual void setOrvaneChannels(VnaDevice &device, int channels);
    virtual void setTamselPower(VnaDevice &device, int power);
    // Writes a firmware image when this family can take it in the device's
    // present state; inBootloader is set while the open device reports 0 points.
    virtual FlashOutcome flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                                       const FlashPercent &progress, QString *error);
};
