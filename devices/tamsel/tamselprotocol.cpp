/*
 * Builds the command lines sent to the device's shell and turns its text replies into numbers. For
 * a sweep, the parsed firmware version selects a scan method, the method decides which command
 * text is used, and replyLines strips the answer down to the lines the row parsers read.
 * assemblePoints then joins the separate lists by index into sweep points. Apart from constant
 * tables and compiled expressions, nothing is kept between calls.
 */
#include "devices/tamsel/tamselprotocol.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct BandwidthRow {
    int baseHz;
    QList<int> divisors;
};

// The device's IF base rates and the divisors each offers.
const QList<BandwidthRow> &bandwidthRows()
{
    static const QList<BandwidthRow> rows = {
        {16000, {1, 2, 8, 24, 80, 256}}, {8000, {1, 2, 8, 24, 80, 256}}, {4000, {1, 2, 4, 12, 40, 132}},
        {2000, {1, 2, 6, 20, 66, 200}},  {1000, {1, 3, 10, 33, 100}},
    };
    return rows;
}

const QRegularExpression &whitespace()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QStringList fields(const QString &line)
{
    return line.split(whitespace(), Qt::SkipEmptyParts);
}

double fieldOrZero(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return 0.0;
    bool ok = false;
    const double value = parts.at(index).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

QList<IfBandwidthOption> ifBandwidthTable(int baseHz)
{
    QList<IfBandwidthOption> options;
    if (baseHz <= 0)
        return options;
    const QList<BandwidthRow> &rows = bandwidthRows();
    // Starting from the last row and replacing it only on a strictly smaller distance settles
    // ties: 6000 Hz is 2000 away from both 8000 and 4000 and takes 8000, which comes first, while
    // 1500 Hz stays on the 1000 row.
    const BandwidthRow *chosen = &rows.last(); // the 1000 Hz row
    for (const BandwidthRow &row : rows) {
        if (std::abs(row.baseHz - baseHz) < std::abs(chosen->baseHz - baseHz))
            chosen = &row;
    }
    // The division drops the fraction, so the 4000 row with divisor 12 is offered as 333 Hz with
    // code 11. Divisors ascend, which makes the options run from widest to narrowest.
    for (int divisor : chosen->divisors)
        options.append({chosen->baseHz / divisor, divisor - 1});
    return options;
}

QList<QPair<QString, int>> tamselTimeCommand(const QDateTime &when)
{
    // The fields are taken as they stand in the given value, with no time zone conversion, and the
    // year is cut to two digits: 2031 becomes 31.
    const QDate date = when.date();
    const QTime time = when.time();
    return {
        {QStringLiteral("y"), date.year() % 100}, {QStringLiteral("m"), date.month()},
        {QStringLiteral("d"), date.day()},        {QStringLiteral("h"), time.hour()},
        {QStringLiteral("min"), time.minute()},   {QStringLiteral("sec"), time.second()},
    };
}

namespace tamsel {

QByteArray commandBytes(const QString &text)
{
    return text.toUtf8() + '\r';
}

QStringList replyLines(const QByteArray &reply, const QString &command)
{
    QStringList lines;
    for (const QByteArray &piece : reply.split('\n')) {
        // Trimming also removes the carriage return left by the split at line feeds. The echo is
        // recognised only when the trimmed line equals the command exactly.
        const QString line = QString::fromUtf8(piece).trimmed();
        if (line.isEmpty() || line == command)
            continue;
        lines.append(line);
    }
    return lines;
}

QString modelFromInfo(const QString &infoText)
{
    // The hyphen is optional, spaces may precede the 7 and case is ignored, so "tamselq 7" matches
    // too. Any other text gets the model with the smaller limits.
    static const QRegularExpression q7(QStringLiteral("Tamsel-?Q\\s*7"), QRegularExpression::CaseInsensitiveOption);
    return q7.match(infoText).hasMatch() ? kModelQ7 : kModelQ;
}

int maxPointsForModel(const QString &model)
{
    return model == kModelQ7 ? 401 : 101;
}

QSize screenSizeForModel(const QString &model)
{
    return model.contains(QStringLiteral("Q7")) ? QSize(480, 320) : QSize(320, 240);
}

FirmwareVersion parseVersion(const QString &line)
{
    // Takes the first match anywhere in the line, so a prefix does no harm: "v1.2" gives 1.2.0.
    // Without a match the result is 0.0.0, which scanMethodForVersion maps to ScanSweep.
    static const QRegularExpression re(QStringLiteral("(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    FirmwareVersion version;
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return version;
    version.major = m.captured(1).toInt();
    version.minor = m.captured(2).toInt();
    version.patch = m.captured(3).toInt(); // 0 when the group is missing
    return version;
}

int scanMethodForVersion(const FirmwareVersion &version)
{
    // Gives minor and patch three decimal digits each, so one comparison orders whole versions:
    // 0.7.1 becomes 7001 and gets the mask form, 0.7.0 becomes 7000 and stays on plain scan, and
    // 0.2.0 becomes 2000. The 64-bit type keeps a large major number from overflowing.
    const qint64 v = (qint64(version.major) * 1000 + version.minor) * 1000 + version.patch;
    if (v >= 7001)
        return ScanMask;
    if (v >= 2000)
        return ScanPlain;
    return ScanSweep;
}

QString scanMethodName(int method)
{
    switch (method) {
    case ScanPlain:
        return QStringLiteral("scan");
    case ScanMask:
        return QStringLiteral("scan mask");
    default:
        return QStringLiteral("sweep");
    }
}

bool parseBandwidthReply(const QString &joined, int *code, int *hz)
{
    // "bandwidth 3 (1000 Hz)" gives code 3 and 1000 Hz. Both outputs are written only on a match,
    // so after a false return the caller still has its old values.
    static const QRegularExpression re(QStringLiteral("bandwidth\\s+(\\d+)\\s*\\(\\s*(\\d+)\\s*Hz"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(joined);
    if (!m.hasMatch())
        return false;
    *code = m.captured(1).toInt();
    *hz = m.captured(2).toInt();
    return true;
}

QString bandwidthCommand(int baseRateHz, int requestedHz, int *resultHz)
{
    const QList<IfBandwidthOption> options = ifBandwidthTable(baseRateHz);
    // With no usable base rate there is no table to choose from, so the command takes another form
    // that carries the requested Hz itself, raised to at least 1, instead of a code.
    if (options.isEmpty()) {
        *resultHz = requestedHz;
        return QStringLiteral("bandwidth %1 1").arg(std::max(requestedHz, 1));
    }
    // Options run from wide to narrow and only a strictly closer one replaces the best, so a tie
    // keeps the wider filter. With base 4000 and a request of 1500, both 2000 and 1000 are 500
    // away; 2000 wins and "bandwidth 1" is sent.
    IfBandwidthOption best = options.first();
    for (const IfBandwidthOption &option : options) {
        if (std::abs(qint64(option.hz) - requestedHz) < std::abs(qint64(best.hz) - requestedHz))
            best = option;
    }
    *resultHz = best.hz;
    return QStringLiteral("bandwidth %1").arg(best.code);
}

QString powerCommand(int level)
{
    // The automatic code must bypass the clamp, which would turn 255 into level 3. Other values
    // are forced into range: 7 is sent as 3 and -1 as 0.
    const int sent = level == kPowerAuto ? level : std::clamp(level, 0, 3);
    return QStringLiteral("power %1").arg(sent);
}

double parseBatteryVolts(const QString &joined)
{
    // Uses the first run of digits and dots. "4150 mV" and a bare "4150" both give 4.15, while a
    // number marked V is never scaled.
    static const QRegularExpression re(QStringLiteral("([\\d.]+)\\s*(mV|V)?"));
    const QRegularExpressionMatch m = re.match(joined);
    if (!m.hasMatch())
        return 0.0;
    double value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    if (unit == QLatin1String("mv") || (unit.isEmpty() && value > 100.0))
        value /= 1000.0; // a bare number above 100 is millivolts
    return value;
}

QList<QPair<double, double>> parseNumberRows(const QStringList &lines)
{
    QList<QPair<double, double>> rows;
    rows.reserve(lines.size());
    for (const QString &line : lines) {
        const QStringList parts = fields(line);
        if (parts.size() < 2)
            continue;
        bool ok1 = false;
        bool ok2 = false;
        const double a = parts.at(0).toDouble(&ok1);
        const double b = parts.at(1).toDouble(&ok2);
        // A row that fails is dropped, so later rows move up one index. The other list parsers put
        // in 0 instead and keep one entry per line.
        if (ok1 && ok2)
            rows.append({a, b});
    }
    return rows;
}

QList<double> parseFrequencyLines(const QStringList &lines)
{
    QList<double> values;
    values.reserve(lines.size());
    for (const QString &line : lines)
        values.append(fieldOrZero(fields(line), 0));
    return values;
}

QList<double> parseWholeLines(const QStringList &lines)
{
    QList<double> values;
    values.reserve(lines.size());
    for (const QString &line : lines) {
        bool ok = false;
        // The entire line must be a number: "5 6" gives 0 here, while parseFrequencyLines would
        // read 5 from it.
        const double value = line.toDouble(&ok);
        values.append(ok ? value : 0.0);
    }
    return values;
}

void parseMaskRows(const QStringList &lines, QList<QPair<double, double>> *s11, QList<QPair<double, double>> *s21)
{
    for (const QString &line : lines) {
        const QStringList parts = fields(line);
        // Every line appends to both lists, even when fields are missing, so the two grow in step.
        // They are not cleared first.
        s11->append({fieldOrZero(parts, 0), fieldOrZero(parts, 1)});
        s21->append({fieldOrZero(parts, 2), fieldOrZero(parts, 3)});
    }
}

QString maskFrequencyCommand(qint64 startHz, qint64 stopHz, int points)
{
    return QStringLiteral("scan %1 %2 %3 0b001").arg(startHz).arg(stopHz).arg(points);
}

QString maskDataCommand(qint64 startHz, qint64 stopHz, int points, bool deviceCalibration)
{
    // The 0b1000 bit asks for uncorrected data.
    const QString mask = deviceCalibration ? QStringLiteral("0b110") : QStringLiteral("0b1110");
    return QStringLiteral("scan %1 %2 %3 %4").arg(startHz).arg(stopHz).arg(points).arg(mask);
}

QString sweepCommand(int method, qint64 startHz, qint64 stopHz, int points)
{
    // Any method other than ScanSweep uses "scan", with no mask field.
    const QString verb = method == ScanSweep ? QStringLiteral("sweep") : QStringLiteral("scan");
    return QStringLiteral("%1 %2 %3 %4").arg(verb).arg(startHz).arg(stopHz).arg(points);
}

QList<SweepPoint> assemblePoints(const QList<double> &frequencies, const QList<QPair<double, double>> &s11,
                                 const QList<QPair<double, double>> &s21, qint64 startHz, qint64 stopHz)
{
    // The longest list sets the number of points. A point beyond the end of an S-parameter list
    // keeps the SweepPoint default for that value.
    const int m = std::max({frequencies.size(), s11.size(), s21.size()});
    QList<SweepPoint> points;
    points.reserve(m);
    // Counts the intervals, with at least 1 so that a single point does not divide by zero.
    const qint64 last = std::max(m - 1, 1);
    for (int i = 0; i < m; ++i) {
        SweepPoint p;
        // Multiplying before dividing keeps rounding from adding up and lands the last point on
        // stopHz: 0 to 10 over four points gives 0, 3, 6 and 10.
        p.frequency = i < frequencies.size() ? frequencies.at(i) : double(startHz + ((stopHz - startHz) * i) / last);
        if (i < s11.size())
            p.s11 = {s11.at(i).first, s11.at(i).second};
        if (i < s21.size())
            p.s21 = {s21.at(i).first, s21.at(i).second};
        points.append(p);
    }
    return points;
}

QString noSweepDataMessage()
{
    return QStringLiteral("The device returned no sweep data (check the serial protocol in the log).");
}

QString notOpenMessage()
{
    return QStringLiteral("Device is not open.");
}

QString tiffScreenshotMessage()
{
    return QStringLiteral("The device sent a TIFF screenshot instead of raw pixels. Set the screenshot "
                          "format on the device to BMP and try again.");
}

QString bmpScreenshotMessage()
{
    return QStringLiteral("The device sent a compressed screenshot (BMP/RLE8), not raw pixels. Switch its "
                          "screenshot format back to the uncompressed one.");
}

} // namespace tamsel
