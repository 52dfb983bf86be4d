// What the charts show besides the sweep: the eight traces, the active one,
// the four memory sweeps, the imported reference sweeps with their colours and
// choices, the Smith read-out and admittance grid, the logarithmic frequency
// axis and the time-domain settings. GUI thread.
#pragma once

#include "core/sweeppoint.h"
#include "core/readouttext.h"
#include "core/timedomainsettings.h"
#include "core/tracemodes.h"
#include "core/tracesettings.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>

// The reference sweeps as the panes take them: the ones not switched off,
// with their colours and masks (bit 0 S11, bit 1 S21).
struct OverlaySweeps {
    QList<QList<SweepPoint>> sweeps;
    QList<QColor> colours;
    QList<int> masks;
};

class DisplayModel : public QObject {
    Q_OBJECT

public:
    static constexpr int traceCount = 8;
    static constexpr int memorySlots = 4;

    explicit DisplayModel(QObject *parent = nullptr);

    QList<TraceSettings> traces;
    QList<QList<SweepPoint>> memories;
    QList<QList<SweepPoint>> referenceSweeps;
    QList<QColor> referenceColours;
    QStringList referenceNames;
    QList<int> referenceChoices;   // ReferenceShow

    int activeTrace() const { return m_activeTrace; }
    // The format of the active trace (LOGMAG without one).
    int activeFormat() const;
    // A 1-based trace number; others are ignored.
    void setActiveTrace(int traceNumber);
    // The traces shown on one chart slot, numbered TRn by position.
    QList<TraceSettings> tracesForSlot(int slot) const;
    OverlaySweeps overlaySweeps() const;

    int smithReadoutMode() const { return m_smithReadoutMode; }
    void setSmithReadoutMode(int mode);
    bool smithAdmittance() const { return m_smithAdmittance; }
    void setSmithAdmittance(bool on);
    bool logX() const { return m_logX; }
    void setLogX(bool on);
    // Null until the Display page edits the time domain.
    const TimeDomainSettings *timeDomain() const { return m_timeDomainSet ? &m_timeDomain : nullptr; }
    void setTimeDomain(const TimeDomainSettings &settings);
    // The impedance axis needs the step response: choosing it switches the
    // mode to the low-pass step.
    void onTimeDomainYAxisChanged(int yAxis);

signals:
    void activeTraceChanged(int traceNumber);
    void smithReadoutChanged(int mode);
    void smithAdmittanceChanged(bool on);
    void logXChanged(bool on);
    void timeDomainChanged();

private:
    int m_activeTrace = 0;
    int m_smithReadoutMode = SmithReadoutMode::RPlusLC;
    bool m_smithAdmittance = false;
    bool m_logX = false;
    bool m_timeDomainSet = false;
    TimeDomainSettings m_timeDomain;
};
