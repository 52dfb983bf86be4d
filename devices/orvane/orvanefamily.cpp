/*
 * Forwards the device service's calls to the Orvane driver after a dynamic_cast has confirmed the
 * type; the answer for another driver differs by method.
 */
#include "devices/orvane/orvanefamily.h"

#include "devices/orvane/orvanedevice.h"

DeviceCapabilities orvaneCapabilities()
{
    DeviceCapabilities c;
    c.family = DeviceKind::Orvane;
    c.power = PowerControl::BandCodes;
    c.powerCodes = {0, 1, 2, 3};
    c.channelChoices = {0, 1, 2}; // S11 + S21, S11 only, S21 only
    c.ifAveraging = true;
    c.screenshot = true;
    c.firmware = FirmwareRoute::SerialBootloader;
    // planSweep() rounds the step to whole hertz, so the last point can miss the requested stop.
    c.roundedGrid = true; // its FIFO grid
    return c;
}

bool OrvaneFamily::canUseDeviceCalibration(VnaDevice &device)
{
    return dynamic_cast<Orvane *>(&device) != nullptr;
}

void OrvaneFamily::applyDeviceCalibration(VnaDevice &device, bool wanted)
{
    if (auto *orvane = dynamic_cast<Orvane *>(&device))
        orvane->setUseDeviceCalibration(wanted);
}

bool OrvaneFamily::checkSweepRange(VnaDevice &device, double startHz, double stopHz, int points, QString *error)
{
    auto *orvane = dynamic_cast<Orvane *>(&device);
    // For another driver true means no objection from here, not a checked range.
    return !orvane || orvane->checkSweepRange(startHz, stopHz, points, error);
}

bool OrvaneFamily::applySettings(VnaDevice &device, const DeviceSettingsRequest &request, double *)
{
    auto *orvane = dynamic_cast<Orvane *>(&device);
    if (!orvane)
        return false;
    // A setting absent from the request sends nothing. The pair holds the code below 100 MHz, then
    // the one above.
    if (request.bandPowerCodes)
        orvane->setPower(request.bandPowerCodes->first, request.bandPowerCodes->second);
    if (request.channels)
        orvane->setChannels(*request.channels);
    return true;
}

DeviceFamily::FlashOutcome OrvaneFamily::flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                                                       const FlashPercent &progress, QString *error)
{
    auto *orvane = dynamic_cast<Orvane *>(&device);
    // NotHandled means that nothing was sent, unlike Failed, after which part of the image may
    // already be written.
    if (!orvane || !orvane->isOpen() || !inBootloader)
        return FlashOutcome::NotHandled;
    return orvane->flashBootloader(image, progress, error) ? FlashOutcome::Succeeded : FlashOutcome::Failed;
}
