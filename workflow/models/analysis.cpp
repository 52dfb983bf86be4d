/*
 * Produces the text of one RF analysis of a sweep and keeps it up to date as the sweep, mode,
 * velocity factor or selected marker is read again. analysisText() turns away an empty sweep, and
 * a single-frequency one where the mode needs a span, then hands over to one helper per mode; the
 * helpers rely on those checks and read the sweep without repeating them. AnalysisModel holds the
 * settings and the last text. Its setters and sweep slots all lead to updateAnalysis(sweep), which
 * emits textChanged() only when the text differs.
 */
#include "workflow/models/analysis.h"

#include "core/markersearch.h"
#include "core/rfanalysis.h"
#include "core/traceformat.h"
#include "core/tracemath.h"
#include "core/valuetext.h"
#include "i18n/uitr.h"
#include "workflow/models/markers.h"
#include "workflow/rules/settingsprofile.h"

#include <cmath>
#include <limits>

namespace {

// Reference impedance in ohms, passed to every conversion and analysis here that takes one, so
// that their figures agree.
constexpr double z0 = 50.0;
constexpr double swrLimit = 2.0;
constexpr int maxResonances = 16;
constexpr int quantityDigits = 3;
// Below this return loss one decimal tells more than the whole decibel.
constexpr double returnLossOneDecimalBelow = 10.0;
// Compared with the topology text that lNetworkMatch() returns, so the two must stay identical to
// the letter; lcMatch() picks the shunt part by it.
const QString sourceShuntTopology = QStringLiteral("series \u2192 source shunt");

QString quantity(double value, const QString &unit)
{
    return formatQuantity(value, unit, quantityDigits);
}

// "—" for a value that cannot be computed, never "nan" or "inf".
QString fixed(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("\u2014");
}

// Every point at one frequency (a CW sweep, or a single point): nothing that
// depends on how the response changes with frequency can be judged.
bool singleFrequency(const QList<SweepPoint> &sweep)
{
    // Compares only the two ends, which is enough for a sweep ordered by frequency. The sweep must
    // not be empty.
    return sweep.first().frequency == sweep.last().frequency;
}

QString returnLossText(double rl)
{
    // 9.54 reads "9.5" and 14.2 reads "14". An infinite or NaN loss ends as a dash either way.
    return fixed(rl, rl < returnLossOneDecimalBelow ? 1 : 0);
}

// `point` points into the sweep that was analysed, so a BestMatch must not outlive that list.
struct BestMatch {
    SwrBandResult band;
    const SweepPoint *point = nullptr;
    double swr = 0.0; // of that point, as the SWR format shows it: ∞ for |Γ| ≥ 1
    double returnLoss = 0.0;
    std::complex<double> z;
    bool singleFrequency = false; // no band can be judged
};

BestMatch bestMatch(const QList<SweepPoint> &sweep)
{
    BestMatch m;
    // The index found here is clamped to the sweep before use, so a result without a best point
    // falls back to the first or last one. The clamp needs at least one point.
    m.band = swrBandAnalysis(sweep, swrLimit);
    // A single point has no band, but its own match.
    m.point = &sweep[qBound(0, m.band.bestIndex, int(sweep.size()) - 1)];
    // The last argument marks a reflection, which S11 is.
    m.swr = traceFormatValue(TraceFormat::Swr, m.point->s11, m.point->frequency, true);
    m.returnLoss = traceFormatValue(TraceFormat::ReturnLoss, m.point->s11, m.point->frequency, true);
    m.z = impedanceFromS(m.point->s11, true, z0);
    m.singleFrequency = singleFrequency(sweep);
    return m;
}

// The best point reflects everything, or has no value: there is no match to
// report, only that.
bool noMatch(const BestMatch &m)
{
    // Tests the VSWR alone: it is infinite for full reflection and NaN for a point without a
    // value, and isfinite() rejects both.
    return !std::isfinite(m.swr);
}

UiText matchSummary(const QList<SweepPoint> &sweep)
{
    // Much the same figures as swrBand(), but built from translatable pieces and with three
    // decimals of VSWR instead of two.
    const BestMatch m = bestMatch(sweep);
    if (noMatch(m))
        return UiText::translated(
            QStringLiteral("No match: every point reflects fully (|\u0393| \u2265 1) or has no value."));
    const UiText best =
        UiText::translated(QStringLiteral("Best match: {0} \u00B7 VSWR {1} \u00B7 {2} \u00B7 RL {3} dB"),
                           {frequencyHzText(m.point->frequency), fixed(m.swr, 3),
                            quantity(std::abs(m.z), QStringLiteral("\u03A9")), returnLossText(m.returnLoss)});
    UiText band;
    // Asked before `found`, because at one frequency a missing band says nothing about the match:
    // a VSWR of 1.1 would otherwise be reported as 2 or more across the sweep.
    if (m.singleFrequency)
        band = UiText::translated(QStringLiteral("No VSWR band: the sweep has a single frequency."));
    else if (m.band.found)
        band = UiText::translated(QStringLiteral("VSWR < 2: {0} \u2013 {1} ({2}, {3} %)"),
                                  {frequencyHzText(m.band.lowHz), frequencyHzText(m.band.highHz),
                                   frequencyHzText(m.band.bandwidthHz), fixed(m.band.bandwidthPercent, 1)});
    else
        band = UiText::translated(QStringLiteral("VSWR \u2265 2 across the sweep."));
    // The lines are joined as separate texts, so each can be translated on its own.
    return UiText::joined({best, band}, QStringLiteral("\n"));
}

QString swrBand(const QList<SweepPoint> &sweep)
{
    const BestMatch m = bestMatch(sweep);
    if (noMatch(m))
        return QStringLiteral("No match: every point reflects fully (|\u0393| \u2265 1) or has no value.");
    QString text = QStringLiteral("Best match @ %1\nSWR %2  \u00B7  RL %3 dB  \u00B7  |Z| %4")
                       .arg(frequencyHzText(m.point->frequency), fixed(m.swr, 2), returnLossText(m.returnLoss),
                            quantity(std::abs(m.z), QStringLiteral("\u03A9")));
    // The same order of cases as in matchSummary(): a single frequency first, then the band, then
    // none.
    if (m.singleFrequency)
        text += QStringLiteral("\nNo SWR band: the sweep has a single frequency.");
    else if (m.band.found)
        text += QStringLiteral("\nSWR < 2: %1 \u2013 %2\nBW %3  (%4 %)")
                    .arg(frequencyHzText(m.band.lowHz), frequencyHzText(m.band.highHz),
                         frequencyHzText(m.band.bandwidthHz), fixed(m.band.bandwidthPercent, 1));
    else
        text += QStringLiteral("\nSWR \u2265 2 across the sweep.");
    return text;
}

QString resonances(const QList<SweepPoint> &sweep)
{
    // The second argument limits how many resonances are listed, which keeps a long or noisy sweep
    // from filling the panel.
    const QList<Resonance> list = findResonances(sweep, maxResonances);
    if (list.isEmpty())
        return QStringLiteral("No S11 reactance zero crossings.");
    QString text = QStringLiteral("Resonances (S11 X = 0):");
    for (const Resonance &r : list)
        text +=
            QStringLiteral("\n%1  %2  R %3")
                .arg(frequencyHzText(r.frequencyHz), r.series ? QStringLiteral("series") : QStringLiteral("parallel"),
                     quantity(r.resistance, QStringLiteral("\u03A9")));
    return text;
}

QString lcMatch(const QList<SweepPoint> &sweep, double matchFrequencyHz)
{
    // NaN asks for the point of best match, found as in bestMatch(); any other value is used as it
    // is.
    const double f = std::isnan(matchFrequencyHz)
        ? sweep[qBound(0, swrBandAnalysis(sweep, swrLimit).bestIndex, int(sweep.size()) - 1)].frequency
        : matchFrequencyHz;
    // The impedance comes from the nearest measured point, while the parts are worked out for f
    // itself. With points at 100 and 101 MHz and a marker at 100.4, Z is read at 100 MHz and the
    // network computed for 100.4 MHz.
    const SweepPoint &p = sweep[nearestPointIndex(sweep, f)];
    const std::complex<double> z = impedanceFromS(p.s11, true, z0);
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
        return QStringLiteral("Z = \u2014 @ %1\nNo L-network solution (no finite impedance).").arg(frequencyHzText(f));
    QString text = QStringLiteral("Z = %1 %2 j%3 @ %4")
                       .arg(quantity(z.real(), QStringLiteral("\u03A9")),
                            z.imag() >= 0.0 ? QStringLiteral("+") : QStringLiteral("\u2212"),
                            quantity(std::abs(z.imag()), QStringLiteral("\u03A9")), frequencyHzText(f));
    const QList<MatchRow> rows = lNetworkMatch(z, f, z0);
    if (rows.isEmpty())
        return text + QStringLiteral("\nNo L-network solution (R \u2264 0).");
    for (const MatchRow &row : rows) {
        // A row carries two shunt values; which one applies depends on the side of the series part
        // the shunt sits on.
        const QString &shunt = row.topology == sourceShuntTopology ? row.sourceShunt : row.loadShunt;
        text += QStringLiteral("\n%1\n  shunt %2 \u00B7 series %3").arg(row.topology, shunt, row.series);
    }
    return text;
}

QString filter(const QList<SweepPoint> &sweep)
{
    const FilterResult r = filterAnalysis(sweep);
    if (!r.valid)
        return QStringLiteral("Not enough points.");
    static const char *const types[] = {"bandpass", "bandstop", "lowpass", "highpass"};
    QString text = QStringLiteral("%1  \u00B7  IL %2 dB  \u00B7  peak @ %3")
                       .arg(QString::fromLatin1(types[qBound(0, r.type, 3)]), fixed(r.insertionLossDb, 2),
                            frequencyHzText(r.peakHz));
    // Figures that are not above zero are left out instead of shown as 0, and NaN fails these
    // tests too.
    if (r.centreHz > 0.0)
        text += QStringLiteral("\ncentre %1  \u00B7  bw3 %2  \u00B7  bw6 %3")
                    .arg(frequencyHzText(r.centreHz), frequencyHzText(r.bandwidth3Hz), frequencyHzText(r.bandwidth6Hz));
    if (r.q > 0.0)
        text += QStringLiteral("\nQ %1").arg(fixed(r.q, 1));
    // Continues the Q line, hence no line break of its own; without a Q it follows the line
    // before.
    if (r.shapeFactor > 0.0)
        text += QStringLiteral("  \u00B7  60/6 dB shape %1").arg(fixed(r.shapeFactor, 2));
    if (r.bandwidth60Hz > 0.0)
        text += QStringLiteral("\nbw60 %1").arg(frequencyHzText(r.bandwidth60Hz));
    return text;
}

QString crystal(const QList<SweepPoint> &sweep)
{
    const CrystalResult r = crystalAnalysis(sweep, z0);
    if (!r.valid)
        return QStringLiteral("No crystal response (the -3 dB points must be inside the sweep).");
    // An ellipsis in place of fp stands for a parallel resonance that was not found; the motional
    // values below are still shown.
    QString text = QStringLiteral("fs %1  \u00B7  fp %2")
                       .arg(frequencyHzText(r.seriesHz),
                            std::isfinite(r.parallelHz) ? frequencyHzText(r.parallelHz) : QStringLiteral("\u2026"));
    text += QStringLiteral("\nRm %1  \u00B7  Lm %2  \u00B7  Cm %3")
                .arg(quantity(r.motionalR, QStringLiteral("\u03A9")), quantity(r.motionalL, QStringLiteral("H")),
                     quantity(r.motionalC, QStringLiteral("F")));
    // Cp and Q are shown together or not at all, depending on Cp alone.
    if (std::isfinite(r.parallelC))
        text += QStringLiteral("\nCp %1  \u00B7  Q %2").arg(quantity(r.parallelC, QStringLiteral("F")), fixed(r.q, 0));
    return text;
}

QString cable(const QList<SweepPoint> &sweep, double velocityFactor)
{
    const CableResult r = cableAnalysis(sweep, velocityFactor);
    if (!r.valid)
        return QStringLiteral("Not enough points.");
    // Loss figures that cannot be computed become dashes through fixed(), so the layout stays the
    // same.
    return QStringLiteral("Delay %1  \u00B7  length %2\nloss %3 dB  \u00B7  %4 dB/100m")
        .arg(quantity(r.delay, QStringLiteral("s")), quantity(r.physicalLength, QStringLiteral("m")),
             fixed(r.lossDb, 2), fixed(r.lossPer100m, 2));
}

QString lcResonator(const QList<SweepPoint> &sweep, bool shunt)
{
    // One routine serves both fixtures; `shunt` tells the analysis whether the resonator is across
    // the line or in series with it.
    const LcResonatorResult r = lcResonatorAnalysis(sweep, shunt, z0);
    if (!r.valid)
        return QStringLiteral("No LC resonance found (the -3 dB points must be inside the sweep).");
    return QStringLiteral("%1  \u00B7  BW %2\nR %3  \u00B7  L %4  \u00B7  C %5  \u00B7  Q %6")
        .arg(frequencyHzText(r.resonanceHz), frequencyHzText(r.bandwidthHz),
             quantity(r.resistance, QStringLiteral("\u03A9")), quantity(r.inductance, QStringLiteral("H")),
             quantity(r.capacitance, QStringLiteral("F")), fixed(r.q, 1));
}

} // namespace

