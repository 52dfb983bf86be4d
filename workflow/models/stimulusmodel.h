// The stimulus the next sweep asks for: start, stop, centre and span, points,
// sweep mode, averaging and the CW frequency, held within the device's or the
// profile's limits. The edit operations of the Stimulus page turn a user edit
// into a new range here; the page only shows what this model holds. GUI thread.
#pragma once

#include "core/sweeprequest.h"
#include "i18n/uitext.h"
#include "workflow/models/profilepart.h"
#include "workflow/rules/stimuluslimits.h"

#include <QObject>
#include <QString>

class StimulusModel : public QObject, public ProfilePart {
    Q_OBJECT

public:
    explicit StimulusModel(QObject *parent = nullptr);

    double startMHz() const { return m_startMHz; }
    double stopMHz() const { return m_stopMHz; }
    double centerMHz() const { return m_centerMHz; }
    double spanMHz() const { return m_spanMHz; }
    double cwMHz() const { return m_cwMHz; }
    int points() const { return m_points; }
    int mode() const { return m_mode; }
    int averaging() const { return m_averaging; }
    double lastSpanMHz() const { return m_lastSpanMHz; }
    bool stimulusUpdating() const { return m_stimulusUpdating; }
    const StimulusLimits &stimulusLimits() const { return m_limits; }
    double deviceMinFrequency() const { return m_limits.minHz; }
    double deviceMaxFrequency() const { return m_limits.maxHz; }
    double deviceExtendedMaxFrequency() const { return m_limits.extendedMaxHz; }
    int deviceMaxPoints() const { return m_limits.maxPoints; }
    // The points presets the device allows, in order.
    QList<int> pointsPresets() const;
    // The hint line under the frequency fields, translated by the page.
    UiText hintText() const;

    // The request of the next sweep; continuous as the sweep loop runs.
    SweepRequest makeSweepRequest(bool continuous) const;

    // New limits (a device opened or closed, another profile): every field is
    // pulled into them and the range set again.
    void refreshRangeLabels(const StimulusLimits &limits);
    // Each end clamped into the device range and rounded to whole hertz, the
    // pair ordered; all four frequency fields follow.
    void setSweepRange(double startMHz, double stopMHz);

    // The Stimulus page's edits.
    void onStartEdited(double value);
    void onStopEdited(double value);
    void onCenterEdited(double value);
    void onSpanEdited(double value);
    void onZoomOut();
    void onZoomIn();
    void onShiftLeft();
    void onShiftRight();
    void onBandPreset(double lowHz, double highHz, bool usableMax);
    void onPointsChanged(int value);
    void onSweepModeChanged(int mode);
    void onCwEdited(double value);
    void setAveraging(int averaging);
    // The sweep averaging counts the Stimulus page offers; 1 is off.
    static const QList<int> &averagingChoices();

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;

signals:
    // Start, stop, centre or span changed.
    void rangeChanged();
    void pointsChanged(int points);
    void modeChanged(int mode);
    void cwChanged(double mhz);
    void averagingChanged(int averaging);
    void limitsChanged();
    // The hint text or which of the CW and log-sweep rows show changed.
    void hintsChanged();
    // A user edit changed what the next sweep asks for: a continuous run
    // restarts its timer.
    void edited();
    // Logarithmic sweeps ask for a logarithmic frequency axis.
    void logAxisRequested(bool on);

private:
    void syncZeroSpanMode(double startMHz, double stopMHz);
    void stimulusEditTail();
    void setRangeAndTail(const std::pair<double, double> &range);
    bool writeField(double &field, double value);

    StimulusLimits m_limits;
    double m_startMHz = 0.0;
    double m_stopMHz = 0.0;
    double m_centerMHz = 0.0;
    double m_spanMHz = 0.0;
    double m_cwMHz = 0.0;
    int m_points = 101;
    int m_mode = SweepLinear;
    int m_averaging = 1;
    double m_lastSpanMHz = 890.0;
    bool m_stimulusUpdating = false;
};
