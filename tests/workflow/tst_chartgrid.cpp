// The chart grid in the main window: panes built per layout and slot kind,
// placement and stretch, maximising, full screen (and closing with the
// window), fast paint, the repaint throttle catching up, references and the
// time-domain Y axis.
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "tests/workflow/mainwindowaccess.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QtTest>
#include <qcustomplot.h>

namespace {

// The point count serves as a sweep's mark: every point has the same s11, so the tests tell one
// sweep from another by length alone. Frequencies start at 10e6 in steps of 1e6, so sweepOf(11)
// ends at 20e6 and sweepOf(0) is an empty list.
QList<SweepPoint> sweepOf(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = 10e6 + i * 1e6;
        p.s11 = {0.5, 0.1};
        out.append(p);
    }
    return out;
}

struct Cell {
    int row, column, rowSpan, columnSpan;
};

Cell cellOf(QGridLayout *grid, QWidget *w)
{
    // A widget that is not in the grid keeps row and column -1, so a comparison with a real
    // position fails cleanly instead of reading unset values.
    Cell c{-1, -1, 0, 0};
    const int index = grid->indexOf(w);
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// Counts what graph 0 holds now, which shows which sweep was last drawn. The pane must already
// have that graph, since the pointer is used unchecked.
int graphPoints(ChartPane *pane)
{
    return pane->plotWidget()->graph(0)->data()->size();
}

// Searches all descendants of the pane for an exact tooltip. The tooltips change with the pane's
// state, so finding a button also proves the state: "Restore layout" is looked for while the pane
// is maximised, "Fullscreen" once it is back in the grid.
QToolButton *paneButton(ChartPane *pane, const QString &tip)
{
    for (QToolButton *b : pane->findChildren<QToolButton *>()) {
        if (b->toolTip() == tip)
            return b;
    }
    return nullptr;
}

} // namespace

class TestChartGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Built on *window, so it must go first. Being declared after window gives that order on
    // destruction, and cleanup() keeps it too.
    std::unique_ptr<MainWindowTestAccess> a;

    // Sets layout and kinds together before the one rebuild, so no grid is built from a
    // half-changed pair. Kind 0 leaves its slot without a pane. Take pane pointers after this
    // call, because a rebuild makes new panes.
    void build(int layout, std::array<int, 4> kinds)
    {
        a->chartLayout() = layout;
        a->chartSlotKinds() = kinds;
        a->rebuildCharts();
    }

