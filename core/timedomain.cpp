#include "core/timedomain.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>
#include <complex>
#include <fftw3.h>
#include <vector>

namespace {

constexpr double kSpeedOfLight = 299792458.0;   // m/s
constexpr double kKaiserNormal = 6.0;
constexpr double kKaiserMaximum = 13.0;

// FFTW's planner keeps global state; only execution is thread-safe.
QMutex &fftwPlannerMutex()
{
    static QMutex mutex;
    return mutex;
}

double windowBeta(int window)
{
    if (window == 1)
        return kKaiserNormal;
    if (window == 2)
        return kKaiserMaximum;
    return 0.0;
}

// S11 resampled onto n evenly spaced frequencies from the first to the last.
std::vector<std::complex<double>> resampleS11(const QList<SweepPoint> &sweep)
{
    const int n = int(sweep.size());
    const double f0 = sweep.first().frequency;
    const double df = (sweep.last().frequency - f0) / (n - 1);
    std::vector<std::complex<double>> s(static_cast<size_t>(n));
    int lo = 0;
    for (int i = 0; i < n; ++i) {
        const double g = f0 + i * df;
        // The grid rises with i, so the bracket only moves forward: bisect
        // from the last bracket instead of from the start.
        int hi = n - 1;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (g >= sweep[mid].frequency)
                lo = mid;
            else
                hi = mid;
        }
        const double fl = sweep[lo].frequency;
        const double fh = sweep[hi].frequency;
        const double t = (fh == fl) ? 0.0 : (g - fl) / (fh - fl);
        const std::complex<double> a = sweep[lo].s11;
        const std::complex<double> b = sweep[hi].s11;
        s[size_t(i)] = {a.real() + (b.real() - a.real()) * t, a.imag() + (b.imag() - a.imag()) * t};
    }
    return s;
}

// Unnormalised inverse DFT: out[m] = sum_l in[l] e^{+j 2 pi l m / N}.
void inverseDft(std::vector<std::complex<double>> &in, std::vector<std::complex<double>> &out)
{
    const int N = int(in.size());
    auto *src = reinterpret_cast<fftw_complex *>(in.data());
    auto *dst = reinterpret_cast<fftw_complex *>(out.data());
    fftw_plan plan;
    {
        QMutexLocker lock(&fftwPlannerMutex());
        plan = fftw_plan_dft_1d(N, src, dst, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    QMutexLocker lock(&fftwPlannerMutex());
    fftw_destroy_plan(plan);
}

} // namespace

double besselI0(double x)
{
    const double q = x * x / 4.0;
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 63; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-16)
            break;
    }
    return sum;
}

double kaiserWindow(int index, int count, double beta)
{
    if (count < 2)
        return 1.0;
    const double r = 2.0 * index / (count - 1) - 1.0;
    const double d = 1.0 - r * r;
    if (d <= 0.0)
        return 1.0 / besselI0(beta);
    return besselI0(beta * std::sqrt(d)) / besselI0(beta);
}

QList<TimeDomainPoint> timeDomainTransform(const QList<SweepPoint> &sweep,
                                           const TimeDomainSettings &settings)
{
    QList<TimeDomainPoint> result;
    const int n = int(sweep.size());
    if (n <= 3 || !(sweep.first().frequency < sweep.last().frequency))
        return result;

    const double df = (sweep.last().frequency - sweep.first().frequency) / (n - 1);
    const std::vector<std::complex<double>> s = resampleS11(sweep);
    const bool lowPass = (settings.mode == 0 || settings.mode == 1);
    const int N = lowPass ? 2 * n : n;
    const double beta = windowBeta(settings.window);

    std::vector<std::complex<double>> spectrum(size_t(N), {0.0, 0.0});
    for (int i = 0; i < n; ++i) {
        // Low-pass: the window spans the mirrored spectrum -(n-1)..(n-1)
        // and is centred on DC, so it tapers only towards the highest
        // frequency and keeps the DC value (a short's step ends at -1).
        const double w = beta == 0.0 ? 1.0
                         : lowPass  ? kaiserWindow(n - 1 + i, 2 * n - 1, beta)
                                    : kaiserWindow(i, n, beta);
        spectrum[size_t(i)] = w * s[size_t(i)];
    }
    if (lowPass) {
        for (int i = 1; i < n; ++i)
            spectrum[size_t(N - i)] = std::conj(spectrum[size_t(i)]);
    }

    std::vector<std::complex<double>> x(static_cast<size_t>(N));
    inverseDft(spectrum, x);

    result.reserve(N);
    const double distancePerSecond = settings.velocityFactor * kSpeedOfLight * 0.5;
    double stepSum = 0.0;
    for (int k = 0; k < N; ++k) {
        const int m = lowPass ? k - n : k;
        const std::complex<double> xk = x[size_t(((m % N) + N) % N)] / double(N);
        const double t = double(m) / (N * df);
        double value;
        if (settings.mode == 1) {
            stepSum += xk.real();
            value = stepSum;
        } else if (settings.mode == 2) {
            value = std::hypot(xk.real(), xk.imag());
        } else {
            value = xk.real();
        }
        result.append({t, distancePerSecond * t, value});
    }
    return result;
}
