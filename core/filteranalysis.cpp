// The |S21| analyses: filter figures, crystal and LC resonators (declared
// in rfanalysis.h).
#include "core/markersearch.h"
#include "core/rfanalysis.h"
#include "core/rfanalysisutil.h"

#include <algorithm>
#include <cmath>
#include <limits>

using rfanalysis::interpolateAt;
using rfanalysis::kTwoPi;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Keeps log10 away from zero: a magnitude of 0 reads as 20·log10(1e-12) = -240 dB.
constexpr double kDbFloor = 1e-12;
constexpr double kNotchDepthDb = 10.0; // a bandstop's dip below the peak

QList<double> s21Magnitudes(const QList<SweepPoint> &sweep)
{
    QList<double> a;
    a.reserve(sweep.size());
    for (const SweepPoint &p : sweep)
        a.append(std::abs(p.s21));
    return a;
}

// Walks from `from` one point at a time in direction `step`; at the first
// point whose value has crossed `level` (fallen strictly below it, or with
// `rising` reached it) returns the frequency interpolated between that point
// and the one before it in walking order. NaN when the walk leaves the sweep.
double walkToLevel(const QList<SweepPoint> &sweep, const QList<double> &v, int from, int step, double level,
                   bool rising = false)
{
    // The value at `from` itself is not tested, so `before` is at worst `from` and stays a valid
    // index.
    for (int k = from + step; k >= 0 && k < v.size(); k += step) {
        if (rising ? v[k] >= level : v[k] < level) {
            const int before = k - step;
            return interpolateAt(sweep[before].frequency, v[before], sweep[k].frequency, v[k], level);
        }
    }
    return kNaN;
}

double widthOf(double lower, double upper)
{
    // A missing edge arrives as NaN and becomes width 0, which the ratios in filterAnalysis then
    // treat as "no figure".
    return std::isfinite(lower) && std::isfinite(upper) ? upper - lower : 0.0;
}

// A notch: a minimum inside the sweep far below the peak, with the response
// back within 3 dB of the peak on both sides of it.
bool isNotch(const QList<double> &v, int m, double peakDb)
{
    const int n = int(v.size());
    // With m strictly inside, both ranges below hold at least one point, which dereferencing
    // max_element needs. With a peak of -1 dB the dip must lie below -11 dB; exactly 10 dB is not
    // enough.
    if (m <= 0 || m >= n - 1 || peakDb - v[m] <= kNotchDepthDb)
        return false;
    // A lowpass with its minimum in the stop band fails here: nothing above the minimum climbs
    // back to within 3 dB of the peak.
    const double below = *std::max_element(v.begin(), v.begin() + m);
    const double above = *std::max_element(v.begin() + m + 1, v.end());
    return below >= peakDb - 3.0 && above >= peakDb - 3.0;
}

} // namespace

