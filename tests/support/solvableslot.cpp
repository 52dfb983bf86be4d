/*
 * Supplies a small fixed calibration slot with three frequencies, as a struct or as JSON.
 */
#include "tests/support/solvableslot.h"

#include "calibration/calslotjson.h"

#include <complex>
#include <optional>

CalSlot solvableSlot(double shift)
{
    using cd = std::complex<double>;
    CalSlot slot;
    slot.freqs = {1e8, 2e8, 3e8};
    // The shift changes only the first open value, so slots with different shifts stay
    // distinguishable.
    slot.open = {cd(0.9 + shift, 0.1), cd(0.88, 0.12), cd(0.86, 0.15)};
    slot.short_ = {cd(-0.9, 0.1), cd(-0.88, 0.12), cd(-0.86, 0.15)};
    slot.load = {cd(0.01, 0.0), cd(0.012, 0.001), cd(0.015, 0.002)};
    return slot;
}

QJsonObject solvableSlotObject(double shift, const PortCorrection &correction)
{
    return writeCalibrationSlot(solvableSlot(shift), correction, std::nullopt);
}
