// The device families that own a settings profile, calibration slots and a
// settings group; stored and passed as an int.
#pragma once

namespace DeviceProfile {
enum Id : int {
    Tamsel = 0,
    Orvane = 1,
    Keldor = 2,
};
// Every family number used to pick a key or a stored profile is clamped.
inline int clamped(int profile)
{
    return profile < Tamsel ? Tamsel : (profile > Keldor ? Keldor : profile);
}
} // namespace DeviceProfile
