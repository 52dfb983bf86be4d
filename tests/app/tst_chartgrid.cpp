// The chart grid over the window's models: panes built per layout and slot
// kind, placement and stretch, maximising, full screen, fast paint, the
// repaint throttle catching up, references, the time-domain Y axis rule and
// the chart summary. Sweeps come from a scripted device.
#include "app/chartgrid.h"
#include "app/mainwindow.h"
#include "charts/chartpane.h"
#include "i18n/uitr.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "workflow/windowmodels.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <qcustomplot.h>

namespace {

// Makes a sweep from 10 MHz upwards in steps of 1 MHz, so 11 points end at 20 MHz. S11 is the same
// everywhere; the tests tell sweeps apart by their number of points alone.
QList<SweepPoint> sweepOf(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // Sweep points carry hertz, while the stimulus model and the plot's axis work in
        // megahertz.
        p.frequency = 10e6 + i * 1e6;
        p.s11 = {0.5, 0.1};
        out.append(p);
    }
    return out;
}

struct Cell {
    int row, column, rowSpan, columnSpan;
};

// Returns where the layout has placed a widget. A widget outside the layout keeps row and column
// -1, which no expected cell matches.
Cell cellOf(QGridLayout *grid, QWidget *w)
{
    Cell c{-1, -1, 0, 0};
    const int index = grid->indexOf(w);
    // indexOf gives -1 for a widget that is not in the layout, and getItemPosition needs a valid
    // index to fill the cell.
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// Counts the pixmap items that are switched on. Other plot items fail the cast and are skipped,
// and hidden badges do not count, so badges kept for later use do no harm.
int visibleBadges(ChartPane *pane)
{
    int shown = 0;
    for (int i = 0; i < pane->plotWidget()->itemCount(); ++i) {
        auto *badge = qobject_cast<QCPItemPixmap *>(pane->plotWidget()->item(i));
        shown += badge && badge->visible() ? 1 : 0;
    }
    return shown;
}

// Reads the plot's first graph, which must exist. Its size tells which sweep the pane has drawn
// last.
int graphPoints(ChartPane *pane)
{
    return pane->plotWidget()->graph(0)->data()->size();
}

// Finds a button by its tooltip, which changes with the state: "Fullscreen" becomes "Leave
// fullscreen (Esc)". So the button is looked up again after each change. The result is null if no
// tooltip matches.
QToolButton *paneButton(ChartPane *pane, const QString &tip)
{
    for (QToolButton *b : pane->findChildren<QToolButton *>()) {
        if (b->toolTip() == tip)
            return b;
    }
    return nullptr;
}

// The models over a scripted device and the grid over the models.
struct Rig {
    // The service and the clock are passed to the models and the models to the grid, so they are
    // declared in that order; destruction then removes the grid first, while everything it points
    // to still exists.
    ScriptedService scripted;
    FakeClock clock;
    WindowModels models{scripted.service.get(), &clock};
    ChartGrid grid{&models.display, &models.sweep, &models.stimulus, &models.measured};
    SweepControl &sweep = models.sweep;

    // The panes are built from the default traces before the grid is shown, so every test starts
    // from a laid-out grid with visible panes.
    Rig()
    {
        grid.resize(1000, 700);
        grid.rebuildCharts();
        grid.show();
    }
    // Connects, waits for the first sweep to end and then makes the device block. From here on no
    // sweep ends by itself; a test ends it through finish(). It returns a bool so that the calling
    // test can stop on failure, which a QVERIFY in here could not do.
    bool open()
    {
        if (!scripted.connectDevice()
            || !QTest::qWaitFor([this] { return models.connection.connected() && !sweep.sweepInFlight(); }, 5000))
            return false;
        scripted.script->failFromCall = scripted.script->callCount();
        scripted.script->failure = DeviceScript::Block;
        return true;
    }
    // The sweep in flight (or a new one) finishes with these points.
    void finish(const QList<SweepPoint> &points)
    {
        // In continuous mode a sweep may already be running and is used as it is; otherwise one is
        // started. The expected id is read only after that, so it belongs to the sweep that is
        // being finished.
        if (!sweep.sweepInFlight())
            sweep.startSweep();
        sweep.onSweepFinishedSignal(sweep.expectedSweepId(), points, QString());
    }
    const QList<ChartPane *> &panes() const { return grid.chartPanes(); }
};

} // namespace