QString frequencyHzText(double hz)
{
    // Without a finite value the unit is left off, so the placeholder stands alone.
    if (!std::isfinite(hz))
        return formatFrequencyCompact(hz);
    return formatFrequencyCompact(hz) + QStringLiteral("Hz");
}

UiText analysisText(const QList<SweepPoint> &sweep, int mode, double velocityFactor, double matchFrequencyHz)
{
    // Has to come first: the single-frequency test and the helpers read the sweep's first point.
    if (sweep.isEmpty())
        return UiText::translated(QStringLiteral("No sweep data yet."));
    // Resonances, filter and resonator figures, delays: all read how the
    // response changes with frequency, which one frequency cannot show.
    const bool needsSpan = mode == AnalysisMode::Resonances || mode == AnalysisMode::Filter
        || mode == AnalysisMode::Crystal || mode == AnalysisMode::Cable || mode == AnalysisMode::SeriesLc
        || mode == AnalysisMode::ShuntLc;
    // Off, SwrBand and LcMatch are let through at a single frequency, since a match can be judged
    // at one point and the first two report the missing band themselves.
    if (needsSpan && singleFrequency(sweep))
        return UiText::verbatim(QStringLiteral("Needs a frequency sweep: every point is at %1.")
                                    .arg(frequencyHzText(sweep.first().frequency)));
    switch (mode) {
    case AnalysisMode::Off:
        return matchSummary(sweep);
    // The analyses' own read-outs are in English in every language.
    case AnalysisMode::SwrBand:
        return UiText::verbatim(swrBand(sweep));
    case AnalysisMode::Resonances:
        return UiText::verbatim(resonances(sweep));
    case AnalysisMode::LcMatch:
        return UiText::verbatim(lcMatch(sweep, matchFrequencyHz));
    case AnalysisMode::Filter:
        return UiText::verbatim(filter(sweep));
    case AnalysisMode::Crystal:
        return UiText::verbatim(crystal(sweep));
    case AnalysisMode::Cable:
        return UiText::verbatim(cable(sweep, velocityFactor));
    case AnalysisMode::SeriesLc:
        return UiText::verbatim(lcResonator(sweep, false));
    case AnalysisMode::ShuntLc:
        return UiText::verbatim(lcResonator(sweep, true));
    default:
        // Unknown modes show nothing; setMode() stores whatever number it is given.
        return UiText();
    }
}

