// What to sweep: a value record filled by the main window from the stimulus
// inputs and handed to the device service.
#pragma once

#include <QMetaType>
#include <cstdint>

// Stored and passed as an int32.
enum SweepMode : int32_t {
    SweepLinear = 0,
    SweepLogarithmic = 1,
    SweepCw = 2,
};

struct SweepRequest {
    double startHz = 0.0;
    double stopHz = 0.0;
    int32_t points = 101;
    int32_t mode = SweepLinear; // a SweepMode
    int32_t averaging = 1;      // below 2 means one pass
    double cwHz = 0.0;
    bool continuous = false; // part of continuous sweeping
    bool raw = false;        // the device's own calibration off
};

Q_DECLARE_METATYPE(SweepRequest)
