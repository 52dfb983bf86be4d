// The flash map a DfuSe bootloader reports: a base address and runs of
// equal pages laid out one after another. Plain values; any thread.
#pragma once

#include <QList>
#include <QString>

struct FlashSectorGroup {
    quint32 count = 0; // pages in the run
    quint32 size = 0;  // bytes per page
};

struct FlashLayout {
    static constexpr quint32 DefaultBase = 0x08000000;

    quint32 base = DefaultBase;
    QList<FlashSectorGroup> groups;

    // Size of the page holding the address; 0 outside the flash.
    quint32 pageSizeAt(quint32 address) const;
    // Start of the page holding the address; the address itself outside.
    quint32 pageStart(quint32 address) const;
    quint32 totalSize() const;
};

// Reads a DfuSe memory-layout text such as "@Internal Flash  /0x08000000/64*002Kg".
// `ok` (may be null) is false when no page group was found.
FlashLayout parseDfuSeLayout(const QString &text, bool *ok);