FilterResult filterAnalysis(const QList<SweepPoint> &sweep)
{
    FilterResult r;
    const int n = int(sweep.size());
    if (n < 3)
        return r;
    QList<double> v;
    v.reserve(n);
    for (const SweepPoint &p : sweep)
        v.append(20.0 * std::log10(std::max(std::abs(p.s21), kDbFloor)));
    const int o = markerSearchIndex(v, MarkerSearchMode::Max, 0);
    const int m = markerSearchIndex(v, MarkerSearchMode::Min, 0);
    r.peakDb = v[o];
    r.peakHz = sweep[o].frequency;
    r.insertionLossDb = -r.peakDb;

    double lower3, upper3, lower6, upper6, lower60, upper60;
    // The two cases walk from different places: a bandstop outwards from its minimum until the
    // response has risen, the others outwards from the peak until it has fallen.
    if (isNotch(v, m, r.peakDb)) {
        // The stop band's edges, walking out of the notch until the response
        // is back at each level.
        r.type = FilterBandstop;
        lower3 = walkToLevel(sweep, v, m, -1, r.peakDb - 3.0, true);
        upper3 = walkToLevel(sweep, v, m, +1, r.peakDb - 3.0, true);
        // A rising walk only makes sense from below its level. If the notch is 40 dB deep, its
        // neighbours already lie above peak - 60 dB, so the walk would stop at its first step and
        // report a false width; NaN gives width 0 instead. The 6 dB level is always passed, as a
        // notch is more than 10 dB deep.
        const bool deep6 = v[m] < r.peakDb - 6.0;
        const bool deep60 = v[m] < r.peakDb - 60.0;
        lower6 = deep6 ? walkToLevel(sweep, v, m, -1, r.peakDb - 6.0, true) : kNaN;
        upper6 = deep6 ? walkToLevel(sweep, v, m, +1, r.peakDb - 6.0, true) : kNaN;
        lower60 = deep60 ? walkToLevel(sweep, v, m, -1, r.peakDb - 60.0, true) : kNaN;
        upper60 = deep60 ? walkToLevel(sweep, v, m, +1, r.peakDb - 60.0, true) : kNaN;
    } else {
        lower3 = walkToLevel(sweep, v, o, -1, r.peakDb - 3.0);
        upper3 = walkToLevel(sweep, v, o, +1, r.peakDb - 3.0);
        lower6 = walkToLevel(sweep, v, o, -1, r.peakDb - 6.0);
        upper6 = walkToLevel(sweep, v, o, +1, r.peakDb - 6.0);
        lower60 = walkToLevel(sweep, v, o, -1, r.peakDb - 60.0);
        upper60 = walkToLevel(sweep, v, o, +1, r.peakDb - 60.0);
        // An edge is missing when the response stays within 3 dB of the peak up to that end of the
        // sweep. Only an upper edge means lowpass, only a lower one highpass; with neither, the
        // type falls back to bandpass and the edge fields below keep their defaults.
        const bool hasLower = std::isfinite(lower3);
        const bool hasUpper = std::isfinite(upper3);
        r.type = hasLower && hasUpper ? FilterBandpass
            : hasUpper                ? FilterLowpass
            : hasLower                ? FilterHighpass
                                      : FilterBandpass;
    }

    if (std::isfinite(lower3) && std::isfinite(upper3)) {
        r.lower3Hz = lower3;
        r.upper3Hz = upper3;
        r.bandwidth3Hz = upper3 - lower3;
        // Geometric mean: edges at 90 and 160 MHz give a centre of 120 MHz, not 125.
        r.centreHz = std::sqrt(lower3 * upper3);
    } else if (r.type == FilterLowpass) {
        r.lower3Hz = kNaN; // no lower edge; the cut-off stays
        r.upper3Hz = upper3;
    } else if (r.type == FilterHighpass) {
        r.lower3Hz = lower3;
        r.upper3Hz = kNaN;
    }
    r.bandwidth6Hz = widthOf(lower6, upper6);
    r.bandwidth60Hz = widthOf(lower60, upper60);
    r.q = r.centreHz > 0.0 && r.bandwidth3Hz > 0.0 ? r.centreHz / r.bandwidth3Hz : 0.0;
    // A 60 dB width of 3 MHz over a 6 dB width of 1 MHz gives 3; the nearer to 1, the steeper the
    // skirts.
    r.shapeFactor = r.bandwidth60Hz > 0.0 && r.bandwidth6Hz > 0.0 ? r.bandwidth60Hz / r.bandwidth6Hz : 0.0;
    r.valid = true;
    return r;
}

