// Which ports the Device page lists and which of them a connection tries:
// the port list built from the system's serial ports and the Keldor USB
// serial numbers, the ids the port poll compares, the candidates of a
// Connect and of the start-up autoconnect, and the reconnect match. Pure
// functions over plain records; any thread.
#pragma once

#include "platform/serialportlister.h"

#include <QList>
#include <QString>
#include <QStringList>

// One entry of the port combo: the text shown and the port id opened.
struct PortItem {
    QString text;
    QString id; // empty only for the placeholder of an empty list

    bool operator==(const PortItem &other) const { return text == other.text && id == other.id; }
};

// What a port is to the port list.
enum class PortClass {
    Analyser, // a Tamsel or Orvane by its USB ids or its description
    Fennix,   // the electronic calibration module: never listed
    Other,
};

PortClass classifyPort(const SerialPortRecord &port);

// The prefix of a Keldor analyser's port id; the USB serial number follows.
inline const QString &usbPortPrefix()
{
    static const QString prefix = QStringLiteral("usb:");
    return prefix;
}

// Likely analysers first, then the Keldor analysers, then the other serial
// ports; never the Fennix module. An empty list gives the one placeholder
// "(no ports)" with an empty id.
QList<PortItem> portListItems(const QList<SerialPortRecord> &ports, const QStringList &keldorSerials);
// The ids present now, as the port poll compares them: the serial port
// names (no Fennix module), then the Keldor ids.
QStringList presentPortIds(const QList<SerialPortRecord> &ports, const QStringList &keldorSerials);
// True when the present ids differ from the listed ones (ignoring order and
// the placeholder).
bool portListChanged(const QStringList &presentIds, const QList<PortItem> &listed);
// The item to select after a refill: the remembered id, else the item whose
// text is the remembered id, else the first; -1 for an empty list.
int selectedPortIndex(const QList<PortItem> &items, const QString &remembered);
// The ports a Connect tries: the selected one first, then every other listed
// id in list order.
QStringList connectCandidates(const QList<PortItem> &items, const QString &selected);
// The ports PELORIX_AUTOCONNECT asks for (the value trimmed): "auto" in any
// case takes the first Keldor when one is listed, else the first port; any
// other value takes the ids exactly equal to it. Empty when nothing matches.
QStringList autoConnectCandidates(const QString &value, const QList<PortItem> &items);
// The id in the fresh list that names the lost port, ignoring case; empty
// when it is not listed. Reconnects open this spelling, since device names
// are case-sensitive on some systems.
QString reconnectPortId(const QString &lostPort, const QStringList &presentIds);
