// SWR band, resonances, L-network matching, cable and port-extension fits
// (declared in rfanalysis.h); the |S21| analyses are in filteranalysis.cpp.
#include "core/rfanalysis.h"
#include "core/markersearch.h"
#include "core/readouttext.h"
#include "core/rfanalysisutil.h"
#include "core/tracemath.h"

#include <algorithm>
#include <cmath>

using rfanalysis::interpolateAt;
using rfanalysis::kTwoPi;

namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kSwrAtFullReflection = 1e9; // a large finite value in place of infinity
// An absolute tolerance, not a relative one. It admits a load that misses the boundary of a
// topology by rounding, and marks a shunt susceptance too small to need a part.
constexpr double kNegligible = 1e-12;
QString none()
{
    return QStringLiteral("\u2014");
} // "—"

QString shuntThenSeries()
{
    return QStringLiteral("load \u2225 shunt \u2192 series");
}
QString seriesThenShunt()
{
    return QStringLiteral("series \u2192 source shunt");
}

} // namespace

// Starts at the best point and walks outwards while the neighbour stays below the limit. Only the
// unbroken band around the best match counts; a separate dip elsewhere in the sweep is ignored.
SwrBandResult swrBandAnalysis(const QList<SweepPoint> &sweep, double limit)
{
    SwrBandResult r;
    const int n = int(sweep.size());
    if (n < 2)
        return r;
    QList<double> swr;
    swr.reserve(n);
    for (const SweepPoint &p : sweep) {
        const double m = std::abs(p.s11);
        // |S11| = 0.5 gives an SWR of 3. A magnitude of 1 or more, and also NaN, fails the
        // comparison and takes the large finite value, which keeps the edge interpolation finite.
        swr.append(m < 1.0 ? (1.0 + m) / (1.0 - m) : kSwrAtFullReflection);
    }
    r.bestIndex = markerSearchIndex(swr, MarkerSearchMode::Min, 0);
    r.bestSwr = swr[r.bestIndex];
    // Negated so that a NaN limit also stops here. bestIndex and bestSwr are already set at this
    // point.
    if (!(limit > r.bestSwr))
        return r;
    int i = r.bestIndex;
    while (i > 0 && swr[i - 1] < limit)
        --i;
    int j = r.bestIndex;
    while (j < n - 1 && swr[j + 1] < limit)
        ++j;
    // The edge lies between the last point outside and the first inside: SWR 3 at 100 MHz and 1 at
    // 110 MHz cross a limit of 2 at 105 MHz. A band that reaches the end of the sweep is cut off
    // there, so the real one may be wider.
    r.lowHz = i == 0 ? sweep[0].frequency
                     : interpolateAt(sweep[i - 1].frequency, swr[i - 1], sweep[i].frequency, swr[i], limit);
    r.highHz = j == n - 1 ? sweep[n - 1].frequency
                          : interpolateAt(sweep[j].frequency, swr[j], sweep[j + 1].frequency, swr[j + 1], limit);
    r.bandwidthHz = r.highHz - r.lowHz;
    const double best = sweep[r.bestIndex].frequency;
    r.bandwidthPercent = best > 0.0 ? r.bandwidthHz * 100.0 / best : 0.0;
    r.found = true;
    return r;
}

QList<Resonance> findResonances(const QList<SweepPoint> &sweep, int maxCount)
{
    QList<Resonance> found;
    const int n = int(sweep.size());
    if (n < 2)
        return found;
    QList<std::complex<double>> z;
    z.reserve(n);
    for (const SweepPoint &p : sweep)
        z.append(impedanceFromS(p.s11, true, 50.0));
    for (int i = 1; i < n; ++i) {
        if (maxCount > 0 && found.size() >= maxCount)
            break;
        const double x0 = z[i - 1].imag();
        const double x1 = z[i].imag();
        // A pair that starts at exactly 0 is no crossing: the pair before
        // it already counted.
        if (!((x0 < 0.0 && x1 >= 0.0) || (x0 > 0.0 && x1 <= 0.0)))
            continue;
        // The fraction of the step at which X reaches zero: from -10 to 30 ohm it is 0.25.
        // Frequency and resistance are both interpolated with it. The test above ensures that x0
        // is not 0 and that the signs differ, so t is above 0 and at most 1.
        const double t = -x0 / rfanalysis::guardedDivisor(x1 - x0);
        Resonance r;
        r.frequencyHz = sweep[i - 1].frequency + (sweep[i].frequency - sweep[i - 1].frequency) * t;
        r.resistance = z[i - 1].real() + (z[i].real() - z[i - 1].real()) * t;
        r.series = x0 < 0.0;
        found.append(r);
    }
    return found;
}