CrystalResult crystalAnalysis(const QList<SweepPoint> &sweep, double z0)
{
    CrystalResult r;
    const int n = int(sweep.size());
    if (n < 5)
        return r;
    const QList<double> a = s21Magnitudes(sweep);
    const int c = markerSearchIndex(a, MarkerSearchMode::Max, 0);
    const double fs = sweep[c].frequency;
    // The cap keeps the motional resistance above zero when noise or calibration puts the peak at
    // or over 1.
    const double t = std::min(a[c], 0.999999);
    // A series resistance between two z0 ports passes t = 2·z0 / (2·z0 + rm), solved here for rm.
    // With z0 = 50 and t = 0.8 that is 25 ohms.
    const double rm = 2.0 * z0 * (1.0 / t - 1.0);
    const double level = t / std::sqrt(2.0);

    // Both walks stop at the first point at or below the level, so b and b + 1, and i - 1 and i,
    // bracket the crossings interpolated below.
    int b = c;
    while (b > 0 && a[b] > level)
        --b;
    int i = c;
    while (i + 1 < n && a[i] > level)
        ++i;
    if (b == 0 || i == n - 1)
        return r; // the -3 dB points must lie inside the sweep
    const double fLow = interpolateAt(sweep[b].frequency, a[b], sweep[b + 1].frequency, a[b + 1], level);
    const double fHigh = interpolateAt(sweep[i - 1].frequency, a[i - 1], sweep[i].frequency, a[i], level);
    const double bw = fHigh - fLow;
    if (!(bw > 0.0))
        return r;

    const double omega = kTwoPi * fs;
    // The bandwidth belongs to the loaded circuit, so both ports count along with rm: 125 ohms and
    // 1 kHz give about 19.9 mH.
    const double lm = (2.0 * z0 + rm) / (kTwoPi * bw);
    const double cm = 1.0 / (omega * omega * lm);
    // The parallel resonance lies above the series one, so only the points from c upwards are
    // searched; the index found in a.mid(c) is relative to c.
    const int p = c + markerSearchIndex(a.mid(c), MarkerSearchMode::Min, 0);
    // A minimum on the last point may just be where the sweep ends, so it gives no parallel
    // frequency.
    const double fp = (p > c && p < n - 1) ? sweep[p].frequency : kNaN;

    r.valid = true;
    r.seriesHz = fs;
    r.parallelHz = fp;
    r.motionalR = rm;
    r.motionalL = lm;
    r.motionalC = cm;
    // From fp/fs = sqrt(1 + cm/parallelC): a ratio of 1.001 makes the parallel capacitance about
    // 500 times cm.
    r.parallelC = std::isfinite(fp) ? cm / ((fp / fs) * (fp / fs) - 1.0) : kNaN;
    // Unloaded Q, from rm alone without the ports.
    r.q = omega * lm / std::max(1e-6, rm);
    return r;
}

LcResonatorResult lcResonatorAnalysis(const QList<SweepPoint> &sweep, bool shunt, double z0)
{
    LcResonatorResult r;
    const int n = int(sweep.size());
    if (n < 5)
        return r;
    const QList<double> a = s21Magnitudes(sweep);
    const int res = markerSearchIndex(a, shunt ? MarkerSearchMode::Min : MarkerSearchMode::Max, 0);
    const double f0 = sweep[res].frequency;
    // Clamped at both ends because the formulas below divide by t or by 1 - t.
    const double t = std::min(std::max(a[res], 1e-6), 0.999999);
    double resistance, level;
    if (shunt) {
        // A resistance from the line to ground passes t = 2R / (2R + z0): with z0 = 50, t = 0.2
        // gives 6.25 ohms.
        resistance = t * z0 / (2.0 * (1.0 - t));
        // Midway in power between the dip and full transmission: t = 0.2 gives a level of about
        // 0.721.
        level = std::sqrt((t * t + 1.0) / 2.0);
    } else {
        resistance = 2.0 * z0 * (1.0 / t - 1.0);
        level = t / std::sqrt(2.0);
    }
    const auto inside = [&](int k) { return shunt ? a[k] < level : a[k] > level; };
    int left = res;
    while (left > 0 && inside(left))
        --left;
    int right = res;
    while (right + 1 < n && inside(right))
        ++right;
    if (left == 0 || right == n - 1)
        return r;
    // The width runs between the sweep points where the walks stopped, without interpolation, so
    // its resolution is that of the point spacing.
    const double bw = sweep[right].frequency - sweep[left].frequency;
    if (!(bw > 0.0) || !(f0 > 0.0))
        return r;
    const double omega = kTwoPi * f0;
    // The ports load a shunt circuit with z0/2 and a series one with 2·z0. Shunt with z0 = 50,
    // 6.25 ohms and 1 MHz: 31.25 / (2π·1e6), about 4.97 µH.
    const double inductance = ((shunt ? z0 / 2.0 : 2.0 * z0) + resistance) / (kTwoPi * bw);
    r.valid = true;
    r.resonanceHz = f0;
    r.resistance = resistance;
    r.inductance = inductance;
    r.capacitance = 1.0 / (omega * omega * inductance);
    r.q = omega * inductance / std::max(1e-6, resistance);
    r.bandwidthHz = bw;
    return r;
}
