/*
 * Plays a calibration module that is driven by text commands. Bytes enter through consume, which
 * cuts them into lines, records each command and collects the replies from answer. Scripted rules
 * are tried first, then the built-in commands for identity, coefficient tables and port switching.
 * Every port keeps both the state it was told to take and the one its contacts still have, so a
 * test can tell a commanded switch from a completed one.
 */
#include "tests/support/fennixmodulefake.h"

#include "core/monotonicclock.h"

#include <QRegularExpression>
#include <limits>

namespace {

QByteArray line(const QString &text)
{
    return text.toLatin1() + '\n';
}

// Seventeen significant digits let a double survive the trip through text unchanged.
QString number(double v)
{
    return QString::number(v, 'g', 17);
}

QString stateText(const FennixPortState &s)
{
    return s.partner > 0 ? QStringLiteral("%1 %2").arg(s.standard).arg(s.partner) : s.standard;
}

} // namespace

// Without a clock the time stays at 0, so switches take effect at once only while the relay delay
// is 0.
FennixModuleFake::FennixModuleFake(MonotonicClock *c) : clock(c)
{
}

void FennixModuleFake::setIdentity(const QString &answer)
{
    QMutexLocker lock(&mutex);
    identity = answer;
}

void FennixModuleFake::setEcho(bool on)
{
    QMutexLocker lock(&mutex);
    echo = on;
}

void FennixModuleFake::setIgnoredIdentify(int count)
{
    QMutexLocker lock(&mutex);
    ignoredIdentify = count;
}

void FennixModuleFake::setSetListAnswer(const QString &answer)
{
    QMutexLocker lock(&mutex);
    setListAnswer = answer;
}

void FennixModuleFake::setTable(const QString &set, const QString &name, const QStringList &lines)
{
    QMutexLocker lock(&mutex);
    // Keeps the names unique and in the order they were first added, which is the order the set
    // list is answered in.
    if (!setNames.contains(set))
        setNames.append(set);
    tables.insert(set + QLatin1Char('/') + name, lines);
}

void FennixModuleFake::setListingEnds(bool on)
{
    QMutexLocker lock(&mutex);
    listingEnds = on;
}

void FennixModuleFake::setAnswer(const QString &prefix, FennixReply reply)
{
    QMutexLocker lock(&mutex);
    // The newest rule goes first and wins over older ones. Matching is by prefix and
    // case-sensitive, so a rule for ":PORT" also catches ":PORT?".
    rules.prepend({prefix, reply});
}

void FennixModuleFake::setReadBack(const QString &answer)
{
    QMutexLocker lock(&mutex);
    readBack = answer;
}

void FennixModuleFake::setRelaysStuck(bool on)
{
    QMutexLocker lock(&mutex);
    stuck = on;
}

void FennixModuleFake::setRelayDelayMs(int ms)
{
    QMutexLocker lock(&mutex);
    relayDelayMs = ms;
}

QStringList FennixModuleFake::commands() const
{
    QMutexLocker lock(&mutex);
    return detached(received);
}

int FennixModuleFake::count(const QString &prefix) const
{
    QMutexLocker lock(&mutex);
    int n = 0;
    for (const QString &c : received)
        n += c.startsWith(prefix) ? 1 : 0;
    return n;
}

FennixPortState FennixModuleFake::commanded(int port) const
{
    QMutexLocker lock(&mutex);
    return port >= 1 && port <= 4 ? relays[port].after : FennixPortState();
}

FennixPortState FennixModuleFake::connected(int port) const
{
    QMutexLocker lock(&mutex);
    return relayState(port);
}

// Takes no lock, so that connected can call it while holding the mutex. A switch commanded at 100
// ms with a delay of 20 is due at 120: at 119 the old state is returned, at 120 the new one.
FennixPortState FennixModuleFake::relayState(int port) const
{
    if (port < 1 || port > 4)
        return {};
    const Relay &r = relays[port];
    return nowMs() < r.dueMs ? r.before : r.after;
}

qint64 FennixModuleFake::nowMs() const
{
    return clock ? clock->nowMs() : 0;
}

QStringList FennixModuleFake::riListing(const FennixCoefficients &table)
{
    QStringList out;
    const QList<std::complex<double>> *columns[] = {&table.s11, &table.s21, &table.s12, &table.s22};
    for (qsizetype i = 0; i < table.freqs.size(); ++i) {
        QStringList row{number(table.freqs[i])};
        for (const auto *c : columns) {
            // A column with no value for this row is left out. A table with only s11 therefore
            // gives three numbers per row, a full one nine.
            if (i < c->size())
                row << number(c->at(i).real()) << number(c->at(i).imag());
        }
        out.append(row.join(QLatin1Char(' ')));
    }
    return out;
}

