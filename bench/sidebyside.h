// Side-by-side timing for the benches that compare the program's own code
// with a reference doing the same work: the two run alternately in one loop,
// so that the load of a shared machine falls on both alike, and their ratio
// holds where the absolute figures drift from run to run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

struct SideBySide {
    double programNs = 0.0;     // best time of one call of the program's code
    double referenceNs = 0.0;   // best time of one call of the reference
    double ratio() const { return programNs / referenceNs; }
};

// Every timed sample runs this long at least, so that a short call is
// repeated enough for the clock, and samples alternate this many times.
constexpr double kSampleNs = 5e5;
constexpr int kRounds = 41;
constexpr int kWarmUpCalls = 3;

template <class Work>
double timeCallsNs(Work &work, long calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i)
        work();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

template <class Work>
long callsPerSample(Work &work)
{
    timeCallsNs(work, kWarmUpCalls);
    const double once = std::max(timeCallsNs(work, 1), 1.0);
    return std::max(1L, long(kSampleNs / once));
}

// Best time per call of each. Which of the two runs first in a round is
// drawn at random, so that no periodic disturbance keeps hitting one side.
template <class Program, class Reference>
SideBySide sideBySide(Program program, Reference reference, int rounds = kRounds)
{
    const long programCalls = callsPerSample(program);
    const long referenceCalls = callsPerSample(reference);
    SideBySide best{1e300, 1e300};
    unsigned draw = 12345;
    for (int r = 0; r < rounds; ++r) {
        draw = draw * 1103515245u + 12345u;
        const int first = (draw >> 16) & 1;
        for (int half = 0; half < 2; ++half) {
            if (half == first)
                best.programNs = std::min(best.programNs,
                                          timeCallsNs(program, programCalls) / double(programCalls));
            else
                best.referenceNs = std::min(best.referenceNs, timeCallsNs(reference, referenceCalls)
                                                                  / double(referenceCalls));
        }
    }
    return best;
}

// "name value unit" lines for the program, the reference and their ratio;
// scale turns nanoseconds into the unit.
inline void printSideBySide(const std::string &name, const SideBySide &t, double scale,
                            const char *unit, int decimals = 3)
{
    std::printf("%s %.*f %s\n", name.c_str(), decimals, t.programNs * scale, unit);
    std::printf("%s_reference %.*f %s\n", name.c_str(), decimals, t.referenceNs * scale, unit);
    std::printf("%s_ratio %.2f x\n", name.c_str(), t.ratio());
    std::fflush(stdout);
}

} // namespace bench
