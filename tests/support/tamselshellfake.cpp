/*
 * Plays the analyser's side of a serial text dialogue. Incoming bytes gather in a buffer;
 * consume() cuts them at carriage returns, echoes each command, has answer() build the reply and
 * then adds the prompt. A scan or sweep stores the frequency grid that later "frequencies" and
 * "data" commands read, so those two depend on the sweep sent before them. Faults act at fixed
 * points on this path through two flags, one holding back the prompt and one pulling the port
 * after it. The setters and queries take the mutex around the state they share with the dialogue.
 */
#include "tests/support/tamselshellfake.h"

#include <QRegularExpression>
#include <cmath>

namespace {

const QByteArray prompt = QByteArrayLiteral("ch> ");

QByteArray number(double value)
{
    // Seventeen significant digits let the reader get back exactly the same double, so a test can
    // compare values without rounding.
    return QByteArray::number(value, 'g', 17);
}

QByteArray pair(std::complex<double> v)
{
    return number(v.real()) + ' ' + number(v.imag());
}

} // namespace

std::pair<std::complex<double>, std::complex<double>> defaultTamselModel(double hz)
{
    // At 100 MHz x is 1, which gives S11 a magnitude of 0.45 at -1 rad and S21 about 0.452 at -2
    // rad. The two differ in size and phase, so a mix-up shows.
    const double x = hz / 1e8;
    return {std::polar(0.9 / (1 + x), -x), std::polar(0.5 * std::exp(-x / 10), -2 * x)};
}

TamselShellFake::TamselShellFake()
    : info(QStringLiteral("Board: Tamsel-Q7\nVersion: 0.7.1\nBuild time: today")),
      version(QStringLiteral("0.7.1")),
      battery(QStringLiteral("4120 mV")),
      model(defaultTamselModel)
{
}

void TamselShellFake::setInfo(const QString &text)
{
    QMutexLocker lock(&mutex);
    info = text;
}

void TamselShellFake::setVersion(const QString &text)
{
    QMutexLocker lock(&mutex);
    version = text;
}

void TamselShellFake::setBandwidth(int baseRateHz, int code)
{
    QMutexLocker lock(&mutex);
    baseRate = baseRateHz;
    // The code is a divider less one: a base rate of 8000 with code 7 gives 1000 Hz.
    ifHz = baseRateHz > 0 ? baseRateHz / (code + 1) : 0;
}

void TamselShellFake::setBandwidthReply(const QString &text)
{
    QMutexLocker lock(&mutex);
    bandwidthReply = text;
}

void TamselShellFake::setBatteryReply(const QString &text)
{
    QMutexLocker lock(&mutex);
    battery = text;
}

void TamselShellFake::setModel(TamselModel m)
{
    QMutexLocker lock(&mutex);
    model = std::move(m);
}

void TamselShellFake::setScreen(TamselScreen kind, QSize size)
{
    QMutexLocker lock(&mutex);
    screenKind = kind;
    screenSize = size;
}

void TamselShellFake::setFault(TamselFault f)
{
    QMutexLocker lock(&mutex);
    fault = f;
}

QStringList TamselShellFake::lines() const
{
    QMutexLocker lock(&mutex);
    return detached(received);
}

QStringList TamselShellFake::linesStartingWith(const QString &word) const
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const QString &line : received) {
        // The added space keeps a longer verb that merely starts with the word out of the list.
        if (line == word || line.startsWith(word + QLatin1Char(' ')))
            out.append(line);
    }
    return out;
}

int TamselShellFake::bandwidthHz() const
{
    QMutexLocker lock(&mutex);
    return ifHz;
}

bool TamselShellFake::paused() const
{
    QMutexLocker lock(&mutex);
    return isPaused;
}

QByteArray TamselShellFake::screenPixels(QSize size)
{
    QByteArray pixels;
    const int count = size.width() * size.height();
    pixels.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        // The product wraps in 32 bits and its upper half becomes the pixel: index 1 gives 0x9E37,
        // sent as 9E and then 37. Neighbouring pixels thus differ, and swapped bytes or a shifted
        // row show up.
        const quint16 v = quint16(i * 2654435761u >> 16);
        pixels.append(char(v >> 8));
        pixels.append(char(v & 0xFF));
    }
    return pixels;
}

QByteArray TamselShellFake::consume(const QByteArray &bytes)
{
    if (unplugWanted)
        return {}; // the cable is being pulled: nothing more gets through
    input.append(bytes);
    QByteArray out;
    int cr;
    // A command may arrive in pieces; whatever follows the last carriage return stays in the
    // buffer for the next call.
    while ((cr = input.indexOf('\r')) >= 0) {
        QByteArray raw = input.left(cr);
        input.remove(0, cr + 1);
        raw.replace('\0', QByteArray()).replace('\n', QByteArray());
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty())
            continue; // the line editor swallows empty lines and stray bytes
        // Recorded before the fault is looked at, so a test can see what was sent even to a silent
        // device.
        received.append(line);
        if (fault == TamselFault::NoReply)
            continue;
        out += raw + "\r\n";
        // Cleared for each command, since answer() sets it for a single reply.
        withholdPrompt = false;
        out += answer(line.trimmed());
        // Pulled while answering: the echo still goes out, but no prompt follows.
        if (unplugWanted)
            return out;
        if (fault != TamselFault::NoPrompt && !withholdPrompt)
            out += prompt;
        // Acts only after the prompt was added, so the driver sees a complete first reply and
        // loses the port before the next one.
        if (pullAfterPrompt) {
            pullAfterPrompt = false;
            unplugWanted = true;
            return out;
        }
    }
    return out;
}

