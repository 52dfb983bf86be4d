/*
 * Finds, opens and configures a Keldor analyser and carries its packet traffic. Opening tries the
 * vendor and product id pairs in turn, then handshake stops the device and reads its identity and
 * limits, from which fillInfo builds the record returned by info(). Packets leave through
 * sendPacket; received bytes gather in one buffer through receiveMore, and readPacket and request
 * decode them from there. Two flags describe the link: `connected` holds while it is open, and
 * `lost` records a failed transfer without closing it. A device that speaks another protocol still
 * opens, but its settings cannot be changed.
 */
#include "devices/keldor/keldordevice.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"

#include <algorithm>
#include <cmath>

const std::pair<quint16, quint16> KeldorVidPid[3] = {{0x1209, 0x4121}, {0x0483, 0x4121}, {0x0483, 0x564E}};

namespace {

// Wanted values for a newly opened device; open moves them into the limits the device reports.
constexpr int DefaultIfBandwidthHz = 1000;
constexpr double DefaultPowerDbm = -10.0;
const QLatin1String UsbPortPrefix("usb:");
const QLatin1String FirstKeldorPort("Keldor");

void setMessage(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The maximum when it lies below the value, else the minimum when it lies
// above it, else the value: the device's limits win over a default.
template <typename T>
T intoLimits(T value, T minimum, T maximum)
{
    // The maximum is tested first and so wins if the limits cross: a value of 4 with a minimum of
    // 5 and a maximum of 3 gives 3.
    if (maximum < value)
        return maximum;
    if (minimum > value)
        return minimum;
    return value;
}

} // namespace

QStringList listKeldorUsbPorts(UsbBackend *backend)
{
    QStringList serials;
    for (const auto &ids : KeldorVidPid) {
        for (const QString &serial : listWinUsbDevices(ids.first, ids.second, backend)) {
            // A serial already found is skipped, whichever id pair it came from, so several
            // devices listed as "" share one entry.
            if (!serials.contains(serial))
                serials << serial;
        }
    }
    return serials;
}

// A false result leaves *device and *error as they were.
bool probeKeldorPort(const QString &port, std::unique_ptr<VnaDevice> *device, QString *error, MonotonicClock *clock,
                     UsbBackend *backend)
{
    QString serial;
    // The prefix matches in upper or lower case, and the rest is taken as written: "USB:Ab12"
    // gives "Ab12". A bare "usb:" gives an empty serial, the same as "Keldor" does.
    if (port.startsWith(UsbPortPrefix, Qt::CaseInsensitive))
        serial = port.mid(UsbPortPrefix.size());
    else if (port.compare(FirstKeldorPort, Qt::CaseInsensitive) != 0)
        return false;
    auto keldor = std::make_unique<KeldorDevice>(clock, backend);
    if (keldor->open(serial, error))
        *device = std::move(keldor);
    else
        device->reset();
    return true;
}

// The link gets the member `clock`, not the parameter, which may be null. Members are initialised
// in the order of their declaration, so `clock` has to stay declared before `link`.
KeldorDevice::KeldorDevice(MonotonicClock *clock, UsbBackend *backend)
    : clock(clock ? clock : MonotonicClock::system()),
      link(this->clock, backend)
{
}

KeldorDevice::~KeldorDevice() = default; // the link closes itself; no packet is sent

qint64 KeldorDevice::now() const
{
    return clock->nowMs();
}

// ---- packets ----------------------------------------------------------------

bool KeldorDevice::sendPacket(quint8 type, const QByteArray &payload, QString *error)
{
    if (!connected) {
        setMessage(error, QStringLiteral("Keldor is not connected."));
        return false;
    }
    // A failed write leaves `connected` set; the link stays open until closeLink runs.
    if (!link.write(encodeKeldorPacket(type, payload), error)) {
        lost = true;
        return false;
    }
    return true;
}

// A read that brings no bytes and no error text counts as success, so a caller that loops must
// keep its own deadline.
bool KeldorDevice::receiveMore(int timeoutMs, QString *error)
{
    // The error text is what tells a failed read from a quiet one, so it needs a string of its
    // own: the caller's pointer may be null.
    QString readError;
    const QByteArray bytes = link.read(timeoutMs, &readError);
    if (!readError.isEmpty()) {
        setMessage(error, readError);
        lost = true;
        return false;
    }
    rxBuffer.append(bytes);
    // Exactly 1048576 bytes are still accepted. Beyond that the whole buffer is dropped and the
    // device counts as lost.
    if (rxBuffer.size() > MaxReceiveBuffer) {
        rxBuffer.clear();
        setMessage(error, QStringLiteral("Keldor receive buffer exceeded 1 MiB."));
        lost = true;
        return false;
    }
    return true;
}

// Returns the next packet whatever its type. A timeout or a cancel returns false without setting
// `lost`, which lets sendAndWaitAck tell a quiet device from a broken link.
bool KeldorDevice::readPacket(KeldorPacket *out, int timeoutMs, QString *error, bool cancellable)
{
    const qint64 start = now();
    for (;;) {
        if (cancellable && cancelRequested()) {
            setMessage(error, QStringLiteral("Sweep cancelled."));
            return false;
        }
        quint64 dropped = 0;
        const bool got = decodeKeldorPacket(&rxBuffer, out, &dropped);
        stats.badChecksums += qint64(dropped);
        if (got)
            return true;
        // The time is checked only after decoding, so a packet already in the buffer is returned
        // even when the timeout has run out.
        const qint64 left = timeoutMs - (now() - start);
        if (left < 1) {
            setMessage(error, QStringLiteral("Timeout waiting for Keldor packet."));
            return false;
        }
        // Short reads limit how long a cancel goes unnoticed: with 1000 ms left a cancellable read
        // waits up to 200 ms, with 150 ms left up to 150 ms.
        if (!receiveMore(int(cancellable ? qMin<qint64>(left, CancellableSliceMs) : left), error))
            return false;
    }
}

// Sends a packet and waits for a reply of type `expected`. Packets of other types that arrive
// before it are taken out of the buffer and dropped. A Nack or a timeout fails the request but
// does not set `lost`.
bool KeldorDevice::request(quint8 type, const QByteArray &payload, quint8 expected, KeldorPacket *out, int timeoutMs,
                           QString *error)
{
    if (!sendPacket(type, payload, error))
        return false;
    const qint64 start = now();
    bool ackSeen = false;
    for (;;) {
        KeldorPacket packet;
        quint64 dropped = 0;
        const bool got = decodeKeldorPacket(&rxBuffer, &packet, &dropped);
        stats.badChecksums += qint64(dropped);
        const qint64 left = timeoutMs - (now() - start);
        if (got) {
            if (packet.type == KeldorPacketType::Nack) {
                setMessage(error, QStringLiteral("Keldor rejected packet %1.").arg(type));
                return false;
            }
            // A matching reply counts even if the time ran out while it was being read.
            if (packet.type == expected) {
                if (out)
                    *out = packet;
                return true;
            }
            // An Ack does not end the wait for another reply type; it only selects the message of
            // a later timeout.
            if (packet.type == KeldorPacketType::Ack)
                ackSeen = true;
            // A steady stream of other packets would never reach the timeout check below, so the
            // deadline has to be tested here too.
            if (left < 1) {
                setMessage(error,
                           ackSeen ? QStringLiteral("Timed out waiting for Keldor response packet.")
                                   : QStringLiteral("Keldor ACK timed out."));
                return false;
            }
            continue;
        }
        if (left < 1) {
            setMessage(error, QStringLiteral("Timeout waiting for Keldor packet."));
            return false;
        }
        if (!receiveMore(int(left), error))
            return false;
    }
}

// The temperature is one unsigned byte, 0 to 255. A payload too short to hold it, under 4 bytes
// for hardware id 1 and under 2 otherwise, keeps the previous value. deviceInfo must be decoded
// first, since the hardware id chooses the position.
void KeldorDevice::parseStatus(const QByteArray &payload)
{
    // Hardware id 1 puts the temperature after three bytes of its own.
    const int index = deviceInfo.hardwareId == 1 ? 3 : 1;
    if (payload.size() > index)
        temperatureC = double(quint8(payload.at(index)));
}

// ---- connection -------------------------------------------------------------

void KeldorDevice::closeLink()
{
    // deviceInfo and deviceRecord are kept, so info() still describes the last device after a
    // close. Code that needs a live device has to test `connected`.
    link.close();
    rxBuffer.clear();
    connected = false;
    idle = true;
    lastSettingsValid = false;
}

void KeldorDevice::resetTransport()
{
    closeLink();
}

bool KeldorDevice::handshake(QString *error)
{
    // The device may still be streaming from earlier use, so it is stopped and the remaining data
    // drained before the first request.
    if (!sendPacket(KeldorPacketType::Idle, QByteArray(), error))
        return false;
    link.drain(HandshakeDrainSliceMs, DrainTotalMs);
    QByteArray version;
    appendLe16(&version, keldor::kHostProtocol);
    KeldorPacket reply;
    if (!request(KeldorPacketType::DeviceInfoRequest, version, KeldorPacketType::DeviceInfoReply, &reply,
                 InfoRequestTimeoutMs, error))
        return false;
    if (!decodeKeldorDeviceInfo(reply.payload, &deviceInfo)) {
        setMessage(error, QStringLiteral("Invalid Keldor DeviceInfo payload."));
        return false;
    }
    if (deviceInfo.protocol != keldor::kHostProtocol) {
        logMessage(LogLevel::Warning,
                   QStringLiteral("Keldor reports protocol %1. Pelorix requires protocol "
                                  "%2. Update the device firmware to enable measurements.")
                       .arg(deviceInfo.protocol)
                       .arg(keldor::kHostProtocol));
        // This counts as success, without a check of the limits or a status request, so that the
        // link can serve a firmware update. fillInfo then reports 0 points.
        return true;
    }
    // Later code relies on these checks: intoLimits needs ordered limits, and an IF bandwidth
    // between 1 and 2147483647 fits the int that the setter and the option list convert it to.
    const KeldorDeviceInfo &d = deviceInfo;
    if (d.maxPoints < 2 || d.minFrequencyHz > d.maxFrequencyHz || d.minIfBandwidthHz == 0
        || d.minIfBandwidthHz > d.maxIfBandwidthHz || d.maxIfBandwidthHz > 2147483647u
        || d.minPowerCdbm > d.maxPowerCdbm || d.portCount < 2) {
        setMessage(error, QStringLiteral("Invalid Keldor sweep capabilities."));
        return false;
    }
    if (!request(KeldorPacketType::StatusRequest, QByteArray(), KeldorPacketType::Status, &reply,
                 StatusRequestTimeoutMs, error))
        return false;
    parseStatus(reply.payload);
    // Anything received after the status reply is dropped, so the next exchange starts with an
    // empty buffer.
    rxBuffer.clear();
    link.drain(SettingsDrainSliceMs, DrainTotalMs);
    idle = true;
    return true;
}

void KeldorDevice::fillInfo()
{
    // With another protocol the power limits keep the defaults of DeviceInfo, because handshake
    // returned before checking those fields.
    const bool current = deviceInfo.protocol == keldor::kHostProtocol;
    DeviceInfo info;
    info.name = QStringLiteral("Keldor");
    info.firmwareMajor = deviceInfo.firmwareMajor;
    info.firmwareMinor = deviceInfo.firmwareMinor;
    info.maxPoints = current ? deviceInfo.maxPoints : 0;
    info.minHz = double(deviceInfo.minFrequencyHz);
    info.maxHz = double(deviceInfo.maxFrequencyHz);
    info.sweepMaxHz = info.maxHz;
    info.variant = deviceInfo.hardwareRevision;
    info.hardwareRevision = deviceInfo.hardwareId;
    info.protocol = deviceInfo.protocol;
    info.binaryProtocol = true;
    if (current) {
        // The device counts in hundredths of a dBm: -1050 becomes -10.5. The divisor is a double
        // so that the fraction survives.
        info.minPowerDbm = deviceInfo.minPowerCdbm / 100.0;
        info.maxPowerDbm = deviceInfo.maxPowerCdbm / 100.0;
    }
    deviceRecord = info;
}

bool KeldorDevice::open(const QString &serialWanted, QString *error)
{
    // An open driver may be opened again: the current device is told to stop and its link is
    // closed first. A failure to send is ignored, as that link is going away.
    if (connected && deviceInfo.protocol == keldor::kHostProtocol)
        sendPacket(KeldorPacketType::Idle, QByteArray(), nullptr);
    closeLink();

    bool opened = false;
    QString firstError;
    for (const auto &ids : KeldorVidPid) {
        QString rowError;
        if (link.open(ids.first, ids.second, serialWanted, &rowError, OutPipe, InPipe)) {
            opened = true;
            break;
        }
        // The first message is kept, so failures of later id pairs do not replace it.
        if (firstError.isEmpty())
            firstError = rowError;
    }
    if (!opened) {
        setMessage(error, firstError);
        return false;
    }
    serial = link.serial();
    rxBuffer.clear();
    connected = true;
    lost = false;
    kind = DeviceKind::Keldor;
    // The link is already marked connected here, so a failed handshake has to close it or isOpen
    // would go on returning true.
    if (!handshake(error)) {
        closeLink();
        return false;
    }
    fillInfo();
    if (deviceInfo.protocol == keldor::kHostProtocol) {
        // A device with a maximum of 500 Hz starts at 500 instead of 1000.
        ifBandwidthHz =
            int(intoLimits<qint64>(DefaultIfBandwidthHz, deviceInfo.minIfBandwidthHz, deviceInfo.maxIfBandwidthHz));
        // These limits come from deviceRecord, so fillInfo has to run first.
        sourcePowerDbm = intoLimits(DefaultPowerDbm, deviceRecord.minPowerDbm, deviceRecord.maxPowerDbm);
    }
    return true;
}

void KeldorDevice::close()
{
    // The stop has to go out before the link closes. Its result is ignored, because the link is
    // closed either way.
    if (connected && deviceInfo.protocol == keldor::kHostProtocol)
        sendPacket(KeldorPacketType::Idle, QByteArray(), nullptr);
    resetTransport();
}

// ---- simple operations --------------------------------------------------------

bool KeldorDevice::isOpen() const
{
    return connected;
}

const DeviceInfo &KeldorDevice::info() const
{
    return deviceRecord;
}

int KeldorDevice::maxPoints() const
{
    return deviceRecord.maxPoints;
}

bool KeldorDevice::supportsIfAverage() const
{
    return no();
}

bool KeldorDevice::isTwoPort() const
{
    return yes();
}

QList<int> KeldorDevice::ifBandwidthOptions() const
{
    const qint32 minimum = qint32(deviceInfo.minIfBandwidthHz);
    const qint32 maximum = qint32(deviceInfo.maxIfBandwidthHz);
    QList<int> options;
    // Limits that are zero, reversed or too large for a signed 32-bit value give an empty list.
    if (minimum <= 0 || maximum < minimum)
        return options;
    // The device's own limits are offered beside the fixed steps: 200 to 3000 gives 200, 300, 1000
    // and 3000. The maximum equals a step here and is listed once.
    for (int candidate : {int(minimum), 100, 300, 1000, 3000, 10000, 20000, 50000, int(maximum)}) {
        if (candidate >= minimum && candidate <= maximum && !options.contains(candidate))
            options << candidate;
    }
    std::sort(options.begin(), options.end());
    return options;
}

int KeldorDevice::ifBandwidth() const
{
    return ifBandwidthHz;
}

void KeldorDevice::setIfBandwidth(int hz)
{
    if (deviceInfo.protocol != keldor::kHostProtocol)
        return;
    // Only the stored value changes; nothing is sent to the device here. A request outside the
    // limits is moved to the nearer one.
    ifBandwidthHz = int(intoLimits<qint64>(hz, deviceInfo.minIfBandwidthHz, deviceInfo.maxIfBandwidthHz));
}

void KeldorDevice::setPowerDbm(double dbm)
{
    // A NaN would fail both comparisons in intoLimits and be stored, so a value that is not finite
    // leaves the power unchanged.
    if (deviceInfo.protocol != keldor::kHostProtocol || !std::isfinite(dbm))
        return;
    sourcePowerDbm = intoLimits(dbm, deviceRecord.minPowerDbm, deviceRecord.maxPowerDbm);
}

void KeldorDevice::pauseDeviceSweep()
{
    // No packet is sent when the device is already idle. The flags below are reset even if sending
    // fails.
    if (connected && deviceInfo.protocol == keldor::kHostProtocol && !idle)
        sendPacket(KeldorPacketType::Idle, QByteArray(), nullptr);
    idle = true;
    lastSettingsValid = false;
}

void KeldorDevice::resumeDeviceSweep()
{
    // Nothing is sent; the driver only forgets the last settings and counts the device as idle.
    idle = true;
    lastSettingsValid = false;
}

void KeldorDevice::prepareSweep()
{
}

void KeldorDevice::setContinuous(bool on)
{
    continuous = on;
}

bool KeldorDevice::screenshot(Screenshot *, QString *error)
{
    setMessage(error, QStringLiteral("Keldor does not provide a screen capture."));
    return false;
}

bool KeldorDevice::setClock(qint64, QString *error)
{
    setMessage(error, QStringLiteral("Keldor has no clock to synchronise."));
    return false;
}

QString KeldorDevice::serialNumber() const
{
    return serial;
}

bool KeldorDevice::isLost()
{
    // Closing does not clear this; open does, once it has a new link.
    return lost;
}
