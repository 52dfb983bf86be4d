// The serial ports the system lists, with their USB identities. The program
// asks Qt's list; tests install a scripted list, because a pseudo-terminal is
// never listed. Callable from any thread; a listing costs a system query, so
// callers that poll rate-limit it.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One listed serial port.
struct SerialPortRecord {
    QString portName;       // "ttyACM0", "COM5": what the port list shows and opens
    QString systemLocation; // "/dev/ttyACM0"
    QString description;    // the USB product text, when the system knows it
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId; // USB ids; empty for ports that are not USB
    std::optional<quint16> productId;

    // True when the port carries exactly this USB vendor and product id.
    bool hasUsbIds(quint16 vendor, quint16 product) const { return vendorId == vendor && productId == product; }
};

class SerialPortLister {
public:
    virtual ~SerialPortLister() = default;
    // Every listed port, in the system's order.
    virtual QList<SerialPortRecord> ports() const = 0;
};

// The system's list, through QSerialPortInfo. One shared instance.
const SerialPortLister &qtSerialPortLister();
