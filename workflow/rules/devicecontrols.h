// Which connection and device controls the window shows and enables for the
// open device: the header's Connect, Simulator, Sweep and Run, the Device
// page's rows, and the device-dependent controls of the Calibrate page. A
// pure function of the device's state and capabilities; any thread.
#pragma once

#include "devices/devicerecords.h"

#include <QList>
#include <QString>

struct DeviceControlInputs {
    bool open = false;       // a device or the simulator is open
    bool connecting = false; // an attempt to open one is outstanding
    bool updateMode = false; // the device runs its bootloader
    bool flashing = false;
    DeviceCapabilities capabilities;    // of the open device
    DeviceKind kind = DeviceKind::None; // only names the model in a tip
    bool simulated = false;
    bool ifBandwidthsOffered = false; // the device lists IF bandwidth choices
    bool fennixPresent = false;       // a Fennix module port is listed
    bool simNoteText = false;         // the replayed file's note is not empty
};

struct DeviceControlState {
    bool ready = false;   // open, not in its bootloader, not flashing
    bool twoPort = false; // a two-port device, or the two-port simulator

    // Header bar.
    QString headerConnectText; // English: "Connect", or "Disconnect" (also cancels an attempt)
    bool headerSimulatorVisible = false;
    bool headerSweepVisible = false; // Sweep and Run

    // Device page (and the Device menu's DFU entry).
    bool simulatorRowVisible = false; // Simulator, its model, Keldor demo, Import
    bool simDutEnabled = false;
    bool simNoteVisible = false;
    bool dfuFirmwareVisible = false;
    bool keldorFirmwareVisible = false;
    bool deviceToolsVisible = false; // Read battery, its value, Screenshot, Set clock
    bool ifAverageRowVisible = false;
    bool ifAverageEnabled = false;
    QString ifAverageTip; // not translated
    // The rows are named after the family whose kind of setting they show.
    bool tamselIfRefill = false; // the optional IF bandwidth combo follows the device
    bool tamselIfRowVisible = false;
    bool tamselPowerVisible = false;
    bool tamselPowerEnabled = false;
    bool orvaneRowsVisible = false;
    bool orvaneEnabled = false;
    bool keldorRowsVisible = false; // power in dBm and the IF bandwidth always sent; the combo follows the device
    bool keldorPowerEnabled = false;
    bool keldorIfEnabled = false;

    // Calibrate page.
    bool port2Visible = false; // port-2 standards and port-2 extension
    bool enhancedResponseVisible = false;
    bool deviceCalibrationVisible = false;
    bool ecalEnabled = false;
    QString ecalTip; // English; empty when enabled

    bool operator==(const DeviceControlState &other) const;
    bool operator!=(const DeviceControlState &other) const { return !(*this == other); }
};

DeviceControlState deviceControlState(const DeviceControlInputs &in);

// The simulator's selectable models, in display order, for the Device page.
struct SimulatorChoice {
    int id;
    QString name;
};
QList<SimulatorChoice> simulatorChoices();
