#include "devices/orvane/orvanefamily.h"

#include "devices/orvane/orvanedevice.h"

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
    return !orvane || orvane->checkSweepRange(startHz, stopHz, points, error);
}

void OrvaneFamily::setOrvanePower(VnaDevice &device, int below100MHz, int above100MHz)
{
    if (auto *orvane = dynamic_cast<Orvane *>(&device))
        orvane->setPower(below100MHz, above100MHz);
}

void OrvaneFamily::setOrvaneChannels(VnaDevice &device, int channels)
{
    if (auto *orvane = dynamic_cast<Orvane *>(&device))
        orvane->setChannels(channels);
}

DeviceFamily::FlashOutcome OrvaneFamily::flashFirmware(VnaDevice &device, const QByteArray &image, bool inBootloader,
                                                       const FlashPercent &progress, QString *error)
{
    auto *orvane = dynamic_cast<Orvane *>(&device);
    if (!orvane || !orvane->isOpen() || !inBootloader)
        return FlashOutcome::NotHandled;
    return orvane->flashBootloader(image, progress, error) ? FlashOutcome::Succeeded : FlashOutcome::Failed;
}
