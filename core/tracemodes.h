// Numbered choices of a trace's display that the settings, the pages and the
// charts share: memory math and what a reference sweep overlays. Stored and
// passed as int, named here.
#pragma once

// Math on a trace's display values (TraceSettings::mathMode).
namespace MemoryMath {
enum Id : int {
    None = 0,
    MinusMemory = 1,      // value minus the memory's value
    PlusMemory = 2,
    DividedByMemory = 3,  // 0 where the memory's value is 0
    MinusFirst = 4,       // minus the trace's first value
    NormalisedToPeak = 5, // divided by the largest magnitude of the trace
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
