// The analyses behind the Measure page's analysis panel and the
// port-extension measurement: pure functions of a sweep (frequencies
// ascending) or of one impedance, callable from any thread. The panel owns
// the wording; these return the numbers. Where a result is not valid,
// every number in it is 0.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>
#include <complex>

struct SwrBandResult {
    bool found = false; // the best SWR is below the limit
    int bestIndex = 0;  // first point of lowest SWR
    double bestSwr = 0.0;
    double lowHz = 0.0; // band edges where SWR crosses the limit
    double highHz = 0.0;
    double bandwidthHz = 0.0;
    double bandwidthPercent = 0.0; // of the best-match frequency
};

struct Resonance {
    double frequencyHz = 0.0;
    double resistance = 0.0; // ohm, R at the zero crossing of X
    bool series = false;     // X rises through zero; else a parallel resonance
};

// One L-network solution as display texts.
struct MatchRow {
    QString topology;    // "load ∥ shunt → series" or "series → source shunt"
    QString sourceShunt; // "—" when the topology has none
    QString series;
    QString loadShunt;
};

// 0 bandpass, 1 bandstop, 2 lowpass, 3 highpass.
enum FilterType : int {
    FilterBandpass = 0,
    FilterBandstop = 1,
    FilterLowpass = 2,
    FilterHighpass = 3,
};

struct FilterResult {
    bool valid = false;
    int type = FilterBandpass;
    double peakHz = 0.0; // maximum of |S21| in dB and its frequency
    double peakDb = 0.0;
    double insertionLossDb = 0.0;
    double centreHz = 0.0; // geometric centre of the -3 dB edges
    double lower3Hz = 0.0;
    double upper3Hz = 0.0;
    double bandwidth3Hz = 0.0;
    double bandwidth6Hz = 0.0;
    double bandwidth60Hz = 0.0;
    double q = 0.0;
    double shapeFactor = 0.0; // bandwidth60Hz / bandwidth6Hz
};

struct CrystalResult {
    bool valid = false;
    double seriesHz = 0.0;   // fs
    double parallelHz = 0.0; // fp, NaN when not found
    double motionalR = 0.0;  // ohm
    double motionalL = 0.0;  // H
    double motionalC = 0.0;  // F
    double parallelC = 0.0;  // F, NaN when fp is not found
    double q = 0.0;
};

struct CableResult {
    bool valid = false;
    double electricalLength = 0.0; // m, in free space
    double physicalLength = 0.0;   // m
    double delay = 0.0;            // s, one way
    double lossDb = 0.0;           // one way
    double lossPer100m = 0.0;      // dB per 100 m
};

struct LcResonatorResult {
    bool valid = false;
    double resonanceHz = 0.0;
    double resistance = 0.0;  // ohm
    double inductance = 0.0;  // H
    double capacitance = 0.0; // F
    double q = 0.0;
    double bandwidthHz = 0.0;
};

// In the order of one port's port-extension fields.
struct PortExtensionFit {
    double delay = 0.0; // s
    double dcLossDb = 0.0;
    double lossDb = 0.0;
    double lossFrequencyHz = 0.0;
};

SwrBandResult swrBandAnalysis(const QList<SweepPoint> &sweep, double limit);
// maxCount <= 0 means no limit.
QList<Resonance> findResonances(const QList<SweepPoint> &sweep, int maxCount);
// 0, 2 or 4 rows.
QList<MatchRow> lNetworkMatch(std::complex<double> z, double frequencyHz, double z0);
FilterResult filterAnalysis(const QList<SweepPoint> &sweep);
CrystalResult crystalAnalysis(const QList<SweepPoint> &sweep, double z0);
CableResult cableAnalysis(const QList<SweepPoint> &sweep, double velocityFactor);
LcResonatorResult lcResonatorAnalysis(const QList<SweepPoint> &sweep, bool shunt, double z0);
// The reflection of an open or a short at the reference plane.
PortExtensionFit fitPortExtension(const QList<std::complex<double>> &gammas, const QList<double> &frequenciesHz);
