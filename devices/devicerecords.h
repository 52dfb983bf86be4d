// Identity, limits, counters and screen captures of an analyser: plain value
// records, copied freely between the device worker and the GUI thread.
#pragma once

#include "core/screenshot.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

// The family of a device. Stored values keep these numbers; the families that
// own a settings profile are numbered again at the storage edge.
enum class DeviceKind : int {
    None = 0,      // no device, or a driver not yet opened
    Tamsel = 1,    // text shell over a serial port
    Orvane = 2,    // Orvane or Sorrel board, binary registers over serial
    Keldor = 3,    // two-port analyser over USB bulk pipes
    Simulator = 4, // built-in simulator
};

// How the source power of a device is set.
enum class PowerControl : int {
    None,      // not at all
    Code,      // one code of powerCodes for the whole range
    BandCodes, // two codes of powerCodes, below and above 100 MHz
    Dbm,       // a level in dBm between minPowerDbm and maxPowerDbm
};

// How a device takes the IF bandwidth it lists.
enum class IfBandwidthControl : int {
    None,     // it lists none
    Optional, // 0 leaves the bandwidth to the device
    Required, // the chosen one is always sent
};

// How new firmware reaches a device.
enum class FirmwareRoute : int {
    None,
    Dfu,              // the device restarts into a USB DFU loader, written by the DFU window
    SerialBootloader, // written by the device service while the device runs its bootloader
    Usb,              // written by the device service over the device's own USB link
};

// What an open device offers, filled by its family when the device service
// adopts it: a device is used by what it can do, not by its name.
struct DeviceCapabilities {
    DeviceKind family = DeviceKind::None; // whose settings profile and calibrations it uses
    PowerControl power = PowerControl::None;
    QList<int> powerCodes;    // Code and BandCodes
    double minPowerDbm = 0.0; // Dbm
    double maxPowerDbm = 0.0;
    double powerStepDbm = 0.0;
    QList<int> channelChoices; // measured channel sets; empty when fixed
    IfBandwidthControl ifBandwidth = IfBandwidthControl::None;
    bool ifAveraging = false;
    bool deviceCalibration = false; // can deliver data corrected by its own calibration
    bool screenshot = false;        // screen capture, battery reading and clock
    FirmwareRoute firmware = FirmwareRoute::None;
    bool twoPort = false; // measures both ports (the simulator: as it was started)
    // Its grid rounds the step, so the last frequency of a sweep may miss
    // the requested stop by up to half a hertz per point of a block.
    bool roundedGrid = false;

    bool operator==(const DeviceCapabilities &other) const;
    bool operator!=(const DeviceCapabilities &other) const { return !(*this == other); }
};

// Settings for the open device, sent as one request. Each field is taken
// only by a device whose capabilities offer it; an absent field is not sent.
struct DeviceSettingsRequest {
    std::optional<double> powerDbm;                    // PowerControl::Dbm
    std::optional<int> powerCode;                      // PowerControl::Code
    std::optional<std::pair<int, int>> bandPowerCodes; // PowerControl::BandCodes: below, above 100 MHz
    std::optional<int> channels;                       // one of channelChoices

    bool isEmpty() const { return !powerDbm && !powerCode && !bandPowerCodes && !channels; }
};

struct DeviceInfo {
    QString name;
    int32_t firmwareMajor = 0;
    int32_t firmwareMinor = 0;
    int32_t maxPoints = 101; // 0: the device runs its bootloader
    double minHz = 1e4;
    double maxHz = 2e9;
    double sweepMaxHz = 6.3e9; // extended upper limit; only a value > 0 counts
    int32_t variant = 0;
    int32_t hardwareRevision = 0;
    int32_t protocol = 0;
    bool binaryProtocol = false;
    double minPowerDbm = -40.0;
    double maxPowerDbm = 0.0;
    DeviceCapabilities capabilities; // filled by the device service
};

struct TransportStats {
    int64_t records = 0;
    int64_t badChecksums = 0;
    double lastSweepMs = 0.0;
};

Q_DECLARE_METATYPE(DeviceInfo)
Q_DECLARE_METATYPE(TransportStats)
