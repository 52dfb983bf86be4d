/*
 * Derives the whole set of control states in one pass from the device's flags and capabilities, so
 * a caller can compare the result with the previous one and act on a difference. Three facts drive
 * most of it: whether a device is open, whether it is ready, and what its capabilities say, with
 * defaults standing in for the capabilities while nothing is open.
 */
#include "workflow/rules/devicecontrols.h"

#include "devices/simulator/simulatormodels.h"

#include <tuple>

namespace {

// Equality sees just what is tied here: a member added to the state but not to this list could
// change without the states comparing unequal. The tuple holds references, so it must not outlive
// the state.
auto fields(const DeviceControlState &s)
{
    return std::tie(s.ready, s.twoPort, s.headerConnectText, s.headerSimulatorVisible, s.headerSweepVisible,
                    s.simulatorRowVisible, s.simDutEnabled, s.simNoteVisible, s.dfuFirmwareVisible,
                    s.keldorFirmwareVisible, s.deviceToolsVisible, s.ifAverageRowVisible, s.ifAverageEnabled,
                    s.ifAverageTip, s.tamselIfRefill, s.tamselIfRowVisible, s.tamselPowerVisible, s.tamselPowerEnabled,
                    s.orvaneRowsVisible, s.orvaneEnabled, s.keldorRowsVisible, s.keldorPowerEnabled, s.keldorIfEnabled,
                    s.port2Visible, s.enhancedResponseVisible, s.deviceCalibrationVisible, s.ecalEnabled, s.ecalTip);
}

} // namespace

bool DeviceControlState::operator==(const DeviceControlState &other) const
{
    return fields(*this) == fields(other);
}

DeviceControlState deviceControlState(const DeviceControlInputs &in)
{
    const bool c = in.open;
    // Open is not enough for ready: a device in its bootloader still counts as open, and so offers
    // "Disconnect", but gets no sweep controls.
    const bool r = c && !in.updateMode && !in.flashing;
    // Without a device nothing is offered; the rows shown then are those of
    // the default settings profile's family and the DFU window's button.
    const DeviceCapabilities caps = c ? in.capabilities : DeviceCapabilities();
    const bool s = c && in.simulated;
    const bool p = caps.twoPort;
    const bool dbmPower = caps.power == PowerControl::Dbm;
    const bool bandPower = caps.power == PowerControl::BandCodes;

    DeviceControlState out;
    out.ready = r;
    out.twoPort = p;
    // While an attempt runs the header offers to cancel it, not another one.
    out.headerConnectText = c || in.connecting ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    out.headerSimulatorVisible = !c && !in.connecting;
    out.headerSweepVisible = r;

    out.simulatorRowVisible = !c || s;
    out.simDutEnabled = s;
    out.simNoteVisible = out.simulatorRowVisible && in.simNoteText;
    out.dfuFirmwareVisible = !c || caps.firmware == FirmwareRoute::Dfu;
    out.keldorFirmwareVisible = caps.firmware == FirmwareRoute::Usb;
    // Shown with no device, yet hidden for an open one that is flashing or in its bootloader, even
    // if it can take screenshots.
    out.deviceToolsVisible = !c || (r && caps.screenshot);
    out.ifAverageRowVisible = !c || caps.ifAveraging;
    // Options are blocking calls: during a flash they would wait behind it,
    // and the window with them.
    out.ifAverageEnabled = caps.ifAveraging && !in.flashing;
    out.ifAverageTip = c && in.kind == DeviceKind::Orvane
        ? QStringLiteral("Orvane IF averaging (register 0x30)")
        : QStringLiteral("A Orvane register; a Tamsel uses IF bandwidth instead.");
    // Refill depends on the capability alone, while the row also needs choices to offer. A device
    // with an empty bandwidth list thus has the first true and the second false.
    out.tamselIfRefill = caps.ifBandwidth == IfBandwidthControl::Optional;
    out.tamselIfRowVisible = out.tamselIfRefill && in.ifBandwidthsOffered;
    out.tamselPowerVisible = caps.power == PowerControl::Code;
    out.tamselPowerEnabled = out.tamselPowerVisible;
    out.orvaneRowsVisible = !c || bandPower;
    // During a flash these rows stay visible but disabled, whereas the dBm rows below disappear
    // because they need a ready device.
    out.orvaneEnabled = bandPower && !in.flashing;
    out.keldorRowsVisible = dbmPower && r;
    out.keldorPowerEnabled = dbmPower;
    out.keldorIfEnabled =
        out.keldorRowsVisible && caps.ifBandwidth == IfBandwidthControl::Required && in.ifBandwidthsOffered;

    out.port2Visible = p;
    out.enhancedResponseVisible = !p;
    out.deviceCalibrationVisible = caps.deviceCalibration;
    out.ecalEnabled = r && in.fennixPresent;
    if (!out.ecalEnabled)
        out.ecalTip = QStringLiteral("Plug in a Fennix module to use electronic calibration.");
    return out;
}

QList<SimulatorChoice> simulatorChoices()
{
    QList<SimulatorChoice> choices;
    for (const SimulatorDutModel &model : simulatorDutModels())
        choices.append({model.id, model.name});
    return choices;
}
