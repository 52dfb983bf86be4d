/*
 * Copies Qt's list of serial ports into plain records, one per port and in the same order. A
 * single const lister without state of its own serves all callers.
 */
#include "platform/serialportlister.h"

#include <QSerialPortInfo>

namespace {

class QtSerialPortLister final : public SerialPortLister {
public:
    QList<SerialPortRecord> ports() const override
    {
        QList<SerialPortRecord> list;
        const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
        list.reserve(infos.size());
        for (const QSerialPortInfo &info : infos) {
            SerialPortRecord r;
            r.portName = info.portName();
            r.systemLocation = info.systemLocation();
            r.description = info.description();
            r.manufacturer = info.manufacturer();
            r.serialNumber = info.serialNumber();
            // The ids stay unset when Qt reports none, so a missing id is not mistaken for an id
            // of 0.
            if (info.hasVendorIdentifier())
                r.vendorId = info.vendorIdentifier();
            if (info.hasProductIdentifier())
                r.productId = info.productIdentifier();
            list.append(r);
        }
        return list;
    }
};

} // namespace

const SerialPortLister &qtSerialPortLister()
{
    static const QtSerialPortLister lister;
    return lister;
}
