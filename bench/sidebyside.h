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
    double programNs = 0.0;   // best time of one call of the program's code
    double referenceNs = 0.0; // best time of one call of the reference
    double ratio() const { return programNs / referenceNs; }
};

// Every timed sample runs this long at least, so that a short call is
// repeated enough for the clock, and samples alternate this many times.
constexpr double kSampleNs = 5e5;
constexpr int kRounds = 41;
// Slow work gets more rounds, up to about this long a side: the load of
// the other users comes and goes, and the best sample needs a quiet spell.
constexpr double kBudgetNs = 4e8;
constexpr int kMaxRounds = 301;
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
    const double sampleNs = std::max(timeCallsNs(program, programCalls), timeCallsNs(reference, referenceCalls));
    rounds = std::clamp(int(kBudgetNs / sampleNs), rounds, std::max(rounds, kMaxRounds));
    SideBySide best{1e300, 1e300};
    unsigned draw = 12345;
    for (int r = 0; r < rounds; ++r) {
        draw = draw * 1103515245u + 12345u;
        const int first = (draw >> 16) & 1;
        for (int half = 0; half < 2; ++half) {
            if (half == first)
                best.programNs = std::min(best.programNs, timeCallsNs(program, programCalls) / double(programCalls));
            else
                best.referenceNs =
                    std::min(best.referenceNs, timeCallsNs(reference, referenceCalls) / double(referenceCalls));
        }
    }
    return best;
}

// "name value unit" lines for the program, the reference and their ratio;
// scale turns nanoseconds into the unit.
inline void printSideBySide(const std::string &name, const SideBySide &t, double scale, const char *unit,
                            int decimals = 3)
{
    std::printf("%s %.*f %s\n", name.c_str(), decimals, t.programNs * scale, unit);
    std::printf("%s_reference %.*f %s\n", name.c_str(), decimals, t.referenceNs * scale, unit);
    std::printf("%s_ratio %.2f x\n", name.c_str(), t.ratio());
    std::fflush(stdout);
}

// The figures a run measures: all, or those whose names contain the text
// given as the bench's first argument.
inline std::string &figureFilter()
{
    static std::string filter;
    return filter;
}

inline void setFigureFilter(int argc, char **argv)
{
    if (argc > 1)
        figureFilter() = argv[1];
}

inline bool wanted(const std::string &name)
{
    return name.find(figureFilter()) != std::string::npos;
}

// sideBySide and printSideBySide of a figure the filter lets through.
template <class Program, class Reference>
void measure(const std::string &name, Program program, Reference reference, double scale, const char *unit,
             int decimals = 3)
{
    if (wanted(name))
        printSideBySide(name, sideBySide(program, reference), scale, unit, decimals);
}

} // namespace bench
