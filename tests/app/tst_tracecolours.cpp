// The eight default trace colours on the plot: curves, legend lines and scale
// labels stand out from the plot background (contrast 3:1 or more) in the
// light and in the dark theme.
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "ui/theme.h"
#include "workflow/rules/settingsprofile.h"

#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Relative luminance as WCAG defines it: each sRGB channel, 0 to 1, is made linear before it is
// weighted. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the two colours does not matter. The result runs from 1 for equal luminance to 21
// for black on white, (1 + 0.05) / (0 + 0.05); the added 0.05 also keeps the divisor above zero.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QList<SweepPoint> sweepOf(int points)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        // Only the frequency changes from point to point, so every curve is flat; 21 points run
        // from 10e6 to 30e6.
        p.frequency = 10e6 + i * 1e6;
        p.s11 = {0.5, 0.1};
        p.s21 = {0.1, 0.2};
        p.s12 = {0.1, 0.2};
        p.s22 = {0.4, 0.1};
        out.append(p);
    }
    return out;
}

constexpr double minContrast = 3.0;

} // namespace

class TestTraceColours : public QObject {
    Q_OBJECT

private slots:
    // The theme outlives the pane under test, so the last row's choice is undone here.
    void cleanupTestCase() { setUiTheme(Theme::Auto); }

    void defaultColoursReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void defaultColoursReadable()
    {
        QFETCH(bool, dark);
        setUiTheme(dark ? Theme::Dark : Theme::Light);
        // Read after setUiTheme(), because uiPalette() answers for the theme in force.
        const QColor background = uiPalette()[UiColour::ChartBackground];
        const QStringList colours = defaultTracePalette();
        QCOMPARE(colours.size(), 8);
        QList<TraceSettings> traces;
        for (int k = 0; k < colours.size(); ++k) {
            TraceSettings t;
            t.traceNumber = k + 1;
            // Eight traces over four values: 0 to 3 are each used twice, while each trace keeps a
            // colour of its own.
            t.sParam = k % 4;
            t.format = TraceFormat::LogMag;
            t.colour = QColor(colours[k]);
            t.chart = 0;
            t.autoScale = true;
            traces.append(t);
        }
        ChartPane pane(0, QString());
        pane.resize(800, 400);
        pane.setTraces(traces);
        pane.setSweep(sweepOf(21));
        QCustomPlot *plot = pane.plotWidget();

        for (int k = 0; k < colours.size(); ++k) {
            const QColor curve = plot->graph(k)->pen().color();
            // A hidden curve could still carry a readable pen colour, so visibility is checked as
            // well as contrast.
            QVERIFY2(plot->graph(k)->visible(), qPrintable(colours[k]));
            QVERIFY2(contrast(curve, background) >= minContrast,
                     qPrintable(QStringLiteral("TR%1 %2 drawn %3: %4")
                                    .arg(k + 1)
                                    .arg(colours[k], curve.name())
                                    .arg(contrast(curve, background), 0, 'f', 2)));
        }
        int legends = 0;
        for (int i = 0; i < plot->itemCount(); ++i) {
            auto *text = qobject_cast<QCPItemText *>(plot->item(i));
            // The plot may hold other items, so a legend line is known by being a visible text
            // that starts with "TR".
            if (!text || !text->visible() || !text->text().startsWith(QStringLiteral("TR")))
                continue;
            ++legends;
            QVERIFY2(contrast(text->color(), background) >= minContrast, qPrintable(text->text()));
        }
        // Without this count the loop above would also pass on a plot with no legend lines at all.
        QCOMPARE(legends, colours.size());
        QVERIFY(contrast(plot->yAxis->tickLabelColor(), background) >= minContrast);
        QVERIFY(plot->yAxis2->visible());
        QVERIFY(contrast(plot->yAxis2->tickLabelColor(), background) >= minContrast);
    }
};

QTEST_MAIN(TestTraceColours)
#include "tst_tracecolours.moc"
