/*
 * Bytes from the host gather in a buffer, are cut into whole commands and run one by one against a
 * register map, and the replies are joined into one answer. Writing zero to the FIFO register
 * builds a whole sweep of records from the start, step and point registers, so those must be
 * written first. FIFO reads then take records from that queue, or make them on demand when the
 * step is zero. Injected faults are looked up by kind at the step they disturb. The setters and
 * getters share this state with the serving thread and lock the mutex.
 */
#include "tests/support/orvaneregisterfake.h"

#include "devices/orvane/orvaneprotocol.h"

#include <QThread>
#include <QtEndian>
#include <cmath>

namespace {

void appendInt32(QByteArray *bytes, qint32 value)
{
    char raw[4];
    qToLittleEndian<qint32>(value, raw);
    bytes->append(raw, 4);
}

// The first byte is the lowest: 10 27 (hex) gives 0x2710 = 10000. Bytes after the eighth are
// ignored, and no bytes give 0.
quint64 littleEndianValue(const QByteArray &bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes.size() && i < 8; ++i)
        value |= quint64(quint8(bytes.at(i))) << (8 * i);
    return value;
}

// Flipping all eight bits of the stored checksum makes it differ from the right one whatever that
// was. The record is taken by value, so the caller's copy stays intact.
QByteArray damaged(QByteArray record)
{
    record[orvane::kRecordChecksumOffset] = char(record.at(orvane::kRecordChecksumOffset) ^ 0xFF);
    return record;
}

} // namespace

// The incident wave stays near 100000, so the division in orvanePointOf never meets a zero. At 50
// MHz x is 50: the incident real part is 100050 and the reflected wave has turned by one radian.
OrvaneWaves defaultOrvaneModel(double hz)
{
    const double x = hz / 1e6;
    OrvaneWaves w;
    w.incidentRe = 100000 + qint32(std::fmod(x, 1000.0));
    w.incidentIm = -2000;
    w.reflectedRe = qint32(30000 * std::cos(x / 50));
    w.reflectedIm = qint32(30000 * std::sin(x / 50));
    w.transmittedRe = qint32(90000 * std::exp(-x / 3000));
    w.transmittedIm = qint32(-4000 * std::sin(x / 200));
    return w;
}

// Six 4-byte parts fill bytes 0 to 23, the index bytes 24 and 25, filler 26 to 30. The checksum is
// taken last, once the 31 bytes before it are in place. An index above 65535 wraps to its low 16
// bits.
QByteArray encodeOrvaneRecord(const OrvaneWaves &waves, int index)
{
    QByteArray record;
    record.reserve(orvane::kRecordBytes);
    appendInt32(&record, waves.incidentRe);
    appendInt32(&record, waves.incidentIm);
    appendInt32(&record, waves.reflectedRe);
    appendInt32(&record, waves.reflectedIm);
    appendInt32(&record, waves.transmittedRe);
    appendInt32(&record, waves.transmittedIm);
    record.append(char(index & 0xFF));
    record.append(char((index >> 8) & 0xFF));
    record.append(QByteArray(5, '\x5a')); // bytes the host does not interpret
    record.append(char(orvane::recordChecksum(record.constData())));
    return record;
}

// Both parameters are ratios to the incident wave, so a common scale or phase of the three waves
// cancels out. The incident wave must not be zero.
SweepPoint orvanePointOf(const OrvaneWaves &waves, double hz)
{
    const std::complex<double> incident(waves.incidentRe, waves.incidentIm);
    SweepPoint p;
    p.frequency = hz;
    p.s11 = std::complex<double>(waves.reflectedRe, waves.reflectedIm) / incident;
    p.s21 = std::complex<double>(waves.transmittedRe, waves.transmittedIm) / incident;
    return p;
}

OrvaneRegisterFake::OrvaneRegisterFake() : model(defaultOrvaneModel)
{
    setIdentity(2, 2, 2, 3, 1);
    registers[orvane::kRegBatteryMv] = 3856;
}

