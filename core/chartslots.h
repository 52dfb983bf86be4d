// How many chart slots each of the eight chart layouts builds: shared by the
// chart grid and by the readers of stored settings, which drop a trace's
// chart index that no chart of its layout has. Any thread.
#pragma once

// How many slots a layout may build: 1, 2, 2, 3, 3, 3, 3, 4 (layouts 0..7;
// below 0 as layout 0, above 7 as layout 7).
constexpr int chartLayoutSlotLimit(int layout)
{
    return layout <= 0 ? 1 : layout <= 2 ? 2 : layout <= 6 ? 3 : 4;
}
