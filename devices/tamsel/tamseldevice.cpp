/*
 * Translates the analyser operations into text commands on one serial link. Most go through
 * command(), which sends a line, waits for the prompt and returns the reply as lines. open() has
 * to succeed first: it learns the model, the firmware's scan method and the bandwidth base rate,
 * on which sweeps, screenshots, calibration and bandwidth settings depend. Calls block until the
 * reply or a time-out and must not overlap, since they share the link and its read-ahead buffer.
 */
#include "devices/tamsel/tamseldevice.h"

#include "core/logsink.h"
#include "devices/screendump.h"
#include "devices/serialwrite.h"

#include <QDateTime>
#include <cmath>
#include <limits>

using namespace tamsel;

Tamsel::Tamsel(MonotonicClock *clock) : link(clock)
{
}

Tamsel::~Tamsel()
{
    closePortIfOpen(link.port);
}

bool Tamsel::open(const QString &port, QString *error)
{
    if (error)
        error->clear();
    if (!openSerialPort(link, port, error))
        return false;

    QString infoError;
    const QStringList infoLines = command(QStringLiteral("info"), kInfoTimeoutMs, &infoError);
    // Only silence with an error ends the attempt. An empty reply that did reach the prompt
    // carries no error, and opening goes on.
    if (infoLines.isEmpty() && !infoError.isEmpty()) {
        if (error)
            *error = infoError;
        return false; // the port stays open until the object is destroyed
    }
    const QString model = modelFromInfo(infoLines.join(QLatin1Char('\n')));

    const QStringList versionLines = command(QStringLiteral("version"), kVersionTimeoutMs);
    // value(0) yields an empty string when no line came, so a device that does not answer still
    // gets a version and a scan method from the helpers.
    const FirmwareVersion version = parseVersion(versionLines.value(0));
    method = scanMethodForVersion(version);

    const QStringList bandwidthLines = command(QStringLiteral("bandwidth"), kBandwidthTimeoutMs);
    int code = 0;
    int hz = 0;
    if (parseBandwidthReply(bandwidthLines.join(QLatin1Char(' ')).trimmed(), &code, &hz)) {
        // A base rate no int holds is no reply this driver can use: the
        // device counts as one without the bandwidth query.
        const qint64 base = qint64(hz) * (qint64(code) + 1);
        if (base <= std::numeric_limits<int>::max()) {
            baseRateHz = int(base);
            ifBandwidthHz = hz;
        }
    }

    deviceInfo.name = model;
    deviceInfo.firmwareMajor = version.major;
    deviceInfo.firmwareMinor = version.minor;
    deviceInfo.maxPoints = maxPointsForModel(model);
    deviceInfo.minHz = 1e4;
    deviceInfo.maxHz = 2e9;
    deviceInfo.sweepMaxHz = 1.5e9;
    deviceInfo.binaryProtocol = false;
    kind = DeviceKind::Tamsel;

    logMessage(LogLevel::Info,
               QStringLiteral("%1 (fw %2.%3.%4, max %5 points, IF bandwidth %6 Hz, method %7)")
                   .arg(model)
                   .arg(version.major)
                   .arg(version.minor)
                   .arg(version.patch)
                   .arg(deviceInfo.maxPoints)
                   .arg(baseRateHz)
                   .arg(scanMethodName(method)));
    return true;
}

void Tamsel::close()
{
    closePortIfOpen(link.port);
}

// Can turn false without a call to close(), because the link closes the port itself on a hang-up.
bool Tamsel::isOpen() const
{
    return link.port.isOpen();
}

const DeviceInfo &Tamsel::info() const
{
    return deviceInfo;
}

int Tamsel::maxPoints() const
{
    return deviceInfo.maxPoints;
}

// Leftovers are drained before writing; otherwise a late prompt from an earlier command would end
// this read too soon and shift the replies by one. After a time-out the reply is empty and the
// message is in error. On a closed port nothing is written and the read fails at once.
QStringList Tamsel::command(const QString &text, int timeoutMs, QString *error)
{
    drainSerialPort(link);
    writeSerialCommand(link, commandBytes(text));
    const QByteArray reply = readSerialUntilPrompt(link, kPrompt, timeoutMs, error);
    return replyLines(reply, text);
}