private slots:
    // Qt Test runs this before each test function, so layout, traces and sweep state never carry
    // over. The window has to be shown because a child's isVisible() is false while its window is
    // hidden.
    void init()
    {
        window = std::make_unique<MainWindow>();
        a = std::make_unique<MainWindowTestAccess>(*window);
        window->show();
    }

    void cleanup()
    {
        a.reset();
        window.reset();
    }

    void startGrid()
    {
        // Layout 1 with the default traces: TR1 and TR4 rectangular on C1, TR3 Smith on C2.
        QCOMPARE(a->chartPanes().size(), 2);
        QVERIFY(!a->chartPanes()[0]->isSmithPane());
        QVERIFY(a->chartPanes()[1]->isSmithPane());
        QCOMPARE(a->chartPanes()[1]->findChild<QLabel *>(QStringLiteral("chartTitle"))->text(),
                 QStringLiteral("S11 SMITH \u00B7 C2"));
        QCOMPARE(a->chartPanes()[0]->findChild<QLabel *>(QStringLiteral("chartTitle"))->text(),
                 QStringLiteral("S11 / S21 \u00B7 C1"));
        QCOMPARE(a->chartPanes()[0]->chartSlot, 0);
    }

    void fourCharts()
    {
        build(7, {1, 1, 2, 3});
        QCOMPARE(a->chartPanes().size(), 4);
        QGridLayout *grid = a->chartGrid();
        // Slots fill row by row: slot 2 belongs at row 1, column 0, and slot 3 at row 1, column 1.
        const Cell expect[4] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            const Cell c = cellOf(grid, a->chartPanes()[i]);
            QCOMPARE(c.row, expect[i].row);
            QCOMPARE(c.column, expect[i].column);
        }
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(grid->rowStretch(i), 1);
            QCOMPARE(grid->columnStretch(i), 1);
        }
    }

    void threeChartLayoutWithAnEmptySlot()
    {
        // Empty slots are skipped in chartPanes(), so a list index is not a slot number: with
        // these kinds chartPanes()[1] is the pane of slot 2.
        build(3, {1, 0, 1, 0});
        QCOMPARE(a->chartPanes().size(), 2);
        const Cell first = cellOf(a->chartGrid(), a->chartPanes()[0]);
        const Cell second = cellOf(a->chartGrid(), a->chartPanes()[1]);
        QCOMPARE(first.row, 0);
        QCOMPARE(second.row, 0);
        QCOMPARE(second.column, 1);
        // With no pane in row 1, a stretch left there would take height from the panes in row 0.
        QCOMPARE(a->chartGrid()->rowStretch(1), 0);
    }

    void topBottomAndLeftRight()
    {
        build(2, {1, 1, 0, 0});
        Cell c = cellOf(a->chartGrid(), a->chartPanes()[1]);
        QCOMPARE(c.row, 1);
        QCOMPARE(c.columnSpan, 2);
        // Switching layouts in the same window also shows that the row and the two-column span of
        // the previous layout do not linger.
        build(1, {1, 1, 0, 0});
        c = cellOf(a->chartGrid(), a->chartPanes()[1]);
        QCOMPARE(c.row, 0);
        QCOMPARE(c.column, 1);
        QCOMPARE(c.columnSpan, 1);
    }

    void noKindBuildsSlotZero()
    {
        build(1, {0, 0, 0, 0});
        QCOMPARE(a->chartPanes().size(), 1);
        // The fallback is written back to the stored kinds, not just applied to the pane, so the
        // stored state matches what is on screen.
        QCOMPARE(a->chartSlotKinds()[0], 1);
        QVERIFY(!a->chartPanes()[0]->isSmithPane());
    }

    // Trace charts count from zero, so chart 1 is C2, and -1 takes a trace off every chart.
    void slotKindsFromTraces()
    {
        // C2 gets a LOGMAG trace beside its SMITH trace: rectangular with a Smith overlay.
        a->traces()[6].chart = 1;
        a->applyChartLayout(true);
        QCOMPARE(a->chartSlotKinds()[1], 3);
        QCOMPARE(a->chartPanes().size(), 2);
        QVERIFY(!a->chartPanes()[1]->isSmithPane());
        QVERIFY(a->chartPanes()[1]->plotWidget()->layer(QStringLiteral("smithOverlay")));
        // A slot without traces is rectangular.
        a->traces()[2].chart = -1;
        // C2 has now lost both its traces, so its kind has to drop from 3 to 1 rather than keep
        // the earlier value.
        a->traces()[6].chart = -1;
        a->applyChartLayout(false);
        QCOMPARE(a->chartSlotKinds()[1], 1);
    }

    void maximising()
    {
        build(1, {1, 1, 0, 0});
        ChartPane *second = a->chartPanes()[1];
        // Maximising hides the other panes but keeps them in the list; the same call again
        // restores them, and -1 stands for no maximised slot.
        a->maximizeToggled(1);
        QCOMPARE(a->maximizedSlot(), 1);
        QVERIFY(a->chartPanes()[0]->isHidden());
        QVERIFY(!second->isHidden());
        QCOMPARE(paneButton(second, QStringLiteral("Restore layout")) != nullptr, true);
        a->maximizeToggled(1);
        QCOMPARE(a->maximizedSlot(), -1);
        QVERIFY(!a->chartPanes()[0]->isHidden());

        a->maximizeToggled(1);
        a->toggleFullscreen(a->chartPanes()[0]);
        a->maximizeToggled(1);   // ignored while a pane is full screen
        QCOMPARE(a->maximizedSlot(), 1);
        a->toggleFullscreen(nullptr);
        QVERIFY(!a->fullscreenPane());

        // Slot 1 is still maximised here. If that were kept, the grid would be maximising a slot
        // that no longer has a pane.
        a->layoutChosen(0);      // slot 1 disappears
        QCOMPARE(a->maximizedSlot(), -1);
        QCOMPARE(a->chartPanes().size(), 1);
    }

    void fullScreenLeavesEveryWay()
    {
        build(1, {1, 1, 0, 0});
        ChartPane *first = a->chartPanes()[0];
        ChartPane *second = a->chartPanes()[1];
        auto enter = [this](ChartPane *pane) {
            a->toggleFullscreen(pane);
            QCOMPARE(a->fullscreenPane(), pane);
            QVERIFY(pane->isWindow());
            QVERIFY(a->fullscreenShortcut()->isEnabled());
            // While it is a window of its own, the pane must not count when Qt decides whether
            // closing the last window quits the application.
            QVERIFY(!pane->testAttribute(Qt::WA_QuitOnClose));
        };
        // Leaving has to undo everything: the parent, the place in the grid layout and the
        // shortcut, which is enabled only during full screen.
        auto back = [this](ChartPane *pane) {
            QVERIFY(!a->fullscreenPane());
            QVERIFY(!pane->isWindow());
            QCOMPARE(pane->parentWidget(), a->chartArea());
            QVERIFY(a->chartGrid()->indexOf(pane) >= 0);
            QVERIFY(!a->fullscreenShortcut()->isEnabled());
        };
        enter(first);
        // Emitting the signal directly stands in for the key press, so the step does not depend on
        // keyboard focus.
        emit a->fullscreenShortcut()->activated();   // Esc
        back(first);
        enter(first);
        paneButton(first, QStringLiteral("Leave fullscreen (Esc)"))->click();
        back(first);
        enter(first);
        paneButton(second, QStringLiteral("Fullscreen"))->click();   // another pane's button leaves
        back(first);
        QCOMPARE(paneButton(first, QStringLiteral("Fullscreen")) != nullptr, true);
        enter(first);
        // Only the window's state is checked after this; back(first) would follow a pointer to a
        // pane from before the rebuild.
        a->rebuildCharts();
        QVERIFY(!a->fullscreenPane());
    }

    void fullScreenClosedByTheWindowSystem()
    {
        ChartPane *pane = a->chartPanes()[0];
        a->toggleFullscreen(pane);
        QVERIFY(!pane->close());   // refused: it goes back into the grid instead
        // Waits with the event loop running, as the return to the grid need not be finished when
        // close() returns.
        QTRY_VERIFY(!a->fullscreenPane());
        QVERIFY(!pane->isWindow());
        QVERIFY(!pane->isHidden());
        QCOMPARE(a->chartPanes().size(), 2);
    }

    void fullScreenClosesWithTheWindow()
    {
        ChartPane *pane = a->chartPanes()[0];
        a->toggleFullscreen(pane);
        QVERIFY(pane->isVisible());
        // Unlike a close of the pane alone, this must bring the pane home without showing it
        // again. The plain checks below do not wait, so it has to be complete when close()
        // returns.
        window->close();
        QVERIFY(!a->fullscreenPane());
        QVERIFY(!pane->isWindow());
        QVERIFY(!pane->isVisible());
        QCOMPARE(pane->window(), window.get());
    }

    void fastPaintFollowsFullScreen()
    {
        a->continuousMode() = true;
        a->applyFastPaint();
        for (ChartPane *p : a->chartPanes())
            QVERIFY(p->fastPaintOn());
        // Full screen on one pane turns fast paint off for all of them, and leaving turns it on
        // again, both without another applyFastPaint() from the test.
        a->toggleFullscreen(a->chartPanes()[0]);
        for (ChartPane *p : a->chartPanes())
            QVERIFY(!p->fastPaintOn());
        a->toggleFullscreen(nullptr);
        for (ChartPane *p : a->chartPanes())
            QVERIFY(p->fastPaintOn());
        a->continuousMode() = false;
    }

    void fastPaintSurvivesARebuild()
    {
        // A change of slot kinds while sweeping continuously builds new panes.
        a->continuousMode() = true;
        a->applyFastPaint();
        // No applyFastPaint() follows, so the rebuild itself has to pass the current mode on to
        // the new panes.
        build(7, {1, 1, 1, 1});
        QCOMPARE(a->chartPanes().size(), 4);
        for (ChartPane *p : a->chartPanes())
            QVERIFY(p->fastPaintOn());
        a->continuousMode() = false;
        build(1, {1, 1, 0, 0});
        for (ChartPane *p : a->chartPanes())
            QVERIFY(!p->fastPaintOn());
    }

    void throttleCatchesUp()
    {
        ChartPane *pane = a->chartPanes()[0];
        a->continuousMode() = true;
        a->lastRawSweep() = sweepOf(11);
        ++a->sweepSerial();
        // A last repaint at time 0 lies far outside the throttle window, so this first sweep is
        // drawn at once.
        a->lastRepaintMs() = 0;
        a->updatePlots();
        QCOMPARE(graphPoints(pane), 11);
        // The next sweep lands inside the 200 ms window: held back, then drawn.
        a->lastRawSweep() = sweepOf(21);
        ++a->sweepSerial();
        a->lastRepaintMs() = QDateTime::currentMSecsSinceEpoch();
        a->updatePlots();
        QCOMPARE(graphPoints(pane), 11);
        // Nothing calls updatePlots() again: the held-back sweep must arrive by itself. The 1000
        // ms limit leaves ample room beyond the 200 ms window.
        QTRY_COMPARE_WITH_TIMEOUT(graphPoints(pane), 21, 1000);
        // Outside continuous mode every call draws at once.
        a->continuousMode() = false;
        a->lastRawSweep() = sweepOf(31);
        ++a->sweepSerial();
        a->updatePlots();
        QCOMPARE(graphPoints(pane), 31);
    }

    void maximisedGridFeedsOnePane()
    {
        build(1, {1, 1, 0, 0});
        a->maximizeToggled(0);
        a->lastRawSweep() = sweepOf(15);
        ++a->sweepSerial();
        a->updatePlots();
        QCOMPARE(graphPoints(a->chartPanes()[0]), 15);
        // The hidden pane was built empty and must stay so, as only the maximised pane is fed.
        QCOMPARE(graphPoints(a->chartPanes()[1]), 0);
    }

    void referencesOffReachNoPane()
    {
        a->referenceSweeps() = {sweepOf(11), sweepOf(11), sweepOf(11)};
        // The lists differ in length on purpose. Counting from zero, reference 0 has choice 3 and
        // is off, reference 1 has choice 1, and reference 2 has no entry and shows both traces.
        a->referenceChoices() = {3, 1};
        a->referenceColours() = {QColor(Qt::red)};
        a->pushOverlaySweeps();
        a->lastRawSweep() = sweepOf(11);
        ++a->sweepSerial();
        a->updatePlots();
        QCustomPlot *plot = a->chartPanes()[0]->plotWidget();
        // Reference 1 (S11 only, no colour) lands in the first pair, reference 2 (both) in the second.
        QVERIFY(plot->graph(16)->visible());
        QVERIFY(!plot->graph(17)->visible());
        // Red belongs to reference 0, which is off. Reference 1 moves up into the first pair but
        // must not pick up that colour.
        QVERIFY(!plot->graph(16)->pen().color().isValid() || plot->graph(16)->pen().color() == QColor(Qt::black));
        QVERIFY(plot->graph(18)->visible());
        QVERIFY(plot->graph(19)->visible());
        // The two shown references fill graphs 16 to 19 without a gap, so the next pair stays
        // unused.
        QVERIFY(!plot->graph(20)->visible());
    }

    void impedanceAxisNeedsTheStepResponse()
    {
        auto *mode = new QComboBox(window.get());
        mode->addItem(QStringLiteral("Low-pass impulse"), 0);
        mode->addItem(QStringLiteral("Low-pass step"), 1);
        mode->addItem(QStringLiteral("Band-pass"), 2);
        // Starts on band-pass, so the step mode found below can only come from the axis change.
        // The window owns the combo box as its parent.
        mode->setCurrentIndex(2);
        a->tdModeCombo() = mode;
        a->timeDomainYAxisChanged(2);
        QCOMPARE(mode->currentData().toInt(), 1);
    }

    void chartSummary()
    {
        auto *summary = new QLabel(window.get());
        a->chartSummaryLabel() = summary;
        // Puts a LOGMAG trace beside the Smith trace on C2, which the summary must name as the
        // combined kind.
        a->traces()[6].chart = 1;
        a->applyChartLayout(false);
        QCOMPARE(summary->text(), QStringLiteral("Chart 1: rectangular  \u00B7  Chart 2: rectangular + Smith"));
    }
};

// Widgets need a QApplication, which this main creates. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestChartGrid)
#include "tst_chartgrid.moc"
