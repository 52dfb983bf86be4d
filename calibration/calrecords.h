// Value records of the calibration engine: measured standards, one-port and
// response error terms, port correction and the twelve-term model with its
// solver's input and result. Plain values copied freely on the GUI thread.
#pragma once

#include "calibration/calkit.h"
#include "core/sweeppoint.h"

#include <QList>
#include <QString>
#include <complex>
#include <cstdint>
#include <optional>

using ComplexList = QList<std::complex<double>>;

struct ErrorTerms;
struct PortCorrection;

// Which error terms a slot's standards give, as solve() builds them.
struct CalCoverage {
    bool oneport = false;      // open, short and load: S11 fully corrected (SOL)
    bool response = false;     // open or short without the other two: S11 response
    bool transmission = false; // a through: S21 transmission tracking
    bool enhanced = false;     // the tracking refined by the through's reflection
};

// The measured data of one calibration on one frequency grid.
struct CalSlot {
    QString name;
    QList<double> freqs; // Hz
    CalKit kit;
    bool enhanced = false; // refine transmission tracking with thru11
    ComplexList open;      // S11 with OPEN on port 1
    ComplexList short_;
    ComplexList load;
    ComplexList isolation; // S21 of the isolation standard
    ComplexList thru;      // S21 with the THROUGH connected
    ComplexList thru11;    // S11 with the THROUGH connected
    ComplexList stdOpen;   // actual values from an electronic calibration module
    ComplexList stdShort;
    ComplexList stdLoad;
    ComplexList stdThru;

    bool validate(QString *error) const;
    ErrorTerms solve() const;
    // What solve() corrects with the standards present (whether or not they
    // validate).
    CalCoverage coverage() const;
};

// Port extension and loss correction, applied after the error terms.
struct PortCorrection {
    double s11Delay = 0.0;    // s
    double s21Delay = 0.0;    // s
    double s21OffsetDb = 0.0; // dB
    double s11DcLossDb = 0.0; // dB, one way
    double s11LossDb = 0.0;   // dB, one way, at s11LossFreq
    double s11LossFreq = 0.0; // Hz, 0 = no frequency-dependent part
    double s22Delay = 0.0;
    double s22DcLossDb = 0.0;
    double s22LossDb = 0.0;
    double s22LossFreq = 0.0;

    static const PortCorrection &none();
};

// One-port and response error terms on the calibration grid.
struct ErrorTerms {
    QList<double> freqs;
    ComplexList directivity;          // e00
    ComplexList sourceMatch;          // e11
    ComplexList reflectionTracking;   // e10e01
    ComplexList isolation;            // e30
    ComplexList transmissionTracking; // e10e32
    ComplexList loadMatch;            // e22 (zeros unless enhanced)
    bool valid = false;

    QList<SweepPoint> apply(const QList<SweepPoint> &points, const PortCorrection &correction) const;
    bool gridDiffers(const QList<SweepPoint> &points) const;
    bool outOfRange(const QList<SweepPoint> &points) const;
};

// Six error terms of one direction of a two-port calibration.
struct TermSet {
    ComplexList directivity;
    ComplexList sourceMatch;
    ComplexList reflectionTracking;
    ComplexList loadMatch;
    ComplexList transmissionTracking;
    ComplexList isolation;

    void appendPoint(std::complex<double> directivityValue, std::complex<double> sourceMatchValue,
                     std::complex<double> reflectionTrackingValue, std::complex<double> loadMatchValue,
                     std::complex<double> transmissionTrackingValue, std::complex<double> isolationValue);
};

// Twelve-term model: forward (port 1 drives) and reverse (port 2 drives).
struct TwelveTermCal {
    TermSet forward;
    TermSet reverse;
    QList<double> freqs; // Hz, strictly increasing as solved

    QList<SweepPoint> apply(const QList<SweepPoint> &points) const;

    // Value of one term list at point `index` of a sweep (frequency `f`);
    // `onGrid` when the sweep matches the calibration grid.
    std::complex<double> termsAt(const ComplexList &list, std::complex<double> fallback, bool onGrid, qsizetype index,
                                 double f) const;

private:
    bool completeLists() const; // every list holds one value per grid point
};

struct ActualStandards {
    ComplexList open;
    ComplexList short_;
    ComplexList load;
};

// Input of the twelve-term solver; openP1 defines the grid.
struct TwoPortStandards {
    QList<SweepPoint> openP1;
    QList<SweepPoint> shortP1;
    QList<SweepPoint> loadP1;
    QList<SweepPoint> openP2;
    QList<SweepPoint> shortP2;
    QList<SweepPoint> loadP2;
    QList<SweepPoint> thru;
    std::optional<QList<SweepPoint>> isolation;
    ActualStandards actualP1;
    std::optional<ActualStandards> actualP2;   // absent: port 2 uses actualP1
    std::optional<QList<SweepPoint>> thruTrue; // absent: ideal THROUGH
};

// Outcome of the twelve-term solver (code 0 = solved).
// Every field equal. QList compares shared data at once, so comparing a
// calibration with a copy of itself costs nothing at any size.
bool operator==(const CalSlot &a, const CalSlot &b);
bool operator==(const PortCorrection &a, const PortCorrection &b);
bool operator==(const TermSet &a, const TermSet &b);
bool operator==(const TwelveTermCal &a, const TwelveTermCal &b);

struct CalError {
    int32_t code = 0;
    const char *standardName = nullptr; // set for code 2 only
    int64_t point = -1;
};
