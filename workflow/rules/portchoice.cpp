/*
 * Sorts ports into classes and derives from them the combo list, the ids the poll compares and the
 * order in which ports are tried. portListItems and presentPortIds both leave out Fennix ports by
 * classifyPort, which is what lets portListChanged compare their results. A Keldor comes in as a
 * serial number only, so its id is usbPortPrefix plus that number, and autoConnectCandidates
 * recognises it by the prefix.
 */
#include "workflow/rules/portchoice.h"

#include "calibration/fennixprotocol.h"

#include <algorithm>

namespace {

// The USB ids the Tamsel and Orvane analysers' serial ports enumerate with.
constexpr quint16 TamselVendorId = 0x0483;
constexpr quint16 TamselProductId = 0x5740;
constexpr quint16 OrvaneVendorId = 0x04B4;
constexpr quint16 OrvaneProductId = 0x0008;

QString keldorItemText(const QString &serial)
{
    return serial.isEmpty() ? QStringLiteral("Keldor (USB)") : QStringLiteral("Keldor (USB) \u00B7 %1").arg(serial);
}

} // namespace

PortClass classifyPort(const SerialPortRecord &port)
{
    // The Fennix ids are tested before all else, so a module whose description names an analyser
    // still stays out of the list.
    if (port.hasUsbIds(FennixVendorId, FennixProductId))
        return PortClass::Fennix;
    if (port.hasUsbIds(TamselVendorId, TamselProductId) || port.hasUsbIds(OrvaneVendorId, OrvaneProductId))
        return PortClass::Analyser;
    if (port.description.contains(QLatin1String("Tamsel"), Qt::CaseInsensitive)
        || port.description.contains(QLatin1String("Orvane"), Qt::CaseInsensitive))
        return PortClass::Analyser;
    return PortClass::Other;
}

QList<PortItem> portListItems(const QList<SerialPortRecord> &ports, const QStringList &keldorSerials)
{
    QList<PortItem> items;
    for (const SerialPortRecord &port : ports) {
        if (classifyPort(port) == PortClass::Analyser)
            items.append({QStringLiteral("%1  (VNA)").arg(port.portName), port.portName});
    }
    for (const QString &serial : keldorSerials)
        items.append({keldorItemText(serial), usbPortPrefix() + serial});
    for (const SerialPortRecord &port : ports) {
        if (classifyPort(port) == PortClass::Other)
            items.append({port.portName, port.portName});
    }
    if (items.isEmpty())
        items.append({QStringLiteral("(no ports)"), QString()});
    return items;
}

QStringList presentPortIds(const QList<SerialPortRecord> &ports, const QStringList &keldorSerials)
{
    QStringList ids;
    for (const SerialPortRecord &port : ports) {
        // Must skip the same class as portListItems: a Fennix id here would never be among the
        // listed ones, and portListChanged would report a change on every comparison.
        if (classifyPort(port) != PortClass::Fennix)
            ids.append(port.portName);
    }
    for (const QString &serial : keldorSerials)
        ids.append(usbPortPrefix() + serial);
    return ids;
}

bool portListChanged(const QStringList &presentIds, const QList<PortItem> &listed)
{
    QStringList present = presentIds;
    QStringList shown;
    for (const PortItem &item : listed) {
        if (!item.id.isEmpty())
            shown.append(item.id);
    }
    // Sorted copies are compared, so order is ignored but repeats count: two equal ids against one
    // is a change.
    std::sort(present.begin(), present.end());
    std::sort(shown.begin(), shown.end());
    return present != shown;
}

int selectedPortIndex(const QList<PortItem> &items, const QString &remembered)
{
    if (items.isEmpty())
        return -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).id == remembered)
            return i;
    }
    // A separate loop, so that an id match further down wins over a text match higher up.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).text == remembered)
            return i;
    }
    return 0;
}

QStringList connectCandidates(const QList<PortItem> &items, const QString &selected)
{
    QStringList candidates;
    // The selected id is tried even when the list does not hold it.
    if (!selected.isEmpty())
        candidates.append(selected);
    for (const PortItem &item : items) {
        if (!item.id.isEmpty() && item.id != selected)
            candidates.append(item.id);
    }
    return candidates;
}

QStringList autoConnectCandidates(const QString &value, const QList<PortItem> &items)
{
    const QString wanted = value.trimmed();
    QStringList candidates;
    if (wanted.isEmpty())
        return candidates;
    const bool automatic = wanted.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    for (const PortItem &item : items) {
        if (item.id.isEmpty())
            continue;
        if (!automatic) {
            if (item.id == wanted)
                candidates.append(item.id);
            continue;
        }
        // A Keldor ends the search and drops a serial port noted before it: COM3 then usb:12 gives
        // usb:12 alone, while COM3 then COM4 gives COM3.
        if (item.id.startsWith(usbPortPrefix()))
            return {item.id};
        if (candidates.isEmpty())
            candidates.append(item.id);
    }
    return candidates;
}

QString reconnectPortId(const QString &lostPort, const QStringList &presentIds)
{
    if (lostPort.isEmpty())
        return QString();
    for (const QString &id : presentIds) {
        // A lost "com3" that is present as "COM3" returns "COM3", the spelling of the fresh list.
        if (id.compare(lostPort, Qt::CaseInsensitive) == 0)
            return id;
    }
    return QString();
}