void OrvaneRegisterFake::setIdentity(int variant, int hwRevision, int fwMajor, int fwMinor, int protocol)
{
    QMutexLocker lock(&mutex);
    registers[orvane::kRegVariant] = quint64(variant);
    registers[orvane::kRegHwRevision] = quint64(hwRevision);
    registers[orvane::kRegFwMajor] = quint64(fwMajor);
    registers[orvane::kRegFwMinor] = quint64(fwMinor);
    registers[orvane::kRegProtocol] = quint64(protocol);
}

void OrvaneRegisterFake::setModel(OrvaneModel m)
{
    QMutexLocker lock(&mutex);
    model = std::move(m);
}

void OrvaneRegisterFake::setBatteryMillivolts(int mv)
{
    QMutexLocker lock(&mutex);
    registers[orvane::kRegBatteryMv] = quint64(mv);
}

void OrvaneRegisterFake::setSerialWords(quint32 w0, quint32 w1, quint32 w2)
{
    QMutexLocker lock(&mutex);
    registers[orvane::kRegSerial0] = w0;
    registers[orvane::kRegSerial1] = w1;
    registers[orvane::kRegSerial2] = w2;
}

// The answer is a five-byte header and then the pixels as given; their number is not checked
// against the size. A width of 480 (0x01E0) goes out as E0 01.
void OrvaneRegisterFake::setScreen(int width, int height, int bitsPerPixel, const QByteArray &pixels)
{
    QMutexLocker lock(&mutex);
    screen.clear();
    screen.append(char(width & 0xFF));
    screen.append(char((width >> 8) & 0xFF));
    screen.append(char(height & 0xFF));
    screen.append(char((height >> 8) & 0xFF));
    screen.append(char(bitsPerPixel));
    screen.append(pixels);
}

// Further calls add to the places already given. An empty list still leaves an entry in the map,
// which is what faults without places, such as NoReply, are tested by.
void OrvaneRegisterFake::inject(OrvaneFault fault, const QList<int> &where)
{
    QMutexLocker lock(&mutex);
    QSet<int> &set = faults[fault];
    for (int w : where)
        set.insert(w);
}

QList<QByteArray> OrvaneRegisterFake::commands() const
{
    QMutexLocker lock(&mutex);
    return detached(received);
}

quint64 OrvaneRegisterFake::registerValue(int reg) const
{
    QMutexLocker lock(&mutex);
    return registers.value(reg);
}

int OrvaneRegisterFake::writesTo(int reg) const
{
    QMutexLocker lock(&mutex);
    return writeCounts.value(reg);
}

QByteArray OrvaneRegisterFake::flashed() const
{
    QMutexLocker lock(&mutex);
    return detached(flash);
}

int OrvaneRegisterFake::resetValue() const
{
    QMutexLocker lock(&mutex);
    return reset;
}

int OrvaneRegisterFake::fifoReads() const
{
    QMutexLocker lock(&mutex);
    return reads;
}

int OrvaneRegisterFake::recordsSent() const
{
    QMutexLocker lock(&mutex);
    return sent;
}

// A chunk from the port may end inside a command or hold several, so an unfinished command stays
// in the buffer until the next call.
QByteArray OrvaneRegisterFake::consume(const QByteArray &bytes)
{
    input.append(bytes);
    QByteArray out;
    while (!input.isEmpty()) {
        const int length = commandLength();
        if (length == 0)
            break; // wait for the rest of the command
        const QByteArray command = input.left(length);
        input.remove(0, length);
        received.append(command);
        const QByteArray reply = execute(command);
        // With NoReply the command has still run: registers, counters and queue change, and just
        // the answer is dropped.
        if (!faults.contains(OrvaneFault::NoReply))
            out.append(reply);
        // Commands after the one that pulled the port stay unexecuted; the records collected
        // before that point are still returned.
        if (unplugWanted)
            break;
    }
    return out;
}