AnalysisModel::AnalysisModel(const MeasuredSweepSource *sweep, Markers *markers, QObject *parent)
    : QObject(parent),
      m_sweep(sweep),
      m_markers(markers)
{
    // The same text that analysisText() gives for an empty sweep, so a first refresh without data
    // emits no textChanged().
    m_text = UiText::translated(QStringLiteral("No sweep data yet."));
}

void AnalysisModel::setMode(int mode)
{
    // Both comparisons need the old mode and are made before it is overwritten. Going from Filter
    // to Cable reports the velocity factor as enabled; Filter to Crystal reports only
    // settingsChanged().
    const bool wasEnabled = velocityFactorEnabled();
    const bool changed = mode != m_mode;
    m_mode = mode;
    if (velocityFactorEnabled() != wasEnabled)
        emit velocityFactorEnabledChanged(velocityFactorEnabled());
    if (changed)
        emit settingsChanged();
    // Runs even when the mode is unchanged, so choosing it again rereads the current sweep.
    onAnalysisRefresh();
}

void AnalysisModel::setVelocityFactor(double factor)
{
    const bool changed = factor != m_velocityFactor;
    m_velocityFactor = factor;
    // Emitted after the new factor is stored, so a listener that reads velocityFactor() gets the
    // new value.
    if (changed)
        emit settingsChanged();
    onAnalysisRefresh();
}

