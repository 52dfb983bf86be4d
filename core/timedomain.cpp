#include "core/timedomain.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <complex>
#include <fftw3.h>
#include <memory>
#include <vector>

namespace {

using cd = std::complex<double>;

constexpr double kSpeedOfLight = 299792458.0; // m/s
constexpr double kKaiserNormal = 6.0;
constexpr double kKaiserMaximum = 13.0;
// Plans and windows kept for this many sizes each; a chart shows one sweep
// size at a time, and the oldest entry makes room for a new size.
constexpr size_t kCachedSizes = 8;

double windowBeta(int window)
{
    if (window == 1)
        return kKaiserNormal;
    if (window == 2)
        return kKaiserMaximum;
    return 0.0;
}

// Arrays from fftw_malloc, aligned as FFTW's SIMD code wants them. Every
// array handed to a cached plan comes from here, so a plan made on one
// call's arrays runs on any later call's arrays.
struct FftwFree {
    void operator()(void *p) const { fftw_free(p); }
};
template <class T>
using FftwArray = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwArray<T> fftwArray(int count)
{
    return FftwArray<T>(static_cast<T *>(fftw_malloc(sizeof(T) * size_t(count))));
}

fftw_complex *asFftw(cd *p)
{
    return reinterpret_cast<fftw_complex *>(p);
}

// FFTW's planner keeps global state; only execution is thread-safe, also
// of one plan on several threads at once as long as each has its own
// arrays. So plans are made and destroyed under this mutex and run through
// the new-array interface.
QMutex &fftwPlannerMutex()
{
    static QMutex mutex;
    return mutex;
}

enum class PlanKind {
    HalfComplexToReal, // n/2+1 complex inputs, n real outputs
    ComplexBackward,
};

// Owns its FFTW plan; destroyed only once the cache and every caller let go.
struct Plan {
    Plan(PlanKind k, int n, fftw_plan p) : kind(k), size(n), plan(p) {}
    ~Plan()
    {
        QMutexLocker lock(&fftwPlannerMutex());
        fftw_destroy_plan(plan);
    }
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;

    const PlanKind kind;
    const int size;
    const fftw_plan plan;
};

class PlanCache {
public:
    static PlanCache &instance()
    {
        fftwPlannerMutex(); // made first, so it outlives the cache at exit
        static PlanCache cache;
        return cache;
    }

    // The plan of that kind and size, made on in and out (which FFTW_ESTIMATE
    // leaves untouched) when it is not cached yet; null when FFTW fails.
    std::shared_ptr<const Plan> plan(PlanKind kind, int size, cd *in, void *out)
    {
        std::shared_ptr<const Plan> evicted; // destroyed after the lock is released
        QMutexLocker lock(&fftwPlannerMutex());
        for (auto it = m_plans.begin(); it != m_plans.end(); ++it) {
            if ((*it)->kind == kind && (*it)->size == size) {
                std::rotate(it, it + 1, m_plans.end()); // most recently used last
                return m_plans.back();
            }
        }
        const fftw_plan made = kind == PlanKind::HalfComplexToReal
            ? fftw_plan_dft_c2r_1d(size, asFftw(in), static_cast<double *>(out), FFTW_ESTIMATE)
            : fftw_plan_dft_1d(size, asFftw(in), static_cast<fftw_complex *>(out), FFTW_BACKWARD, FFTW_ESTIMATE);
        if (!made)
            return {};
        if (m_plans.size() >= kCachedSizes) {
            evicted = std::move(m_plans.front());
            m_plans.erase(m_plans.begin());
        }
        m_plans.push_back(std::make_shared<const Plan>(kind, size, made));
        return m_plans.back();
    }

private:
    std::vector<std::shared_ptr<const Plan>> m_plans;
};

// kaiserWindow(first + i, count, beta) for i in 0..length-1, with I0(beta)
// computed once.
std::vector<double> kaiserWeights(int first, int length, int count, double beta)
{
    std::vector<double> w(static_cast<size_t>(length));
    const double edge = besselI0(beta);
    for (int i = 0; i < length; ++i) {
        const double r = 2.0 * (first + i) / (count - 1) - 1.0;
        const double d = 1.0 - r * r;
        w[size_t(i)] = d <= 0.0 ? 1.0 / edge : besselI0(beta * std::sqrt(d)) / edge;
    }
    return w;
}

// The window of each mode and sweep size, computed once: a Kaiser weight
// costs a power series, and the charts transform sweeps of one size over
// and over.
class WindowCache {
public:
    static WindowCache &instance()
    {
        static WindowCache cache;
        return cache;
    }

    // Low-pass: the window spans the mirrored spectrum -(n-1)..(n-1) and is
    // centred on DC, so it tapers only towards the highest frequency and
    // keeps the DC value (a short's step ends at -1).
    std::shared_ptr<const std::vector<double>> weights(int n, double beta, bool lowPass)
    {
        {
            QMutexLocker lock(&m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->n == n && it->beta == beta && it->lowPass == lowPass) {
                    std::rotate(it, it + 1, m_entries.end());
                    return m_entries.back().weights;
                }
            }
        }
        auto made = std::make_shared<const std::vector<double>>(lowPass ? kaiserWeights(n - 1, n, 2 * n - 1, beta)
                                                                        : kaiserWeights(0, n, n, beta));
        QMutexLocker lock(&m_mutex);
        if (m_entries.size() >= kCachedSizes)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({n, beta, lowPass, made});
        return made;
    }

private:
    struct Entry {
        int n;
        double beta;
        bool lowPass;
        std::shared_ptr<const std::vector<double>> weights;
    };
    QMutex m_mutex;
    std::vector<Entry> m_entries;
};

