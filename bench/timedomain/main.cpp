// Time of one time-domain transform at the sweep sizes users run (the
// charts call it once per rebuild of a time-domain view), beside a
// reference: a prepared FFTW plan of the transform the mode needs, made with
// the same planner flag, executed on input copied into place (a half-complex
// to real transform of 2n points for the low-pass modes, a complex one of n
// points for band-pass). Also the first call at each size, which makes the
// plan and the window. Prints "name value unit" lines and the ratio.
#include "../sidebyside.h"
#include "core/timedomain.h"

#include <QElapsedTimer>
#include <cmath>
#include <complex>
#include <cstring>
#include <fftw3.h>
#include <string>

namespace {

// The prepared transform and its arrays.
class PreparedTransform {
public:
    PreparedTransform(int n, bool lowPass) : m_n(n), m_lowPass(lowPass)
    {
        const int inputs = lowPass ? n + 1 : n;
        m_input = fftw_alloc_complex(size_t(inputs));
        m_work = fftw_alloc_complex(size_t(inputs));
        for (int i = 0; i < inputs; ++i) {
            m_input[i][0] = std::cos(0.1 * i);
            m_input[i][1] = std::sin(0.1 * i);
        }
        if (lowPass) {
            m_real = fftw_alloc_real(size_t(2 * n));
            m_plan = fftw_plan_dft_c2r_1d(2 * n, m_work, m_real, FFTW_ESTIMATE);
        } else {
            m_complex = fftw_alloc_complex(size_t(n));
            m_plan = fftw_plan_dft_1d(n, m_work, m_complex, FFTW_BACKWARD, FFTW_ESTIMATE);
        }
    }
    ~PreparedTransform()
    {
        fftw_destroy_plan(m_plan);
        fftw_free(m_input);
        fftw_free(m_work);
        fftw_free(m_real);
        fftw_free(m_complex);
    }
    PreparedTransform(const PreparedTransform &) = delete;
    PreparedTransform &operator=(const PreparedTransform &) = delete;

    // The half-complex to real transform overwrites its input.
    double run()
    {
        const int inputs = m_lowPass ? m_n + 1 : m_n;
        std::memcpy(m_work, m_input, sizeof(fftw_complex) * size_t(inputs));
        fftw_execute(m_plan);
        return m_lowPass ? m_real[m_n] : m_complex[m_n / 2][0];
    }

private:
    int m_n;
    bool m_lowPass;
    fftw_complex *m_input = nullptr;
    fftw_complex *m_work = nullptr;
    double *m_real = nullptr;
    fftw_complex *m_complex = nullptr;
    fftw_plan m_plan;
};

QList<SweepPoint> sweepOf(int n)
{
    QList<SweepPoint> sweep;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 50e3 + i * (3e9 - 50e3) / (n - 1);
        p.s11 = -std::polar(0.9, -2 * M_PI * p.frequency * 4e-9);
        sweep.append(p);
    }
    return sweep;
}

} // namespace

int main()
{
    const char *modes[] = {"lowpass_impulse", "lowpass_step", "bandpass"};
    volatile double sink = 0;
    for (int n : {1001, 10001, 65535}) {
        const QList<SweepPoint> sweep = sweepOf(n);
        for (int mode = 0; mode < 3; ++mode) {
            TimeDomainSettings settings;
            settings.mode = mode;
            settings.window = 1;
            const std::string name = std::string("timedomain_") + modes[mode] + "_" + std::to_string(n);
            if (mode == 0) {
                QElapsedTimer first;
                first.start();
                sink = timeDomainTransform(sweep, settings).size();
                std::printf("%s_first %.3f ms\n", name.c_str(), first.nsecsElapsed() / 1e6);
            }
            PreparedTransform reference(n, mode != 2);
            const bench::SideBySide t = bench::sideBySide(
                [&] { sink = timeDomainTransform(sweep, settings).at(n / 2).value; }, [&] { sink = reference.run(); });
            bench::printSideBySide(name, t, 1e-6, "ms");
        }
    }
    return 0;
}