// Gives the size of the command at the front of the buffer, or 0 while it is incomplete; the
// buffer must not be empty. An unknown opcode counts as one byte, so it is dropped without an
// answer and the next byte is read as an opcode.
int OrvaneRegisterFake::commandLength() const
{
    const quint8 op = quint8(input.at(0));
    int length = 1;
    switch (op) {
    case orvane::kRead1:
    case orvane::kRead2:
    case orvane::kRead4:
        length = 2;
        break;
    case orvane::kFifoRead:
    case orvane::kWrite1:
        length = 3;
        break;
    case orvane::kWrite2:
        length = 4;
        break;
    case orvane::kWrite4:
        length = 6;
        break;
    case orvane::kWrite8:
        length = 10;
        break;
    case orvane::kFifoWrite:
        // The payload size is the third byte, so the length is unknown until that has come. A size
        // byte of 255 makes a command of 258 bytes.
        if (input.size() < 3)
            return 0;
        length = 3 + quint8(input.at(2));
        break;
    default:
        break;
    }
    return input.size() >= length ? length : 0;
}

QByteArray OrvaneRegisterFake::execute(const QByteArray &command)
{
    const quint8 op = quint8(command.at(0));
    const int reg = command.size() > 1 ? quint8(command.at(1)) : -1;
    switch (op) {
    case orvane::kIndicate:
        if (faults.contains(OrvaneFault::WrongIndicate))
            return QByteArray("x");
        // The verdict on a flash chunk takes the place of the normal reply once; the next INDICATE
        // is answered as usual again.
        if (chunkPending) {
            chunkPending = false;
            return chunkRejected ? QByteArray("0") : QByteArray("2");
        }
        return QByteArray(1, orvane::kIndicateReply);
    case orvane::kRead1:
        return readRegister(reg, 1);
    case orvane::kRead2:
        return readRegister(reg, 2);
    case orvane::kRead4:
        return readRegister(reg, 4);
    case orvane::kFifoRead:
        if (reg == orvane::kRegFifo)
            return fifoRecords(quint8(command.at(2)));
        // Other registers have no queue; the host still gets as many bytes as it asked for, all
        // zero.
        return QByteArray(quint8(command.at(2)), '\0');
    case orvane::kWrite1:
    case orvane::kWrite2:
    case orvane::kWrite4:
    case orvane::kWrite8:
        writeRegister(reg, littleEndianValue(command.mid(2)));
        if (reg == orvane::kRegScreenCapture)
            return screen;
        return {};
    case orvane::kFifoWrite:
        // Chunks count only while the firmware major is 255. Otherwise the data is swallowed and
        // no verdict becomes due.
        if (reg == orvane::kRegFlashData && registers.value(orvane::kRegFwMajor) == 255) {
            // The number, from 0, goes up for refused chunks too. With chunk 1 rejected, the
            // second chunk is refused and, sent again, is number 2 and gets accepted.
            chunkRejected = faults.value(OrvaneFault::RejectChunk).contains(chunks++);
            if (!chunkRejected)
                flash.append(command.mid(3));
            chunkPending = true;
        }
        return {};
    default:
        return {};
    }
}

// A register holds its whole value under one address, and a read cuts it to the width: 3856
// (0x0F10) read as two bytes gives 10 0F. A register never written reads as zero.
QByteArray OrvaneRegisterFake::readRegister(int reg, int width) const
{
    const quint64 value = registers.value(reg);
    QByteArray reply;
    for (int i = 0; i < width; ++i)
        reply.append(char((value >> (8 * i)) & 0xFF));
    return reply;
}

// Counts write commands, not bytes. The value is stored before its side effect, and a nonzero
// write to the FIFO register starts nothing.
void OrvaneRegisterFake::writeRegister(int reg, quint64 value)
{
    registers[reg] = value;
    ++writeCounts[reg];
    if (reg == orvane::kRegFifo && value == 0)
        startSweep();
    if (reg == orvane::kRegReset)
        reset = int(value);
}

