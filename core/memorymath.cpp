/*
 * Combines a live sweep with a stored one and produces the numbers a chart draws. Division, sum
 * and difference work on the complex S-parameters before formatting, while the other two modes
 * change the formatted values afterwards. drawnTraceValues chooses between plain and combined
 * values, and traceMemory supplies the memory it takes. Points are paired by index alone, so both
 * sweeps need equal lengths, and frequencies are not compared.
 */
#include "core/memorymath.h"

#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/tracemodes.h"

#include <cmath>
#include <limits>

namespace {

constexpr double divisorFloor = 1e-12;

std::complex<double> combine(std::complex<double> d, std::complex<double> m, int mode)
{
    switch (mode) {
    case MemoryMath::DividedByMemory:
        // NaN in both parts marks the point as having no quotient, instead of letting a near-zero
        // memory value blow it up.
        if (std::abs(m) <= divisorFloor)
            return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
        return d / m;
    case MemoryMath::PlusMemory:
        return d + m;
    case MemoryMath::MinusMemory:
        return d - m;
    default:
        return d;
    }
}

bool complexMath(int mode)
{
    return mode == MemoryMath::DividedByMemory || mode == MemoryMath::PlusMemory || mode == MemoryMath::MinusMemory;
}

} // namespace

QList<SweepPoint> memoryMathSweep(const QList<SweepPoint> &data, const QList<SweepPoint> &memory, int mode)
{
    if (!complexMath(mode) || data.size() != memory.size())
        return data;
    // Starting from a copy of the data keeps its frequencies; only the four S-parameters are
    // replaced.
    QList<SweepPoint> out = data;
    for (int i = 0; i < out.size(); ++i) {
        SweepPoint &p = out[i];
        const SweepPoint &m = memory[i];
        p.s11 = combine(p.s11, m.s11, mode);
        p.s21 = combine(p.s21, m.s21, mode);
        p.s12 = combine(p.s12, m.s12, mode);
        p.s22 = combine(p.s22, m.s22, mode);
    }
    return out;
}

QList<double> memoryMathValues(const QList<SweepPoint> &data, const QList<SweepPoint> &memory, int param, int format,
                               int mode)
{
    // This check comes before the mode is looked at, so a length mismatch also switches off the
    // modes that need no memory values.
    if (data.size() != memory.size())
        return traceValuesForParam(data, param, format);
    if (!complexMath(mode)) {
        QList<double> values = traceValuesForParam(data, param, format);
        applyDisplayMath(values, mode);
        return values;
    }
    const QList<SweepPoint> combined = memoryMathSweep(data, memory, mode);
    QList<double> values = traceValuesForParam(combined, param, format);
    const bool logMagnitude = format == TraceFormat::LogMag || format == TraceFormat::Gain;
    if (logMagnitude || format == TraceFormat::ReturnLoss) {
        const double infinity = std::numeric_limits<double>::infinity();
        for (int i = 0; i < values.size() && i < combined.size(); ++i) {
            // The test is on the complex result, as the formatted value cannot tell an exact zero
            // from a tiny magnitude held at the floor. Return loss has the opposite sign, hence
            // +infinity.
            if (sweepPointParam(combined[i], param) == std::complex<double>(0.0, 0.0))
                values[i] = logMagnitude ? -infinity : infinity;
        }
    }
    return values;
}

void applyDisplayMath(QList<double> &values, int mode)
{
    if (mode == MemoryMath::MinusFirst) {
        // Copied before the loop, which overwrites the first element with 0 on its first pass.
        const double first = values.isEmpty() ? 0.0 : values.first();
        for (double &v : values)
            v -= first;
    } else if (mode == MemoryMath::NormalisedToPeak) {
        double largest = 0.0;
        // NaN fails the comparison and so never becomes the divisor. Values 2, -4, 1 have the
        // largest magnitude 4 and become 0.5, -1, 0.25.
        for (double v : qAsConst(values)) {
            if (std::abs(v) > largest)
                largest = std::abs(v);
        }
        if (largest > divisorFloor) {
            for (double &v : values)
                v /= largest;
        }
    }
}

const QList<SweepPoint> *traceMemory(int memorySlot, const QList<QList<SweepPoint>> &memories, qsizetype points)
{
    if (memorySlot < 0 || memorySlot >= memories.size())
        return nullptr;
    // The result points into `memories`, so it holds only while that list lives and is not
    // changed.
    const QList<SweepPoint> &memory = memories[memorySlot];
    return memory.size() == points ? &memory : nullptr;
}

QList<double> drawnTraceValues(const QList<SweepPoint> &sweep, const QList<SweepPoint> *memory, int param, int format,
                               int mathMode)
{
    // Checked before the memory, so a polar format ignores the math mode.
    if (traceFormatInfo(format).polar)
        return traceValuesForParam(sweep, param, TraceFormat::LogMag);
    return memory && memory->size() == sweep.size() ? memoryMathValues(sweep, *memory, param, format, mathMode)
                                                    : traceValuesForParam(sweep, param, format);
}
