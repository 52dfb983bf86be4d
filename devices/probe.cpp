#include "devices/probe.h"

#include "devices/devicefamily.h"
#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldorfamily.h"
#include "devices/orvane/orvanedevice.h"
#include "devices/orvane/orvanefamily.h"
#include "devices/orvane/orvaneprotocol.h"
#include "devices/seriallink.h"
#include "devices/serialwrite.h"
#include "devices/tamsel/tamseldevice.h"
#include "devices/tamsel/tamselfamily.h"
#include "devices/tamsel/tamselprotocol.h"

namespace {

// The probe's questions get short bounds: a silent port must not hold up the
// search through the remaining candidates.
constexpr int kTamselProbeTimeoutMs = 800;

// The Orvane answers INDICATE with '2'; a Tamsel shell takes the bytes as an
// empty line and stays quiet.
bool answersIndicate(SerialLink &link)
{
    writeSerialCommand(link, orvane::syncBytes());
    writeSerialCommand(link, QByteArray(1, char(orvane::kIndicate)));
    const QByteArray reply = readSerialExact(link, 1, orvane::kProbeIndicateTimeoutMs, nullptr);
    return reply.size() == 1 && reply.at(0) == orvane::kIndicateReply;
}

bool answersInfo(SerialLink &link)
{
    drainSerialPort(link);
    writeSerialCommand(link, tamsel::commandBytes(QStringLiteral("info")));
    const QByteArray reply = readSerialUntilPrompt(link, tamsel::kPrompt, kTamselProbeTimeoutMs, nullptr);
    return QString::fromUtf8(reply).contains(QLatin1String("Tamsel"), Qt::CaseInsensitive);
}

template <typename Driver>
std::unique_ptr<VnaDevice> makeDriver(MonotonicClock *clock)
{
    return std::make_unique<Driver>(clock);
}

template <typename Family>
std::shared_ptr<DeviceFamily> makeFamily()
{
    return std::make_shared<Family>();
}

// One device family on serial ports: its question on the probe port, its
// driver and its share of the service's work.
struct SerialFamily {
    bool (*answers)(SerialLink &link);
    std::unique_ptr<VnaDevice> (*makeDriver)(MonotonicClock *clock);
    std::shared_ptr<DeviceFamily> (*makeFamily)();
};

// The serial families in probing order. Analysers on USB are recognised by
// their port name before any serial port is opened: their step belongs at the
// top of probeVnaDevice and their hooks at the top of deviceFamilies.
const SerialFamily serialFamilies[] = {
    {answersIndicate, makeDriver<Orvane>, makeFamily<OrvaneFamily>},
    {answersInfo, makeDriver<Tamsel>, makeFamily<TamselFamily>},
};

std::unique_ptr<VnaDevice> openDriver(std::unique_ptr<VnaDevice> driver, const QString &port, QString *error)
{
    if (!driver->open(port, error))
        return nullptr; // destroying the driver closes its port
    return driver;
}

} // namespace

std::unique_ptr<VnaDevice> probeVnaDevice(const QString &port, QString *error)
{
    return probeVnaDeviceWithClock(port, error, nullptr);
}

std::unique_ptr<VnaDevice> probeVnaDeviceWithClock(const QString &port, QString *error, MonotonicClock *clock,
                                                   UsbBackend *usb)
{
    if (error)
        error->clear();
    // Port names of USB analysers are answered here, before the serial steps.
    std::unique_ptr<VnaDevice> keldor;
    if (probeKeldorPort(port, &keldor, error, clock, usb))
        return keldor;
    SerialLink link(clock);
    if (!openSerialPort(link, port, error))
        return nullptr;
    for (const SerialFamily &family : serialFamilies) {
        if (family.answers(link)) {
            closePortIfOpen(link.port); // the driver opens the port again
            return openDriver(family.makeDriver(clock), port, error);
        }
    }
    closePortIfOpen(link.port);
    if (error)
        *error = QStringLiteral("Unrecognised device on %1.").arg(port);
    return nullptr;
}

QList<std::shared_ptr<DeviceFamily>> deviceFamilies()
{
    QList<std::shared_ptr<DeviceFamily>> families{makeFamily<KeldorFamily>()};
    for (const SerialFamily &family : serialFamilies)
        families.append(family.makeFamily());
    return families;
}
