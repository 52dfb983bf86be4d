// The simulator's devices under test and error models: pure functions of the
// frequency, callable on any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>
#include <array>
#include <complex>

using Complex = std::complex<double>;

struct SimulatorDutModel {
    int id;
    QString name;
};

// The selectable models in display order (built once, on first use).
const QList<SimulatorDutModel> &simulatorDutModels();

// Model ids the workflow selects.
namespace SimulatorDut {
constexpr int Antenna = 0;
constexpr int Filter = 1;
constexpr int Crystal = 2;
constexpr int Cable = 3;
constexpr int Rlc = 4;
constexpr int Open = 5;
constexpr int Short = 6;
constexpr int Load = 7;
constexpr int Thru = 8;
constexpr int Isolation = 9;
constexpr int ImportedFile = 10;
constexpr int Port2Open = 11;
constexpr int Port2Short = 12;
constexpr int Port2Load = 13;
} // namespace SimulatorDut

// S11, S21, S12, S22 in the field order of SweepPoint.
using SParams = std::array<Complex, 4>;

// The actual S-parameters of a one-port-form model (S12 and S22 zero).
SParams onePortDutModel(int id, double hz);
// The actual S-parameters of a two-port-form model, before the error model.
SParams twoPortActual(int id, double hz);
// The two-port model as the demo analyser measures it (twelve-term errors).
SParams twoPortDutModel(int id, double hz);

// One direction of the twelve-term error model: the measured reflection and
// transmission of the driven port i, with j the far port.
struct ErrorDirection {
    Complex directivity, sourceMatch, reflectionTracking, loadMatch, transmissionTracking, isolation;
};
const ErrorDirection &simulatorForwardTerms();
const ErrorDirection &simulatorReverseTerms();
void measureDirection(const ErrorDirection &t, Complex sii, Complex sji, Complex sij, Complex sjj, Complex *reflection,
                      Complex *transmission);

// The one-port error model without noise: measured S11 and S21.
Complex onePortMeasuredS11(Complex s11, double hz);
Complex onePortMeasuredS21(Complex s21, double hz);

// Linear interpolation of an ascending replayed sweep, holding the end values.
SParams replayValueAt(const QList<SweepPoint> &replay, double hz);