QList<QPair<double, double>> Tamsel::parseNumberRows(const QString &text, QString *error)
{
    // The namespace prefix is needed: inside the class the plain name finds this method, not the
    // parser.
    return tamsel::parseNumberRows(command(text, kDataTimeoutMs, error));
}

QList<SweepPoint> Tamsel::sweep(double startHz, double stopHz, int points, QString *error)
{
    if (error)
        error->clear();
    // At least two points are requested, so a request for 1 is sent as 2, and the model's limit
    // caps the rest. The result can therefore differ in length from the points asked for.
    const int n = std::min(std::max(points, 2), deviceInfo.maxPoints);
    const qint64 s = std::llround(startHz);
    const qint64 e = std::llround(stopHz);

    QList<double> frequencies;
    QList<QPair<double, double>> s11;
    QList<QPair<double, double>> s21;
    QString dataError; // the first reply with S-parameters that did not come
    if (method == ScanMask) {
        // Both commands carry the same start, stop and count, so the frequency and data rows
        // belong together by position. Device calibration is passed only on this path.
        frequencies = parseWholeLines(command(maskFrequencyCommand(s, e, n), kScanTimeoutMs, error));
        parseMaskRows(command(maskDataCommand(s, e, n, useDeviceCalibration), kScanTimeoutMs, &dataError), &s11, &s21);
    } else {
        // The order matters: the sweep command has to finish before the next three commands read
        // out its frequencies, S11 and S21.
        command(sweepCommand(method, s, e, n), kScanTimeoutMs, error);
        frequencies = parseFrequencyLines(command(QStringLiteral("frequencies"), kDataTimeoutMs, error));
        QString s21Error;
        s11 = parseNumberRows(QStringLiteral("data 0"), &dataError);
        s21 = parseNumberRows(QStringLiteral("data 1"), &s21Error);
        // When both data replies fail, the S11 message is the one reported.
        if (dataError.isEmpty())
            dataError = s21Error;
    }

    logMessage(LogLevel::Info,
               QStringLiteral("Tamsel sweep: %1 freqs, %2 S11, %3 S21 samples")
                   .arg(frequencies.size())
                   .arg(s11.size())
                   .arg(s21.size()));
    // S-parameters that never came, or a port lost on the way, leave no
    // sweep: the zeros in their place would pass for measured values.
    if (!dataError.isEmpty() || link.failed) {
        // A data failure outranks a message left by the frequency or sweep command; the general
        // message is used only when neither gave one.
        if (error && !dataError.isEmpty())
            *error = dataError;
        else if (error && error->isEmpty())
            *error = noSweepDataMessage();
        return {};
    }
    const QList<SweepPoint> result = assemblePoints(frequencies, s11, s21, s, e);
    if (error) {
        if (result.isEmpty() && error->isEmpty())
            *error = noSweepDataMessage();
        else if (result.size() > 1)
            error->clear();
    }
    return result;
}

bool Tamsel::supportsIfAverage() const
{
    return false;
}

bool Tamsel::isTwoPort() const
{
    return false;
}

QList<int> Tamsel::ifBandwidthOptions() const
{
    QList<int> hz;
    for (const IfBandwidthOption &option : ifBandwidthTable(baseRateHz))
        hz.append(option.hz);
    return hz;
}

int Tamsel::ifBandwidth() const
{
    return ifBandwidthHz;
}

void Tamsel::setIfBandwidth(int hz)
{
    int result = 0;
    // The helper returns the command text and, through result, the bandwidth to remember.
    // ifBandwidth() reports that value rather than anything read back from the device.
    const QString text = bandwidthCommand(baseRateHz, hz, &result);
    command(text, kBandwidthTimeoutMs);
    ifBandwidthHz = result;
}

