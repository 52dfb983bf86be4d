/*
 * Speaks the Fennix module's line-based text protocol over a serial port. Short commands go
 * through exchange(), which clears old input, sends one line, skips an echo and turns an ERROR
 * answer into a message; coefficient listings have their own loop because they run over many lines
 * up to END. The public methods work with a local message and copy it to the optional error target
 * at the end. All of them share one link, so commands must follow one another, starting with
 * connectPort.
 */
#include "calibration/fennixmodule.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "devices/serialwrite.h"
#include "platform/serialportlister.h"

#include <QRegularExpression>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\n");
const QString Identify = QStringLiteral("*IDN?");
const QString ErrorAnswer = QStringLiteral("ERROR");

// Also copies an empty message, which is how success clears the caller's old text. The pointer may
// be null.
void handOver(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// fetchCoefficients searches for the words "returned ERROR" to tell a refusal from a transfer
// fault, so this wording is part of the logic.
QString returnedError(const QString &what)
{
    return QStringLiteral("Fennix returned ERROR for \"%1\".").arg(what);
}

QString notConnected()
{
    return QStringLiteral("Fennix is not connected.");
}

// Commas and white space count as one separator in any mix: "A, B  C" gives A, B and C. The static
// object compiles the pattern once.
const QRegularExpression &setSeparators()
{
    static const QRegularExpression re(QStringLiteral("[,\\s]+"));
    return re;
}

// Lines of a listing that are not data rows.
bool headerLine(const QString &line)
{
    // Affects only the point count in the log. Header lines are still collected and passed to the
    // parser.
    return line.startsWith(QLatin1Char('!')) || line.startsWith(QLatin1Char('#'))
        || line.startsWith(QLatin1String("START")) || line.startsWith(QLatin1String("OPTION"));
}

} // namespace

QStringList listFennixPorts()
{
    return listFennixPorts(qtSerialPortLister());
}

QStringList listFennixPorts(const SerialPortLister &lister)
{
    QStringList names;
    const QList<SerialPortRecord> ports = lister.ports();
    for (const SerialPortRecord &port : ports) {
        if (port.hasUsbIds(FennixVendorId, FennixProductId))
            names.append(port.portName);
    }
    // Plain text order, so "COM10" comes before "COM2".
    names.sort(Qt::CaseSensitive);
    return names;
}

void FennixModule::sleep(int ms)
{
    (clock ? clock : MonotonicClock::system())->sleepMs(ms);
}

// Opens the port, lets the module settle and asks for its identity, up to twice. Only an answer
// that starts with "Fennix" keeps the port open; otherwise it is closed again, so a failed attempt
// does not hold the port.
bool FennixModule::connectPort(const QString &portName, QString *error)
{
    QString message;
    if (!openSerialPort(link, portName, &message)) {
        handOver(error, message);
        return false;
    }
    setSerialDtr(link, true);
    setSerialRts(link, true);
    drainSerialPort(link);
    // Whatever arrives during this wait is discarded by exchange(), which drains the port again
    // before it sends.
    sleep(FennixOpenSettleMs);

    QString answer = exchange(Identify, timeouts.identifyMs, &message);
    if (answer.isEmpty()) {
        // Only silence or an error leads to a second attempt. An answer from some other device is
        // not empty and goes straight to the check below.
        sleep(FennixIdentifyRetryMs);
        drainSerialPort(link);
        QString second;
        answer = exchange(Identify, timeouts.identifyMs, &second);
        // The first attempt's text is replaced only by a newer one, so a second attempt that is
        // silent without a reason does not erase the known cause.
        if (!second.isEmpty())
            message = second;
    }

    if (answer.startsWith(QLatin1String("Fennix"), Qt::CaseInsensitive)) {
        identity = answer;
        logMessage(LogLevel::Info, QStringLiteral("Fennix connected: %1").arg(answer));
        handOver(error, message); // a failed first attempt's text stands
        return true;
    }
    if (!answer.isEmpty())
        message = QStringLiteral("Not a Fennix device (*IDN? = \"%1\").").arg(answer);
    else if (message.isEmpty())
        message = QStringLiteral("no answer to *IDN?");
    close();
    handOver(error, message);
    return false;
}

