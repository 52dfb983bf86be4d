// Calibration kit model: the standards a kit describes and the actual
// reflection or transmission each one presents at a frequency. Plain values,
// used on the GUI thread.
#pragma once

#include <QString>
#include <complex>

// One standard of a kit. Every standard carries all fields; the model of each
// standard reads only its own (open: C*, short: L*, load: resistance and
// parasitics, all: the offset delay and loss).
struct CalStandard {
    double C0 = 0.0;          // fF
    double C1 = 0.0;          // 1e-27 F/Hz
    double C2 = 0.0;          // 1e-36 F/Hz^2
    double C3 = 0.0;          // 1e-45 F/Hz^3
    double L0 = 0.0;          // pH
    double L1 = 0.0;          // 1e-24 H/Hz
    double L2 = 0.0;          // 1e-33 H/Hz^2
    double L3 = 0.0;          // 1e-42 H/Hz^3
    double resistance = 50.0; // ohm
    double Lseries = 0.0;     // pH
    double Cparallel = 0.0;   // pF
    bool Cfirst = true;       // parallel capacitance at the port, across L and R
    double delay = 0.0;       // ps, one way
    double loss = 0.0;        // Gohm/s at 1 GHz
};

struct CalKit {
    enum StandardKind { Open = 0, Short = 1, Load = 2 };

    QString name;
    CalStandard open;
    CalStandard short_;
    CalStandard load;
    CalStandard through;

    // The built-in kit "Ideal": a default kit with a name.
    static const CalKit &ideal();

    // Actual reflection of the open (0), short (1) or load (anything else),
    // offset line included.
    std::complex<double> standardGamma(int kind, double frequencyHz) const;

    // Transmission of the (matched) through standard.
    std::complex<double> throughTransmission(double frequencyHz) const;
};

// Every field equal: the stored calibration is written again only when its
// kit differs.
bool operator==(const CalStandard &a, const CalStandard &b);
bool operator==(const CalKit &a, const CalKit &b);

// Reflection seen through an offset line of the given delay (ps) and loss
// (Gohm/s) terminated in `terminal`.
std::complex<double> applyOffsetLine(std::complex<double> terminal, double frequencyHz, double delayPs, double loss);