QByteArray TamselShellFake::answer(const QString &line)
{
    const QStringList args = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString verb = args.value(0);
    if (verb == QLatin1String("info"))
        return info.toUtf8().replace("\n", "\r\n") + "\r\n";
    if (verb == QLatin1String("version"))
        return version.toUtf8() + "\r\n";
    if (verb == QLatin1String("bandwidth")) {
        // A reply set by the test goes before the computed one, but only for the query; setting a
        // value still works.
        if (args.size() == 1 && !bandwidthReply.isEmpty())
            return bandwidthReply.toUtf8() + "\r\n";
        if (args.size() == 1 && baseRate <= 0)
            return "usage: bandwidth {0-255}\r\n"; // older firmware does not say
        // Turns the divider back into its code: 8000 / 1000 - 1 reports 7.
        if (args.size() == 1)
            return QStringLiteral("bandwidth %1 (%2Hz)\r\n").arg(baseRate / ifHz - 1).arg(ifHz).toUtf8();
        // With a second argument the first is taken as hertz, otherwise as a divider code.
        if (args.size() >= 3)
            ifHz = args.at(1).toInt();
        else
            ifHz = baseRate / (args.at(1).toInt() + 1);
        return {};
    }
    if (verb == QLatin1String("pause") || verb == QLatin1String("resume")) {
        isPaused = verb == QLatin1String("pause");
        return {};
    }
    if (verb == QLatin1String("scan") || verb == QLatin1String("sweep")) {
        if (fault == TamselFault::UnplugMidSweep) {
            unplugWanted = true;
            return {};
        }
        // The first command of a sweep: the grid scan, or the scan without a mask.
        const bool first = args.size() < 5 || args.at(4) == QLatin1String("0b001");
        if (fault == TamselFault::UnplugBetweenScans && first)
            pullAfterPrompt = true;
        // The rows are still sent; only the prompt that would end them is missing.
        if (fault == TamselFault::SilentData && !first)
            withholdPrompt = true;
        return sweepRows(args);
    }
    if (verb == QLatin1String("frequencies")) {
        QByteArray out;
        // With fewer than two grid points the count is not positive and the loop sends nothing.
        const int count = fault == TamselFault::ShortFrequencies ? int(grid.size()) - 2 : int(grid.size());
        for (int i = 0; i < count; ++i)
            out += QByteArray::number(grid.at(i)) + "\r\n";
        return out;
    }
    if (verb == QLatin1String("data") && args.size() == 2) {
        if (fault == TamselFault::SilentData)
            withholdPrompt = true;
        QByteArray out;
        const bool s21 = args.at(1) == QLatin1String("1");
        for (qint64 f : grid) {
            const auto v = model(double(f));
            out += pair(s21 ? v.second : v.first) + "\r\n";
        }
        return out;
    }
    if (verb == QLatin1String("vbat"))
        return battery.toUtf8() + "\r\n";
    if (verb == QLatin1String("time") || verb == QLatin1String("power"))
        return {};
    if (verb == QLatin1String("capture"))
        return capture();
    return verb.toUtf8() + "?\r\n";
}

void TamselShellFake::setGrid(qint64 start, qint64 stop, int points)
{
    grid.clear();
    // Multiplying before dividing keeps the last point exactly on the stop: 100 to 200 in 4 points
    // gives 100, 133, 166, 200. A single point sits on the start, which also avoids dividing by
    // zero.
    for (int i = 0; i < points; ++i)
        grid.append(points > 1 ? start + (stop - start) * i / (points - 1) : start);
}

QByteArray TamselShellFake::sweepRows(const QStringList &args)
{
    if (args.size() < 4)
        return "usage: scan {start} {stop} [points] [outmask]\r\n";
    setGrid(args.at(1).toLongLong(), args.at(2).toLongLong(), args.at(3).toInt());
    // Without a mask only the grid is set; the values are fetched afterwards with "frequencies"
    // and "data".
    if (args.size() < 5)
        return {};
    // Skips the "0b" and reads the rest as binary, so "0b110" becomes 6 and asks for S11 and S21
    // without the frequency.
    const int mask = args.at(4).mid(2).toInt(nullptr, 2);
    QByteArray out;
    for (int i = 0; i < grid.size(); ++i) {
        // Only the scan that asks for frequencies alone is cut short; scans for values keep their
        // full length, so the two counts disagree.
        if (fault == TamselFault::ShortFrequencies && mask == 0b001 && i >= grid.size() - 2)
            break;
        const auto v = model(double(grid.at(i)));
        QByteArrayList fields;
        if (mask & 0b001)
            fields << QByteArray::number(grid.at(i));
        if (mask & 0b010)
            fields << pair(v.first);
        if (mask & 0b100)
            fields << pair(v.second);
        out += fields.join(' ') + "\r\n";
    }
    return out;
}

QByteArray TamselShellFake::capture()
{
    switch (screenKind) {
    case TamselScreen::Bmp:
        return QByteArray("BM") + QByteArray(200, '\x11');
    case TamselScreen::Tiff:
        // The explicit length keeps the zero byte that ends the four-byte header; without it the
        // literal would stop at three.
        return QByteArray("II*\0", 4) + QByteArray(200, '\x22');
    case TamselScreen::Raw:
    default:
        return screenPixels(screenSize);
    }
}
