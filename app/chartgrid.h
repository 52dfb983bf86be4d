// The chart grid: the chart panes in a 2 x 2 grid laid out after one of the
// eight layouts, their slot kinds taken from the traces, one pane maximised or
// shown alone full screen, and the paths by which sweeps, traces and display
// options reach the panes. The panes draw the measured sweep as it is
// published; updatePlots asks for it after a change. GUI thread.
#pragma once

#include "core/sweeppoint.h"
#include "core/tracesettings.h"
#include "workflow/models/limitlines.h"
#include "workflow/models/modelinputs.h"

#include <QList>
#include <QWidget>
#include <array>

class ChartPane;
class DisplayModel;
class MeasuredSweepModel;
class QGridLayout;
class QShortcut;
class StimulusModel;
class SweepControl;
class UserPrompts;

class ChartGrid : public QWidget {
    Q_OBJECT

public:
    // The sweep loop is asked for the gate and the timer around a rebuild;
    // the measured sweep is what the panes draw.
    ChartGrid(DisplayModel *display, SweepControl *sweep, StimulusModel *stimulus, MeasuredSweepModel *measured,
              QWidget *parent = nullptr);
    ~ChartGrid() override;

    const QList<ChartPane *> &chartPanes() const { return m_chartPanes; }
    QGridLayout *gridLayout() const { return m_chartGrid; }
    // The display model keeps the layout and slot kinds; the grid builds them.
    int chartLayout() const;
    const std::array<int, 4> &chartSlotKinds() const;
    int maximizedSlot() const { return m_maximizedSlot; }
    ChartPane *fullscreenPane() const { return m_fullscreenPane; }
    QShortcut *fullscreenShortcut() const { return m_fullscreenShortcut; }
    bool chartsRebuilding() const { return m_chartsRebuilding; }
    // "Chart 1: … · Chart 2: …" for the Display page.
    const QString &chartSummary() const { return m_chartSummary; }

    // A layout and slot kinds as a profile stores them; the panes are rebuilt.
    void setChartSlots(int layout, const std::array<int, 4> &kinds);
    // The saved maximised chart, or -1; a slot without a chart is dropped.
    void setMaximizedSlot(int slot);

    void applyChartLayout(bool rebuild);
    void rebuildCharts();
    void relayoutCharts();
    void pushTracesToPanes();
    // Asks for the measured sweep again; the panes redraw when that is due.
    void updatePlots();
    void pushOverlaySweeps();
    // The memories, corrected like the live sweep, to every pane.
    void pushMemories();
    void applyTimeDomainSettings();
    void applyFastPaint();
    void applyLogX(bool on);
    void applyFormat();
    void toggleChartFullscreen(ChartPane *pane);
    void leaveChartFullscreen();
    void onPaneMaximizeToggled(int slot);
    void onLayoutChosen(int index);

    // What every pane shows of the markers and the limit test; panes built
    // later get the same.
    void setChartMarkers(const QList<ChartMarker> &markers, int activeMarkerNumber);
    void setLimitDisplay(const LimitDisplay &display);
    // Where the PNG export asks for its file; without prompts it is cancelled.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }
    void savePanePng(ChartPane *pane, const QString &defaultName);

protected:
    void changeEvent(QEvent *event) override;

signals:
    void displayPanelRequested();
    // The user chose another layout.
    void layoutChosen(int layout);
    // The layout changed, by the user's choice or a restored profile.
    void chartLayoutChanged(int layout);
    void chartSummaryChanged(const QString &text);
    // The marker gestures of any pane.
    void markerRequested(int pointIndex);
    void markerDragged(int pointIndex);
    void markerPointSelected(int markerNumber);
    void markerContextRequested(QPoint globalPos, int pointIndex, int markerNumber);

private:
    // The steps of rebuildCharts.
    void removePanes();
    // The slots the layout shows; none at all makes the first rectangular.
    QList<int> slotsToBuild(std::array<int, 4> &kinds);
    void addPane(int slot, int kind, const QList<QList<SweepPoint>> &memories);
    // What the panes show besides the sweep: formats, traces, time domain,
    // log axis, markers and the limit test.
    void pushStateToNewPanes();
    QList<QList<SweepPoint>> correctedMemories() const;
    void showMeasuredSweep(const MeasuredSweep &sweep);
    void showPartialSweep(const QList<SweepPoint> &shown, double startHz, double stopHz);
    void onStimulusRangeChanged();
    void onSmithReadoutChanged(int mode);
    void onSmithAdmittanceChanged(bool on);
    void onActiveTraceChanged(int traceNumber);
    void setRebuilding(bool on);
    void onChartRebuildRequested();
    void connectPaneSignals(ChartPane *pane);

    DisplayModel *m_display;
    SweepControl *m_sweep;
    StimulusModel *m_stimulus;
    MeasuredSweepModel *m_measured;
    QGridLayout *m_chartGrid = nullptr;
    int m_maximizedSlot = -1;
    bool m_chartsRebuilding = false;
    QList<ChartPane *> m_chartPanes;
    ChartPane *m_fullscreenPane = nullptr;
    QShortcut *m_fullscreenShortcut = nullptr;
    QString m_chartSummary;
    UserPrompts *m_prompts = nullptr;
    QList<ChartMarker> m_chartMarkers;
    int m_activeMarkerNumber = 0;
    LimitDisplay m_limitDisplay;
};
