// What the charts show besides the sweep, and its editing: the eight traces
// (S-parameter, format, colour, chart, scale, memory and math), the active
// one, the four memory sweeps, the imported reference sweeps with their names,
// colours and choices, the S-parameters the device offers, the Smith read-out
// and admittance grid, the logarithmic frequency axis and the time-domain
// settings. Every edit keeps the rules of the display and says what changed.
// GUI thread.
#pragma once

#include "core/readouttext.h"
#include "core/sweeppoint.h"
#include "core/timedomainsettings.h"
#include "core/tracemodes.h"
#include "core/tracesettings.h"
#include "i18n/uitext.h"
#include "workflow/models/profilepart.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <QStringList>
#include <array>
#include <optional>

class UserPrompts;

// The reference sweeps as the panes take them: the ones not switched off,
// with their colours and masks (bit 0 S11, bit 1 S21).
struct OverlaySweeps {
    QList<QList<SweepPoint>> sweeps;
    QList<QColor> colours;
    QList<int> masks;
};

class DisplayModel : public QObject, public ProfilePart {
    Q_OBJECT

public:
    static constexpr int traceCount = 8;
    static constexpr int memorySlots = 4;
    static constexpr int maxReferences = 4;

    explicit DisplayModel(QObject *parent = nullptr);

    // Where colours and reference files are chosen and import errors shown;
    // without prompts those choices are cancelled.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }

    QList<TraceSettings> traces;
    // Raw sweeps, as received: the charts correct them like the live sweep.
    QList<QList<SweepPoint>> memories;
    QList<QList<SweepPoint>> referenceSweeps;
    QList<QColor> referenceColours;
    QStringList referenceNames;
    QList<int> referenceChoices; // ReferenceShow

    int activeTrace() const { return m_activeTrace; }
    // The format of the active trace (LOGMAG without one).
    int activeFormat() const;
    // A 1-based trace number; others are ignored.
    void setActiveTrace(int traceNumber);
    // The traces shown on one chart slot, numbered TRn by position.
    QList<TraceSettings> tracesForSlot(int slot) const;
    OverlaySweeps overlaySweeps() const;

    // Trace rows. An S-parameter whose formats lack the trace's format gives
    // it LOGMAG with LOGMAG's default scale; a new format brings its default
    // scale. Indices and values outside the choices are ignored.
    void setTraceSParam(int index, int sParam);
    void setTraceFormat(int index, int format);
    void setTraceChart(int index, int chart);
    void setTraceColour(int index, const QColor &colour);
    void pickTraceColour(int index);

    // The scale of the active trace: "Auto once", "Default" and the editor's
    // values; a per-division value that is not above 0 keeps the old one.
    void autoScaleOnce();
    void defaultScale();
    void setActiveTraceScale(bool autoScale, double perDiv, double ref, double refPos);
    // A chart pane's scale tools: the trace becomes the active one; its
    // reference position stays.
    void onTraceScaleChanged(int traceNumber, bool autoOn, double perDiv, double ref);

    // The S-parameters the trace rows offer: all four unless a one-direction
    // device is open; S12 and S22 traces then show S21.
    bool traceParamsTwoPort() const { return m_traceParamsTwoPort; }
    void rebuildTraceParams(bool deviceOpen, bool twoPort);
    // A trace as a profile stores it: one shown as S21 or S11 only because a
    // one-direction device is open keeps its own S-parameter, format and
    // scale, which come back with a two-port device.
    TraceSettings storedTrace(int index) const;

    // Memories: store the raw sweep, clear, and the active trace's slot and
    // math. "No memory" also sets the math to "Data".
    void storeMemory(int slot, const QList<SweepPoint> &rawSweep);
    void clearMemory(int slot);
    void setMemorySlot(int slot);
    void setMemoryMath(int mode);

    // References: a Touchstone file chosen and read; at most four, the
    // oldest dropped. addReference takes a sweep already read.
    void importReference();
    void addReference(const QString &path, const QList<SweepPoint> &sweep);
    void setReferenceName(int index, const QString &name);
    void setReferenceChoice(int index, int choice);
    void setReferenceColour(int index, const QColor &colour);
    void pickReferenceColour(int index);
    void removeReference(int index);

