/*
 * Plays the device end of a Keldor link in memory: host writes are decoded into packets and
 * answered into an outgoing byte queue, which host reads then drain. Datapoint frames are made
 * only when a read finds that queue empty, from the indices the current sweep has left, so replies
 * already queued go out first. The chosen failure and order bend this path in the packet handler,
 * while frames are made, or as bytes are read. One mutex guards the state that the driver's and
 * the test's threads share; the private helpers expect it held. The rig owns such devices with
 * their clock and backend.
 */
#include "tests/support/fakekeldor.h"

#include "devices/keldor/keldordevice.h"
#include "devices/keldor/keldortransport.h"
#include "devices/probe.h"

#include <QMutexLocker>
#include <QThread>
#include <QtEndian>
#include <cmath>

namespace {

constexpr int QueueBytes = 1024; // datapoints queued ahead per read
constexpr int SplitChunk = 5;
constexpr int SlowSilenceMs = 3;
constexpr double Pi = 3.14159265358979323846;
// Receiver codes and stages of the six samples of each datapoint.
constexpr quint8 RefPort1 = 0x11;
constexpr quint8 RefPort2 = 0x12;
constexpr double Ref0 = 2.0; // powers of two keep the ratios exact
constexpr double Ref1 = 0.5;

// Rounds both parts to float, the precision of the datapoint payload, so that a test can compare
// the model with what the host decodes.
std::complex<double> asFloat(std::complex<double> v)
{
    return {double(float(v.real())), double(float(v.imag()))};
}

// Spreads the points evenly with both ends included, rounded to whole hertz: 0 to 10 Hz in 4
// points gives 0, 3, 7, 10. Fewer than two points would divide by zero, hence the early return.
quint64 gridFrequency(quint64 start, quint64 stop, int points, int index)
{
    if (points < 2)
        return start;
    return start + quint64(std::llround(double(stop - start) * index / (points - 1)));
}

void appendFloat(QByteArray *bytes, float value)
{
    char b[4];
    qToLittleEndian<float>(value, b);
    bytes->append(b, 4);
}

// Shared by all fakes of the process, so each record made for a device without a serial gets a
// label of its own: 1-1, 1-2 and so on.
int labelCounter = 0;

} // namespace

FakeKeldor::FakeKeldor(FakeClock *clock, const Identity &identity) : clock(clock), identity(identity)
{
}

// The default identity gives USB\VID_1209&PID_4121\KD0001. Two identities with the same ids and
// serial give the same instance id, so a test with several devices needs distinct serials. The
// record points back to this object, which must live as long as the record is used.
FakeUsbBackend::Device FakeKeldor::usbDevice()
{
    const QString label = identity.serial.isEmpty() ? QStringLiteral("1-%1").arg(++labelCounter) : identity.serial;
    const QString ids = QStringLiteral("VID_%1&PID_%2")
                            .arg(identity.vid, 4, 16, QLatin1Char('0'))
                            .arg(identity.pid, 4, 16, QLatin1Char('0'))
                            .toUpper();
    FakeUsbBackend::Device d;
    d.record.instanceId = QStringLiteral("USB\\%1\\%2").arg(ids, label);
    d.record.hardwareIds = {QStringLiteral("USB\\%1&REV_0100").arg(ids), QStringLiteral("USB\\%1").arg(ids)};
    d.record.service = QStringLiteral("WinUSB");
    d.record.description = QStringLiteral("Keldor VNA");
    d.interfaces.append({keldorInterfaceClass,
                         QStringLiteral("\\\\?\\usb#%1#%2#%3")
                             .arg(ids.toLower(), label, keldorInterfaceClass.toString(QUuid::WithBraces))});
    d.model = this;
    return d;
}

void FakeKeldor::setFailure(Failure f)
{
    QMutexLocker lock(&mutex);
    failure = f;
}

void FakeKeldor::setOrder(Order o, int start)
{
    QMutexLocker lock(&mutex);
    order = o;
    startIndex = start;
}

// Sets the failure and its threshold under one lock, so that the driver's thread cannot see one
// without the other. The stall shares both fields, so the later of the two calls wins.
void FakeKeldor::setVanishAfter(int datapoints)
{
    QMutexLocker lock(&mutex);
    failure = Failure::VanishAfterPoints;
    vanishAfter = datapoints;
}

void FakeKeldor::setStallAfter(int datapoints)
{
    QMutexLocker lock(&mutex);
    failure = Failure::StallAfterPoints;
    vanishAfter = datapoints;
}

