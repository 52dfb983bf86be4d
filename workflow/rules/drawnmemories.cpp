/*
 * Corrects the memory sweeps that the shown traces draw against and leaves the other slots empty.
 */
#include "workflow/rules/drawnmemories.h"

#include "core/memorymath.h"
#include "core/tracemodes.h"

QList<QList<SweepPoint>> drawnMemories(const QList<TraceSettings> &traces, const QList<QList<SweepPoint>> &memories,
                                       const SweepCorrection &correct, const QList<int> &shown, qsizetype points)
{
    QList<QList<SweepPoint>> out(memories.size());
    for (int index : shown) {
        if (index < 0 || index >= traces.size())
            continue;
        const TraceSettings &t = traces[index];
        // The order matters: out is indexed by the slot only after traceMemory has accepted the
        // trace, and a slot already filled is skipped, so traces sharing a memory do not correct
        // it again.
        if (t.mathMode == MemoryMath::None || !traceMemory(t, memories, points) || !out[t.memorySlot].isEmpty())
            continue;
        out[t.memorySlot] = correct(memories[t.memorySlot]);
    }
    return out;
}
