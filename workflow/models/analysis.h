// The Analysis panel: one RF analysis of the displayed sweep at a time (the
// Measure page's choice), as a few lines of text. GUI thread for the model;
// the text functions are pure.
#pragma once

#include "core/sweeppoint.h"
#include "i18n/uitext.h"
#include "workflow/models/modelinputs.h"
#include "workflow/models/profilepart.h"

#include <QList>
#include <QObject>
#include <QString>

class Markers;

// The Measure page's "Analysis" choices; the numbers are stored in profiles.
namespace AnalysisMode {
enum Id : int {
    Off = 0, // still a short match summary
    SwrBand = 1,
    Resonances = 2,
    LcMatch = 3,
    Filter = 4,
    Crystal = 5,
    Cable = 6,
    SeriesLc = 7,
    ShuntLc = 8,
};
} // namespace AnalysisMode

// formatFrequencyCompact followed by "Hz": "435MHz", "1.5GHz".
QString frequencyHzText(double hz);

// The panel's text for a non-empty sweep. `matchFrequencyHz` is where the
// L/C match is worked out (the selected marker's frequency), NaN for the
// best-match point. A mode outside 0..8 gives an empty text. Untranslated:
// the panel translates what it shows.
UiText analysisText(const QList<SweepPoint> &sweep, int mode, double velocityFactor, double matchFrequencyHz);

class AnalysisModel : public QObject, public ProfilePart {
    Q_OBJECT

public:
    static constexpr double defaultVelocityFactor = 0.66;

    // The markers may be null (the L/C match is worked out at the best match).
    AnalysisModel(const MeasuredSweepSource *sweep, Markers *markers, QObject *parent = nullptr);

    int mode() const { return m_mode; }
    double velocityFactor() const { return m_velocityFactor; }
    // The velocity factor matters to the cable analysis alone.
    bool velocityFactorEnabled() const { return m_mode == AnalysisMode::Cable; }
    const UiText &text() const { return m_text; }

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;

public slots:
    // The Measure page's choice and velocity factor; each refreshes the text.
    void setMode(int mode);
    void setVelocityFactor(double factor);
    void onAnalysisRefresh();
    void updateAnalysis(const QList<SweepPoint> &sweep);
    void updateAnalysis();
    // The text of a published sweep that asks for its read-outs.
    void readOut(const MeasuredSweep &sweep);

signals:
    void textChanged(const UiText &text);
    void velocityFactorEnabledChanged(bool on);
    // The choice or the velocity factor changed (the page shows them again).
    void settingsChanged();

private:
    const MeasuredSweepSource *m_sweep;
    Markers *m_markers;
    int m_mode = AnalysisMode::Off;
    double m_velocityFactor = defaultVelocityFactor;
    UiText m_text;
};