// Clearing hungUp is what makes attached() false after a hang-up, so that later commands report
// that the module is not connected.
void FennixModule::close()
{
    closePortIfOpen(link.port);
    link.pending.clear();
    link.hungUp = false;
}

bool FennixModule::attached() const
{
    // A port the link closed on a hang-up still belongs to the module: its
    // commands fail as the read that met the hang-up did, until close().
    return link.port.isOpen() || link.hungUp;
}

QByteArray FennixModule::readLine(int timeoutMs, QString *error)
{
    QString message;
    const QByteArray line = readSerialUntilPrompt(link, LineEnd, timeoutMs, &message);
    handOver(error, message);
    return line;
}

QString FennixModule::command(const QString &text, int timeoutMs, QString *error)
{
    QString message;
    const QString answer = exchange(text, timeoutMs, &message);
    handOver(error, message);
    return answer;
}

// Needs a valid `message`, unlike the public methods. An empty answer alone is no proof of
// failure; callers must look at the message as well.
QString FennixModule::exchange(const QString &text, int timeoutMs, QString *message)
{
    message->clear();
    if (!attached()) {
        *message = notConnected();
        return {};
    }
    // Late bytes of an earlier answer would otherwise be read as the answer to this command.
    drainSerialPort(link);
    writeSerialCommand(link, (text + QStringLiteral("\r\n")).toLatin1());
    QString answer = QString::fromLatin1(readLine(timeoutMs, message)).trimmed();
    // A module with echo sends the command back first. Only one such line is skipped, so the next
    // line is the answer whatever it holds.
    if (message->isEmpty() && answer == text)
        answer = QString::fromLatin1(readLine(timeoutMs, message)).trimmed();
    const QString note = message->isEmpty() ? QString() : QStringLiteral("  [%1]").arg(*message);
    logMessage(LogLevel::Info, QStringLiteral("Fennix cmd \"%1\" -> \"%2\"%3").arg(text, answer.left(60), note));
    if (answer == ErrorAnswer) {
        *message = returnedError(text);
        return {};
    }
    return answer;
}

bool FennixModule::listCoefficientSets(QStringList *out, QString *error)
{
    QString message;
    const QString answer = exchange(QStringLiteral(":COEFFicient:LIST?"), timeouts.listMs, &message);
    // The target is written only on success. An empty answer without an error is a success with an
    // empty list.
    handOver(error, message);
    if (!message.isEmpty())
        return false;
    if (out)
        *out = answer.split(setSeparators(), Qt::SkipEmptyParts);
    return true;
}

bool FennixModule::readCoefficients(const QString &set, const QString &standard, FennixCoefficients *out,
                                    QString *error)
{
    QString message;
    const bool ok = readListing(set, standard, out, &message);
    // On success the caller's text is emptied even if something was left in the message.
    handOver(error, ok ? QString() : message);
    return ok;
}

// Collects lines until END and parses them only then, so a stream that breaks off yields a failure
// and no partial table. The timeout applies to each line, not to the listing as a whole.
bool FennixModule::readListing(const QString &set, const QString &standard, FennixCoefficients *out, QString *message)
{
    if (!attached()) {
        *message = notConnected();
        return false;
    }
    const QString text = QStringLiteral(":COEFF:GET? %1 %2").arg(set, standard);
    drainSerialPort(link);
    writeSerialCommand(link, (text + QStringLiteral("\r\n")).toLatin1());
    logMessage(LogLevel::Info, QStringLiteral("Fennix: reading %1 from set %2 ...").arg(standard, set));

    QStringList lines;
    int dataLines = 0;
    int received = 0; // lines read after the command, END excepted
    for (;;) {
        QString readError;
        const QByteArray raw = readSerialUntilPrompt(link, LineEnd, timeouts.coefficientLineMs, &readError);
        if (!readError.isEmpty()) {
            logMessage(LogLevel::Warning,
                       QStringLiteral("Fennix: stream stopped after %1 points for %2 (%3)")
                           .arg(QString::number(dataLines), standard, readError));
            *message = readError;
            return false;
        }
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line == QLatin1String("END")) {
            // Removes anything sent after END so that it does not reach the next command.
            drainSerialPort(link);
            if (!parseFennixCoefficientRows(lines, standard, out, message))
                return false;
            logMessage(
                LogLevel::Info,
                QStringLiteral("Fennix: read %1 points for %2").arg(QString::number(out->freqs.size()), standard));
            return true;
        }
        // A refusal comes as a single ERROR line with no END after it, so waiting for more would
        // only run into the timeout.
        if (line == ErrorAnswer) {
            *message = returnedError(standard);
            return false;
        }
        // A module that never ends its listing must not hold the caller forever;
        // skipped blank and echo lines count too.
        if (received >= timeouts.maxListingLines) {
            *message = QStringLiteral("Fennix listing for %1 has no END after %2 lines.")
                           .arg(standard, QString::number(received));
            logMessage(LogLevel::Warning, *message);
            return false;
        }
        // Counted after the limit test, and END is tested earlier still: with a limit of 3, three
        // lines followed by END are accepted, while a fourth other line fails.
        ++received;
        if (line.isEmpty() || line.compare(text, Qt::CaseInsensitive) == 0)
            continue;
        lines.append(line);
        if (!headerLine(line))
            ++dataLines;
    }
}

