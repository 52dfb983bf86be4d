// One measured point of a sweep; a sweep is a QList<SweepPoint>, passed by
// value across threads in queued signals.
#pragma once

#include <QList>
#include <QMetaType>
#include <complex>

struct SweepPoint {
    double frequency = 0.0;   // Hz
    std::complex<double> s11; // field order is S11, S21, S12, S22
    std::complex<double> s21;
    std::complex<double> s12;
    std::complex<double> s22;
};

// Two frequencies closer than this are the same point of a sweep grid.
constexpr double GridToleranceHz = 1.0;

Q_DECLARE_METATYPE(SweepPoint)
Q_DECLARE_METATYPE(QList<SweepPoint>)