void OrvaneRegisterFake::startSweep()
{
    // Unread records of the previous sweep must not appear in the new one, nor be repeated once it
    // runs out.
    queue.clear();
    lastRecord.clear();
    const double start = double(registers.value(orvane::kRegStartHz));
    const qint64 step = qint64(registers.value(orvane::kRegStepHz));
    const int n = int(registers.value(orvane::kRegPoints));
    // With a zero step nothing is queued: fifoRecords makes each record when it is read, so this
    // mode never runs out.
    cw = step == 0;
    if (cw)
        return;
    const QSet<int> missing = faults.value(OrvaneFault::MissingRecords);
    const QSet<int> broken = faults.value(OrvaneFault::DamagedRecords);
    const QSet<int> zero = faults.value(OrvaneFault::ZeroIncident);
    const QSet<int> stale = faults.value(OrvaneFault::StaleRecords);
    const QSet<int> repeated = faults.value(OrvaneFault::RepeatedRecords);
    // The model is evaluated while the queue is built, so a later setModel or register write
    // leaves queued records alone. With a start of 1 MHz and a step of 0.5 MHz, index 3 lies at
    // 2.5 MHz.
    auto recordAt = [&](int index) { return encodeOrvaneRecord(model(double(index * step) + start), index); };
    for (int i = 0; i < n; ++i) {
        // Near the end there is no record 70 ahead: of 101 points, index 30 can be preceded by
        // 100, index 31 by nothing. This comes before the missing test, so a missing index can
        // still have its stale record.
        if (stale.contains(i) && i + 70 < n)
            queue.append(recordAt(i + 70));
        if (missing.contains(i))
            continue;
        // The bad record goes in front of the good one, so a host that discards it finds the same
        // index intact right after.
        if (broken.contains(i))
            queue.append(damaged(recordAt(i)));
        if (zero.contains(i)) {
            OrvaneWaves w = model(double(i * step) + start);
            w.incidentRe = 0;
            w.incidentIm = 0;
            queue.append(encodeOrvaneRecord(w, i));
        }
        queue.append(recordAt(i));
        if (repeated.contains(i))
            queue.append(recordAt(i));
    }
}

// Returns the records asked for, preceded by bytes held back from a split answer. Fewer come when
// the unplug point is reached.
QByteArray OrvaneRegisterFake::fifoRecords(int count)
{
    ++reads;
    const QSet<int> late = faults.value(OrvaneFault::AnswersLate);
    if (!late.isEmpty())
        QThread::msleep(*late.constBegin()); // a slow measurement, on the serving thread
    const QSet<int> unplug = faults.value(OrvaneFault::UnplugMidSweep);
    const int unplugAt = unplug.isEmpty() ? -1 : *unplug.constBegin();
    QByteArray out = heldBack;
    heldBack.clear();
    for (int i = 0; i < count; ++i) {
        // The records sent are totalled over all sweeps. With the unplug at 150 and reads of 100,
        // the second read stops after 50 records.
        if (unplugAt >= 0 && sent >= unplugAt) {
            unplugWanted = true;
            break;
        }
        QByteArray record;
        if (cw) {
            // The start register is read afresh for each record, so a new frequency takes effect
            // without a new sweep; the index stays 0.
            const double hz = double(registers.value(orvane::kRegStartHz));
            record = encodeOrvaneRecord(model(hz), 0);
        } else if (!queue.isEmpty()) {
            record = queue.takeFirst();
            // Damaged records are not remembered, so what is repeated at the end is an intact one.
            if (orvane::decodeRecord(record.constData()).intact)
                lastRecord = record;
        } else {
            // Out of data: the device repeats what it sent last.
            record = lastRecord.isEmpty() ? damaged(QByteArray(orvane::kRecordBytes, '\0')) : lastRecord;
        }
        out.append(record);
        ++sent;
    }
    // The read counter has already gone up, so the first read is number 1. Two records make 64
    // bytes: 44 go out now and 20 open the next answer. The size test ensures that something is
    // sent now.
    if (faults.value(OrvaneFault::SplitAnswer).contains(reads) && out.size() > 20) {
        // The host's read times out inside a record; the rest follows later.
        heldBack = out.right(20);
        out.chop(20);
    }
    return out;
}
