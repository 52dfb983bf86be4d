// A serial port (115200 baud, 8N1, no flow control) with a read-ahead buffer
// and a memory of fatal failures, shared by the serial analyser drivers and the
// Fennix client. A link is used by one thread at a time, the one that created
// it (its port's thread).
//
// A port that hangs up (the cable is pulled) is closed by the link, whether it
// was reading or idle: a hung-up descriptor never stops reporting itself
// readable, and an event loop watching it would spin. The link then counts
// as failed, and its reads fail at once with their usual messages.
#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QtGlobal>

#include <atomic>

class MonotonicClock;

// Lets the links that share it read the system's port list at most once per
// SerialPortListIntervalMs of its clock, one link per interval. Thread-safe.
class SerialPortListGate {
public:
    // Null clock: the system clock.
    explicit SerialPortListGate(MonotonicClock *clock = nullptr);
    // True when the caller may read the list now; the interval starts again.
    bool take();
    // The gate of the whole process, on the system clock.
    static SerialPortListGate *process();

private:
    MonotonicClock *m_clock;
    std::atomic<qint64> m_lastMs;
};

struct SerialLink {
    SerialLink();
    // The clock measures the read time-outs; null: the system clock. The gate
    // rations the port list of the vanished test; null: the process's gate.
    explicit SerialLink(MonotonicClock *clock, SerialPortListGate *listGate = nullptr);
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    QSerialPort port;
    QString portName;             // as given to openSerialPort, for the vanished test
    QByteArray pending;           // read from the port, not yet consumed
    bool failed = false;          // fatal error seen or port gone; cleared only by openSerialPort
    bool hungUp = false;          // the link closed the port on a hang-up; cleared by openSerialPort
                                  // (and by an owner that closes the port itself)
    int emptyReads = 0;           // consecutive reads that delivered nothing, at most MaxEmptyReads
    MonotonicClock *clock;        // never null
    SerialPortListGate *listGate; // never null

    static constexpr int MaxEmptyReads = 1000;
};

// Replies longer than this without their terminator are refused.
constexpr int SerialMaxReplyBytes = 0x100000;
// The port list is read at most this often by the links of one gate.
constexpr qint64 SerialPortListIntervalMs = 500;
// Consecutive empty reads before the port list is consulted.
constexpr int SerialEmptyReadsBeforeListing = 3;

bool openSerialPort(SerialLink &link, const QString &name, QString *error);
void closePortIfOpen(QIODevice &device);
void drainSerialPort(SerialLink &link);
// Up to n bytes, fewer on time-out (with "Timeout: received %1 of %2 bytes").
QByteArray readSerialExact(SerialLink &link, int n, int timeoutMs, QString *error);
// The bytes before the next terminator; empty on time-out or an overlong reply.
QByteArray readSerialUntilPrompt(SerialLink &link, const QByteArray &terminator, int timeoutMs, QString *error);
bool serialPortVanished(SerialLink &link);
bool setSerialDtr(SerialLink &link, bool on);
bool setSerialRts(SerialLink &link, bool on);

// True for the port errors that mean the device is gone or unusable.
bool isFatalSerialError(QSerialPort::SerialPortError error);
