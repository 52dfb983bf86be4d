/*
 * Carries out the device service's Keldor requests by casting the general driver to KeldorDevice
 * and passing the call on. If the cast fails, the method returns its refusal value and leaves the
 * output arguments alone.
 */
#include "devices/keldor/keldorfamily.h"

#include "devices/keldor/keldordevice.h"

#include <algorithm>
#include <cmath>

namespace {

// One click of a power field; the device resolves 0.01 dBm.
constexpr double powerStepDbm = 0.25;

} // namespace

DeviceCapabilities keldorCapabilities(const DeviceInfo &info)
{
    DeviceCapabilities c;
    c.family = DeviceKind::Keldor;
    c.power = PowerControl::Dbm;
    c.minPowerDbm = info.minPowerDbm;
    // Keeps the range from being reversed: limits of 0 and -10 become 0 and 0.
    c.maxPowerDbm = std::max(info.minPowerDbm, info.maxPowerDbm);
    c.powerStepDbm = powerStepDbm;
    c.ifBandwidth = IfBandwidthControl::Required;
    c.firmware = FirmwareRoute::Usb;
    c.twoPort = true;
    return c;
}

// Both values are those the driver has stored; no packet is exchanged.
bool KeldorFamily::readStatus(VnaDevice &device, double *powerDbm, double *temperatureC)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor)
        return false;
    *powerDbm = keldor->powerDbm();
    *temperatureC = keldor->temperature();
    return true;
}

int KeldorFamily::deviceProtocol(VnaDevice &device)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    // The driver keeps the last protocol after a close, so the connection is tested too; -1 means
    // no open Keldor.
    return keldor && keldor->isConnected() ? keldor->deviceProtocol() : -1;
}

bool KeldorFamily::applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *appliedPowerDbm)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor)
        return false;
    if (request.powerDbm) {
        // The power is read back because the driver limits it: 5 dBm requested with a maximum of 0
        // reports 0.
        keldor->setPowerDbm(*request.powerDbm);
        *appliedPowerDbm = keldor->powerDbm();
    }
    return true;
}

DeviceFamily::FlashOutcome KeldorFamily::flashFirmware(VnaDevice &device, const QByteArray &image, bool,
                                                       const FlashPercent &progress, QString *error)
{
    auto *keldor = dynamic_cast<KeldorDevice *>(&device);
    if (!keldor || !keldor->isConnected())
        return FlashOutcome::NotHandled;
    const auto percent = [&progress](double fraction) {
        // Rounds to the nearest whole percent: 0.126 gives 13.
        if (progress)
            progress(int(std::lround(fraction * 100.0)));
    };
    return keldor->updateFirmware(image, percent, error) ? FlashOutcome::Succeeded : FlashOutcome::Failed;
}
