// Settings of the time-domain view: built by the main window from the
// display controls, handed to every chart and to the transform.
#pragma once

struct TimeDomainSettings {
    bool enabled = false;
    int mode = 0;             // 0 low-pass impulse, 1 low-pass step, 2 band-pass
    int window = 1;           // 0 rect, 1 Kaiser 6, 2 Kaiser 13
    int xAxis = 1;            // 0 time, 1 distance
    int yAxis = 0;            // 0 linear rho, 1 dB, 2 impedance (step)
    double maxDistance = 0.0; // m, 0 shows the whole record
    double velocityFactor = 0.66;
};
