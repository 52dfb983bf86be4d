// Touchstone (.s1p, .s2p) and CSV text of a sweep, written and read. Text
// only: the callers open, write and name the files (UTF-8). Free functions,
// callable from any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <complex>

// Number-pair format of a Touchstone text.
enum class TouchstoneFormat : int {
    RI = 0, // real part, imaginary part
    MA = 1, // magnitude, angle in degrees
    DB = 2, // 20 log10 of the magnitude, angle in degrees
};

// Appends " first second" for value in the given format.
void formatValuePair(QString &text, std::complex<double> value, TouchstoneFormat format);

// Header line, one "! " line per comment and the option line.
QString writeTouchstone(TouchstoneFormat format, double referenceImpedance, const QStringList &commentLines);

QString exportS1p(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                  const QStringList &commentLines);

// Without twoPort the S12 pair repeats S21 and S22 is written as 0.
QString exportS2p(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                  const QStringList &commentLines, bool twoPort);

// The texts of exportS1p and exportS2p as UTF-8, the form they are written
// to a file in, made without a UTF-16 copy.
QByteArray exportS1pUtf8(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                         const QStringList &commentLines);
QByteArray exportS2pUtf8(const QList<SweepPoint> &points, double referenceImpedance, TouchstoneFormat format,
                         const QStringList &commentLines, bool twoPort);

QString exportCsv(const QList<SweepPoint> &points, bool twoPort);

// Reads Touchstone text, or the CSV text above, into points (required).
// twoPort tells whether every data line carried S12 and S22. On failure the
// points are empty, twoPort false and error holds the message.
bool parseTouchstone(const QString &text, QList<SweepPoint> *points, QString *error = nullptr, bool *twoPort = nullptr);
// parseTouchstone of UTF-8 bytes as read from a file, with the same results
// as of their decoded text, without decoding the ASCII lines.
bool parseTouchstoneUtf8(QByteArrayView utf8, QList<SweepPoint> *points, QString *error = nullptr,
                         bool *twoPort = nullptr);
