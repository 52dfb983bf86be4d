/*
 * Works out the visible and enabled state of the device controls from one snapshot of inputs,
 * keeping nothing between calls. The inputs are first reduced to a few flags that are false
 * without an open device, and the controls are then combined from those. Two results can be
 * compared field by field, which tells a caller whether anything changed.
 */
#include "workflow/devicecontrols.h"

#include "devices/devicerecords.h"

#include <tuple>

namespace {

// Ties references, not copies, so the state must outlive the tuple. Equality sees only what is
// listed here: a new member of DeviceControlState has to be added, or a change in it goes
// unnoticed.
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
    // Each flag includes open, so family or simulator inputs left over from a closed device have
    // no effect.
    const bool c = in.open;
    const bool r = c && !in.updateMode && !in.flashing;
    const bool t = c && in.kind == DeviceKind::Tamsel;
    const bool o = c && in.orvane;
    const bool k = c && in.keldor;
    const bool s = c && in.simulated;
    const bool p = k || (s && in.simulatorTwoPort);

    DeviceControlState out;
    out.ready = r;
    out.twoPort = p;
    // While an attempt runs the header offers to cancel it, not another one.
    out.headerConnectText = c || in.connecting ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    out.headerSimulatorVisible = !c && !in.connecting;
    out.headerSweepVisible = r;

    // With nothing open, the rows of several families show together; an open device narrows them.
    // An open Tamsel, for example, hides this row and the Orvane rows but keeps the DFU entry.
    out.simulatorRowVisible = !c || s;
    out.simDutEnabled = s;
    out.simNoteVisible = out.simulatorRowVisible && in.simNoteText;
    out.dfuFirmwareVisible = !c || t;
    out.keldorFirmwareVisible = k;
    out.deviceToolsVisible = !c || (r && !k);
    out.ifAverageRowVisible = !c || o || s;
    // An Orvane's options are blocking calls: during its flash they would
    // wait behind it, and the window with them.
    const bool orvaneFree = o && !in.flashing;
    out.ifAverageEnabled = orvaneFree || s;
    out.ifAverageTip = o ? QStringLiteral("Orvane IF averaging (register 0x30)")
                         : QStringLiteral("A Orvane register; a Tamsel uses IF bandwidth instead.");
    out.tamselIfRefill = t || s;
    out.tamselIfRowVisible = out.tamselIfRefill && in.ifBandwidthsOffered;
    out.tamselPowerVisible = t;
    out.tamselPowerEnabled = t;
    out.orvaneRowsVisible = !c || o;
    out.orvaneEnabled = orvaneFree;
    // Needs r as well as k, so these rows disappear while a Keldor is flashed or in its
    // bootloader, whereas keldorFirmwareVisible stays true.
    out.keldorRowsVisible = k && r;
    out.keldorPowerEnabled = k;
    out.keldorIfEnabled = out.keldorRowsVisible && in.ifBandwidthsOffered;

    out.port2Visible = p;
    out.enhancedResponseVisible = !p;
    out.deviceCalibrationVisible = c && in.canUseDeviceCalibration;
    out.ecalEnabled = r && in.fennixPresent;
    if (!out.ecalEnabled)
        out.ecalTip = QStringLiteral("Plug in a Fennix module to use electronic calibration.");
    return out;
}