void FakeKeldor::setSlowSilence(bool on)
{
    QMutexLocker lock(&mutex);
    slowSilence = on;
}

int FakeKeldor::datapointsDelivered() const
{
    QMutexLocker lock(&mutex);
    return datapointsSent;
}

// Has an effect only together with one of the three page failures, which compare it with the
// address in each page packet.
void FakeKeldor::setFailAddress(int address)
{
    QMutexLocker lock(&mutex);
    failAddress = address;
}

void FakeKeldor::setPresent(bool on)
{
    QMutexLocker lock(&mutex);
    present = on;
}

SweepPoint FakeKeldor::modelPoint(double f)
{
    const double phase = 2.0 * Pi * f / 1e9;
    SweepPoint p;
    p.frequency = f;
    p.s11 = asFloat(std::polar(0.5, -phase));
    p.s21 = asFloat(std::polar(0.8, -2.0 * phase));
    p.s12 = asFloat(std::polar(0.7, -2.0 * phase + 0.1));
    p.s22 = asFloat(std::polar(0.25, 0.5 * phase));
    return p;
}

QList<SweepPoint> FakeKeldor::modelSweep(quint64 startHz, quint64 stopHz, int points)
{
    QList<SweepPoint> sweep;
    for (int i = 0; i < points; ++i)
        sweep << modelPoint(double(gridFrequency(startHz, stopHz, points, i)));
    return sweep;
}

QList<quint8> FakeKeldor::received() const
{
    QMutexLocker lock(&mutex);
    return receivedTypes;
}

QList<KeldorSweepSettings> FakeKeldor::settingsReceived() const
{
    QMutexLocker lock(&mutex);
    return settingsList;
}

QMap<quint32, QByteArray> FakeKeldor::pages() const
{
    QMutexLocker lock(&mutex);
    return pageMap;
}

bool FakeKeldor::applied() const
{
    QMutexLocker lock(&mutex);
    return appliedFirmware;
}

int FakeKeldor::triggers() const
{
    QMutexLocker lock(&mutex);
    return triggerCount;
}

QByteArray FakeKeldor::deviceInfoPayload(const Identity &id)
{
    QByteArray p;
    appendLe16(&p, id.protocol);
    p.append(char(3)).append(char(7)).append(char(1)); // firmware 3.7.1
    // Up to protocol 9 the revision sits at offset 5 and the frequency limits start at 10; later
    // protocols put the hardware id at 5, the revision at 6 and the limits at 7. The three bytes
    // appended at the end for those bring both layouts to 57 bytes.
    if (id.protocol <= 9)
        p.append(char(id.hardwareRevision)).append(QByteArray(4, '\0'));
    else
        p.append(char(id.hardwareId)).append(char(id.hardwareRevision));
    appendLe64(&p, id.minHz);
    appendLe64(&p, id.maxHz);
    appendLe32(&p, id.minIfHz);
    appendLe32(&p, id.maxIfHz);
    appendLe16(&p, id.maxPoints);
    appendLe16(&p, quint16(id.minPowerCdbm));
    appendLe16(&p, quint16(id.maxPowerCdbm));
    appendLe32(&p, 0);
    appendLe32(&p, 0);
    p.append(char(0));
    appendLe64(&p, 0);
    if (id.protocol > 9) {
        p.append(char(id.ports));
        appendLe16(&p, 0);
    }
    return p;
}

// Builds 66 bytes: frequency, a zero field and index (12), then six real parts, six imaginary
// parts (24 each) and six descriptor bytes. The real parts are not interleaved with the imaginary
// ones.
QByteArray FakeKeldor::datapointPayload(quint64 frequencyHz, quint16 index)
{
    const SweepPoint m = modelPoint(double(frequencyHz));
    // Each stage holds its reference and two samples scaled by it, so a sample divided by its
    // stage's reference gives back the S-parameter.
    const std::complex<double> values[6] = {Ref0, m.s11 * Ref0, m.s21 * Ref0, Ref1, m.s12 * Ref1, m.s22 * Ref1};
    // The stage is in the bits from 5 up and the receiver code below: the second stage's reference
    // is 0x20 | 0x12 = 0x32. The order must match the values above.
    const quint8 descriptors[6] = {RefPort1, 1, 2, quint8((1 << 5) | RefPort2), (1 << 5) | 1, (1 << 5) | 2};
    QByteArray p;
    appendLe64(&p, frequencyHz);
    appendLe16(&p, 0);
    appendLe16(&p, index);
    for (const auto &v : values)
        appendFloat(&p, float(v.real()));
    for (const auto &v : values)
        appendFloat(&p, float(v.imag()));
    for (quint8 d : descriptors)
        p.append(char(d));
    return p;
}

