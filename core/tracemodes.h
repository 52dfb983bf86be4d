// Numbered choices of a trace's display that the settings, the pages and the
// charts share: memory math and what a reference sweep overlays. Stored and
// passed as int, named here.
#pragma once

// Math of a trace against its memory (TraceSettings::mathMode). Modes 1 to 3
// combine the complex S-parameters of the sweep and the memory before the
// trace's format is taken; 4 and 5 work on the trace's displayed values.
namespace MemoryMath {
enum Id : int {
    None = 0,
    DividedByMemory = 1,  // "Data / memory"
    PlusMemory = 2,       // "Data + memory"
    MinusMemory = 3,      // "Data − memory"
    MinusFirst = 4,       // "Normalize": minus the trace's first value
    NormalisedToPeak = 5, // "Normalize peak": divided by the largest magnitude
};
} // namespace MemoryMath

// Which curves of an imported reference sweep the charts overlay.
namespace ReferenceShow {
enum Id : int {
    Both = 0,
    S11 = 1,
    S21 = 2,
    Off = 3,
};
} // namespace ReferenceShow

// The overlay mask a chart takes for a reference choice: bit 0 draws S11,
// bit 1 S21. Off gives 0; any choice not listed counts as Both.
constexpr int referenceOverlayMask(int choice)
{
    switch (choice) {
    case ReferenceShow::Off:
        return 0;
    case ReferenceShow::S11:
        return 1;
    case ReferenceShow::S21:
        return 2;
    default:
        return 3;
    }
}
