// The Tamsel shell's wire format: command texts, reply framing and the reply
// parsers, as pure functions with no I/O (any thread).
#pragma once

#include "core/sweeppoint.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

// One IF bandwidth the device offers: the bandwidth in Hz and the code the
// "bandwidth" command takes for it (divisor - 1).
struct IfBandwidthOption {
    int hz = 0;
    int code = 0;
};

// The offered IF bandwidths for a device IF base rate (the nearest row of the
// device table); empty for a base rate of 0 or less.
QList<IfBandwidthOption> ifBandwidthTable(int baseHz);

// The "time" fields for a local date and time: y, m, d, h, min, sec.
QList<QPair<QString, int>> tamselTimeCommand(const QDateTime &when);

namespace tamsel {

// How the firmware is asked for a sweep.
enum ScanMethod : int {
    ScanSweep = 0, // "sweep s e n", then "frequencies" and "data 0/1"
    ScanPlain = 1, // "scan s e n", then "frequencies" and "data 0/1"
    ScanMask = 2,  // "scan s e n <mask>" answering the rows at once
};

inline const QByteArray kPrompt = QByteArrayLiteral("ch>");
inline const QString kModelQ = QStringLiteral("Tamsel-Q");
inline const QString kModelQ7 = QStringLiteral("Tamsel-Q7");

// Bounds (ms) of each command's wait for the prompt.
constexpr int kInfoTimeoutMs = 4000;
constexpr int kVersionTimeoutMs = 4000;
constexpr int kBandwidthTimeoutMs = 3000;
constexpr int kPauseTimeoutMs = 3000;
constexpr int kScanTimeoutMs = 60000;
constexpr int kDataTimeoutMs = 15000;
constexpr int kPowerTimeoutMs = 3000;
constexpr int kBatteryTimeoutMs = 4000;
constexpr int kTimeTimeoutMs = 3000;
constexpr int kCaptureEchoTimeoutMs = 4000;
constexpr int kCaptureHeadTimeoutMs = 6000;
constexpr int kCaptureBodyTimeoutMs = 15000;
constexpr int kCaptureHeadBytes = 16;
constexpr int kPowerAuto = 255;

// The bytes sent for a command line: UTF-8 text and one carriage return.
QByteArray commandBytes(const QString &text);

// Splits a reply (the bytes before the prompt) into trimmed lines, dropping
// empty lines and the echo (a line equal to the command text).
QStringList replyLines(const QByteArray &reply, const QString &command);

// "Tamsel-Q7" when the info text names that model, else "Tamsel-Q".
QString modelFromInfo(const QString &infoText);
int maxPointsForModel(const QString &model);
// Screen size of a model in pixels (RGB565 capture).
QSize screenSizeForModel(const QString &model);

struct FirmwareVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};
FirmwareVersion parseVersion(const QString &line);
int scanMethodForVersion(const FirmwareVersion &version);
QString scanMethodName(int method);

// Parses "bandwidth <code> (<hz> Hz" from the joined reply; false without it.
bool parseBandwidthReply(const QString &joined, int *code, int *hz);
// The "bandwidth" command for a requested IF bandwidth and the bandwidth the
// device then runs at.
QString bandwidthCommand(int baseRateHz, int requestedHz, int *resultHz);
QString powerCommand(int level);
// Battery voltage in volts from the joined "vbat" reply; 0 without a number.
double parseBatteryVolts(const QString &joined);

// Rows whose first two fields are numbers, as (first, second) pairs.
QList<QPair<double, double>> parseNumberRows(const QStringList &lines);
// The first field of every line as a double (0 when missing or not a number).
QList<double> parseFrequencyLines(const QStringList &lines);
// Every line read whole as a double (0 when not a number).
QList<double> parseWholeLines(const QStringList &lines);
// Each line's fields 0,1 as S11 and 2,3 as S21 (missing fields count as 0).
void parseMaskRows(const QStringList &lines, QList<QPair<double, double>> *s11, QList<QPair<double, double>> *s21);

QString maskFrequencyCommand(qint64 startHz, qint64 stopHz, int points);
QString maskDataCommand(qint64 startHz, qint64 stopHz, int points, bool deviceCalibration);
QString sweepCommand(int method, qint64 startHz, qint64 stopHz, int points);

// Joins the lists into points; frequencies beyond the frequency list are
// spread evenly from start to stop.
QList<SweepPoint> assemblePoints(const QList<double> &frequencies, const QList<QPair<double, double>> &s11,
                                 const QList<QPair<double, double>> &s21, qint64 startHz, qint64 stopHz);

QString noSweepDataMessage();
QString notOpenMessage();
QString tiffScreenshotMessage();
QString bmpScreenshotMessage();

} // namespace tamsel
