// What a chart pane does with the user, on a shown pane whose trace spans
// −80 … +40 dB: the scale tools, the wheel and the drag in the axis gutter,
// picking, requesting and dragging markers, the right click, the hover
// read-out, the time-domain view (where none of that reads trace values),
// the limit lines and their badge, and the PNG export.
#include "charts/chartpane.h"
#include "charts/smithchart.h"
#include "core/traceformat.h"
#include "i18n/uitr.h"
#include "tests/support/scratchfilesystem.h"
#include "ui/theme.h"

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

// The pane's drawn items, through its public read-only views.
class PaneView {
public:
    explicit PaneView(ChartPane &p) : p(p) {}
    ChartPane &p;
    QCustomPlot *plot() const { return p.plotWidget(); }
    QCPItemRect *hoverBox() const { return p.hoverReadoutBox(); }
    QCPItemStraightLine *hoverLine() const { return p.hoverCursor(); }
    QList<QCPItemText *> hoverTexts() const { return p.hoverReadoutTexts(); }
    const QList<QList<double>> &values() const { return p.shownTraceValues(); }
    QLabel *badge() const { return p.limitResultBadge(); }
    QWidget *scaleTools() const { return p.scaleToolStrip(); }
};

namespace {

constexpr int points = 101;

// S11 from −80 to +40 dB over 100 to 200 MHz; S21 with an SWR of 1.2222
// (|S21| = 0.1); S22 not measured (NaN).
QList<SweepPoint> spanSweep(int n = points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        p.frequency = 100e6 + i * 100e6 / (n - 1);
        p.s11 = {std::pow(10.0, (-80.0 + 120.0 * i / (n - 1)) / 20.0), 0.0};
        p.s21 = {0.1, 0.0};
        p.s22 = {std::nan(""), std::nan("")};
        out.append(p);
    }
    return out;
}

TraceSettings trace(int number, int sParam, int format, bool autoScale = true)
{
    TraceSettings t;
    t.traceNumber = number;
    t.sParam = sParam;
    t.format = format;
    t.colour = QColor(232, 197, 71);
    t.chart = 0;
    t.autoScale = autoScale;
    t.perDiv = 7;
    t.ref = 3;
    return t;
}

// A manual scale that shows −80 … +40 too.
TraceSettings manualTrace()
{
    TraceSettings t = trace(1, 0, TraceFormat::LogMag, false);
    t.perDiv = 10;
    t.ref = 30;
    t.refPos = 11;
    return t;
}