// The header is the 4-byte magic and five 32-bit fields, 24 bytes, and counts towards the page
// total. One page thus leaves 232 bytes of body: 132 for the FPGA part and 100 for the CPU part.
QByteArray FakeKeldor::firmwareFile(int pages)
{
    const int size = pages * 256;
    const quint32 cpuSize = 100;
    const quint32 fpgaSize = quint32(size - 24) - cpuSize;
    QByteArray body;
    for (int i = 0; i < size - 24; ++i)
        body.append(char((i * 13 + 5) & 0xFF));
    const QByteArrayView view(body);
    QByteArray file("VNS2");
    appendLe32(&file, 24);
    appendLe32(&file, fpgaSize);
    appendLe32(&file, 24 + fpgaSize);
    appendLe32(&file, cpuSize);
    // The checksum runs on from the FPGA part into the CPU part, and leaves out the header.
    appendLe32(&file, keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFFu, view.first(fpgaSize)), view.sliced(fpgaSize)));
    return file + body;
}

QByteArray FakeKeldor::descriptor(quint8 type, quint8 index, quint16 language)
{
    QMutexLocker lock(&mutex);
    if (type == 1 && index == 0) {
        QByteArray d(18, '\0');
        d[0] = 18;
        d[1] = 1;
        d[3] = 2; // USB 2.0
        d[7] = 64;
        qToLittleEndian<quint16>(identity.vid, d.data() + 8);
        qToLittleEndian<quint16>(identity.pid, d.data() + 10);
        d[13] = 1;
        // Must agree with the string index answered below; 0 tells the host that there is no
        // serial string.
        d[16] = identity.serial.isEmpty() ? 0 : 3;
        d[17] = 1;
        return d;
    }
    if (type == 3 && index == 0)
        return QByteArray("\x04\x03\x09\x04", 4);
    if (type == 3 && index == 3 && language == 0x0409 && !identity.serial.isEmpty()) {
        QByteArray d;
        d.append(char(2 + 2 * identity.serial.size())).append(char(3));
        for (QChar c : identity.serial)
            appendLe16(&d, c.unicode());
        return d;
    }
    return QByteArray();
}

quint32 FakeKeldor::control(const UsbSetupPacket &, const QByteArray &, QByteArray *)
{
    return UsbError::Stalled;
}

bool FakeKeldor::listed() const
{
    QMutexLocker lock(&mutex);
    return present;
}

// Takes the mutex through listed(), so it must not be called with the lock held: QMutex is not
// recursive by default.
bool FakeKeldor::answering() const
{
    return listed();
}

int FakeKeldor::bulkInterface(quint8 outPipe, quint8 inPipe)
{
    return outPipe == 0x01 && inPipe == 0x81 ? 0 : -1;
}

quint32 FakeKeldor::bulkOut(quint8, const QByteArray &data, int *accepted)
{
    QMutexLocker lock(&mutex);
    *accepted = 0;
    if (!present)
        return UsbError::NotConnected;
    *accepted = int(data.size());
    fromHost.append(data);
    KeldorPacket packet;
    // One write may carry several packets, and fromHost outlives the call so that a packet can be
    // completed by a later write. If a page makes the device vanish here, this write still
    // succeeds and the next transfer reports the loss.
    while (decodeKeldorPacket(&fromHost, &packet, nullptr))
        handle(packet);
    return 0;
}

quint32 FakeKeldor::bulkIn(quint8, int maxLength, int timeoutMs, QByteArray *data)
{
    QMutexLocker lock(&mutex);
    data->clear();
    if (!present)
        return UsbError::NotConnected;
    if (toHost.isEmpty())
        queueDatapoints();
    if (toHost.isEmpty()) {
        // Reached only once the queue is drained, so the host gets every datapoint before the
        // device goes. The count runs over the device's whole life, not per sweep.
        if (failure == Failure::VanishAfterPoints && vanishAfter >= 0 && datapointsSent >= vanishAfter) {
            present = false;
            return UsbError::NotConnected;
        }
        if (slowSilence) {
            // Real time passes outside the lock so that the test thread can
            // change the device meanwhile.
            lock.unlock();
            QThread::msleep(SlowSilenceMs);
            // Only the time really spent is charged: a silent 100 ms read moves the clock by 3 ms,
            // so the driver needs many reads to reach its deadline.
            clock->advance(qMin(timeoutMs, SlowSilenceMs));
            return UsbError::TimedOut;
        }
        clock->advance(timeoutMs);
        return UsbError::TimedOut;
    }
    // Every other read times out after the first bytes of a frame.
    const bool midFrame = failure == Failure::TimeOutMidFrame && (++reads % 2 == 1);
    // With split frames, 12 queued bytes arrive as 5, 5 and 2. The rest stays queued, so no byte
    // is lost between reads.
    const int chunk = failure == Failure::SplitFrames || midFrame ? SplitChunk : maxLength;
    *data = toHost.left(chunk);
    toHost.remove(0, data->size());
    if (midFrame) {
        // The transfer waited for more and timed out with these bytes in hand.
        clock->advance(timeoutMs);
        return UsbError::TimedOut;
    }
    return 0;
}

