// The flash layout a DfuSe bootloader reports in its interface string, such
// as "@Internal Flash  /0x08000000/64*002Kg", and the page queries the erase
// walk makes on it.
#include "firmware/flashlayout.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

struct Page {
    quint64 start = 0;
    quint32 size = 0; // 0: outside the flash
};

// The page holding the address, walking the groups in 64 bits.
Page pageOf(const FlashLayout &layout, quint64 address)
{
    quint64 start = layout.base;
    for (const FlashSectorGroup &group : layout.groups) {
        const quint64 end = start + quint64(group.count) * group.size;
        if (group.size != 0 && address >= start && address < end)
            return {start + (address - start) / group.size * group.size, group.size};
        start = end;
    }
    return {};
}

void checkAddress(const FlashLayout &layout, quint32 address)
{
    const Page page = pageOf(layout, address);
    FUZZ_CHECK(layout.pageSizeAt(address) == page.size);
    if (page.size == 0) {
        FUZZ_CHECK(layout.pageStart(address) == address);
        return;
    }
    const quint32 start = layout.pageStart(address);
    FUZZ_CHECK(start == page.start);
    FUZZ_CHECK(start <= address && address - start < page.size);
    FUZZ_CHECK(layout.pageSizeAt(start) == page.size);
}

} // namespace

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const quint32 probe = input.u32();
    const QString text = QString::fromUtf8(input.rest());

    bool ok = false;
    const FlashLayout layout = parseDfuSeLayout(text, &ok);
    FUZZ_CHECK(ok == !layout.groups.isEmpty());
    const FlashLayout again = parseDfuSeLayout(text, nullptr);
    FUZZ_CHECK(again.base == layout.base && again.groups.size() == layout.groups.size());
    if (!ok) {
        FUZZ_CHECK(layout.totalSize() == 0);
        return 0;
    }

    quint64 total = 0;
    for (const FlashSectorGroup &group : layout.groups)
        total += quint64(group.count) * group.size;
    if (total <= 0xFFFFFFFFu)
        FUZZ_CHECK(layout.totalSize() == total);

    // The edges of the flash and of its first groups, and one address the
    // input names.
    checkAddress(layout, probe);
    checkAddress(layout, layout.base);
    checkAddress(layout, layout.base - 1);
    quint64 start = layout.base;
    for (qsizetype i = 0; i < layout.groups.size() && i < 16; ++i) {
        const quint64 end = start + quint64(layout.groups.at(i).count) * layout.groups.at(i).size;
        for (const quint64 a : {end - 1, end, end + 1}) {
            if (a <= 0xFFFFFFFFu)
                checkAddress(layout, quint32(a));
        }
        start = end;
    }
    return 0;
}