void AnalysisModel::onAnalysisRefresh()
{
    updateAnalysis();
}

void AnalysisModel::updateAnalysis(const QList<SweepPoint> &sweep)
{
    // Stays NaN, meaning the best match, when there are no markers, no valid selection, or the
    // selected marker is off.
    double matchHz = std::numeric_limits<double>::quiet_NaN();
    if (m_markers && m_markers->selectionValid()) {
        const MarkerState &marker = m_markers->markers()[m_markers->selectedMarker()];
        if (marker.on)
            matchHz = marker.frequencyHz;
    }
    const UiText text = analysisText(sweep, m_mode, m_velocityFactor, matchHz);
    // Sweeps arrive repeatedly, often with the same rounded figures; equal text is dropped here so
    // the panel is not redrawn for nothing.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

void AnalysisModel::updateAnalysis()
{
    // Pulls the current sweep from the source, for changes of settings; readOut() is handed its
    // sweep instead.
    updateAnalysis(m_sweep->measuredSweep().corrected);
}

void AnalysisModel::readOut(const MeasuredSweep &sweep)
{
    // A sweep that does not ask for read-outs leaves the last text standing.
    if (sweep.readout)
        updateAnalysis(sweep.corrected);
}

// --- Settings profile ---------------------------------------------------------------

void AnalysisModel::collectProfile(SettingsProfile &p) const
{
    p.measureMode = mode();
    p.vf = velocityFactor();
}

void AnalysisModel::applyProfile(const SettingsProfile &p, bool)
{
    // The highest AnalysisMode number, ShuntLc. A new mode has to raise it, or profiles that store
    // that mode would not restore it.
    constexpr int lastAnalysisMode = 8;
    // A number outside the range leaves the current mode in place; the velocity factor is taken
    // over regardless.
    if (p.measureMode >= 0 && p.measureMode <= lastAnalysisMode)
        setMode(p.measureMode);
    setVelocityFactor(p.vf);
}
