// The tools in a chart pane's header: the scale tools of a plot pane (the
// trace they act on, zoom, move, auto scale), the read-out and admittance
// tools of a Smith-chart pane, and the view tools of both (PNG, fill the chart
// area, fullscreen). Holds only its widgets' state; it tells the pane what
// was clicked and shows what the pane hands back. GUI thread only.
#pragma once

#include "core/tracesettings.h"

#include <QList>
#include <QObject>

class QComboBox;
class QToolButton;
class QWidget;

class ChartToolStrip : public QObject {
    Q_OBJECT

public:
    // The strips are made as children of the pane, in the order the pane's
    // header lays them out; `smithReadout` and `admittance` are what a Smith
    // pane's tools show first.
    ChartToolStrip(QWidget *pane, bool smith, int smithReadout, bool admittance);

    // The scale tools of a plot pane, the Smith tools of a Smith-chart pane.
    QWidget *chartTools() const { return chartStrip; }
    QWidget *viewTools() const { return viewStrip; }
    // Null in a Smith-chart pane.
    QWidget *scaleTools() const { return scaleStrip; }

    // The trace list of the scale tools: the rectangular traces with a number;
    // the chosen one stays chosen, else `activeTrace`, else the first.
    void setTraces(const QList<TraceSettings> &traces, int activeTrace);
    // The trace the scale tools act on; 0 while none is listed.
    int chosenTrace() const;
    // Chooses the trace without telling anyone; unknown numbers change nothing.
    void chooseTrace(int traceNumber);
    void setScaleToolsVisible(bool on);
    void showAutoScale(bool on);
    void setMaximized(bool on);
    void setFullscreenActive(bool on);
    void setSmithReadout(int mode);
    void setSmithAdmittance(bool on);

    QToolButton *maximizeButton() const { return maximize; }
    QToolButton *fullscreenButton() const { return fullscreen; }

signals:
    // One of the scale actions (ScaleAction::Code).
    void scaleActionClicked(int code);
    void traceChosen(int traceNumber);
    void pngClicked();
    void maximizeClicked();
    void fullscreenClicked();
    void smithReadoutChosen(int mode);
    void admittanceToggled(bool on);

private:
    QWidget *buildScaleTools(QWidget *pane);
    QWidget *buildSmithTools(QWidget *pane, int smithReadout, bool admittance);
    QWidget *buildViewTools(QWidget *pane);
    QToolButton *makeButton(QWidget *strip, const QString &text, const QString &tip);
    QToolButton *makeScaleButton(QWidget *strip, const QString &text, const QString &tip, int code);

    QWidget *chartStrip = nullptr;
    QWidget *scaleStrip = nullptr;
    QWidget *viewStrip = nullptr;
    QComboBox *traceCombo = nullptr;
    QToolButton *autoButton = nullptr;
    QComboBox *readoutCombo = nullptr;
    QToolButton *admittanceButton = nullptr;
    QToolButton *png = nullptr;
    QToolButton *maximize = nullptr;
    QToolButton *fullscreen = nullptr;
};