// Tries both topologies, each giving two rows, one for either sign of the square root. A load that
// suits both gives four rows; one without positive resistance gives none.
QList<MatchRow> lNetworkMatch(std::complex<double> z, double frequencyHz, double z0)
{
    QList<MatchRow> rows;
    const double R = z.real();
    const double X = z.imag();
    if (!(R > 0.0 && frequencyHz > 0.0 && z0 > 0.0))
        return rows;
    const std::complex<double> y = 1.0 / z;
    const double G = y.real();
    const double B = y.imag();

    // A shunt across the load brings its conductance to 1/z0; a series
    // element then cancels the reactance left.
    if (1.0 / z0 + kNegligible >= G) {
        // The total susceptance at which 1 / (G + jh) has resistance z0. For a 200 ohm load and z0
        // = 50, G is 0.005 and h about 0.00866, leaving 50 - j86.6 for the series element to
        // cancel. The clamp catches a slightly negative root argument when G is at its limit.
        const double h = std::sqrt(std::max(0.0, G / z0 - G * G));
        for (double m : {h, -h}) {
            const std::complex<double> zp = 1.0 / std::complex<double>(G, m);
            // The shunt supplies only the difference to the load's own B, and a susceptance b is a
            // reactance of -1/b. With no difference there is no part to fit, and the division is
            // avoided.
            rows.append({shuntThenSeries(), none(), reactanceComponentText(-zp.imag(), frequencyHz),
                         std::abs(m - B) < kNegligible ? none() : reactanceComponentText(-1.0 / (m - B), frequencyHz)});
        }
    }
    // A series element brings the load's admittance to conductance 1/z0; a
    // shunt at the source then cancels the susceptance left.
    if (R <= z0 + kNegligible) {
        // The total reactance at which 1 / (R + jg) has conductance 1/z0. For R = 25 and z0 = 50,
        // g is 25 and the admittance 0.02 - j0.02, so the source shunt needs -50 ohm. The series
        // element supplies l - X, as the load already brings X.
        const double g = std::sqrt(std::max(0.0, R * z0 - R * R));
        for (double l : {g, -g}) {
            const std::complex<double> yp = 1.0 / std::complex<double>(R, l);
            rows.append(
                {seriesThenShunt(),
                 std::abs(yp.imag()) < kNegligible ? none() : reactanceComponentText(1.0 / yp.imag(), frequencyHz),
                 reactanceComponentText(l - X, frequencyHz), none()});
        }
    }
    return rows;
}

CableResult cableAnalysis(const QList<SweepPoint> &sweep, double velocityFactor)
{
    CableResult r;
    const int n = int(sweep.size());
    if (n <= 2 || !(velocityFactor > 0.0))
        return r;
    const QList<double> tau = groupDelay(sweep, true);
    QList<double> inner;
    // The end points are left out, and non-finite delays too, since NaN would break the ordering
    // that the sort relies on.
    for (int i = 1; i < n - 1; ++i)
        if (std::isfinite(tau[i]))
            inner.append(tau[i]);
    if (inner.isEmpty())
        return r;
    std::sort(inner.begin(), inner.end());
    // The median keeps single outliers in the group delay from shifting the length.
    r.delay = inner[inner.size() / 2] * 0.5; // the upper median, one way
    r.electricalLength = kSpeedOfLight * r.delay;
    r.physicalLength = r.electricalLength * velocityFactor;
    const double m = std::abs(sweep[n / 2].s11);
    // The return loss at the middle point, halved because the wave passes the cable twice: |S11| =
    // 0.5 is 6.02 dB, so 3.01 dB one way. The floor caps the result at 60 dB.
    r.lossDb = -10.0 * std::log10(std::max(1e-12, m * m)) * 0.5;
    r.lossPer100m = r.physicalLength > 0.0 ? r.lossDb / r.physicalLength * 100.0 : 0.0;
    r.valid = true;
    return r;
}

PortExtensionFit fitPortExtension(const QList<std::complex<double>> &gammas, const QList<double> &frequenciesHz)
{
    PortExtensionFit fit;
    const int n = int(gammas.size());
    if (n <= 2 || frequenciesHz.size() != n)
        return fit;

    // The phase slope over the whole grid: every step of phase belongs to
    // its own step of frequency, so the fit holds on logarithmic sweeps too.
    double phase = 0.0;
    for (int i = 1; i < n; ++i) {
        // Wraps each step into half a turn either way: from 170 to -170 degrees counts as +20, not
        // -340. This holds only if the true phase turns by less than half a turn between
        // neighbouring points.
        double step = std::arg(gammas[i]) - std::arg(gammas[i - 1]);
        if (step > M_PI)
            step -= 2.0 * M_PI;
        else if (step <= -M_PI)
            step += 2.0 * M_PI;
        phase += step;
    }
    const double span = frequenciesHz[n - 1] - frequenciesHz[0];
    // A delay makes the phase fall with frequency, hence the minus: -2 pi over a span of 1 GHz is
    // 1 ns.
    fit.delay = span != 0.0 ? -phase / (kTwoPi * span) : 0.0;

    // Round-trip loss against sqrt(f / F), fitted by least squares.
    const double F = frequenciesHz[n - 1];
    QList<double> x, y;
    double xMean = 0.0, yMean = 0.0;
    for (int i = 0; i < n; ++i) {
        x.append(std::sqrt(frequenciesHz[i] / F));
        y.append(20.0 * std::log10(std::max(std::abs(gammas[i]), 1e-12)));
        xMean += x[i];
        yMean += y[i];
    }
    xMean /= n;
    yMean /= n;
    double sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i) {
        sxy += (x[i] - xMean) * (y[i] - yMean);
        sxx += (x[i] - xMean) * (x[i] - xMean);
    }
    // Without any spread in frequency there is no slope to fit, and the mean level becomes the
    // intercept.
    const double slope = sxx != 0.0 ? sxy / sxx : 0.0;
    const double intercept = yMean - slope * xMean;
    // The fit is in dB of gain over the round trip, so negating and halving gives a positive
    // one-way loss. An intercept of -0.2 and a slope of -1 give 0.1 dB constant loss plus 0.5 dB
    // at F, where the square root is 1.
    fit.dcLossDb = -intercept / 2.0;
    fit.lossDb = -slope / 2.0;
    fit.lossFrequencyHz = F;
    return fit;
}
