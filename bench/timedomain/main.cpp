// Time of one time-domain transform at the sweep sizes users run (the
// charts call it once per rebuild of a time-domain view). Prints
// "name value unit" lines.
#include "core/timedomain.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

double medianMs(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    const char *modes[] = {"lowpass_impulse", "lowpass_step", "bandpass"};
    for (int n : {101, 10001, 65535}) {
        QList<SweepPoint> sweep;
        for (int i = 0; i < n; ++i) {
            SweepPoint p;
            p.frequency = 50e3 + i * (3e9 - 50e3) / (n - 1);
            p.s11 = -std::polar(0.9, -2 * M_PI * p.frequency * 4e-9);
            sweep.append(p);
        }
        for (int mode = 0; mode < 3; ++mode) {
            TimeDomainSettings settings;
            settings.mode = mode;
            settings.window = 1;
            std::vector<double> runs;
            for (int run = 0; run < kRuns; ++run) {
                QElapsedTimer timer;
                timer.start();
                const QList<TimeDomainPoint> td = timeDomainTransform(sweep, settings);
                runs.push_back(timer.nsecsElapsed() / 1e6);
                if (td.isEmpty())
                    return 1;
            }
            std::printf("timedomain_%s_%d %.3f ms\n", modes[mode], n, medianMs(runs));
        }
    }
    return 0;
}
