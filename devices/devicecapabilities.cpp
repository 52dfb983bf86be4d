/*
 * Answers by family what an open driver offers and what its devices reach unopened. Keldor and
 * simulator records depend on the open device; the other families' records are fixed.
 */
#include "devices/devicecapabilities.h"

#include "devices/keldor/keldorfamily.h"
#include "devices/orvane/orvanefamily.h"
#include "devices/simulator/simulatordevice.h"
#include "devices/tamsel/tamselfamily.h"
#include "devices/vnadevice.h"

#include <tuple>

namespace {

// A tuple of references, so nothing is copied and it must not outlive c. A field added to the
// record must be added here too, or operator== overlooks it.
auto fields(const DeviceCapabilities &c)
{
    return std::tie(c.family, c.power, c.powerCodes, c.minPowerDbm, c.maxPowerDbm, c.powerStepDbm, c.channelChoices,
                    c.ifBandwidth, c.ifAveraging, c.deviceCalibration, c.screenshot, c.firmware, c.twoPort,
                    c.roundedGrid);
}

} // namespace

bool DeviceCapabilities::operator==(const DeviceCapabilities &other) const
{
    return fields(*this) == fields(other);
}

DeviceCapabilities familyCapabilities(DeviceKind family, const VnaDevice &device)
{
    switch (family) {
    case DeviceKind::Tamsel:
        return tamselCapabilities();
    case DeviceKind::Orvane:
        return orvaneCapabilities();
    case DeviceKind::Keldor:
        return keldorCapabilities(device.info());
    case DeviceKind::Simulator:
        return simulatorCapabilities(device.isTwoPort());
    case DeviceKind::None:
        break;
    }
    return {};
}

FamilyReach familyReach(DeviceKind family)
{
    switch (family) {
    case DeviceKind::Tamsel:
        return {9e8, 401, false};
    case DeviceKind::Keldor:
        return {6e9, 4501, true};
    // These keep the defaults of FamilyReach: 6.3 GHz, 65535 points and no twelve-term
    // calibrations.
    case DeviceKind::Orvane:
    case DeviceKind::Simulator:
    case DeviceKind::None:
        break;
    }
    return {};
}
