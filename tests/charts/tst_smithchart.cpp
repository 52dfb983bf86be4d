// The Smith views: where the unit circle lies, Γ to pixels, the badge and
// point hit tests with their signals, finite runs of a trace with a NaN on the
// rendered pixels, dense traces drawn without cut corners, the grid cache and
// the repaints it saves, and the Smith feed of chart panes (read-out lines,
// polar grid, read-out tools, the overlay on a plot pane).
#include "charts/chartpane.h"
#include "charts/smithchart.h"
#include "charts/smithoverlaylayer.h"
#include "core/readouttext.h"
#include "core/traceformat.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Pure red, so that reddish() finds the curve again in a grabbed image; a curve given another
// colour could be missed by redNear().
const QColor traceRed(255, 0, 0);

SmithCurve curve(const QList<QPointF> &points, bool memory = false, const QColor &colour = traceRed)
{
    return {points, colour, memory};
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counts paint events that arrive, not requests: Qt merges several update() calls into one
        // paint.
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget. Returning true would swallow the paint, and
        // the chart would never draw its grid.
        return false;
    }
};

bool reddish(const QColor &c)
{
    // The limits leave room for antialiasing: an edge pixel blended to (160, 40, 40) still counts,
    // while (150, 0, 0) just fails the strict comparison.
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

// Some pixel within `radius` of the point shows the trace colour.
bool redNear(const QImage &image, const QPointF &at, int radius = 1)
{
    // Radius 1 looks at 3 × 3 pixels, which absorbs rounding of the position; radius 0 looks at
    // one pixel alone.
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at.toPoint() + QPoint(dx, dy);
            // The bounds test comes first, because pixelColor() has no valid answer for a position
            // outside the image.
            if (image.rect().contains(p) && reddish(image.pixelColor(p)))
                return true;
        }
    }
    return false;
}

QList<SweepPoint> sweepOf(const QList<std::complex<double>> &s11)
{
    QList<SweepPoint> out;
    for (int i = 0; i < s11.size(); ++i) {
        SweepPoint p;
        // Points lie 1 MHz apart from 100 MHz, so index 1 is 101 MHz, the frequency that the
        // read-out test expects in its first line.
        p.frequency = 100e6 + i * 1e6;
        p.s11 = s11[i];
        // Half of S11, so that a feed taking the wrong parameter shows: 0.3 would turn up as 0.15.
        p.s21 = s11[i] * 0.5;
        out.append(p);
    }
    return out;
}

