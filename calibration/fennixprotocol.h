// The Fennix module's text protocol without I/O: its USB identity, command
// time-outs, coefficient-table records and parsers, standard names and the
// port read-back rule. Pure functions, callable on any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <complex>

// USB identity of the module's serial port.
constexpr quint16 FennixVendorId = 0x1209;
constexpr quint16 FennixProductId = 0x4122;

// Answer time-outs of the module's commands.
constexpr int FennixIdentifyTimeoutMs = 4000;
constexpr int FennixListTimeoutMs = 4000;
constexpr int FennixCoefficientLineTimeoutMs = 30000;
constexpr int FennixSetPortTimeoutMs = 8000;
constexpr int FennixQueryPortTimeoutMs = 4000;
constexpr int FennixReleaseTimeoutMs = 4000;

// Waits of the client.
constexpr int FennixOpenSettleMs = 200;    // after DTR and RTS, before "*IDN?"
constexpr int FennixIdentifyRetryMs = 500; // before the second "*IDN?"
constexpr int FennixRetryMs = 150;         // before a re-read or a re-sent switch

// A listing that keeps streaming lines without "END" is refused after this many.
constexpr int FennixMaxListingLines = 100000;

// Format codes of the option line.
enum FennixFormat : int {
    FennixRI = 0, // real, imaginary
    FennixMA = 1, // magnitude, angle in degrees
    FennixDB = 2, // magnitude in dB, angle in degrees
};

// One standard's table of actual S-parameters over frequency. A one-port
// standard fills s11 only; a table with more value columns fills s21, s12
// and s22 in that order.
struct FennixCoefficients {
    QList<double> freqs; // Hz, strictly increasing, none negative
    QList<std::complex<double>> s11;
    QList<std::complex<double>> s21;
    QList<std::complex<double>> s12;
    QList<std::complex<double>> s22;
};

bool parseFennixOptionLine(const QString &line, double *frequencyMultiplier, int *format, QString *error);
// On success `out` is replaced and the error cleared; on failure `out` is untouched.
bool parseFennixCoefficientRows(const QStringList &lines, const QString &standard, FennixCoefficients *out,
                                QString *error);
// "P1_OPEN", or "P12_THROUGH" for a THROUGH between ports 1 and 2.
QString fennixStandardName(const QString &standard, int port, int partner);
// Whether an answer to ":PORT?" shows the expected state ("OPEN", "THROUGH 2", ...).
bool fennixPortStateMatches(const QString &answer, const QString &expected);
