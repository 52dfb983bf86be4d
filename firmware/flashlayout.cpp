/*
 * Parses the memory-layout text of a bootloader into a base address and page groups, and answers
 * page lookups from them. Groups store no address of their own: each starts where the previous one
 * ends, so their order in the list is part of the map. A lookup therefore walks from the base and
 * adds up the spans until one holds the address.
 */
#include "firmware/flashlayout.h"

#include <QRegularExpression>

namespace {

// Finds the group whose span holds the address; spans are computed in 64 bits
// so that a layout reaching the top of the address space cannot wrap.
bool findGroup(const FlashLayout &layout, quint32 address, quint64 *start, quint32 *size)
{
    quint64 groupStart = layout.base;
    for (const FlashSectorGroup &group : layout.groups) {
        const quint64 end = groupStart + quint64(group.count) * group.size;
        // A match guarantees a nonzero page size, which pageStart needs for its division.
        if (group.count != 0 && group.size != 0 && address >= groupStart && address < end) {
            *start = groupStart;
            *size = group.size;
            return true;
        }
        groupStart = end;
    }
    return false;
}

} // namespace

quint32 FlashLayout::pageSizeAt(quint32 address) const
{
    quint64 start = 0;
    quint32 size = 0;
    return findGroup(*this, address, &start, &size) ? size : 0;
}

quint32 FlashLayout::pageStart(quint32 address) const
{
    quint64 start = 0;
    quint32 size = 0;
    if (!findGroup(*this, address, &start, &size))
        return address;
    // Integer division rounds down to a whole page: with a group at 0x08000000 and 2048-byte
    // pages, 0x08000900 is 2304 bytes in, page 1, so the result is 0x08000800.
    return quint32(start + (address - start) / size * size);
}

quint32 FlashLayout::totalSize() const
{
    quint32 total = 0;
    for (const FlashSectorGroup &group : groups)
        total += group.count * group.size;
    return total;
}

FlashLayout parseDfuSeLayout(const QString &text, bool *ok)
{
    static const QRegularExpression region(QStringLiteral("/\\s*0x([0-9A-Fa-f]+)\\s*/(.*)"));
    static const QRegularExpression sectors(QStringLiteral("(\\d+)\\s*\\*\\s*(\\d+)\\s*([KM]?)"));

    FlashLayout layout;
    if (ok)
        *ok = false;
    const QRegularExpressionMatch match = region.match(text);
    if (!match.hasMatch())
        return layout;
    bool fits = false;
    const uint base = match.captured(1).toUInt(&fits, 16);
    layout.base = fits ? base : 0;

    // Only the groups up to the next slash are taken; a further region in the same text is
    // ignored.
    const QString groups = match.captured(2).section(QLatin1Char('/'), 0, 0);
    for (const QString &piece : groups.split(QLatin1Char(','))) {
        const QRegularExpressionMatch group = sectors.match(piece);
        if (!group.hasMatch())
            continue;
        const QString unit = group.captured(3).trimmed().toUpper();
        // For "64*002Kg" the captures are 64, 002 and K, giving 64 pages of 2048 bytes; the
        // trailing letter is not read. Without K or M the size counts in bytes.
        const quint32 scale = unit == QLatin1String("K") ? 1024u : unit == QLatin1String("M") ? 1048576u : 1u;
        layout.groups.append({group.captured(1).toUInt(), group.captured(2).toUInt() * scale});
    }
    if (ok)
        *ok = !layout.groups.isEmpty();
    return layout;
}
