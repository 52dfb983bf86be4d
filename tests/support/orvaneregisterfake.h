// An Orvane analyser at the byte level: the register commands, the identity
// registers, a measurement FIFO of 32-byte records built from a model the test
// chooses, the screen capture and the serial bootloader, with switchable
// faults. Runs on the serving thread of its pseudo-terminal.
#pragma once

#include "core/sweeppoint.h"
#include "tests/support/serialprotocolfake.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <functional>

// The three waves of one FIFO record, as the device's signed 32-bit parts.
struct OrvaneWaves {
    qint32 incidentRe = 1;
    qint32 incidentIm = 0;
    qint32 reflectedRe = 0;
    qint32 reflectedIm = 0;
    qint32 transmittedRe = 0;
    qint32 transmittedIm = 0;
};

using OrvaneModel = std::function<OrvaneWaves(double hz)>;

// A smooth default model: the waves change with the frequency.
OrvaneWaves defaultOrvaneModel(double hz);
// The record bytes for the waves at an index, with the device's checksum.
QByteArray encodeOrvaneRecord(const OrvaneWaves &waves, int index);
// The point a driver must make of the waves at a frequency.
SweepPoint orvanePointOf(const OrvaneWaves &waves, double hz);

enum class OrvaneFault {
    NoReply,         // answers nothing at all
    WrongIndicate,   // answers INDICATE with 'x'
    DamagedRecords,  // the given indices come first with a broken checksum
    ZeroIncident,    // the given indices come first with a zero incident wave
    StaleRecords,    // before each given index a record 70 indices ahead
    RepeatedRecords, // the given indices are sent twice
    MissingRecords,  // the given indices never come
    UnplugMidSweep,  // the port is pulled after the given number of records
    RejectChunk,     // the bootloader answers the given chunk number with '0'
    AnswersLate,     // every FIFO read is answered after the given milliseconds
    SplitAnswer,     // the given FIFO reads (from 1) end 20 bytes short; those
                     // bytes come in front of the next answer
};

class OrvaneRegisterFake : public SerialProtocolFake {
public:
    OrvaneRegisterFake();

    // Identity: variant, hardware revision, firmware major (255 = bootloader).
    void setIdentity(int variant, int hwRevision, int fwMajor, int fwMinor = 0, int protocol = 1);
    void setModel(OrvaneModel model);
    void setBatteryMillivolts(int mv);
    void setSerialWords(quint32 w0, quint32 w1, quint32 w2);
    // The screen sent after a capture request: header fields and pixel bytes.
    void setScreen(int width, int height, int bitsPerPixel, const QByteArray &pixels);
    void inject(OrvaneFault fault, const QList<int> &where = {});

    QList<QByteArray> commands() const; // every complete command received
    quint64 registerValue(int reg) const;
    int writesTo(int reg) const;
    QByteArray flashed() const; // the bytes of all accepted chunks
    int resetValue() const;     // byte written to the reset register, -1 none
    int fifoReads() const;
    int recordsSent() const;

protected:
    QByteArray consume(const QByteArray &bytes) override;

private:
    int commandLength() const;
    QByteArray execute(const QByteArray &command);
    QByteArray readRegister(int reg, int width) const;
    void writeRegister(int reg, quint64 value);
    void startSweep();
    QByteArray fifoRecords(int count);

    QByteArray input;
    QList<QByteArray> received;
    QMap<int, quint64> registers;
    QMap<int, int> writeCounts;
    QMap<OrvaneFault, QSet<int>> faults;
    OrvaneModel model;
    QList<QByteArray> queue;
    QByteArray lastRecord;
    QByteArray heldBack; // the end of a split answer
    QByteArray screen;
    QByteArray flash;
    bool cw = false;
    bool chunkPending = false;
    bool chunkRejected = false;
    int chunks = 0;
    int reset = -1;
    int reads = 0;
    int sent = 0;
};
