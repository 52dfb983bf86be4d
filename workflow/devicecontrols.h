// Which connection and device controls the window shows and enables for the
// open device: the header's Connect, Simulator, Sweep and Run, the Device
// page's rows, and the device-dependent controls of the Calibrate page. A
// pure function of the device's state; any thread.
#pragma once

#include <QString>

struct DeviceControlInputs {
    bool open = false;       // a device or the simulator is open
    bool connecting = false; // an attempt to open one is outstanding
    bool updateMode = false; // the device runs its bootloader
    bool flashing = false;
    int kind = 0; // DeviceKind
    bool orvane = false;
    bool keldor = false;
    bool simulated = false;
    bool simulatorTwoPort = false;
    bool ifBandwidthsOffered = false; // the device lists IF bandwidth choices
    bool canUseDeviceCalibration = false;
    bool fennixPresent = false; // a Fennix module port is listed
    bool simNoteText = false;   // the replayed file's note is not empty
};

struct DeviceControlState {
    bool ready = false;   // open, not in its bootloader, not flashing
    bool twoPort = false; // a Keldor, or the two-port simulator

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
    QString ifAverageTip;        // not translated
    bool tamselIfRefill = false; // the Tamsel IF bandwidth combo follows the device
    bool tamselIfRowVisible = false;
    bool tamselPowerVisible = false;
    bool tamselPowerEnabled = false;
    bool orvaneRowsVisible = false;
    bool orvaneEnabled = false;
    bool keldorRowsVisible = false; // power and IF bandwidth; the combo follows the device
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