void Tamsel::pauseDeviceSweep()
{
    // The reply is awaited even though it is ignored, so that its prompt is consumed before the
    // next command.
    command(QStringLiteral("pause"), kPauseTimeoutMs);
}

void Tamsel::resumeDeviceSweep()
{
    command(QStringLiteral("resume"), kPauseTimeoutMs);
}

double Tamsel::batteryVoltage()
{
    return parseBatteryVolts(command(QStringLiteral("vbat"), kBatteryTimeoutMs).join(QLatin1Char(' ')).trimmed());
}

bool Tamsel::screenshot(Screenshot *out, QString *error)
{
    if (error)
        error->clear();
    if (!isOpen()) {
        if (error)
            *error = notOpenMessage();
        return false;
    }
    const QSize size = screenSizeForModel(deviceInfo.name);
    // Two bytes per pixel: a 320 by 240 screen would need 153600 bytes.
    const int expected = size.width() * size.height() * 2;

    drainSerialPort(link);
    writeSerialCommand(link, commandBytes(QStringLiteral("capture")));
    // The echo has to be read off first, or its characters would be taken for pixels and shift the
    // picture. This bypasses command() because the reply is binary.
    readSerialUntilPrompt(link, QByteArray("\n"), kCaptureEchoTimeoutMs, error); // the echo line

    QString headError;
    // The head is read on its own so that a picture file is recognised before the long wait for
    // raw pixels. Its error is not reported here: a short head makes the body read ask for more
    // and fail below if the bytes stay away.
    QByteArray data = readSerialExact(link, kCaptureHeadBytes, kCaptureHeadTimeoutMs, &headError);
    const int format = detectScreenshotFormat(data);
    if (format == int(ScreenDumpFormat::Tiff) || format == int(ScreenDumpFormat::Bmp)) {
        // Discards the rest of the picture file so that it cannot mix with the next reply.
        drainSerialPort(link);
        if (error)
            *error = format == int(ScreenDumpFormat::Tiff) ? tiffScreenshotMessage() : bmpScreenshotMessage();
        return false;
    }
    data += readSerialExact(link, expected - int(data.size()), kCaptureBodyTimeoutMs, error);
    // Removes what follows the pixels, such as the prompt, and runs for incomplete pictures too.
    drainSerialPort(link);
    if (data.size() < expected) {
        if (error && error->isEmpty())
            *error = QStringLiteral("Screenshot incomplete: received %1 of %2 bytes").arg(data.size()).arg(expected);
        return false;
    }
    if (error)
        error->clear(); // a slow echo line is no failure once the pixels came
    if (out) {
        out->width = size.width();
        out->height = size.height();
        out->pixels = rgb565ToRgb888(data, size.width() * size.height());
    }
    return true;
}

bool Tamsel::setClock(qint64 secsSinceEpoch, QString *error)
{
    if (error)
        error->clear();
    if (!isOpen()) {
        if (error)
            *error = notOpenMessage();
        return false;
    }
    // Report a clock the device did not take as a failure, not as success.
    QString failure;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secsSinceEpoch);
    // The fields go out one by one in local time. A failed field does not stop the rest, and the
    // first failure is the one returned, so the clock may be partly set when this returns false.
    for (const QPair<QString, int> &field : tamselTimeCommand(local)) {
        QString fieldError;
        command(QStringLiteral("time %1 %2").arg(field.first).arg(field.second), kTimeTimeoutMs, &fieldError);
        if (failure.isEmpty())
            failure = fieldError;
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

QString Tamsel::serialNumber() const
{
    return QString();
}

bool Tamsel::isLost()
{
    // Unlike isOpen(), this also lets the link test whether the port itself has gone.
    return serialPortVanished(link);
}

void Tamsel::setUseDeviceCalibration(bool on)
{
    // Call this after open(): until then the method is ScanSweep and a request to switch on is
    // dropped. With other scan methods the flag stays off.
    useDeviceCalibration = on && method == ScanMask;
}

void Tamsel::setPower(int level)
{
    command(powerCommand(level), kPowerTimeoutMs);
}

int Tamsel::scanMethod() const
{
    return method;
}
