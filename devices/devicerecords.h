// Identity, limits, counters and screen captures of an analyser: plain value
// records, copied freely between the device worker and the GUI thread.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <cstdint>

// The family of the connected device, stored and passed as an int.
// Nested so that the family names do not collide with the driver classes.
struct DeviceKind {
    enum Value : int {
        None = 0,      // no device, or a driver not yet opened
        Tamsel = 1,    // text shell over a serial port
        Orvane = 2,    // Orvane or Sorrel board, binary registers over serial
        Keldor = 3,    // two-port analyser over USB bulk pipes
        Simulator = 4, // built-in simulator
    };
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
};

struct TransportStats {
    int64_t records = 0;
    int64_t badChecksums = 0;
    double lastSweepMs = 0.0;
};

// RGB888 pixels, rows top to bottom; width 0 means no image.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    QByteArray pixels;
};

Q_DECLARE_METATYPE(DeviceInfo)
Q_DECLARE_METATYPE(TransportStats)
Q_DECLARE_METATYPE(Screenshot)
