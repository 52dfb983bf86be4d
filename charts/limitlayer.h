// The limit test as a plot pane shows it: the two limit lines dashed on the
// tested trace's scale in the pass or fail colour, and a PASS or FAIL badge
// centred over the plot, or a note saying why the lines do not apply. Keeps
// the last result it was given; redrawn by every rebuild of the pane. GUI
// thread only.
#pragma once

#include "core/limittest.h"
#include "core/tracesettings.h"

#include <QList>
#include <QString>

class QCPAxis;
class QCustomPlot;
class QColor;
class QLabel;
class QWidget;

// The limit test's result as the pane stores it.
struct ChartLimitResult {
    bool enabled = false;
    int traceNumber = 0;
    LimitLine upper;
    LimitLine lower;
    bool pass = true;
    int failCount = 0;
    // Not empty: why the lines are neither drawn nor tested.
    QString note;
};

class LimitLayer {
public:
    // The badge is a child of the pane; the lines are two graphs added to the
    // plot, which a Smith-chart pane has none of.
    LimitLayer(QWidget *pane, QCustomPlot *plot);

    // False when the result equals the stored one.
    bool setResult(const ChartLimitResult &result);
    const ChartLimitResult &result() const { return shown; }

    // Draws the lines and the badge for the traces on the plot, or hides
    // them where they have no scale to stand on. `axes` are the traces'
    // value axes by position.
    void update(const QList<TraceSettings> &traces, const QList<QCPAxis *> &axes, bool timeDomain, bool pointAxis);
    // Centres the badge over the plot's axis rectangle again (after a resize).
    void placeBadge();
    bool badgeShown() const;
    // The badge's style in the current theme, as for a verdict.
    void applyTheme();
    QLabel *badge() const { return label; }

private:
    void hideLines();
    void updateLine(int graphIndex, const LimitLine &points, const QColor &colour, QCPAxis *axis);

    QWidget *pane;
    QCustomPlot *plot;
    QLabel *label;
    int upperGraph = -1;
    int lowerGraph = -1;
    ChartLimitResult shown;
};

// The PASS/FAIL badge's style in the pass or the fail colour.
QString limitBadgeStyleSheet(bool pass);
// The badge's style while it says why the lines do not apply.
QString limitNoteStyleSheet();