class TestChartGrid : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test, also after a failed one. readoutsMarkersAndLimits switches to German,
    // and a failure halfway through would otherwise leave the later tests comparing English texts
    // with German ones.
    void cleanup() { setUiLanguageId(0); }

    void startGrid()
    {
        Rig rig;
        // Layout 1 with the default traces: TR1 and TR4 rectangular on C1, TR3 Smith on C2.
        QCOMPARE(rig.panes().size(), 2);
        QVERIFY(!rig.panes()[0]->isSmithPane());
        QVERIFY(rig.panes()[1]->isSmithPane());
        QCOMPARE(rig.panes()[1]->findChild<QLabel *>(QStringLiteral("chartTitle"))->text(),
                 QStringLiteral("S11 SMITH \u00B7 C2"));
        QCOMPARE(rig.panes()[0]->findChild<QLabel *>(QStringLiteral("chartTitle"))->text(),
                 QStringLiteral("S11 / S21 \u00B7 C1"));
        // Slots count from 0, while the titles count from C1.
        QCOMPARE(rig.panes()[0]->chartSlot, 0);
    }

    // Without a device the first pane shows the stimulus range and the scale
    // of its first trace, and follows a new range before any sweep.
    void emptyChartsShowTheStimulusRange()
    {
        Rig rig;
        QCustomPlot *plot = rig.panes()[0]->plotWidget();
        // QCustomPlot works out ticks and their labels during a replot, so the labels can be
        // compared only after one.
        plot->replot();
        const StimulusModel &stimulus = rig.models.stimulus;
        QCOMPARE(plot->xAxis->range().lower, stimulus.startMHz());
        QCOMPARE(plot->xAxis->range().upper, stimulus.stopMHz());
        const TraceSettings &t = rig.models.display.traces[0];
        // The scale has twelve divisions and refPos counts those below the reference. With ref 0,
        // refPos 6 and perDiv 10, for example, the axis runs from -60 to 60.
        const double bottom = t.ref - t.refPos * t.perDiv;
        QCOMPARE(plot->yAxis->range().lower, bottom);
        QCOMPARE(plot->yAxis->range().upper, bottom + 12 * t.perDiv);
        QCOMPARE(plot->xAxis->tickVectorLabels().first(), QString::number(stimulus.startMHz()));

        // No device is connected, so no sweep can bring the new range. The axis ranges are checked
        // before the replot to show that the grid itself has followed the stimulus.
        rig.models.stimulus.setSweepRange(433.05, 434.79);
        QCOMPARE(plot->xAxis->range().lower, 433.05);
        QCOMPARE(plot->xAxis->range().upper, 434.79);
        plot->replot();
        // The first and the last tick sit exactly on the ends of the range, although neither is a
        // round number.
        QCOMPARE(plot->xAxis->tickVectorLabels().first(), QStringLiteral("433.05"));
        QCOMPARE(plot->xAxis->tickVectorLabels().last(), QStringLiteral("434.79"));
    }

    void placement()
    {
        Rig rig;
        // The list holds one kind per slot: 0 leaves the slot empty, 1 is rectangular and 3 is
        // rectangular with a Smith overlay.
        rig.grid.setChartSlots(7, {1, 1, 2, 3});
        QCOMPARE(rig.panes().size(), 4);
        QGridLayout *grid = rig.grid.gridLayout();
        // The four slots fill a two by two grid row by row.
        const Cell expect[4] = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            const Cell c = cellOf(grid, rig.panes()[i]);
            QCOMPARE(c.row, expect[i].row);
            QCOMPARE(c.column, expect[i].column);
        }
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(grid->rowStretch(i), 1);
            QCOMPARE(grid->columnStretch(i), 1);
        }

        // Three-chart layout with an empty slot.
        rig.grid.setChartSlots(3, {1, 0, 1, 0});
        QCOMPARE(rig.panes().size(), 2);
        QCOMPARE(cellOf(grid, rig.panes()[0]).row, 0);
        QCOMPARE(cellOf(grid, rig.panes()[1]).row, 0);
        QCOMPARE(cellOf(grid, rig.panes()[1]).column, 1);
        // QGridLayout keeps a row's stretch when its widgets leave. If the 1 from the four-chart
        // layout were not reset, the empty second row would still take its share of the height.
        QCOMPARE(grid->rowStretch(1), 0);

        // Top and bottom, left and right.
        rig.grid.setChartSlots(2, {1, 1, 0, 0});
        Cell c = cellOf(grid, rig.panes()[1]);
        QCOMPARE(c.row, 1);
        // In the stacked layout the second pane spans both columns. The next layout reuses the
        // same QGridLayout, so its span has to return to 1.
        QCOMPARE(c.columnSpan, 2);
        rig.grid.setChartSlots(1, {1, 1, 0, 0});
        c = cellOf(grid, rig.panes()[1]);
        QCOMPARE(c.row, 0);
        QCOMPARE(c.column, 1);
        QCOMPARE(c.columnSpan, 1);

        // No kind at all builds a rectangular slot 0.
        rig.grid.setChartSlots(1, {0, 0, 0, 0});
        QCOMPARE(rig.panes().size(), 1);
        // The replacement is written back to the kinds, so they agree with the pane that was
        // built.
        QCOMPARE(rig.grid.chartSlotKinds()[0], 1);
        QVERIFY(!rig.panes()[0]->isSmithPane());
    }

    // Trace fields are written directly, so applyChartLayout has to be called for the grid to
    // derive the slot kinds from them again.
    void slotKindsFromTraces()
    {
        Rig rig;
        QSignalSpy summary(&rig.grid, &ChartGrid::chartSummaryChanged);
        // C2 gets a LOGMAG trace beside its SMITH trace: rectangular with a Smith overlay.
        rig.models.display.traces[6].chart = 1;
        rig.grid.applyChartLayout(true);
        QCOMPARE(rig.grid.chartSlotKinds()[1], 3);
        QCOMPARE(rig.panes().size(), 2);
        QVERIFY(!rig.panes()[1]->isSmithPane());
        // layer() returns null for an unknown name, so this is true only if the overlay layer
        // exists.
        QVERIFY(rig.panes()[1]->plotWidget()->layer(QStringLiteral("smithOverlay")));
        QCOMPARE(summary.last().at(0).toString(),
                 QStringLiteral("Chart 1: rectangular  \u00B7  Chart 2: rectangular + Smith"));
        // A slot without traces is rectangular.
        rig.models.display.traces[2].chart = -1;
        rig.models.display.traces[6].chart = -1;
        rig.grid.applyChartLayout(false);
        QCOMPARE(rig.grid.chartSlotKinds()[1], 1);
    }

    void maximising()
    {
        Rig rig;
        rig.grid.setChartSlots(1, {1, 1, 0, 0});
        ChartPane *second = rig.panes()[1];
        // The argument is the slot number, and the same call made twice returns to the full
        // layout.
        rig.grid.onPaneMaximizeToggled(1);
        QCOMPARE(rig.grid.maximizedSlot(), 1);
        QVERIFY(rig.panes()[0]->isHidden());
        QVERIFY(!second->isHidden());
        QVERIFY(paneButton(second, QStringLiteral("Restore layout")));
        rig.grid.onPaneMaximizeToggled(1);
        QCOMPARE(rig.grid.maximizedSlot(), -1);
        QVERIFY(!rig.panes()[0]->isHidden());

        // Slot 1 is maximised, which hides slot 0, and then that hidden pane goes full screen. The
        // maximised slot must survive this and still be 1 when full screen ends.
        rig.grid.onPaneMaximizeToggled(1);
        rig.grid.toggleChartFullscreen(rig.panes()[0]);
        rig.grid.onPaneMaximizeToggled(1); // ignored while a pane is full screen
        QCOMPARE(rig.grid.maximizedSlot(), 1);
        // A null pane means leaving full screen, whichever pane it was.
        rig.grid.toggleChartFullscreen(nullptr);
        QVERIFY(!rig.grid.fullscreenPane());

        QSignalSpy chosen(&rig.grid, &ChartGrid::layoutChosen);
        rig.grid.onLayoutChosen(0); // slot 1 disappears
        QCOMPARE(chosen.count(), 1);
        // Had the maximised slot stayed at 1, the grid would single out a slot that this layout
        // does not have.
        QCOMPARE(rig.grid.maximizedSlot(), -1);
        QCOMPARE(rig.panes().size(), 1);
    }

    void fullScreenLeavesEveryWay()
    {
        Rig rig;
        rig.grid.setChartSlots(1, {1, 1, 0, 0});
        ChartPane *first = rig.panes()[0];
        ChartPane *second = rig.panes()[1];
        // What holds in full screen: the pane is a top-level window, the shortcut is enabled, and
        // WA_QuitOnClose is off, so that the pane's window has no say in when the application
        // quits.
        auto enter = [&rig](ChartPane *pane) {
            rig.grid.toggleChartFullscreen(pane);
            QCOMPARE(rig.grid.fullscreenPane(), pane);
            QVERIFY(pane->isWindow());
            QVERIFY(rig.grid.fullscreenShortcut()->isEnabled());
            QVERIFY(!pane->testAttribute(Qt::WA_QuitOnClose));
        };
        // What holds after leaving: the pane is a child of the grid again and back in its layout.
        // The shortcut is disabled, so that it does not take Esc from the rest of the window.
        auto back = [&rig](ChartPane *pane) {
            QVERIFY(!rig.grid.fullscreenPane());
            QVERIFY(!pane->isWindow());
            QCOMPARE(pane->parentWidget(), &rig.grid);
            QVERIFY(rig.grid.gridLayout()->indexOf(pane) >= 0);
            QVERIFY(!rig.grid.fullscreenShortcut()->isEnabled());
        };
        enter(first);
        // Emitting the signal stands for the key press, which would need the pane's window to be
        // active.
        emit rig.grid.fullscreenShortcut()->activated(); // Esc
        back(first);
        enter(first);
        paneButton(first, QStringLiteral("Leave fullscreen (Esc)"))->click();
        back(first);
        enter(first);
        // The click only ends full screen; the second pane does not take over from the first.
        paneButton(second, QStringLiteral("Fullscreen"))->click(); // another pane's button leaves
        back(first);
        QVERIFY(paneButton(first, QStringLiteral("Fullscreen")));
        enter(first);
        // A rebuild also has to end full screen. The pane pointers from before are not used after
        // it, since the panes may have been replaced.
        rig.grid.rebuildCharts();
        QVERIFY(!rig.grid.fullscreenPane());
    }

    void fullScreenClosedByTheWindowSystem()
    {
        Rig rig;
        ChartPane *pane = rig.panes()[0];
        rig.grid.toggleChartFullscreen(pane);
        // close() returns false when the close event is ignored. The way back into the grid is
        // then polled, because it may need a turn of the event loop.
        QVERIFY(!pane->close()); // refused: it goes back into the grid instead
        QTRY_VERIFY(!rig.grid.fullscreenPane());
        QVERIFY(!pane->isWindow());
        QVERIFY(!pane->isHidden());
        // The pane was put back, not deleted, so the grid still has both.
        QCOMPARE(rig.panes().size(), 2);
    }

    // Needs a real MainWindow, because it is the closing of that window that must bring the pane
    // back. A pane left as a window of its own would stay on the screen after the main window has
    // gone.
    void fullScreenClosesWithTheWindow()
    {
        MainWindow window;
        window.show();
        ChartPane *pane = window.chartGrid()->chartPanes()[0];
        window.chartGrid()->toggleChartFullscreen(pane);
        QVERIFY(pane->isVisible());
        window.close();
        QVERIFY(!window.chartGrid()->fullscreenPane());
        QVERIFY(!pane->isWindow());
        QVERIFY(!pane->isVisible());
        // window() gives the top-level ancestor, so this shows that the pane belongs to the main
        // window again.
        QCOMPARE(pane->window(), &window);
    }

    void fastPaintFollowsContinuousAndFullScreen()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.sweep.toggleContinuous(true);
        for (ChartPane *p : rig.panes())
            QVERIFY(p->fastPaintOn());
        // One pane in full screen turns fast paint off for all panes, not just for itself.
        rig.grid.toggleChartFullscreen(rig.panes()[0]);
        for (ChartPane *p : rig.panes())
            QVERIFY(!p->fastPaintOn());
        rig.grid.toggleChartFullscreen(nullptr);
        for (ChartPane *p : rig.panes())
            QVERIFY(p->fastPaintOn());
        // A change of slot kinds while sweeping continuously builds new panes.
        rig.grid.setChartSlots(7, {1, 1, 1, 1});
        QCOMPARE(rig.panes().size(), 4);
        for (ChartPane *p : rig.panes())
            QVERIFY(p->fastPaintOn());
        rig.sweep.toggleContinuous(false);
        for (ChartPane *p : rig.panes())
            QVERIFY(!p->fastPaintOn());
    }

    void throttleCatchesUp()
    {
        Rig rig;
        QVERIFY(rig.open());
        ChartPane *pane = rig.panes()[0];
        // The models read the time from the test's clock, so the test decides on which side of the
        // 200 ms window a sweep falls.
        rig.clock.advance(200); // past the repaint of the first sweep
        rig.sweep.toggleContinuous(true);
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        rig.finish(sweepOf(11));
        QCOMPARE(graphPoints(pane), 11);
        // The next sweep lands inside the 200 ms window: held back, then drawn.
        QTRY_VERIFY(rig.sweep.sweepInFlight());
        // Only 20 ms have passed since the last repaint, fewer than 200, so the 21 points are held
        // back and the graph still has 11.
        rig.clock.advance(20);
        rig.finish(sweepOf(21));
        QCOMPARE(graphPoints(pane), 11);
        rig.clock.advance(200);
        // The test's clock is now past the window, but no new sweep comes. The held one has to be
        // drawn by the grid itself, which takes real time in the event loop, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(graphPoints(pane), 21, 1000);
        // Outside continuous mode every sweep is drawn at once.
        rig.sweep.toggleContinuous(false);
        rig.finish(sweepOf(31));
        QCOMPARE(graphPoints(pane), 31);
        // A stimulus edit redraws the last sweep on the new axis.
        rig.models.stimulus.setSweepRange(10, 40);
        QCOMPARE(pane->plotWidget()->xAxis->range().upper, 40.0);
    }

    void maximisedGridFeedsOnePane()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.grid.setChartSlots(1, {1, 1, 0, 0});
        rig.grid.onPaneMaximizeToggled(0);
        rig.finish(sweepOf(15));
        QCOMPARE(graphPoints(rig.panes()[0]), 15);
        // The hidden pane gets no data while another one is maximised, which saves the work of
        // drawing it; its graph stays empty.
        QCOMPARE(graphPoints(rig.panes()[1]), 0);
    }

    void referencesOffReachNoPane()
    {
        Rig rig;
        QVERIFY(rig.open());
        DisplayModel &d = rig.models.display;
        // The lists differ in length on purpose: there are three references but two choices and
        // one colour. A missing choice means that both traces are shown, a missing colour that
        // none is set.
        d.referenceSweeps = {sweepOf(11), sweepOf(11), sweepOf(11)};
        d.referenceChoices = {ReferenceShow::Off, ReferenceShow::S11};
        d.referenceColours = {QColor(Qt::red)};
        rig.grid.pushOverlaySweeps();
        rig.finish(sweepOf(11));
        QCustomPlot *plot = rig.panes()[0]->plotWidget();
        // Reference 1 (S11 only, no colour) lands in the first pair, reference 2 (both) in the second.
        QVERIFY(plot->graph(16)->visible());
        QVERIFY(!plot->graph(17)->visible());
        // Red belongs to reference 0, which is off. Red here would mean that the colours had moved
        // along with the packed pairs instead of staying with their reference.
        QVERIFY(!plot->graph(16)->pen().color().isValid() || plot->graph(16)->pen().color() == QColor(Qt::black));
        QVERIFY(plot->graph(18)->visible());
        QVERIFY(plot->graph(19)->visible());
        // A third pair would start here; with one of three references off it stays unused.
        QVERIFY(!plot->graph(20)->visible());
    }

    // After a drawn sweep the read-outs are due with the sweep the panes
    // show; markers and the limit test reach every pane, also panes built
    // later; the panes' marker gestures come out of the grid.
    void readoutsMarkersAndLimits()
    {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy due(&rig.models.measured, &MeasuredSweepModel::readoutDue);
        rig.finish(sweepOf(21));
        QVERIFY(!due.isEmpty());
        QCOMPARE(due.last().at(0).value<MeasuredSweep>().corrected.size(), 21);

        rig.grid.setChartMarkers({{1, 4, false}, {2, 9, true}}, 2);
        // Two rectangular traces on C1: one badge per marker and trace.
        QCOMPARE(visibleBadges(rig.panes()[0]), 4);
        LimitDisplay limit;
        limit.active = true;
        limit.traceNumber = 1;
        limit.upper = {{10e6, 0.0}};
        limit.pass = false;
        limit.violations = 5;
        rig.grid.setLimitDisplay(limit);
        auto *badge = rig.panes()[0]->findChild<QLabel *>(QStringLiteral("limitBadge"));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("FAIL \u00B7 5"));
        // This builds a new layout without setting markers or limits again, so the grid has to
        // hand them on. The badge is looked up afresh, because the old pane may no longer exist.
        rig.grid.onLayoutChosen(2);
        QCOMPARE(visibleBadges(rig.panes()[0]), 4);
        QVERIFY(rig.panes()[0]->findChild<QLabel *>(QStringLiteral("limitBadge"))->isVisible());
        // Why the lines do not apply, in the language of the moment.
        limit.note = UiText::translated(QStringLiteral("Limits in {0}, trace in {1}: not tested"),
                                        {QStringLiteral("dB"), QStringLiteral("\u00B0")});
        rig.grid.setLimitDisplay(limit);
        QLabel *note = rig.panes()[0]->findChild<QLabel *>(QStringLiteral("limitBadge"));
        QCOMPARE(note->text(), QStringLiteral("Limits in dB, trace in \u00B0: not tested"));
        // sendEvent delivers the event before it returns, so the text can be compared at once. The
        // note is kept as a translatable text with its arguments, which is why the same label can
        // change to German and back.
        QEvent change(QEvent::LanguageChange);
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("de")));
        QCoreApplication::sendEvent(&rig.grid, &change);
        QCOMPARE(note->text(), QStringLiteral("Grenzen in dB, Kurve in \u00B0: nicht gepr\u00FCft"));
        setUiLanguageId(0);
        QCoreApplication::sendEvent(&rig.grid, &change);
        QCOMPARE(note->text(), QStringLiteral("Limits in dB, trace in \u00B0: not tested"));
        limit.note = UiText();
        rig.grid.setLimitDisplay(limit);

        QSignalSpy requested(&rig.grid, &ChartGrid::markerRequested);
        QSignalSpy selected(&rig.grid, &ChartGrid::markerPointSelected);
        QSignalSpy dragged(&rig.grid, &ChartGrid::markerDragged);
        QSignalSpy context(&rig.grid, &ChartGrid::markerContextRequested);
        // Every pane emits each signal once, so each count must equal the number of panes. A
        // smaller count means a pane that is not connected, a larger one a pane that is connected
        // twice.
        for (ChartPane *pane : rig.panes()) {
            emit pane->markerRequested(3);
            emit pane->markerPointSelected(2);
            emit pane->markerDragged(4);
            emit pane->markerContextRequested(QPoint(1, 2), 5, 1);
        }
        const int n = int(rig.panes().size());
        QCOMPARE(requested.count(), n);
        QCOMPARE(selected.count(), n);
        QCOMPARE(dragged.count(), n);
        QCOMPARE(context.count(), n);
        // Index 1 is the second argument of the signal, the 5 passed above.
        QCOMPARE(context.at(0).at(1).toInt(), 5);
    }

    void pngExport()
    {
        Rig rig;
        ScriptedPrompts prompts;
        ChartPane *pane = rig.panes()[0];
        // Without prompts the export is cancelled.
        rig.grid.savePanePng(pane, QStringLiteral("vna-C1-x.png"));
        rig.grid.setPrompts(&prompts);
        QTemporaryDir dir;
        prompts.queueFileName(dir.filePath(QStringLiteral("chart")));
        QToolButton *png = nullptr;
        for (QToolButton *b : pane->findChildren<QToolButton *>()) {
            if (b->text() == QStringLiteral("PNG"))
                png = b;
        }
        QVERIFY(png);
        png->click();
        // A successful export asks for the file name and nothing else.
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked()[0].kind, ScriptedPrompts::Kind::SaveFile);
        QCOMPARE(prompts.asked()[0].title, QStringLiteral("Save chart as PNG"));
        QCOMPARE(prompts.asked()[0].filter, QStringLiteral("PNG (*.png)"));
        QVERIFY(prompts.asked()[0].path.startsWith(QStringLiteral("vna-C1-")));
        // A name without suffix gets ".png".
        QVERIFY(!QImage(dir.filePath(QStringLiteral("chart.png"))).isNull());
        // A failed write says so and leaves nothing behind.
        const QString bad = dir.filePath(QStringLiteral("missing/chart"));
        prompts.queueFileName(bad);
        png->click();
        // Three questions so far: the file name of the first export, that of the second and the
        // warning about it.
        QCOMPARE(prompts.asked().size(), 3);
        QCOMPARE(prompts.asked()[2].kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(prompts.asked()[2].title, QStringLiteral("Save chart as PNG"));
        QCOMPARE(prompts.asked()[2].text, QStringLiteral("Could not write %1.").arg(bad + QStringLiteral(".png")));
        // Cancelled: nothing more.
        png->click();
        QCOMPARE(prompts.asked().size(), 4);
    }

    void impedanceAxisNeedsTheStepResponse()
    {
        Rig rig;
        DisplayModel &d = rig.models.display;
        QVERIFY(!d.timeDomain());
        TimeDomainSettings td;
        td.mode = 2;
        d.setTimeDomain(td);
        d.onTimeDomainYAxisChanged(2);
        // Choosing Y axis 2, the impedance, changes the mode from 2 to 1, the step response,
        // without being asked to.
        QCOMPARE(d.timeDomain()->mode, 1);
        QCOMPARE(d.timeDomain()->yAxis, 2);
        d.onTimeDomainYAxisChanged(1);
        // The change is not undone: going back to axis 1 leaves the mode at 1 and does not bring
        // back the 2 from before.
        QCOMPARE(d.timeDomain()->mode, 1);
    }
};

QTEST_MAIN(TestChartGrid)
#include "tst_chartgrid.moc"
