// The limit test: an upper and a lower limit line (points of a frequency and
// a value in the tested trace's unit), the trace under test, the test run on
// each displayed sweep and the result every chart shows. The Measure page
// edits the lines here. GUI thread.
#pragma once

#include "core/limittest.h"
#include "core/sweeppoint.h"
#include "i18n/uitext.h"
#include "workflow/models/modelinputs.h"
#include "workflow/models/profilepart.h"

#include <QList>
#include <QObject>
#include <QStringList>

class DisplayModel;
class StimulusModel;

// What every chart pane receives.
struct LimitDisplay {
    bool active = false; // the test is on and a line has points
    int traceNumber = 1; // the tested trace's number (index + 1)
    LimitLine upper;
    LimitLine lower;
    bool pass = true; // pass with 0 violations when nothing was tested
    int violations = 0;
    // Why the lines are neither drawn nor tested (their unit is not the
    // tested trace's); empty when they apply. The charts translate it.
    UiText note;
};

// The unit limit values for a trace format are entered in: the format's unit,
// or the format's name for a unitless one (an SWR is no linear magnitude). A
// polar format is tested on its magnitude in dB.
QString limitUnitOf(int format);
// What a value editor appends for such a unit: nothing for a unitless format.
QString limitUnitSuffix(const QString &unit);

class LimitLines : public QObject, public ProfilePart {
    Q_OBJECT

public:
    LimitLines(DisplayModel *display, const MeasuredSweepSource *sweep, StimulusModel *stimulus,
               QObject *parent = nullptr);

    bool limitTestEnabled() const { return m_limitTestEnabled; }
    int limitTrace() const { return m_limitTrace; }
    const LimitLine &upperLimit() const { return m_upperLimit; }
    const LimitLine &lowerLimit() const { return m_lowerLimit; }
    const LimitLine &line(bool upper) const { return upper ? m_upperLimit : m_lowerLimit; }
    // "Test trace": "TR%1 %2" of each trace on a chart in a rectangular
    // format, with its trace index.
    const QStringList &traceItems() const { return m_traceItems; }
    const QList<int> &traceItemData() const { return m_traceItemData; }
    // The unit the lines' values were entered in (limitUnitOf); empty while
    // both lines are empty: the first point takes the tested trace's.
    const QString &linesUnit() const { return m_unit; }
    // The suffix of the value editors: the lines' unit, or while they are
    // empty the tested trace's.
    QString valueUnit() const;
    const LimitDisplay &limitDisplay() const { return m_display; }
    const LimitTestResult &lastResult() const { return m_result; }

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void profileApplied() override;
    void resetFamily(DeviceKind family) override;

public slots:
    void onLimitTestToggled(bool on);
    // The trace index chosen in "Test trace".
    void onLimitTraceChanged(int traceIndex);
    // A point at the stimulus centre with the line's last value (0 for an
    // empty line).
    void onAddLimitPoint(bool upper);
    // A settings profile's limit test; the editors are built again. An empty
    // unit with points (an older profile) is taken to be the tested trace's.
    void setLimits(bool enabled, int traceIndex, const LimitLine &upper, const LimitLine &lower,
                   const QString &unit = QString());
    void onLimitPointFrequencyEdited(bool upper, int point, double mhz);
    void onLimitPointValueEdited(bool upper, int point, double value);
    void onRemoveLimitPoint(bool upper, int point);
    // Settles the test trace, runs the test on the sweep and hands the result on.
    void updateTraceReadout(const QList<SweepPoint> &sweep);
    // The displayed sweep while the test is on, else none.
    void updateTraceReadout();
    // The test on a published sweep that asks for its read-outs.
    void readOut(const MeasuredSweep &sweep);

signals:
    // Points were added or removed: the editors are built again.
    void linesChanged();
    // The "Test trace" items or the chosen one changed.
    void traceItemsChanged();
    void limitDisplayChanged(const LimitDisplay &display);

private:
    LimitLine &mutableLine(bool upper) { return upper ? m_upperLimit : m_lowerLimit; }
    bool linesEmpty() const { return m_upperLimit.isEmpty() && m_lowerLimit.isEmpty(); }
    // The unit of the tested trace's format; empty without a tested trace.
    QString testedUnit() const;

    DisplayModel *m_model;
    const MeasuredSweepSource *m_sweep;
    StimulusModel *m_stimulus;

    bool m_limitTestEnabled = false;
    int m_limitTrace = 0;
    LimitLine m_upperLimit;
    LimitLine m_lowerLimit;
    QString m_unit;
    QStringList m_traceItems;
    QList<int> m_traceItemData;
    LimitDisplay m_display;
    LimitTestResult m_result;
};