// Linear interpolation of S11 at g between points lo and hi.
cd interpolateS11(const SweepPoint *p, int lo, int hi, double g)
{
    const double fl = p[lo].frequency;
    const double fh = p[hi].frequency;
    const double t = (fh == fl) ? 0.0 : (g - fl) / (fh - fl);
    const cd a = p[lo].s11;
    const cd b = p[hi].s11;
    return {a.real() + (b.real() - a.real()) * t, a.imag() + (b.imag() - a.imag()) * t};
}

// S11 resampled onto n evenly spaced frequencies from the first to the last.
// Each grid frequency g takes the bracket [lo, lo + 1], lo the last index
// below n - 1 whose frequency is not above g.
void resampleS11(const QList<SweepPoint> &sweep, cd *s)
{
    const int n = int(sweep.size());
    const SweepPoint *p = sweep.constData();
    const double f0 = p[0].frequency;
    const double df = (p[n - 1].frequency - f0) / (n - 1);

    // The grid rises, so on an ascending sweep the bracket only moves
    // forward, a step at a time; the steps check the order on the way.
    bool ascending = true;
    int lo = 0;
    for (int i = 0; i < n; ++i) {
        const double g = f0 + i * df;
        while (lo + 2 < n && g >= p[lo + 1].frequency) {
            ascending = ascending && p[lo].frequency <= p[lo + 1].frequency;
            ++lo;
        }
        s[i] = interpolateS11(p, lo, lo + 1, g);
    }
    for (int j = lo; ascending && j + 1 < n; ++j)
        ascending = p[j].frequency <= p[j + 1].frequency;
    if (ascending)
        return;

    // Any other order: bisection from the last bracket.
    lo = 0;
    for (int i = 0; i < n; ++i) {
        const double g = f0 + i * df;
        int hi = n - 1;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (g >= p[mid].frequency)
                lo = mid;
            else
                hi = mid;
        }
        s[i] = interpolateS11(p, lo, hi, g);
    }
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

QList<TimeDomainPoint> timeDomainTransform(const QList<SweepPoint> &sweep, const TimeDomainSettings &settings)
{
    QList<TimeDomainPoint> result;
    const int n = int(sweep.size());
    if (n <= 3 || !(sweep.first().frequency < sweep.last().frequency))
        return result;

    const double df = (sweep.last().frequency - sweep.first().frequency) / (n - 1);
    const bool lowPass = (settings.mode == 0 || settings.mode == 1);
    const int N = lowPass ? 2 * n : n;
    const double beta = windowBeta(settings.window);

    // Low-pass: the spectrum mirrored onto -(n-1)..(n-1) is Hermitian, so a
    // half-complex to real transform of its n + 1 lower values (the last one
    // zero) gives the real response. Band-pass: the complex transform of
    // the n values.
    FftwArray<cd> spectrum = fftwArray<cd>(lowPass ? n + 1 : n);
    FftwArray<double> real = lowPass ? fftwArray<double>(N) : nullptr;
    FftwArray<cd> complex = lowPass ? nullptr : fftwArray<cd>(N);
    if (!spectrum || (!real && !complex))
        return result;
    cd *s = spectrum.get();
    resampleS11(sweep, s);
    if (beta != 0.0) {
        const std::shared_ptr<const std::vector<double>> window = WindowCache::instance().weights(n, beta, lowPass);
        const double *w = window->data();
        for (int i = 0; i < n; ++i)
            s[i] = w[i] * s[i];
    }
    if (lowPass)
        s[n] = 0.0;

    const std::shared_ptr<const Plan> plan =
        PlanCache::instance().plan(lowPass ? PlanKind::HalfComplexToReal : PlanKind::ComplexBackward, N, s,
                                   lowPass ? static_cast<void *>(real.get()) : static_cast<void *>(complex.get()));
    if (!plan)
        return result;
    // Unnormalised inverse DFT: x[m] = sum_l X[l] e^{+j 2 pi l m / N}.
    if (lowPass)
        fftw_execute_dft_c2r(plan->plan, asFftw(s), real.get());
    else
        fftw_execute_dft(plan->plan, asFftw(s), asFftw(complex.get()));

    result.resize(N);
    TimeDomainPoint *out = result.data();
    const double distancePerSecond = settings.velocityFactor * kSpeedOfLight * 0.5;
    const double scale = 1.0 / N;
    const double timeStep = 1.0 / (N * df);
    if (lowPass) {
        // Output k is time k - n: the upper half of x (negative times) first.
        const double *x = real.get();
        double stepSum = 0.0;
        for (int k = 0; k < N; ++k) {
            const double t = double(k - n) * timeStep;
            const double v = x[k < n ? k + n : k - n] * scale;
            stepSum += v;
            out[k] = {t, distancePerSecond * t, settings.mode == 1 ? stepSum : v};
        }
    } else {
        const cd *x = complex.get();
        for (int k = 0; k < N; ++k) {
            const double t = double(k) * timeStep;
            const double re = x[k].real() * scale;
            const double im = x[k].imag() * scale;
            out[k] = {t, distancePerSecond * t, settings.mode == 2 ? std::sqrt(re * re + im * im) : re};
        }
    }
    return result;
}