TraceSettings trace(int number, int format, int sParam = 0)
{
    TraceSettings t;
    t.traceNumber = number;
    t.format = format;
    t.sParam = sParam;
    t.colour = QColor(232, 197, 71);
    t.chart = 0;
    return t;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot without that ending then runs once per row, fetching the columns by name.
class TestSmithChart : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so the palette colours they compare with belong to the same
    // theme that the widgets paint with.
    void initTestCase() { applyUiTheme(); }

    void widgetCircle_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("radius");
        // The radius is half the shorter side less the margin: 30 - 6 = 24 here and 400 - 24 = 376
        // in the next row. A 20 px square would leave 10 - 6 = 4, which the floor lifts to 10.
        QTest::newRow("80x60, margin raised to 6") << QSize(80, 60) << QPointF(40, 30) << 24.0;
        QTest::newRow("1000x800, margin capped at 24") << QSize(1000, 800) << QPointF(500, 400) << 376.0;
        QTest::newRow("tiny, radius floor") << QSize(20, 20) << QPointF(10, 10) << 10.0;
    }

    void widgetCircle()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        const SmithCircle c = smithWidgetCircle(size);
        QCOMPARE(c.centre, centre);
        QCOMPARE(c.radius, radius);
    }

    void rectangleCircle_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("margin");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("radius");
        // Here the margin is given, not derived from the size. The centre is (60 + 300, 20 + 200)
        // and the radius 200 - 8 = 192. In the next two rows 15 - 8 = 7 and 10 - 8 = 2 both end at
        // the floor of 10.
        QTest::newRow("overlay 600x400 at (60, 20)") << QRectF(60, 20, 600, 400) << 8.0 << QPointF(360, 220) << 192.0;
        QTest::newRow("overlay 30x30") << QRectF(0, 0, 30, 30) << 8.0 << QPointF(15, 15) << 10.0;
        QTest::newRow("20x20, margin 8") << QRectF(0, 0, 20, 20) << 8.0 << QPointF(10, 10) << 10.0;
    }

    void rectangleCircle()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, margin);
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        const SmithCircle c = smithGeometry(rect, margin);
        QCOMPARE(c.centre, centre);
        QCOMPARE(c.radius, radius);
    }

    void gammaToPixels()
    {
        const SmithCircle c = smithWidgetCircle(QSize(1000, 800));
        // With radius 376 around (500, 400), Γ = 1 lands at x = 500 + 376 = 876. The imaginary
        // axis points up while pixel rows count down, so Γ = j lands at y = 400 - 376 = 24. The
        // last case lies outside the unit circle and is not clamped to it.
        QCOMPARE(gammaToPixel(c, QPointF(1, 0)), QPointF(876, 400));
        QCOMPARE(gammaToPixel(c, QPointF(0, 1)), QPointF(500, 24));
        QCOMPARE(gammaToPixel(c, QPointF(0, 0)), QPointF(500, 400));
        QCOMPARE(gammaToPixel(c, QPointF(-1, -1)), QPointF(124, 776));
    }

    // The badge's tip sits on Γ = 0 at (200, 150); the badge spans x 189 to
    // 211 and y 132.2 to 152.2; the hit area is 3 px larger on every side.
    void badgeHit_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<bool>("hit");
        // The limits are 189 - 3 = 186 and 211 + 3 = 214, so these presses lie exactly on the edge
        // and the edge must count as a hit. Below, the limit is 152.2 + 3 = 155.2, which takes 155
        // and leaves out 156.
        QTest::newRow("3 px left") << QPoint(186, 140) << true;
        QTest::newRow("4 px left") << QPoint(185, 140) << false;
        QTest::newRow("3 px right") << QPoint(214, 140) << true;
        QTest::newRow("4 px right") << QPoint(215, 140) << false;
        QTest::newRow("3 px below") << QPoint(200, 155) << true;
        QTest::newRow("4 px below") << QPoint(200, 156) << false;
        QTest::newRow("on the badge") << QPoint(200, 140) << true;
    }

    void badgeHit()
    {
        QFETCH(QPoint, press);
        QFETCH(bool, hit);
        SmithChart chart;
        // This size puts the centre at (200, 150), which the press positions in the table rely on.
        chart.resize(400, 300);
        chart.setTraces({curve({QPointF(0, 0), QPointF(0.5, 0.5)})});
        // The chart takes the point index first and the marker number second: marker 1 sits on
        // point 0. The last argument is the number of the active marker.
        chart.setMarkers({{0, 1}}, 1);
        QSignalSpy selected(&chart, &SmithChart::markerPointSelected);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, press);
        // Checked before the release, so the selection has to come from the press itself.
        QCOMPARE(selected.size(), hit ? 1 : 0);
        if (hit)
            QCOMPARE(selected.first().first().toInt(), 1);
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, press);

        // The overlay tests the same area around its own circle.
        QCustomPlot plot;
        plot.resize(400, 300);
        // The plot's layout gives the axis rectangle its real size during a replot; without it the
        // overlay's circle would be computed from a stale rectangle.
        plot.replot();
        SmithOverlayLayer overlay(&plot, QStringLiteral("main"));
        overlay.curves = {curve({QPointF(0, 0)})};
        overlay.setMarkers({{0, 1}}, 1);
        const QPointF tip = gammaToPixel(overlay.circle(), QPointF(0, 0));
        QCOMPARE(overlay.circle().centre, QRectF(plot.axisRect()->rect()).center());
        // Carries the press over as an offset from the tip, since the two circles have different
        // centres: a press at (186, 140) becomes 14 px left of and 10 px above the overlay's tip.
        QCOMPARE(overlay.markerAt(tip + QPointF(press - QPoint(200, 150))) == 1, hit);
    }

    // Picks, drags and the context request; memories are never picked.
    void pickingAndDragging()
    {
        SmithChart chart;
        chart.resize(400, 300);
        const SmithCircle c = smithWidgetCircle(chart.size());
        QSignalSpy requested(&chart, &SmithChart::markerRequested);
        QSignalSpy dragged(&chart, &SmithChart::markerDragged);
        QSignalSpy context(&chart, &SmithChart::markerContextRequested);
        QSignalSpy selected(&chart, &SmithChart::markerPointSelected);

        // Without a live curve a double click requests nothing.
        chart.setTraces({curve({QPointF(0, 0.9)}, true)});
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, gammaToPixel(c, QPointF(0, 0.9)).toPoint());
        QCOMPARE(requested.size(), 0);

        // The memory has a point exactly where the double click lands, so picking it would report
        // 0. The live curve's nearest point is (-0.5, 0.8), about 0.51 away, hence index 1.
        chart.setTraces({curve({QPointF(0, 0.9), QPointF(0.2, 0.2)}, true),
                         curve({QPointF(0.5, 0), QPointF(-0.5, 0.8), QPointF(-0.9, 0)})});
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, gammaToPixel(c, QPointF(0, 0.9)).toPoint());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.last().first().toInt(), 1);
        // Far outside the circle still picks the nearest point.
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(2, 150));
        // The press at x = 2 is left of the circle, and the live point furthest left is (-0.9, 0),
        // index 2.
        QCOMPARE(requested.last().first().toInt(), 2);

        // A right click on empty space: marker 0 and the nearest point.
        QTest::mouseClick(&chart, Qt::RightButton, Qt::NoModifier, gammaToPixel(c, QPointF(0.45, -0.1)).toPoint());
        QCOMPARE(context.size(), 1);
        QCOMPARE(context.first().at(1).toInt(), 0);
        // Argument 1 is the marker number, with 0 for none, and argument 2 the point index. (0.45,
        // -0.1) is about 0.11 from (0.5, 0), which is point 0.
        QCOMPARE(context.first().at(2).toInt(), 0);

        // Press on a badge selects its marker; moves drag it point by point.
        chart.setMarkers({{0, 2}}, 2);
        // The tip marks the point and the badge stands above it, so 8 px up is well inside: the
        // badge reaches from 17.8 px above the tip to 2.2 px below.
        const QPoint badge = gammaToPixel(c, QPointF(0.5, 0)).toPoint() - QPoint(0, 8);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, badge);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), 2);
        // A move has no button of its own, so the first button argument is NoButton; the held left
        // button goes in the second, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(gammaToPixel(c, QPointF(-0.85, 0.05))),
                         chart.mapToGlobal(gammaToPixel(c, QPointF(-0.85, 0.05))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        QCOMPARE(dragged.size(), 1);
        // The signal carries the point index, not the marker number: (-0.85, 0.05) is nearest to
        // (-0.9, 0), point 2.
        QCOMPARE(dragged.first().first().toInt(), 2);
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, badge);
        // The same event still claims a held left button, yet nothing is emitted: the release has
        // ended the drag, whatever the event's buttons say.
        QApplication::sendEvent(&chart, &move);
        QCOMPARE(dragged.size(), 1);
    }

    // One NaN point makes a gap, not a blank trace, and carries no badge.
    void nanPointLeavesAGap()
    {
        SmithChart chart;
        chart.resize(240, 240);
        QList<QPointF> points;
        for (int i = 0; i <= 8; ++i)
            points.append(QPointF(0.0, -0.8 + 0.2 * i));
        // The nine points climb the imaginary axis from -0.8 to 0.8 in steps of 0.2, so index 4 is
        // the one at the centre, Γ = 0.
        points[4] = QPointF(qQNaN(), qQNaN());
        chart.setTraces({curve(points)});
        // Marker 1 sits on the NaN point and marker 2 on point 6 at Γ = 0.4j. Active number 0
        // means that neither is selected.
        chart.setMarkers({{4, 1}, {6, 2}}, 0);
        const QImage image = chart.grab().toImage();
        const SmithCircle c = smithWidgetCircle(chart.size());
        // Segment i joins points i and i + 1. Segments 3 and 4 touch the NaN and are left out; the
        // midpoints of the other six must be painted.
        for (int i : {0, 1, 2, 5, 6, 7}) {
            const QPointF mid = (gammaToPixel(c, points[i]) + gammaToPixel(c, points[i + 1])) / 2;
            QVERIFY2(redNear(image, mid), qPrintable(QStringLiteral("segment %1").arg(i)));
        }
        // Nothing from point 3 to point 5, through the NaN.
        QVERIFY(!redNear(image, gammaToPixel(c, QPointF(0, 0)), 0));
        // Halfway between points 4 and 5. Radius 0 asks about this very pixel, so the ends of the
        // neighbouring runs cannot disturb the result.
        QVERIFY(!redNear(image, gammaToPixel(c, QPointF(0, 0.1)), 0));
        // Marker 2 has its badge; marker 1 at the NaN has none.
        QSignalSpy selected(&chart, &SmithChart::markerPointSelected);
        // Aims where marker 1's badge would stand if the NaN had been taken as the centre. Marker
        // 2's badge is more than 30 px higher, so it cannot answer this press.
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier,
                          (gammaToPixel(c, QPointF(0, 0)) - QPointF(0, 8)).toPoint());
        QCOMPARE(selected.size(), 0);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier,
                          (gammaToPixel(c, points[6]) - QPointF(0, 8)).toPoint());
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), 2);
    }

    // A dense trace is drawn from fewer segments, but every part of it is
    // still where its points are.
    void denseTraceKeepsItsShape()
    {
        SmithChart chart;
        chart.resize(500, 500);
        QList<QPointF> points;
        constexpr int n = 10001;
        for (int i = 0; i < n; ++i) {
            // A spiral whose turns lie 0.4 / 3 ≈ 0.13 apart in Γ, about 30 px at this size. A
            // neighbouring turn therefore cannot stand in for a missing piece within redNear()'s
            // one pixel.
            const double a = 2 * M_PI * 3.0 * i / (n - 1); // three turns
            const double r = 0.3 + 0.4 * i / (n - 1);
            points.append(QPointF(r * std::cos(a), r * std::sin(a)));
        }
        chart.setTraces({curve(points)});
        // The curve is roughly 2200 px long, so more than four points share each pixel of its
        // length on average. grab() renders the widget without showing it.
        const QImage image = chart.grab().toImage();
        const SmithCircle c = smithWidgetCircle(chart.size());
        // Samples 271 points, from index 0 to 9990. A corner cut by more than about a pixel near
        // one of them fails, and the message names the index.
        for (int i = 0; i < n; i += 37)
            QVERIFY2(redNear(image, gammaToPixel(c, points[i])), qPrintable(QString::number(i)));
    }

    void gridCacheAndRepaints()
    {
        SmithChart chart;
        chart.resize(300, 200);
        PaintCounter counter;
        // Installed before show(), so that the first paint is counted too.
        chart.installEventFilter(&counter);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTRY_VERIFY(counter.paints > 0);
        // Read after the first paint, which is what fills the cache; a key of 0 would mean that no
        // grid has been kept.
        const qint64 grid = chart.gridCacheKey();
        QVERIFY(grid != 0);

        counter.paints = 0;
        // Both calls repeat the state that the chart already has, so they must not ask for a
        // repaint.
        chart.setPolar(false);
        chart.setAdmittance(false);
        // Runs the event loop for a while: a repaint requested above would only be delivered here,
        // and the count would be 0 without proving anything if it were read at once.
        QTest::qWait(20);
        QCOMPARE(counter.paints, 0);

        chart.setTraces({curve({QPointF(0, 0), QPointF(0.5, 0.5)})});
        QTRY_COMPARE(counter.paints, 1);
        // New traces cost one paint but leave the key as it was, so the grid is reused and not
        // drawn again.
        QCOMPARE(chart.gridCacheKey(), grid);

        chart.setPolar(true);
        // The counter was not reset after the traces, so 2 means one further paint.
        QTRY_COMPARE(counter.paints, 2);
        QVERIFY(chart.gridCacheKey() != grid);
        const qint64 polarGrid = chart.gridCacheKey();
        chart.resize(320, 200);
        // A cached grid fits one size only, so the resize has to replace it. The check retries
        // because the repaint comes later through the event loop.
        QTRY_VERIFY(chart.gridCacheKey() != polarGrid);
    }

    // The admittance circles show under the impedance grid; the polar grid ignores the flag.
    void admittanceGrid()
    {
        SmithChart chart;
        chart.resize(300, 300);
        const SmithCircle c = smithWidgetCircle(chart.size());
        // On the admittance grid's g = 1 circle, left of the centre, away from impedance lines.
        const QPointF onAdmittance = gammaToPixel(c, QPointF(-0.5 - 0.5 * std::cos(1.2), 0.5 * std::sin(1.2)));
        // The point above works out at Γ ≈ (-0.68, 0.47), on the circle with centre (-0.5, 0) and
        // radius 0.5.
        const QColor background = uiPalette()[UiColour::SmithBackground];
        auto differs = [&](const QImage &image) {
            const QColor p = image.pixelColor(onAdmittance.toPoint());
            // Adds up the red and green differences and ignores blue. The margin of 6 keeps tiny
            // colour deviations from counting as a line.
            return std::abs(p.red() - background.red()) + std::abs(p.green() - background.green()) > 6;
        };
        // Shows first that the pixel is bare with the impedance grid alone; otherwise the next
        // check could pass without the admittance circles.
        QVERIFY(!differs(chart.grab().toImage()));
        chart.setAdmittance(true);
        QVERIFY(differs(chart.grab().toImage()));
        // The admittance flag stays set here, so a bare pixel shows that the polar grid leaves it
        // unused.
        chart.setPolar(true);
        QVERIFY(!differs(chart.grab().toImage()));
    }

    // A Smith-chart pane feeds its chart and forwards its signals.
    void smithPaneFeed()
    {
        ChartPane pane(1, QStringLiteral("S11 SMITH \u00B7 C2"));
        pane.resize(500, 400);
        SmithChart *chart = pane.smithChartWidget();
        QVERIFY(chart);
        pane.setTraces({trace(3, TraceFormat::Smith)});
        const QList<SweepPoint> sweep = sweepOf({{0.2, 0.1}, {0.3, -0.2}, {0.0, 0.5}});
        pane.setSweep(sweep);
        pane.setMarkers({{1, 1, false}}, 1);

        QSignalSpy requested(&pane, &ChartPane::markerRequested);
        QSignalSpy dragged(&pane, &ChartPane::markerDragged);
        QSignalSpy context(&pane, &ChartPane::markerContextRequested);
        QSignalSpy selected(&pane, &ChartPane::markerPointSelected);
        // Emitting the chart's signals directly tests the forwarding alone, without depending on
        // where points and badges lie on the screen.
        emit chart->markerRequested(2);
        emit chart->markerDragged(1);
        emit chart->markerContextRequested(QPoint(5, 6), 0, 1);
        emit chart->markerPointSelected(1);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), 2);
        QCOMPARE(dragged.first().first().toInt(), 1);
        QCOMPARE(context.first().at(0).toPoint(), QPoint(5, 6));
        QCOMPARE(context.first().at(2).toInt(), 1);
        QCOMPARE(selected.first().first().toInt(), 1);
        QVERIFY(!chart->isPolar());

        // The read-out combo and "Y" of the pane's header.
        auto *combo = pane.findChild<QComboBox *>(QStringLiteral("chartScale"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), smithReadoutModeNames().size());
        QSignalSpy readout(&pane, &ChartPane::smithReadoutChanged);
        // Looks the entry up by its stored mode, so the order of the list does not matter. The
        // single signal below also needs this mode to differ from the current one, since choosing
        // the same index again emits nothing.
        combo->setCurrentIndex(combo->findData(int(SmithReadoutMode::RealImag)));
        QCOMPARE(readout.size(), 1);
        QCOMPARE(readout.first().first().toInt(), int(SmithReadoutMode::RealImag));
        QToolButton *y = nullptr;
        // Finds the button by its text, and the last match wins if there are several.
        for (QToolButton *b : pane.findChildren<QToolButton *>())
            y = b->text() == QStringLiteral("Y") ? b : y;
        QVERIFY(y);
        // A button that takes no focus leaves the keyboard focus where it was when it is clicked.
        QCOMPARE(y->focusPolicy(), Qt::NoFocus);
        QSignalSpy admittance(&pane, &ChartPane::smithAdmittanceChanged);
        y->click();
        QCOMPARE(admittance.size(), 1);
        // The click alone changes the chart; the pane does not wait for the setting to come back.
        QVERIFY(chart->showsAdmittance());
        // The shared setting coming back checks the button without a signal.
        pane.setSmithAdmittance(false);
        QVERIFY(!y->isChecked());
        QVERIFY(!chart->showsAdmittance());
        QCOMPARE(admittance.size(), 1);
        pane.setSmithReadout(SmithReadoutMode::RPlusJX);
        QCOMPARE(combo->currentData().toInt(), int(SmithReadoutMode::RPlusJX));
        // Still the one signal from the user's choice: a mode set from outside updates the combo
        // silently.
        QCOMPARE(readout.size(), 1);
    }

    void smithReadoutLines_data()
    {
        QTest::addColumn<QList<int>>("formats");
        QTest::addColumn<int>("activeMarker");
        QTest::addColumn<QStringList>("lines");
        // Must hold the same values as the sweep in smithReadoutLines(), because the expected
        // texts are built from point 1 of this one.
        const QList<SweepPoint> sweep = sweepOf({{0.2, 0.1}, {0.3, -0.2}, {0.0, 0.5}});
        const QString head = QStringLiteral("M1 101.000000 MHz");
        // The expected text comes from the same formatter that the program has, so the row checks
        // which point, parameter and mode are chosen, not how the numbers are written.
        QTest::newRow("Smith trace") << QList<int>{TraceFormat::Smith} << 1
                                     << QStringList{head,
                                                    formatImpedanceReadout(sweep[1], 0, SmithReadoutMode::RPlusJX)};
        // The test sets the pane to RPlusJX for this row too, so the expected LinearAngle shows
        // that a polar trace overrides the shared mode.
        QTest::newRow("polar trace reads Lin angle")
            << QList<int>{TraceFormat::Polar} << 1
            << QStringList{head, formatImpedanceReadout(sweep[1], 0, SmithReadoutMode::LinearAngle)};
        // One rectangular trace beside the Smith trace is enough to leave the read-out empty, even
        // with an active marker.
        QTest::newRow("with a rectangular trace")
            << QList<int>{TraceFormat::Smith, TraceFormat::LogMag} << 1 << QStringList{};
        QTest::newRow("no marker selected") << QList<int>{TraceFormat::Smith} << 0 << QStringList{};
    }

    void smithReadoutLines()
    {
        QFETCH(QList<int>, formats);
        QFETCH(int, activeMarker);
        QFETCH(QStringList, lines);
        ChartPane pane(1, QString());
        QList<TraceSettings> traces;
        for (int i = 0; i < formats.size(); ++i)
            traces.append(trace(i + 1, formats[i]));
        pane.setTraces(traces);
        pane.setSmithReadout(SmithReadoutMode::RPlusJX);
        pane.setSweep(sweepOf({{0.2, 0.1}, {0.3, -0.2}, {0.0, 0.5}}));
        pane.setMarkers({{1, 1, false}}, activeMarker);
        SmithChart *chart = pane.smithChartWidget();
        // Among these rows the polar grid belongs to the one with a single polar trace; the row
        // mixing Smith and log magnitude stays on the Smith grid.
        QCOMPARE(chart->isPolar(), formats == QList<int>{TraceFormat::Polar});
        QStringList shown;
        for (const SmithLegendLine &line : chart->legendLines())
            shown.append(line.text);
        QCOMPARE(shown, lines);
        if (!lines.isEmpty()) {
            QCOMPARE(chart->legendLines().first().colour, uiPalette()[UiColour::TextBright]);
            // Compared through themedTraceColor(), since the line shows the trace's colour as the
            // theme renders it, not necessarily the stored value.
            QCOMPARE(chart->legendLines().last().colour, themedTraceColor(traces.first().colour));
        }
    }

    // A plot pane with the overlay: curves of its polar traces, memories
    // dashed unless math uses them, shown and hidden on request.
    void overlayOnPlotPane()
    {
        ChartPane pane(0, QString());
        pane.resize(600, 400);
        // The layer does not exist until the overlay is first switched on, so callers must expect
        // null before that.
        QVERIFY(!pane.smithOverlayLayer());
        TraceSettings smith = trace(2, TraceFormat::Smith);
        // Slot 0 is the first list passed to setMemoryTraces() below.
        smith.memorySlot = 0;
        pane.setTraces({trace(1, TraceFormat::LogMag), smith});
        const QList<SweepPoint> sweep = sweepOf({{0.2, 0.1}, {0.3, -0.2}, {0.0, 0.5}});
        pane.setMemoryTraces({sweepOf({{0.1, 0.1}, {0.1, 0.2}, {0.1, 0.3}})});
        pane.setSweep(sweep);
        // Switched on after the traces, memories and sweep were set, so the new layer has to be
        // filled from what the pane already holds.
        pane.setSmithOverlay(true);
        SmithOverlayLayer *overlay = pane.smithOverlayLayer();
        QVERIFY(overlay);
        QCustomPlot *plot = pane.plotWidget();
        QCOMPARE(overlay->layer()->name(), QStringLiteral("smithOverlay"));
        // Directly above the legend's layer, so the overlay is drawn over it.
        QCOMPARE(overlay->layer()->index(), plot->layer(QStringLiteral("legend"))->index() + 1);
        // The Smith trace gives two curves, the live one first and then its memory; the log
        // magnitude trace gives none.
        QCOMPARE(overlay->curves.size(), 2);
        QVERIFY(!overlay->curves[0].memory);
        QVERIFY(overlay->curves[1].memory);
        QCOMPARE(overlay->curves[0].points[1], QPointF(0.3, -0.2));
        QVERIFY(!overlay->polar);

        smith.mathMode = MemoryMath::DividedByMemory;
        pane.setTraces({trace(1, TraceFormat::LogMag), smith});
        // The memory is now the divisor, so its own curve goes. setTraces() alone brings this
        // about, with no new sweep.
        QCOMPARE(overlay->curves.size(), 1);

        // The pane takes the marker number first and the point index second, the reverse of
        // SmithChart::setMarkers(): this is marker 1 on point 2, Γ = 0.5j.
        pane.setMarkers({{1, 2, false}}, 1);
        QCOMPARE(overlay->markerList().size(), 1);
        QCOMPARE(overlay->activeMarkerNumber(), 1);
        // Lays the plot out, so that the circle read next matches the pane's size.
        plot->replot();
        const QPointF tip = gammaToPixel(overlay->circle(), QPointF(0.0, 0.5));
        QCOMPARE(overlay->markerAt(tip - QPointF(0, 8)), 1);
        QCOMPARE(overlay->nearestPoint(tip), 2);
        pane.setSmithAdmittance(true);
        QVERIFY(overlay->admittance);

        pane.setSmithOverlay(false);
        QVERIFY(!overlay->visible());
        pane.setSmithOverlay(true);
        // Switching off hides the layer and keeps the object, so the pointer taken earlier stays
        // valid and is shown again.
        QCOMPARE(pane.smithOverlayLayer(), overlay);
        QVERIFY(overlay->visible());
    }
};

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestSmithChart)
#include "tst_smithchart.moc"
