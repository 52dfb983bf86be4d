// Touchstone (.s1p, .s2p) and CSV text of a sweep, written and read. Text
// only: the callers open, write and name the files (UTF-8). Free functions,
// callable from any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <complex>

// Number-pair format of a Touchstone text.
enum class TouchstoneFormat : int {
    RI = 0,   // real part, imaginary part
    MA = 1,   // magnitude, angle in degrees
    DB = 2,   // 20 log10 of the magnitude, angle in degrees
};

// Appends " first second" for value in the given format.
void formatValuePair(QString &text, std::complex<double> value, TouchstoneFormat format);

// Header line, one "! " line per comment and the option line.
QString writeTouchstone(TouchstoneFormat format, double referenceImpedance,
                        const QStringList &commentLines);

QString exportS1p(const QList<SweepPoint> &points, double referenceImpedance,
                  TouchstoneFormat format, const QStringList &commentLines);

// Without twoPort the S12 pair repeats S21 and S22 is written as 0.
QString exportS2p(const QList<SweepPoint> &points, double referenceImpedance,
                  TouchstoneFormat format, const QStringList &commentLines, bool twoPort);

QString exportCsv(const QList<SweepPoint> &points, bool twoPort);

// Reads Touchstone text, or the CSV text above, into points (required).
// twoPort tells whether every data line carried S12 and S22. On failure the
// points are empty, twoPort false and error holds the message.
bool parseTouchstone(const QString &text, QList<SweepPoint> *points, QString *error = nullptr,
                     bool *twoPort = nullptr);