void FakeKeldor::reply(quint8 type, const QByteArray &payload)
{
    toHost.append(encodeKeldorPacket(type, payload));
}

// Called with the mutex held. Requests are recorded before a failure mode can reject or ignore
// them, so the test sees those too.
void FakeKeldor::handle(const KeldorPacket &packet)
{
    receivedTypes << packet.type;
    const QByteArray &p = packet.payload;
    switch (packet.type) {
    case KeldorPacketType::Idle:
        // The queue is cleared before the Ack is added; the other way round the Ack would be
        // dropped too.
        streaming = false;
        sequence.clear();
        toHost.clear(); // what was in flight is dropped with the sweep
        reply(KeldorPacketType::Ack);
        break;
    case KeldorPacketType::DeviceInfoRequest: {
        Identity id = identity;
        // The count goes up whatever the failure, so with the mode set after a first request the
        // very next reply already differs.
        if (++infoRequests >= 2 && failure == Failure::IdentityChanges)
            id.hardwareRevision = 'C';
        reply(KeldorPacketType::DeviceInfoReply, deviceInfoPayload(id));
        break;
    }
    case KeldorPacketType::StatusRequest: {
        const int at = identity.hardwareId == 1 ? 3 : 1;
        // With a size of 0 the payload ends at the temperature: 4 bytes for hardware id 1, else 2.
        // A smaller explicit size leaves the temperature out.
        QByteArray status(identity.statusSize > 0 ? identity.statusSize : at + 1, '\0');
        if (status.size() > at)
            status[at] = char(identity.temperature);
        reply(KeldorPacketType::Status, status);
        break;
    }
    case KeldorPacketType::SweepSettings: {
        if (p.size() != keldor::kSweepSettingsSize) {
            reply(KeldorPacketType::Nack);
            break;
        }
        KeldorSweepSettings s;
        s.startHz = readLe64(p, 0);
        s.stopHz = readLe64(p, 8);
        s.points = readLe16(p, 16);
        s.ifBandwidthHz = readLe32(p, 18);
        s.powerCdbm = qint16(readLe16(p, 22));
        s.triggered = quint8(p.at(24)) == keldor::kFlagsTriggered ? 1 : 0;
        settingsList << s;
        settings = s;
        haveSettings = true;
        // Stops the old sweep from making more frames, but frames already queued stay and reach
        // the host ahead of the Ack.
        streaming = false;
        sequence.clear();
        if (failure == Failure::NackSettings) {
            reply(KeldorPacketType::Nack);
            break;
        }
        if (failure == Failure::SilentBeforeAck)
            break;
        reply(KeldorPacketType::Ack);
        if (!s.triggered && failure != Failure::SilentAfterAck)
            startSweep(true);
        break;
    }
    case KeldorPacketType::TriggerSweep:
        ++triggerCount;
        if (failure == Failure::SilentBeforeAck)
            break;
        reply(KeldorPacketType::Ack);
        if (haveSettings && failure != Failure::IgnoreTriggers && failure != Failure::SilentAfterAck)
            startSweep(false);
        break;
    case KeldorPacketType::EraseFirmware:
        if (failure == Failure::NackErase)
            reply(KeldorPacketType::Nack);
        else if (failure == Failure::AckPayloadAtErase)
            reply(KeldorPacketType::Ack, QByteArray(1, 'x'));
        else
            reply(KeldorPacketType::Ack);
        break;
    case KeldorPacketType::FirmwarePage: {
        const quint32 address = readLe32(p, 0);
        // The first four bytes are the address. A page sent again to the same address replaces the
        // earlier one.
        pageMap.insert(address, p.mid(4));
        const bool failing = int(address) == failAddress;
        if (failing && failure == Failure::NackPage)
            reply(KeldorPacketType::Nack);
        else if (failing && failure == Failure::VanishAtPage)
            present = false;
        else if (!(failing && failure == Failure::SilentPage))
            reply(KeldorPacketType::Ack);
        break;
    }
    case KeldorPacketType::ApplyFirmware:
        appliedFirmware = true;
        reply(KeldorPacketType::Ack);
        break;
    default:
        reply(KeldorPacketType::Nack);
        break;
    }
}

