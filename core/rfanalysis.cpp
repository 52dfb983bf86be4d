// SWR band, resonances, L-network matching, cable and port-extension fits
// (declared in rfanalysis.h); the |S21| analyses are in filteranalysis.cpp.
#include "core/rfanalysis.h"
#include "core/markersearch.h"
#include "core/rfanalysisutil.h"

#include <algorithm>
#include <cmath>

using rfanalysis::interpolateAt;
using rfanalysis::kTwoPi;

namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kSwrAtFullReflection = 1e9;   // a large finite value in place of infinity

} // namespace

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
        swr.append(m < 1.0 ? (1.0 + m) / (1.0 - m) : kSwrAtFullReflection);
    }
    r.bestIndex = markerSearchIndex(swr, MarkerSearchMode::Min, 0);
    r.bestSwr = swr[r.bestIndex];
    if (!(limit > r.bestSwr))
        return r;
    int i = r.bestIndex;
    while (i > 0 && swr[i - 1] < limit)
        --i;
    int j = r.bestIndex;
    while (j < n - 1 && swr[j + 1] < limit)
        ++j;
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

PortExtensionFit fitPortExtension(const QList<std::complex<double>> &gammas,
                                  const QList<double> &frequenciesHz)
{
    PortExtensionFit fit;
    const int n = int(gammas.size());
    if (n <= 2 || frequenciesHz.size() != n)
        return fit;

    // The phase slope over the whole grid: every step of phase belongs to
    // its own step of frequency, so the fit holds on logarithmic sweeps too.
    double phase = 0.0;
    for (int i = 1; i < n; ++i) {
        double step = std::arg(gammas[i]) - std::arg(gammas[i - 1]);
        if (step > M_PI)
            step -= 2.0 * M_PI;
        else if (step <= -M_PI)
            step += 2.0 * M_PI;
        phase += step;
    }
    const double span = frequenciesHz[n - 1] - frequenciesHz[0];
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
    const double slope = sxx != 0.0 ? sxy / sxx : 0.0;
    const double intercept = yMean - slope * xMean;
    fit.dcLossDb = -intercept / 2.0;
    fit.lossDb = -slope / 2.0;
    fit.lossFrequencyHz = F;
    return fit;
}