    int smithReadoutMode() const { return m_smithReadoutMode; }
    void setSmithReadoutMode(int mode);
    bool smithAdmittance() const { return m_smithAdmittance; }
    void setSmithAdmittance(bool on);
    bool logX() const { return m_logX; }
    void setLogX(bool on);
    // Null until the Display page edits the time domain.
    const TimeDomainSettings *timeDomain() const { return m_timeDomainSet ? &m_timeDomain : nullptr; }
    // The settings the page shows, also before the first edit.
    const TimeDomainSettings &timeDomainSettings() const { return m_timeDomain; }
    void setTimeDomain(const TimeDomainSettings &settings);
    // The impedance axis needs the step response: choosing it switches the
    // mode to the low-pass step.
    void onTimeDomainYAxisChanged(int yAxis);

    // The chart grid's layout (0..7) and the chart kind of each of its four
    // slots; storing them announces nothing (a profile asks for the rebuild
    // once it is applied, the grid stores its own choices).
    int chartLayout() const { return m_chartLayout; }
    const std::array<int, 4> &chartSlotKinds() const { return m_chartSlotKinds; }
    void storeChartSlots(int layout, const std::array<int, 4> &kinds);
    // The charts are built again from the stored layout and slot kinds.
    void requestChartRebuild();

    // Every trace replaced at once (a settings profile): each row and the
    // panes show them again; the panes are not rebuilt.
    void replaceTraces(const QList<TraceSettings> &newTraces);
    // What a settings reset clears besides the profile: TR1 edited, four
    // empty memories, no reference sweeps.
    void clearViews();

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void profileApplied() override;
    void resetFamily(DeviceKind family) override;
    void familyReset() override;

signals:
    void activeTraceChanged(int traceNumber);
    // One trace's definition changed (its row and, when active, the scale
    // editor and memory controls show it again).
    void traceChanged(int index);
    // The traces the panes show changed.
    void tracesChanged();
    // What a trace reads out changed (its S-parameter, format, colour, chart,
    // memory or math; not its scale): the marker table, the lists of traces,
    // the badges and the limit result follow at once.
    void readoutsChanged();
    // A format or chart changed: the kinds of the chart slots may follow.
    void traceChartsChanged();
    // The S-parameters the trace rows offer changed.
    void traceParamsChanged();
    void memoriesChanged();
    // A reference was added or removed.
    void referencesChanged();
    // A reference's colour changed (its name and choice come from its row).
    void referenceChanged(int index);
    // The reference sweeps as the panes show them changed.
    void overlaysChanged();
    void smithReadoutChanged(int mode);
    void smithAdmittanceChanged(bool on);
    void logXChanged(bool on);
    void timeDomainChanged();
    // The layout or slot kinds were replaced: the charts are built again.
    void chartRebuildRequested();
    // For the Device page's status line.
    void statusText(const UiText &text);

private:
    bool validTrace(int index) const { return index >= 0 && index < traces.size(); }
    bool activeValid() const { return validTrace(m_activeTrace); }
    void traceEdited(int index, bool chartsToo, bool readoutsToo = true);
    // Shows a trace on a one-direction device, keeping what it was.
    bool showOneDirection(int index);

    // Per trace, what it was before a one-direction device showed it
    // otherwise; empty while it shows what it stores.
    QList<std::optional<TraceSettings>> m_beforeOneDirection;

    UserPrompts *m_prompts = nullptr;
    int m_activeTrace = 0;
    bool m_traceParamsTwoPort = true;
    int m_smithReadoutMode = SmithReadoutMode::RPlusLC;
    bool m_smithAdmittance = false;
    bool m_logX = false;
    bool m_timeDomainSet = false;
    TimeDomainSettings m_timeDomain;
    int m_chartLayout = 1;
    std::array<int, 4> m_chartSlotKinds{{1, 2, 0, 0}};
};