QToolButton *button(ChartPane &pane, const QString &text)
{
    for (QToolButton *b : pane.findChildren<QToolButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A shown pane, laid out, with the traces and a sweep.
struct Pane {
    ChartPane pane{0, QStringLiteral("S11 / S21 \u00B7 C1")};
    PaneView a{pane};
    QSignalSpy scale{&pane, &ChartPane::scaleChanged};

    explicit Pane(const QList<TraceSettings> &traces = {trace(1, 0, TraceFormat::LogMag)},
                  const QList<SweepPoint> &sweep = spanSweep())
    {
        pane.resize(800, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setTraces(traces);
        pane.setXRange(100, 200);
        pane.setSweep(sweep);
        a.plot()->replot();
        pane.setSweep(sweep); // the items placed on the laid-out plot
        a.plot()->replot();
    }
    QCustomPlot *plot() const { return a.plot(); }
    QRect rect() const { return a.plot()->axisRect(0)->rect(); }
    // The pixel of sweep point i on trace position t.
    QPoint pixel(int i, int t = 0) const
    {
        const double x = plot()->xAxis->coordToPixel(100.0 + i * 100.0 / (points - 1));
        QCPAxis *axis = plot()->graph(t)->valueAxis();
        return QPointF(x, axis->coordToPixel(a.values()[t][i])).toPoint();
    }
    QPoint gutter() const { return QPoint(rect().left() / 2, rect().center().y()); }
    QPoint emptyArea() const { return QPoint(rect().left() + 40, rect().top() + 20); }
    void wheel(const QPoint &at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &event);
    }
    void move(const QPoint &at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, at, plot()->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(plot(), &event);
    }
    QStringList hoverLines() const
    {
        QStringList out;
        for (QCPItemText *t : a.hoverTexts()) {
            if (t->visible())
                out << t->text();
        }
        return out;
    }
    // trace number, auto, per division, reference of the last scale request
    QList<QVariant> lastScale() const { return scale.isEmpty() ? QList<QVariant>() : scale.last(); }
};

} // namespace

Q_DECLARE_METATYPE(LimitLine)

class TestChartPaneTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyUiTheme(); }

    void toolStrips()
    {
        ChartPane empty(0, QString());
        QVERIFY(!PaneView(empty).scaleTools()->isVisibleTo(&empty)); // no traces yet
        Pane p;
        QVERIFY(p.a.scaleTools()->isVisibleTo(&p.pane));
        for (const char *text : {"\u2212", "+", "\u25B2", "\u25BC", "Auto", "PNG"}) {
            QToolButton *b = button(p.pane, QString::fromUtf8(text));
            QVERIFY2(b, text);
            QCOMPARE(b->objectName(), QStringLiteral("chartTool"));
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QVERIFY(b->autoRaise());
        }
        QVERIFY(button(p.pane, QStringLiteral("Auto"))->isChecked());
        QCOMPARE(button(p.pane, QStringLiteral("PNG"))->toolTip(), QStringLiteral("Save chart as PNG"));
        auto *combo = p.pane.findChild<QComboBox *>(QStringLiteral("chartScale"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("TR1 LOGMAG"));
        // The combo lists rectangular traces only; a pick makes a trace active.
        p.pane.setTraces(
            {trace(1, 0, TraceFormat::LogMag), trace(3, 0, TraceFormat::Smith), trace(5, 1, TraceFormat::Phase)});
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemData(1).toInt(), 5);
        QSignalSpy active(&p.pane, &ChartPane::activeTraceSelected);
        combo->setCurrentIndex(1);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toInt(), 5);
        QCOMPARE(p.pane.scaleTraceNumber(), 5);
        // The time-domain view has no scale tools.
        TimeDomainSettings td;
        td.enabled = true;
        p.pane.setTimeDomain(td);
        QVERIFY(!p.a.scaleTools()->isVisibleTo(&p.pane));
    }

    void scaleActions_data()
    {
        QTest::addColumn<bool>("autoScale");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("autoOn");
        QTest::addColumn<double>("perDiv");
        QTest::addColumn<double>("ref");
        // The axis shows −80 … +40 either way; the reference sits at division 11.
        QTest::newRow("auto, +") << true << QStringLiteral("+") << false << 5.0 << 30.0;
        QTest::newRow("auto, \u2212") << true << QStringLiteral("\u2212") << false << 20.0 << 30.0;
        QTest::newRow("auto, \u25B2") << true << QStringLiteral("\u25B2") << false << 10.0 << 20.0;
        QTest::newRow("auto, \u25BC") << true << QStringLiteral("\u25BC") << false << 10.0 << 40.0;
        QTest::newRow("auto, Auto: the stored scale") << true << QStringLiteral("Auto") << false << 7.0 << 3.0;
        QTest::newRow("manual, Auto") << false << QStringLiteral("Auto") << true << 10.0 << 30.0;
        QTest::newRow("manual, +") << false << QStringLiteral("+") << false << 5.0 << 30.0;
        QTest::newRow("manual, \u25BC") << false << QStringLiteral("\u25BC") << false << 10.0 << 40.0;
    }
    void scaleActions()
    {
        QFETCH(bool, autoScale);
        QFETCH(QString, tool);
        QFETCH(bool, autoOn);
        QFETCH(double, perDiv);
        QFETCH(double, ref);
        Pane p({autoScale ? trace(1, 0, TraceFormat::LogMag) : manualTrace()});
        QCOMPARE(p.plot()->yAxis->range().lower, -80.0);
        QCOMPARE(p.plot()->yAxis->range().upper, 40.0);
        button(p.pane, tool)->click();
        QCOMPARE(p.scale.count(), 1);
        QCOMPARE(p.lastScale().at(0).toInt(), 1);
        QCOMPARE(p.lastScale().at(1).toBool(), autoOn);
        QCOMPARE(p.lastScale().at(2).toDouble(), perDiv);
        QCOMPARE(p.lastScale().at(3).toDouble(), ref);
    }

    void wheel_data()
    {
        QTest::addColumn<bool>("inGutter");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("perDiv"); // 0: no request
        QTest::addColumn<double>("ref");
        QTest::newRow("up zooms in") << true << 120 << false << 5.0 << 30.0;
        QTest::newRow("down zooms out") << true << -120 << false << 20.0 << 30.0;
        QTest::newRow("shift up moves up") << true << 120 << true << 10.0 << 20.0;
        QTest::newRow("shift down moves down") << true << -120 << true << 10.0 << 40.0;
        QTest::newRow("over the plot: nothing") << false << 120 << false << 0.0 << 0.0;
        QTest::newRow("over the plot with shift: nothing") << false << -120 << true << 0.0 << 0.0;
    }
    void wheel()
    {
        QFETCH(bool, inGutter);
        QFETCH(int, delta);
        QFETCH(bool, shift);
        QFETCH(double, perDiv);
        QFETCH(double, ref);
        Pane p;
        const QCPRange x = p.plot()->xAxis->range();
        p.wheel(inGutter ? p.gutter() : p.rect().center(), delta, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(p.scale.count(), perDiv > 0 ? 1 : 0);
        if (perDiv > 0) {
            QCOMPARE(p.lastScale().at(1).toBool(), false);
            QCOMPARE(p.lastScale().at(2).toDouble(), perDiv);
            QCOMPARE(p.lastScale().at(3).toDouble(), ref);
        }
        // The plot never zooms by itself.
        QCOMPARE(p.plot()->xAxis->range(), x);
        QCOMPARE(p.plot()->yAxis->range().lower, -80.0);
    }

    void gutterIgnoredWithoutTools()
    {
        Pane p;
        TimeDomainSettings td;
        td.enabled = true;
        p.pane.setTimeDomain(td);
        p.wheel(p.gutter(), 120);
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.gutter());
        p.move(p.gutter() + QPoint(0, 40), Qt::LeftButton);
        QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, p.gutter());
        QCOMPARE(p.scale.count(), 0);
    }

    void gutterDrag()
    {
        Pane p;
        const QPoint start = p.gutter();
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, start);
        QCOMPARE(p.plot()->cursor().shape(), Qt::SizeVerCursor);
        // One division of travel moves the reference by one frozen division.
        const double division = p.rect().height() / 12.0;
        p.move(start + QPoint(0, int(std::round(division * 2))), Qt::LeftButton);
        QCOMPARE(p.scale.count(), 1);
        QCOMPARE(p.lastScale().at(1).toBool(), false);
        QCOMPARE(p.lastScale().at(2).toDouble(), 10.0);
        QVERIFY(std::abs(p.lastScale().at(3).toDouble() - 50.0) < 10.0 / division);
        QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, start);
        QCOMPARE(p.plot()->cursor().shape(), Qt::ArrowCursor);
        p.move(start + QPoint(0, 30), Qt::LeftButton);
        QCOMPARE(p.scale.count(), 1);
    }

    void markerGestures()
    {
        Pane p;
        QSignalSpy requested(&p.pane, &ChartPane::markerRequested);
        QSignalSpy selected(&p.pane, &ChartPane::markerPointSelected);
        QSignalSpy active(&p.pane, &ChartPane::activeTraceSelected);
        QSignalSpy dragged(&p.pane, &ChartPane::markerDragged);
        QSignalSpy context(&p.pane, &ChartPane::markerContextRequested);
        QSignalSpy display(&p.pane, &ChartPane::displayPanelRequested);

        // A double click in the plot asks for a marker at the nearest point.
        QTest::mouseDClick(p.plot(), Qt::LeftButton, {}, QPoint(p.pixel(30).x(), p.emptyArea().y()));
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toInt(), 30);
        // Beside the axis rectangle it opens the Display page instead.
        QTest::mouseDClick(p.plot(), Qt::LeftButton, {}, p.gutter());
        QCOMPARE(display.count(), 1);
        QCOMPARE(requested.count(), 1);

        // A right click on empty plot area: no marker, the nearest point.
        QTest::mousePress(p.plot(), Qt::RightButton, {}, QPoint(p.pixel(70).x(), p.emptyArea().y()));
        QCOMPARE(context.count(), 1);
        QCOMPARE(context.at(0).at(1).toInt(), 70);
        QCOMPARE(context.at(0).at(2).toInt(), -1);
        QTest::mouseRelease(p.plot(), Qt::RightButton, {}, p.emptyArea());

        // A press on a badge tip picks its trace and its marker; on the
        // active marker it starts a drag.
        p.pane.setMarkers({{1, 20, false}, {2, 60, false}}, 1);
        p.plot()->replot();
        active.clear();
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.pixel(60));
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toInt(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);
        p.move(p.pixel(65), Qt::LeftButton);
        QCOMPARE(dragged.count(), 0); // marker 2 is not the active one
        QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, p.pixel(65));
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.pixel(20));
        p.move(QPoint(p.pixel(25).x(), p.emptyArea().y()), Qt::LeftButton);
        QCOMPARE(dragged.count(), 1);
        QCOMPARE(dragged.at(0).at(0).toInt(), 25);
        QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, p.pixel(25));
        p.move(p.pixel(40), Qt::LeftButton);
        QCOMPARE(dragged.count(), 1);
        // A right click on a badge names its marker.
        QTest::mousePress(p.plot(), Qt::RightButton, {}, p.pixel(60));
        QCOMPARE(context.last().at(2).toInt(), 2);
    }

    // The hover read-out follows the mouse again at once after a drag whose
    // release went elsewhere (a menu or another window took it), after a
    // marker drag and after a context menu.
    void hoverFollowsAfterDragsAndMenus()
    {
        Pane p;
        QSignalSpy dragged(&p.pane, &ChartPane::markerDragged);
        p.pane.setMarkers({{1, 20, false}}, 1);
        p.plot()->replot();
        const int y = p.emptyArea().y();
        const auto hoverX = [&p] { return p.a.hoverLine()->point1->coords().x(); };

        // A marker drag: held while it moves, back on release.
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.pixel(20));
        p.move(QPoint(p.pixel(30).x(), y), Qt::LeftButton);
        QCOMPARE(dragged.count(), 1);
        QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, QPoint(p.pixel(30).x(), y));
        QVERIFY(p.a.hoverLine()->visible());
        QCOMPARE(hoverX(), 130.0);

        // A marker drag whose release never came: the next move without a
        // button ends it and shows the read-out there.
        p.pane.setMarkers({{1, 30, false}}, 1);
        p.plot()->replot();
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.pixel(30));
        p.move(QPoint(p.pixel(40).x(), y));
        QCOMPARE(dragged.count(), 1);
        QVERIFY(p.a.hoverLine()->visible());
        QCOMPARE(hoverX(), 140.0);
        p.move(QPoint(p.pixel(45).x(), y));
        QCOMPARE(hoverX(), 145.0);

        // The same for a drag in the axis gutter.
        QTest::mousePress(p.plot(), Qt::LeftButton, {}, p.gutter());
        p.move(QPoint(p.pixel(50).x(), y));
        QCOMPARE(p.plot()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(hoverX(), 150.0);

        // A context menu that ran its own loop while the mouse moved on: the
        // read-out is where the mouse is once it returns.
        const QPoint after(p.pixel(60).x(), y);
        connect(&p.pane, &ChartPane::markerContextRequested, this,
                [&p, after] { QCursor::setPos(p.plot()->mapToGlobal(after)); });
        p.plot()->setAttribute(Qt::WA_UnderMouse, true);
        QTest::mousePress(p.plot(), Qt::RightButton, {}, QPoint(p.pixel(55).x(), y));
        QCOMPARE(QCursor::pos(), p.plot()->mapToGlobal(after));
        QVERIFY(p.a.hoverLine()->visible());
        QCOMPARE(hoverX(), 160.0);
    }

    void hover_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("sParam");
        QTest::addColumn<QString>("line");
        QTest::newRow("dB: two decimals") << int(TraceFormat::LogMag) << 0 << QStringLiteral("S11 LOGMAG: -20.00dB");
        QTest::newRow("SWR: four digits") << int(TraceFormat::Swr) << 1 << QStringLiteral("S21 SWR: 1.222");
        QTest::newRow("degrees: two decimals")
            << int(TraceFormat::Phase) << 1 << QStringLiteral("S21 PHASE: 0.00\u00B0");
        QTest::newRow("no value: a dash") << int(TraceFormat::LogMag) << 3 << QStringLiteral("S22 LOGMAG: \u2014");
    }
    void hover()
    {
        QFETCH(int, format);
        QFETCH(int, sParam);
        QFETCH(QString, line);
        Pane p({trace(1, 0, TraceFormat::LogMag), trace(2, sParam, format)});
        // Point 50 (150 MHz, −20 dB on TR1).
        const QPoint at(p.pixel(50).x(), p.rect().top() + 30);
        p.move(at);
        const QStringList lines = p.hoverLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("150 MHz"));
        QCOMPARE(lines[1], QStringLiteral("S11 LOGMAG: -20.00dB"));
        QCOMPARE(lines[2], line);
        QVERIFY(p.a.hoverLine()->visible());
        QCOMPARE(p.a.hoverLine()->point1->coords().x(), 150.0);
        // The box beside the cursor, 7 px a character and 15 px a line.
        QVERIFY(p.a.hoverBox()->visible());
        int longest = 0;
        for (const QString &l : lines)
            longest = qMax(longest, int(l.size()));
        QCOMPARE(p.a.hoverBox()->topLeft->coords(), QPointF(at.x() + 12, at.y() + 12));
        QCOMPARE(p.a.hoverBox()->bottomRight->coords(),
                 QPointF(at.x() + 12 + 7 * longest + 12, at.y() + 12 + 15 * 3 + 12));
        // A new sweep recomputes it where the cursor is.
        QList<SweepPoint> s = spanSweep();
        s[50].s11 = {0.5, 0.0};
        p.pane.setSweep(s);
        QCOMPARE(p.hoverLines().value(1), QStringLiteral("S11 LOGMAG: -6.02dB"));
        // Leaving the plot hides it.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(p.plot(), &leave);
        QVERIFY(p.hoverLines().isEmpty());
        QVERIFY(!p.a.hoverBox()->visible());
    }

    void hoverFlipsAtTheEdges()
    {
        Pane p;
        const QRect r = p.rect();
        const QPoint corner(r.right() - 5, r.bottom() - 5);
        p.move(corner);
        const QPointF topLeft = p.a.hoverBox()->topLeft->coords();
        const QPointF bottomRight = p.a.hoverBox()->bottomRight->coords();
        QCOMPARE(bottomRight.x(), double(corner.x() - 12));
        QCOMPARE(bottomRight.y(), double(corner.y() - 12));
        QVERIFY(topLeft.x() < corner.x());
        // Outside the axis rectangle nothing shows.
        p.move(p.gutter());
        QVERIFY(!p.a.hoverBox()->visible());
        // The CW point axis names the point.
        p.pane.setIndexAxis(true);
        p.plot()->replot();
        p.move(QPoint(p.plot()->xAxis->coordToPixel(8), r.center().y()));
        QCOMPARE(p.hoverLines().value(0), QStringLiteral("Point 8"));
    }

    // In the time-domain view the x axis is time or distance: no gesture may
    // read it as a sweep point, and nothing reads the trace values of the
    // frequency view, also when a longer sweep arrives.
    void timeDomainReadsNoTraceValues()
    {
        Pane p({trace(1, 0, TraceFormat::LogMag), trace(2, 1, TraceFormat::Swr)});
        p.pane.setMarkers({{1, 50, false}}, 1);
        TimeDomainSettings td;
        td.enabled = true;
        td.xAxis = 1;
        td.maxDistance = 5.0;
        p.pane.setTimeDomain(td);
        QVERIFY(p.a.values().isEmpty());
        p.pane.setSweep(spanSweep(1001));
        p.plot()->replot();
        QVERIFY(p.a.values().isEmpty());
        QSignalSpy requested(&p.pane, &ChartPane::markerRequested);
        QSignalSpy selected(&p.pane, &ChartPane::markerPointSelected);
        QSignalSpy active(&p.pane, &ChartPane::activeTraceSelected);
        QSignalSpy dragged(&p.pane, &ChartPane::markerDragged);
        QSignalSpy context(&p.pane, &ChartPane::markerContextRequested);
        const QRect r = p.rect();
        for (int x = r.left() + 2; x < r.right(); x += r.width() / 7) {
            const QPoint at(x, r.center().y());
            p.move(at);
            QVERIFY(p.hoverLines().isEmpty());
            QTest::mouseDClick(p.plot(), Qt::LeftButton, {}, at);
            QTest::mousePress(p.plot(), Qt::LeftButton, {}, at);
            p.move(at + QPoint(3, 3), Qt::LeftButton);
            QTest::mouseRelease(p.plot(), Qt::LeftButton, {}, at);
            QTest::mousePress(p.plot(), Qt::RightButton, {}, at);
            QTest::mouseRelease(p.plot(), Qt::RightButton, {}, at);
        }
        QCOMPARE(requested.count(), 0);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(active.count(), 0);
        QCOMPARE(dragged.count(), 0);
        QCOMPARE(context.count(), 0);
        // Back in the frequency view everything works again.
        td.enabled = false;
        p.pane.setTimeDomain(td);
        QCOMPARE(p.a.values().size(), 2);
        QCOMPARE(p.a.values()[0].size(), 1001);
    }

    void limitDisplay_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("traceNumber");
        QTest::addColumn<LimitLine>("upper");
        QTest::addColumn<LimitLine>("lower");
        QTest::addColumn<bool>("pass");
        QTest::addColumn<QString>("badge"); // empty: no display
        QTest::addColumn<bool>("upperShown");
        QTest::addColumn<bool>("lowerShown");
        const LimitLine upper{{120e6, -3.0}, {180e6, -3.0}};
        const LimitLine lower{{120e6, -60.0}, {180e6, -50.0}};
        QTest::newRow("fail") << true << 1 << upper << lower << false << QStringLiteral("FAIL \u00B7 3") << true
                              << true;
        QTest::newRow("pass") << true << 1 << upper << lower << true << QStringLiteral("PASS") << true << true;
        QTest::newRow("only an upper line")
            << true << 1 << upper << LimitLine() << false << QStringLiteral("FAIL \u00B7 3") << true << false;
        QTest::newRow("off") << false << 1 << upper << lower << true << QString() << false << false;
        QTest::newRow("a trace of another pane") << true << 2 << upper << lower << true << QString() << false << false;
        QTest::newRow("a polar trace") << true << 3 << upper << lower << true << QString() << false << false;
        QTest::newRow("both lines empty")
            << true << 1 << LimitLine() << LimitLine() << true << QString() << false << false;
    }
    void limitDisplay()
    {
        QFETCH(bool, enabled);
        QFETCH(int, traceNumber);
        QFETCH(LimitLine, upper);
        QFETCH(LimitLine, lower);
        QFETCH(bool, pass);
        QFETCH(QString, badge);
        QFETCH(bool, upperShown);
        QFETCH(bool, lowerShown);
        Pane p({trace(1, 0, TraceFormat::LogMag), trace(3, 0, TraceFormat::Smith)});
        p.pane.setLimitTest(enabled, traceNumber, upper, lower, pass, pass ? 0 : 3);
        QCPGraph *up = p.plot()->graph(24);
        QCPGraph *low = p.plot()->graph(25);
        QCOMPARE(up->visible(), upperShown);
        QCOMPARE(low->visible(), lowerShown);
        QCOMPARE(p.a.badge()->isVisible(), !badge.isEmpty());
        if (badge.isEmpty())
            return;
        QCOMPARE(p.a.badge()->text(), badge);
        const QColor colour = uiPalette()[pass ? UiColour::Pass : UiColour::Fail];
        QVERIFY(p.a.badge()->styleSheet().contains(colour.name()));
        QCOMPARE(up->pen().color(), colour);
        QCOMPARE(up->pen().style(), Qt::DashLine);
        // On the tested trace's own scale, at its frequencies in MHz.
        QCOMPARE(up->valueAxis(), p.plot()->graph(0)->valueAxis());
        QCOMPARE(up->data()->at(0)->key, 120.0);
        QCOMPARE(up->data()->at(1)->key, 180.0);
        // Centred on the axis rectangle, also after a resize.
        for (const QSize size : {QSize(800, 500), QSize(600, 420)}) {
            p.pane.resize(size);
            QTest::qWait(1);
            p.plot()->replot();
            const QPoint centre = p.plot()->mapTo(&p.pane, p.rect().center());
            QVERIFY(std::abs(p.a.badge()->geometry().center().x() - centre.x()) <= 1);
            QVERIFY(std::abs(p.a.badge()->geometry().center().y() - centre.y()) <= 1);
        }
    }

    void limitOnePointIsFlat()
    {
        Pane p;
        p.pane.setLimitTest(true, 1, {{1e9, -3.0}}, {}, true, 0);
        QCPGraph *up = p.plot()->graph(24);
        QVERIFY(up->visible());
        QCOMPARE(up->data()->size(), 2);
        QCOMPARE(up->data()->at(0)->key, 100.0);
        QCOMPARE(up->data()->at(1)->key, 200.0);
        QCOMPARE(up->data()->at(1)->value, -3.0);
        // A point at 1 GHz stands at 1000 on the MHz axis.
        p.pane.setLimitTest(true, 1, {{1e9, -3.0}, {1.5e9, -1.0}}, {}, true, 0);
        QCOMPARE(up->data()->at(0)->key, 1000.0);
        // The CW point axis and the time-domain view hide the display.
        p.pane.setIndexAxis(true);
        QVERIFY(!up->visible());
        QVERIFY(!p.a.badge()->isVisible());
        p.pane.setIndexAxis(false);
        QVERIFY(up->visible());
        TimeDomainSettings td;
        td.enabled = true;
        p.pane.setTimeDomain(td);
        QVERIFY(!up->visible());
        QVERIFY(!p.a.badge()->isVisible());
    }

    // Lines that do not apply to the trace are not drawn; the badge says why
    // in the warning colour, and the verdict comes back with the lines.
    void limitNoteInsteadOfVerdict()
    {
        Pane p;
        const LimitLine upper{{120e6, -3.0}, {180e6, -3.0}};
        const QString note = QStringLiteral("Limits in dB, trace in \u00B0: not tested");
        p.pane.setLimitTest(true, 1, upper, {}, true, 0, note);
        QVERIFY(!p.plot()->graph(24)->visible());
        QVERIFY(p.a.badge()->isVisible());
        QCOMPARE(p.a.badge()->text(), note);
        QVERIFY(p.a.badge()->styleSheet().contains(uiPalette()[UiColour::Warning].name()));
        p.pane.setLimitTest(true, 1, upper, {}, false, 2);
        QVERIFY(p.plot()->graph(24)->visible());
        QCOMPARE(p.a.badge()->text(), QStringLiteral("FAIL \u00B7 2"));
        // Off is off, whatever the note.
        p.pane.setLimitTest(false, 1, upper, {}, true, 0, note);
        QVERIFY(!p.a.badge()->isVisible());
    }

    void limitBadgeTranslated()
    {
        Pane p;
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("de")));
        p.pane.setLimitTest(true, 1, {{1e9, -3.0}}, {}, false, 4);
        const QString text = p.a.badge()->text();
        setUiLanguageId(0);
        // The word is translated, the count after it is not.
        QCOMPARE(text, QStringLiteral("NICHT BESTANDEN \u00B7 4"));
    }

    void png()
    {
        QCOMPARE(ChartPane::defaultPngName(1, QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))),
                 QStringLiteral("vna-C2-2025-03-03-14-05-09.png"));
        QCOMPARE(ChartPane::defaultPngName(-1, QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))),
                 QStringLiteral("vna-C0-2025-03-03-14-05-09.png"));
        QCOMPARE(ChartPane::pngFileName(QStringLiteral("/tmp/chart")), QStringLiteral("/tmp/chart.png"));
        QCOMPARE(ChartPane::pngFileName(QStringLiteral("/tmp/my.charts/chart")),
                 QStringLiteral("/tmp/my.charts/chart.png"));
        QCOMPARE(ChartPane::pngFileName(QStringLiteral("/tmp/chart.PNG")), QStringLiteral("/tmp/chart.PNG"));

        Pane p;
        p.pane.chartSlot = 2;
        QSignalSpy asked(&p.pane, &ChartPane::pngSaveRequested);
        button(p.pane, QStringLiteral("PNG"))->click();
        QCOMPARE(asked.count(), 1);
        QVERIFY(asked.at(0).at(0).toString().startsWith(QStringLiteral("vna-C3-")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(p.pane.writePng(file));
        const QImage image(file);
        QCOMPARE(image.size(), p.plot()->size() * p.plot()->devicePixelRatio());
        QString error;
        QVERIFY(!p.pane.writePng(dir.filePath(QStringLiteral("missing/chart.png")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing/chart.png"))));

        // A full disk keeps the old picture and names the reason.
        ScratchFileSystem fs;
        SKIP_WITHOUT_SCRATCH(fs);
        const QString kept = fs.filePath(QStringLiteral("chart.png"));
        QVERIFY(QFile::copy(file, kept));
        QVERIFY(fs.fill());
        error.clear();
        QVERIFY(!p.pane.writePng(kept, &error));
        QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
        QCOMPARE(QImage(kept), image);
    }

    // The picture is what the pane shows: the PASS/FAIL badge over a plot is
    // in it, and a Smith-chart pane saves its chart.
    void pngShowsWhatThePaneShows()
    {
        QTemporaryDir dir;
        Pane p;
        p.pane.setLimitTest(true, 1, {{1e9, 100.0}}, {}, false, 7);
        QVERIFY(p.a.badge()->isVisible());
        const QString withBadge = dir.filePath(QStringLiteral("fail.png"));
        QVERIFY(p.pane.writePng(withBadge));
        QImage image(withBadge);
        QCOMPARE(image.size(), p.plot()->size() * p.plot()->devicePixelRatio());
        // The badge's text is drawn in the fail colour: some pixel inside it
        // on the plot's picture is close to that colour.
        const QColor fail = uiPalette()[UiColour::Fail];
        const qreal dpr = p.plot()->devicePixelRatio();
        const QRect inPlot(p.plot()->mapFrom(&p.pane, p.a.badge()->geometry().topLeft()), p.a.badge()->size());
        auto failPixels = [&](const QImage &picture) {
            int count = 0;
            for (int y = inPlot.top(); y <= inPlot.bottom(); ++y) {
                for (int x = inPlot.left(); x <= inPlot.right(); ++x) {
                    const QColor c = picture.pixelColor(QPoint(x, y) * dpr);
                    if (std::abs(c.red() - fail.red()) + std::abs(c.green() - fail.green())
                            + std::abs(c.blue() - fail.blue())
                        < 24)
                        ++count;
                }
            }
            return count;
        };
        QVERIFY(failPixels(image) > 20);
        // The plot alone, as before, had no badge there.
        QVERIFY(failPixels(p.plot()->grab().toImage()) == 0);

        ChartPane smith(1, QStringLiteral("S11 \u00B7 C2"));
        smith.resize(500, 500);
        smith.show();
        QVERIFY(QTest::qWaitForWindowExposed(&smith));
        smith.setTraces({trace(1, 0, TraceFormat::Smith)});
        smith.setSweep(spanSweep());
        QSignalSpy asked(&smith, &ChartPane::pngSaveRequested);
        button(smith, QStringLiteral("PNG"))->click();
        QCOMPARE(asked.count(), 1);
        const QString smithFile = dir.filePath(QStringLiteral("smith.png"));
        QVERIFY(smith.writePng(smithFile));
        QCOMPARE(QImage(smithFile).size(), smith.smithChartWidget()->size() * smith.devicePixelRatio());
    }
};

QTEST_MAIN(TestChartPaneTools)
#include "tst_chartpanetools.moc"
