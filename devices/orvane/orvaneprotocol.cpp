/*
 * Builds the byte strings sent to the board and decodes what comes back. The write and FIFO
 * builders start from readCommand, which lays down command byte and register, and then append
 * their payload. Decoding goes the other way: decodeRecord pulls integers out of a raw record and
 * runs recordChecksum over it, while batteryVolts and parseScreenHeader go through littleEndian.
 * Nothing is kept between calls.
 */
#include "devices/orvane/orvaneprotocol.h"

#include <QtEndian>

namespace orvane {

namespace {

qint32 int32At(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

std::complex<double> complexAt(const char *p)
{
    // Real part first, imaginary part 4 bytes on; the caller must supply 8 readable bytes.
    return {double(int32At(p)), double(int32At(p + 4))};
}

} // namespace

QByteArray syncBytes()
{
    return QByteArray(kSyncCount, char(kSyncByte));
}

QByteArray readCommand(uint8_t op, uint8_t reg)
{
    QByteArray command;
    command.append(char(op));
    command.append(char(reg));
    return command;
}

// Width 2, register 0x20 and value 0x0102 give 21 20 02 01. A width other than 2, 4 or 8 is sent
// as a one-byte write.
QByteArray writeCommand(int width, uint8_t reg, uint64_t value)
{
    uint8_t op = kWrite1;
    switch (width) {
    case 2:
        op = kWrite2;
        break;
    case 4:
        op = kWrite4;
        break;
    case 8:
        op = kWrite8;
        break;
    default:
        width = 1;
        break;
    }
    QByteArray command = readCommand(op, reg);
    for (int i = 0; i < width; ++i)
        command.append(char((value >> (8 * i)) & 0xFF));
    return command;
}

QByteArray fifoReadCommand(uint8_t reg, int count)
{
    QByteArray command = readCommand(kFifoRead, reg);
    // The count travels in one byte, so 256 would go out as 0; callers must stay within 255.
    command.append(char(count & 0xFF));
    return command;
}

QByteArray fifoWriteCommand(uint8_t reg, const QByteArray &data)
{
    QByteArray command = readCommand(kFifoWrite, reg);
    command.append(char(data.size() & 0xFF));
    command.append(data);
    return command;
}

bool writeRefused(const QByteArray &command, QString *error)
{
    if (command.size() < 2)
        return false;
    const uint8_t op = uint8_t(command.at(0));
    const uint8_t reg = uint8_t(command.at(1));
    bool refused = op == kFifoWrite;
    // The range test relies on the four write opcodes being consecutive, 0x20 to 0x23.
    if (op >= kWrite1 && op <= kWrite8) {
        const bool bootloaderRegister = reg >= 0xE0 && reg <= 0xEF && reg != kRegScreenCapture;
        const bool refusedDataMode =
            reg == kRegDataMode && command.size() > 2 && uint8_t(command.at(2)) == kDataModeRefused;
        refused = bootloaderRegister || refusedDataMode;
    }
    if (refused && error)
        *error = QStringLiteral("Refusing to write protected register 0x%1.").arg(reg, 0, 16);
    return refused;
}

uint8_t recordChecksum(const char *record)
{
    // Each step mixes the running value with its own shifted copy before the data byte: from 0x46,
    // a first byte of 0 gives 0x46 ^ 0x8D = 0xCB.
    uint8_t s = 0x46;
    for (int i = 0; i < kRecordChecksumOffset; ++i)
        s = uint8_t((s ^ uint8_t((s << 1) | 1)) ^ uint8_t(record[i]));
    return s;
}

Record decodeRecord(const char *record)
{
    Record r;
    r.incident = complexAt(record);
    r.reflected = complexAt(record + 8);
    r.transmitted = complexAt(record + 16);
    r.index = qFromLittleEndian<quint16>(record + kRecordIndexOffset);
    r.checksum = uint8_t(record[kRecordChecksumOffset]);
    r.intact = recordChecksum(record) == r.checksum;
    return r;
}

uint32_t littleEndian(const QByteArray &bytes)
{
    uint32_t value = 0;
    // Missing high bytes count as 0 and bytes past the fourth are ignored: 68 10 gives 0x1068,
    // which batteryVolts turns into 4.2.
    for (int i = 0; i < bytes.size() && i < 4; ++i)
        value |= uint32_t(uint8_t(bytes.at(i))) << (8 * i);
    return value;
}

QString serialNumberText(uint32_t w0, uint32_t w1, uint32_t w2)
{
    if (w0 == 0 && w1 == 0 && w2 == 0)
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(w0, 8, 16, QLatin1Char('0'))
        .arg(w1, 8, 16, QLatin1Char('0'))
        .arg(w2, 8, 16, QLatin1Char('0'));
}

double batteryVolts(const QByteArray &reply)
{
    if (reply.size() < 2)
        return 0.0;
    return double(littleEndian(reply.left(2))) / 1000.0;
}

bool parseScreenHeader(const QByteArray &header, int *width, int *height, QString *error)
{
    // A short header fails without a message; the sizes are written only once both later checks
    // pass.
    if (header.size() < kScreenHeaderBytes)
        return false;
    const int w = int(littleEndian(header.mid(0, 2)));
    const int h = int(littleEndian(header.mid(2, 2)));
    const int bits = uint8_t(header.at(4));
    if (bits != 16) {
        if (error)
            *error = QStringLiteral("Unsupported screenshot pixel format: %1 bits").arg(bits);
        return false;
    }
    if (w == 0 || h == 0 || w > kMaxScreenSide || h > kMaxScreenSide) {
        if (error)
            *error = QStringLiteral("Unexpected screenshot size %1\u00d7%2").arg(w).arg(h);
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

QString flashChunkRejectedMessage(int offset, const QByteArray &reply)
{
    const QString got = reply.isEmpty() ? QStringLiteral("none") : QString::number(uint8_t(reply.at(0)), 16);
    return QStringLiteral("The bootloader rejected the chunk at offset %1 (got 0x%2).").arg(offset).arg(got);
}

} // namespace orvane
