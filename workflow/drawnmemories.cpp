/*
 * Collects the corrected memory sweeps that the given traces use in their memory maths, one entry
 * per memory slot, with unused slots left empty.
 */
#include "workflow/drawnmemories.h"

#include "core/memorymath.h"
#include "core/tracemodes.h"
#include "workflow/calibrationsession.h"
#include "workflow/displaymodel.h"

QList<QList<SweepPoint>> drawnMemories(const DisplayModel &display, const CalibrationSession &calibration,
                                       const QList<int> &traces, qsizetype points)
{
    QList<QList<SweepPoint>> out(display.memories.size());
    for (int index : traces) {
        if (index < 0 || index >= display.traces.size())
            continue;
        const TraceSettings &t = display.traces[index];
        // A filled entry is skipped, so two traces sharing a slot cost one correction. traceMemory
        // is checked before the slot is used as an index.
        if (t.mathMode == MemoryMath::None || !traceMemory(t, display.memories, points) || !out[t.memorySlot].isEmpty())
            continue;
        out[t.memorySlot] = calibration.correctedSweep(display.memories[t.memorySlot], true);
    }
    return out;
}