// Retries a failed read once after a pause. `out` may be used only when this returns true.
bool FennixModule::fetchCoefficients(const QString &set, const QString &standard, FennixCoefficients *out,
                                     QString *error)
{
    QString first;
    if (readCoefficients(set, standard, out, &first)) {
        handOver(error, QString());
        return true;
    }
    // The module answered and refused, so asking again is skipped. Timeouts and parsing faults go
    // on to the second attempt.
    if (first.contains(QLatin1String("returned ERROR"))) {
        handOver(error, first);
        return false;
    }
    sleep(FennixRetryMs);
    QString second;
    const bool ok = readCoefficients(set, standard, out, &second);
    handOver(error, second);
    return ok;
}

// Sends the setting and then asks the port for its state, since the answer to the command does not
// show that the relay moved. A mismatch leads to one repeat; a second mismatch is an error.
bool FennixModule::setPortStandard(int port, const QString &standard, int partner, QString *error)
{
    const QString upper = standard.toUpper();
    const bool through = upper == QLatin1String("THROUGH");
    QString text = QStringLiteral(":PORT %1 %2").arg(QString::number(port), upper);
    QString expected = upper;
    // Port 1 with partner 2 sends ":PORT 1 THROUGH 2" and expects the state "THROUGH 2". With
    // partner 0 the bare name is sent and expected.
    if (through && partner > 0) {
        text += QStringLiteral(" %1").arg(partner);
        expected = QStringLiteral("THROUGH %1").arg(partner);
    }

    QString message;
    const QString answer = exchange(text, timeouts.setPortMs, &message);
    // Silence with an error text ends the call here. An empty answer without one goes on, and the
    // state query decides.
    if (answer.isEmpty() && !message.isEmpty()) {
        handOver(error, message);
        return false;
    }
    const QString query = QStringLiteral(":PORT? %1").arg(port);
    bool resent = false;
    // Runs at most twice: `resent` turns the second mismatch into a failure.
    for (;;) {
        QString queryError; // an unanswered query counts as switched
        const QString state = exchange(query, timeouts.queryPortMs, &queryError);
        if (state.isEmpty() || fennixPortStateMatches(state, expected))
            break;
        if (resent) {
            handOver(error,
                     QStringLiteral("Fennix port %1 reports \"%2\" after setting %3.")
                         .arg(QString::number(port), state, expected));
            return false;
        }
        sleep(FennixRetryMs);
        // The answer to the repeat is ignored because the next query judges the outcome.
        exchange(text, timeouts.setPortMs, &message);
        resent = true;
    }
    handOver(error, QString());
    return true;
}

// Sets the four ports to NONE in turn and stops at the first failure, so the ports after it keep
// their state and the text names the first cause.
bool FennixModule::releasePorts(QString *error)
{
    QString message;
    for (int port = 1; port <= 4; ++port) {
        exchange(QStringLiteral(":PORT %1 NONE").arg(port), timeouts.releaseMs, &message);
        if (!message.isEmpty())
            break;
    }
    handOver(error, message);
    return message.isEmpty();
}