// Lists the indices to send, dropping what an earlier sweep had left. The special orders shape
// only this first pass; a free-running sweep then refills in plain order.
void FakeKeldor::startSweep(bool running)
{
    freeRunning = running;
    streaming = true;
    sequence.clear();
    const int n = settings.points;
    const int k = qBound(0, startIndex, n);
    switch (order) {
    case Order::InOrder:
    case Order::CrcZero:
        for (int i = 0; i < n; ++i)
            sequence << i;
        break;
    case Order::Reordered:
        // Six points go out as 0, 2, 1, 4, 3, 5: the last has no partner and stays in place.
        sequence << 0;
        for (int i = 1; i < n; i += 2) {
            if (i + 1 < n)
                sequence << i + 1;
            sequence << i;
        }
        break;
    case Order::Repeated:
        for (int i = 0; i < n; ++i)
            sequence << i << i;
        break;
    case Order::StartMidway:
        // With 5 points and a start index of 3 this gives 3, 4, 0, 1, 2, 3, 4; RestartAfter gives
        // 0, 1, 2, 0, 1, 2, 3, 4.
        for (int i = k; i < n; ++i)
            sequence << i;
        for (int i = 0; i < n; ++i)
            sequence << i;
        break;
    case Order::RestartAfter:
        for (int i = 0; i < k; ++i)
            sequence << i;
        for (int i = 0; i < n; ++i)
            sequence << i;
        break;
    }
}

void FakeKeldor::queueDatapoints()
{
    const int n = settings.points;
    const bool limited = failure == Failure::VanishAfterPoints || failure == Failure::StallAfterPoints;
    // The size is checked before each frame, so the last one may run past the limit but is always
    // whole.
    while (streaming && toHost.size() < QueueBytes) {
        if (limited && vanishAfter >= 0 && datapointsSent >= vanishAfter) {
            streaming = false;
            break;
        }
        if (sequence.isEmpty()) {
            if (!freeRunning) {
                streaming = false;
                break;
            }
            for (int i = 0; i < n; ++i)
                sequence << i;
        }
        const int index = sequence.takeFirst();
        QByteArray frame = encodeKeldorPacket(
            KeldorPacketType::Datapoint,
            datapointPayload(gridFrequency(settings.startHz, settings.stopHz, n, index), quint16(index)));
        if (order == Order::CrcZero)
            frame.replace(frame.size() - 4, 4, QByteArray(4, '\0'));
        // On a fresh device with 4 points the frames are 0, 1, 2 (damaged), 3, 2. Damaged frames
        // count as sent, and index 0 is never damaged.
        if (failure == Failure::DamagedFrames && index != 0 && datapointsSent % 3 == 2) {
            frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
            sequence << index; // sent again later, so that the sweep can complete
        }
        toHost.append(frame);
        ++datapointsSent;
    }
}

FakeKeldorRig::FakeKeldorRig() = default;

DeviceServiceSetup FakeKeldorRig::serviceSetup()
{
    DeviceServiceSetup setup = DeviceServiceSetup::standard();
    setup.usb = &backend;
    // Tries the fake bus first and leaves any other port to the standard probe. The lambda keeps
    // pointers into the rig, so the setup must not be used after the rig is gone.
    setup.probe = [clock = &clock, usb = &backend](const QString &port, QString *error) {
        std::unique_ptr<VnaDevice> device;
        if (probeKeldorPort(port, &device, error, clock, usb))
            return device;
        return probeVnaDevice(port, error);
    };
    return setup;
}

FakeKeldorRig::~FakeKeldorRig()
{
    // Runs before the clock and backend members are destroyed, but the backend's records still
    // point to the devices, so no transfer may be under way.
    qDeleteAll(devices);
}

FakeKeldor *FakeKeldorRig::addKeldor(const FakeKeldor::Identity &identity, quint32 openError)
{
    auto *device = new FakeKeldor(&clock, identity);
    devices << device;
    FakeUsbBackend::Device record = device->usbDevice();
    record.openError = openError;
    backend.addDevice(record);
    return device;
}
