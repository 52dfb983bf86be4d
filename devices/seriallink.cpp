#include "devices/seriallink.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "platform/serialpresence.h"

#include <limits>

namespace {

// A listing "long ago": the first one is allowed whatever the clock reads.
constexpr qint64 longAgoMs = std::numeric_limits<qint64>::min() / 4;

void setMessage(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void noteFatalError(SerialLink &link)
{
    if (isFatalSerialError(link.port.error()))
        link.failed = true;
}

void countEmptyRead(SerialLink &link)
{
    if (link.emptyReads < SerialLink::MaxEmptyReads)
        ++link.emptyReads;
}

// Closes a port that hung up and counts the connection as lost. Not called
// from inside the port's own signals: those hand it on through the event loop.
void closeIfHungUp(SerialLink &link)
{
    if (!link.port.isOpen() || (!link.hungUp && !serialPortHungUp(link.port.handle())))
        return;
    link.hungUp = true;
    link.failed = true;
    link.port.close();
}

// Every failed read of the port comes here, also those of the event loop's
// watch while the owner is idle: a hang-up is noted at once, and the port is
// closed once control is back in the event loop.
void watchForHangUp(SerialLink &link)
{
    QObject::connect(&link.port, &QSerialPort::errorOccurred, &link.port, [&link](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || link.hungUp || !link.port.isOpen())
            return;
        if (isFatalSerialError(error))
            link.failed = true;
        if (!serialPortHungUp(link.port.handle()))
            return;
        link.hungUp = true;
        link.failed = true;
        QMetaObject::invokeMethod(
            &link.port, [&link] { closeIfHungUp(link); }, Qt::QueuedConnection);
    });
}

// Bytes the port object already buffered count as input: waiting for the
// port to signal more would miss them. A closed port has none, and a hang-up
// ends the wait at once.
bool portHasInput(SerialLink &link, qint64 remainingMs)
{
    if (!link.port.isOpen())
        return false;
    if (link.port.bytesAvailable() > 0)
        return true;
    if (remainingMs <= 0)
        return false;
    if (link.clock->waitFor(int(remainingMs), [&link](int ms) { return link.port.waitForReadyRead(ms); }))
        return true;
    closeIfHungUp(link);
    return false;
}

} // namespace

SerialLink::SerialLink() : SerialLink(nullptr)
{
}

SerialLink::SerialLink(MonotonicClock *c, SerialPortListGate *gate)
    : clock(c ? c : MonotonicClock::system()),
      listGate(gate ? gate : SerialPortListGate::process())
{
    watchForHangUp(*this);
}

bool isFatalSerialError(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError
        || error == QSerialPort::ResourceError;
}

SerialPortListGate::SerialPortListGate(MonotonicClock *clock)
    : m_clock(clock ? clock : MonotonicClock::system()),
      m_lastMs(longAgoMs)
{
}

bool SerialPortListGate::take()
{
    const qint64 now = m_clock->nowMs();
    qint64 last = m_lastMs.load();
    // Only one link per interval gets to list the ports.
    return now - last >= SerialPortListIntervalMs && m_lastMs.compare_exchange_strong(last, now);
}

SerialPortListGate *SerialPortListGate::process()
{
    static SerialPortListGate gate;
    return &gate;
}

bool openSerialPort(SerialLink &link, const QString &name, QString *error)
{
    link.failed = false;
    link.hungUp = false;
    link.emptyReads = 0;
    link.portName = name;
    link.port.setPortName(name);
    link.port.setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    link.port.setDataBits(QSerialPort::Data8);
    link.port.setParity(QSerialPort::NoParity);
    link.port.setStopBits(QSerialPort::OneStop);
    link.port.setFlowControl(QSerialPort::NoFlowControl);
    if (!link.port.open(QIODevice::ReadWrite)) {
        setMessage(error, QStringLiteral("Cannot open %1: %2").arg(name, link.port.errorString()));
        return false;
    }
    return true;
}

void closePortIfOpen(QIODevice &device)
{
    if (device.isOpen())
        device.close();
}

void drainSerialPort(SerialLink &link)
{
    if (link.port.isOpen()) {
        link.port.waitForReadyRead(0); // let queued input reach the buffer
        link.port.readAll();
        closeIfHungUp(link);
    }
    link.pending.clear();
    noteFatalError(link);
}

QByteArray readSerialExact(SerialLink &link, int n, int timeoutMs, QString *error)
{
    n = qMax(n, 0);
    QByteArray out = link.pending.left(n);
    link.pending.remove(0, out.size());

    const qint64 start = link.clock->nowMs();
    while (out.size() < n) {
        if (!portHasInput(link, timeoutMs - (link.clock->nowMs() - start)))
            break;
        out += link.port.read(n - out.size());
    }
    if (out.size() < n)
        setMessage(error, QStringLiteral("Timeout: received %1 of %2 bytes").arg(out.size()).arg(n));
    if (out.isEmpty())
        countEmptyRead(link);
    else
        link.emptyReads = 0;
    if (out.size() < n && !link.failed)
        noteFatalError(link);
    logTraffic(false, out);
    return out;
}

QByteArray readSerialUntilPrompt(SerialLink &link, const QByteArray &terminator, int timeoutMs, QString *error)
{
    const qint64 start = link.clock->nowMs();
    for (;;) {
        const qsizetype at = link.pending.indexOf(terminator);
        if (at >= 0) {
            const QByteArray reply = link.pending.left(at);
            link.pending.remove(0, at + terminator.size());
            if (reply.isEmpty())
                countEmptyRead(link);
            else
                link.emptyReads = 0;
            logTraffic(false, reply);
            return reply;
        }
        const qint64 remaining = timeoutMs - (link.clock->nowMs() - start);
        if (remaining > 0 && link.pending.size() > SerialMaxReplyBytes) {
            setMessage(error, QStringLiteral("Response is too long (no line terminator)."));
            noteFatalError(link);
            return {};
        }
        if (remaining <= 0 || !portHasInput(link, remaining))
            break;
        link.pending += link.port.readAll();
    }
    setMessage(error, QStringLiteral("Timeout waiting for the device prompt."));
    countEmptyRead(link);
    noteFatalError(link);
    logTraffic(false, link.pending);
    return {};
}

bool serialPortVanished(SerialLink &link)
{
    if (link.failed)
        return true;
    if (isFatalSerialError(link.port.error())) {
        link.failed = true;
        return true;
    }
    if (link.emptyReads < SerialEmptyReadsBeforeListing || link.portName.isEmpty())
        return false;
    if (!link.listGate->take())
        return false;
    if (serialPortPresent(link.portName))
        return false;
    link.failed = true;
    return true;
}

bool setSerialDtr(SerialLink &link, bool on)
{
    return link.port.setDataTerminalReady(on);
}

bool setSerialRts(SerialLink &link, bool on)
{
    return link.port.setRequestToSend(on);
}