// An unfinished line waits in the input buffer for the next call, so a command may arrive in
// pieces. Commands are recorded before they are answered, which means ignored ones are counted
// too. After an unplug rule the replies so far are returned and later lines stay unread.
QByteArray FennixModuleFake::consume(const QByteArray &bytes)
{
    input.append(bytes);
    QByteArray out;
    int lf;
    while ((lf = input.indexOf('\n')) >= 0) {
        QByteArray raw = input.left(lf);
        input.remove(0, lf + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString text = QString::fromLatin1(raw).trimmed();
        if (text.isEmpty())
            continue;
        received.append(text);
        if (echo)
            out += raw + "\r\n";
        out += answer(text);
        if (unplugWanted)
            return out;
    }
    return out;
}

QByteArray FennixModuleFake::answer(const QString &text)
{
    for (const auto &rule : std::as_const(rules)) {
        if (!text.startsWith(rule.first))
            continue;
        switch (rule.second) {
        case FennixReply::Error:
            return line(QStringLiteral("ERROR"));
        case FennixReply::Blank:
            return line(QString());
        case FennixReply::Unplug:
            unplugWanted = true;
            return {};
        case FennixReply::Silent:
            return {};
        }
    }
    // Only the verb is made upper case. Set and table names keep their case and must match
    // setTable exactly.
    const QStringList args = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString verb = args.value(0).toUpper();
    if (verb == QLatin1String("*IDN?")) {
        if (ignoredIdentify > 0) {
            --ignoredIdentify;
            return {};
        }
        return line(identity);
    }
    if (verb == QLatin1String(":COEFFICIENT:LIST?"))
        return line(setListAnswer.isEmpty() ? setNames.join(QLatin1Char(',')) : setListAnswer);
    if (verb == QLatin1String(":COEFF:GET?"))
        return listing(args);
    if (verb == QLatin1String(":PORT"))
        return switchPort(args);
    if (verb == QLatin1String(":PORT?")) {
        const int port = args.value(1).toInt();
        if (port < 1 || port > 4)
            return line(QStringLiteral("ERROR"));
        // Reports the commanded state, even while the contacts are still moving or stuck. Only
        // connected shows where they really are.
        return line(readBack.isEmpty() ? stateText(relays[port].after) : readBack);
    }
    return line(QStringLiteral("ERROR"));
}

QByteArray FennixModuleFake::listing(const QStringList &args)
{
    const auto it = tables.constFind(args.value(1) + QLatin1Char('/') + args.value(2));
    if (args.size() != 3 || it == tables.constEnd())
        return line(QStringLiteral("ERROR"));
    QByteArray out;
    for (const QString &l : *it)
        out += line(l);
    if (listingEnds)
        out += line(QStringLiteral("END"));
    return out;
}

QByteArray FennixModuleFake::switchPort(const QStringList &args)
{
    const int port = args.value(1).toInt();
    const QString standard = args.value(2).toUpper();
    static const QStringList known{QStringLiteral("OPEN"), QStringLiteral("SHORT"), QStringLiteral("LOAD"),
                                   QStringLiteral("THROUGH"), QStringLiteral("NONE")};
    if (port < 1 || port > 4 || !known.contains(standard))
        return line(QStringLiteral("ERROR"));
    Relay &r = relays[port];
    // The partner port counts only for THROUGH, so ":PORT 1 THROUGH 2" stores partner 2. Only the
    // relay entry of port 1 changes.
    const FennixPortState wanted{standard, standard == QLatin1String("THROUGH") ? args.value(3).toInt() : 0};
    if (stuck) {
        // Read-back agrees, the contacts do not move.
        r.before = relayState(port);
        r.after = wanted;
        // A due time that is never reached keeps the contacts in the old state. Turning the fault
        // off does not free them; the next switch command does.
        r.dueMs = std::numeric_limits<qint64>::max();
        return line(QStringLiteral("OK"));
    }
    // Must be read before the next two lines overwrite the relay. If a second command comes while
    // the first is still pending, the contacts go from the original state straight to the second
    // one.
    r.before = relayState(port);
    r.after = wanted;
    r.dueMs = nowMs() + relayDelayMs;
    return line(QStringLiteral("OK"));
}
